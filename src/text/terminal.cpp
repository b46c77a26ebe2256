#include "text/terminal.h"

#include <algorithm>
#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavrix {

namespace {

constexpr unsigned char kBEL = 7, kBS = 8, kTAB = 9, kLF = 10, kCR = 13, kCAN = 24, kESC = 27;
constexpr std::string_view kControlIntroducer = "\x1b[";
// Counts beyond any column a line can reach: a longer number moves the cursor no further.
constexpr std::uint64_t kNumberLimit = std::uint64_t{1} << 48;
// What the terminal keeps of its buffers between lines: a longer line's room is given back.
constexpr std::size_t kKeep = std::size_t{1} << 20;

// The bytes written at the cursor, but for TAB, which is written too.
constexpr std::array<bool, 256> kText = [] {
  std::array<bool, 256> text{};
  for (int b = 0; b < 256; ++b) text[b] = b >= 32 && b != 127;
  return text;
}();

constexpr bool IsIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool IsParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// Where the run of bytes written at the cursor that starts at `at` ends: at the first control
// byte (TAB too, which the caller writes on its own) or at `end`. Most of a stream is such runs.
const char* EndOfText(const char* at, const char* end) {
#ifdef __SSE2__
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  const __m128i del = _mm_set1_epi8(0x7F);
  while (end - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
    const int stops = _mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(bytes, del)));
    if (stops != 0) return at + __builtin_ctz(static_cast<unsigned>(stops));
    at += 16;
  }
#endif
  while (at < end && kText[static_cast<unsigned char>(*at)]) ++at;
  return at;
}

// The first of two bytes from `at`, or `end`.
const char* FindEither(const char* at, const char* end, char a, char b) {
#ifdef __SSE2__
  const __m128i first = _mm_set1_epi8(a), second = _mm_set1_epi8(b);
  while (end - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const int found = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second)));
    if (found != 0) return at + __builtin_ctz(static_cast<unsigned>(found));
    at += 16;
  }
#endif
  while (at < end && *at != a && *at != b) ++at;
  return at;
}

// Where an operating system command that goes on at `at` ends: at its first BEL, CAN or ESC, or
// at `end`.
const char* FindOscEnd(const char* at, const char* end) {
#ifdef __SSE2__
  const __m128i bel = _mm_set1_epi8(kBEL), can = _mm_set1_epi8(kCAN), esc = _mm_set1_epi8(kESC);
  while (end - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const int found = _mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, bel), _mm_cmpeq_epi8(bytes, can)),
                     _mm_cmpeq_epi8(bytes, esc)));
    if (found != 0) return at + __builtin_ctz(static_cast<unsigned>(found));
    at += 16;
  }
#endif
  while (at < end && *at != static_cast<char>(kBEL) && *at != static_cast<char>(kCAN) &&
         *at != static_cast<char>(kESC))
    ++at;
  return at;
}

}  // namespace

bool LooksLikeTerminalStream(TTextInput& input) {
  // Searched as the bytes come, from where the last search stopped (one byte back, for an
  // introducer split between two reads).
  std::size_t from = 0;
  auto found = [&from](std::string_view bytes) {
    if (bytes.find(kControlIntroducer, from) != std::string_view::npos) return true;
    from = bytes.empty() ? 0 : bytes.size() - 1;
    return false;
  };
  const std::string_view head = input.Peek(TTextInput::kPeekLimit, found);
  return head.substr(0, TTextInput::kPeekLimit).find(kControlIntroducer) != std::string_view::npos;
}

bool HoldsCrButNoLf(TTextInput& input) {
  // Read only until an LF has come, searched as the bytes come.
  std::size_t from = 0;
  auto found = [&from](std::string_view bytes) {
    if (bytes.find(static_cast<char>(kLF), from) != std::string_view::npos) return true;
    from = bytes.size();
    return false;
  };
  const std::string_view head =
      input.Peek(TTextInput::kPeekLimit, found).substr(0, TTextInput::kPeekLimit);
  return head.find(static_cast<char>(kLF)) == std::string_view::npos &&
         head.find(static_cast<char>(kCR)) != std::string_view::npos;
}

void TLineTerminal::Put(const char* bytes, std::size_t n) {
  const std::size_t at = cursor_;
  const std::size_t end = at + n;
  if (end > line_.size()) line_.resize(end);
  if (at > length_) {
    // The gap up to the cursor is filled with blanks, but for what is known to be blank already.
    const std::size_t from = std::max(length_, blank_);
    if (from < at) std::memset(line_.data() + from, ' ', at - from);
    if (blank_ >= length_) blank_ = at;
  }
  std::memcpy(line_.data() + at, bytes, n);
  blank_ = std::min(blank_, at);
  length_ = std::max(length_, end);
  cursor_ = end;
}

void TLineTerminal::Control(char final) {
  const std::size_t n = static_cast<std::size_t>(number_);
  const std::size_t step = std::max<std::size_t>(n, 1);
  switch (final) {
    case 'D':
      cursor_ = step >= cursor_ ? 0 : cursor_ - step;
      break;
    case 'C':
      // A cursor past the last column stays where it is.
      if (cursor_ < kLastColumn) cursor_ += std::min(step, kLastColumn - cursor_);
      break;
    case 'K':
      if (n == 0) {
        length_ = std::min(length_, cursor_);
      } else if (n == 1) {
        const std::size_t end = std::min(cursor_ + 1, length_);
        if (blank_ < end) {
          std::memset(line_.data() + blank_, ' ', end - blank_);
          blank_ = end;
        }
      } else if (n == 2) {
        length_ = 0;
      }
      break;
    default:
      break;
  }
}

bool TLineTerminal::WholeControlSequence(const char*& at, const char* end) {
  const char* p = at;
  if (p == end || *p != '[') return false;
  ++p;
  std::uint64_t number = 0;
  bool digitsOnly = true;
  for (; p < end && IsParameter(static_cast<unsigned char>(*p)); ++p) {
    if (*p >= '0' && *p <= '9') {
      number = std::min(number * 10 + static_cast<unsigned>(*p - '0'), kNumberLimit);
    } else {
      digitsOnly = false;
    }
  }
  for (; p < end && IsIntermediate(static_cast<unsigned char>(*p)); ++p) digitsOnly = false;
  if (p == end || !IsFinal(static_cast<unsigned char>(*p))) return false;
  number_ = number;
  if (digitsOnly) Control(*p);
  at = p + 1;
  return true;
}

void TLineTerminal::LetEscapeGo() {
  Put(middle_.data(), middle_.size());
  middle_.clear();
  if (middle_.capacity() > kKeep) std::string().swap(middle_);
}

std::size_t TLineTerminal::Write(std::string_view data) {
  const char* const begin = data.data();
  const char* const end = begin + data.size();
  const char* at = begin;
  // The state is kept here while the bytes go by, and stored when they stop.
  TState state = state_;
  while (at < end) {
    const auto b = static_cast<unsigned char>(*at);
    switch (state) {
      case TState::Text: {
        const char* const stop = EndOfText(at, end);
        if (stop != at) {
          Put(at, static_cast<std::size_t>(stop - at));
          at = stop;
          break;
        }
        ++at;
        if (b == kLF) {
          finished_ = true;
          state_ = state;
          return static_cast<std::size_t>(at - begin);
        }
        if (b == kCR) {
          cursor_ = 0;
        } else if (b == kESC) {
          // A whole control sequence is mostly in hand: done at once, else byte by byte.
          if (!WholeControlSequence(at, end)) state = TState::Escape;
        } else if (b == kBS) {
          if (cursor_ > 0) --cursor_;
        } else if (b == kTAB) {
          Put(at - 1, 1);
        }
        break;
      }
      case TState::Escape:
        if (b == '[') {
          state = TState::Csi;
          number_ = 0;
          digitsOnly_ = true;
          ++at;
        } else if (b == ']') {
          state = TState::Osc;
          ++at;
        } else if (IsIntermediate(b)) {
          middle_.assign(1, static_cast<char>(b));
          state = TState::EscapeMiddle;
          ++at;
        } else if (b >= 0x30 && b <= 0x7E) {
          state = TState::Text;
          ++at;
        } else {
          state = TState::Text;  // the ESC alone is dropped; this byte counts on its own
        }
        break;
      case TState::EscapeMiddle:
        if (IsIntermediate(b)) {
          middle_ += static_cast<char>(b);
          ++at;
        } else if (b >= 0x30 && b <= 0x7E) {
          middle_.clear();
          state = TState::Text;
          ++at;
        } else {
          LetEscapeGo();
          state = TState::Text;
        }
        break;
      case TState::Csi:
        if (b >= '0' && b <= '9') {
          std::uint64_t number = number_;
          do {
            number = std::min(number * 10 + (static_cast<unsigned char>(*at) - '0'), kNumberLimit);
            ++at;
          } while (at < end && *at >= '0' && *at <= '9');
          number_ = number;
        } else if (IsParameter(b)) {
          digitsOnly_ = false;
          ++at;
        } else if (IsIntermediate(b)) {
          state = TState::CsiMiddle;
          ++at;
        } else if (IsFinal(b)) {
          state = TState::Text;
          ++at;
          if (digitsOnly_) Control(static_cast<char>(b));
        } else {
          state = TState::Text;
        }
        break;
      case TState::CsiMiddle:
        // With intermediates the sequence is none of those the terminal knows.
        if (IsIntermediate(b)) {
          ++at;
        } else {
          if (IsFinal(b)) ++at;
          state = TState::Text;
        }
        break;
      case TState::Osc:
        at = FindOscEnd(at, end);
        if (at < end) {
          state = *at == static_cast<char>(kESC) ? TState::OscEscape : TState::Text;
          ++at;
        }
        break;
      case TState::OscEscape:
        // ESC "\" ends the command; any other ESC ends it too and begins a sequence of its own,
        // this byte being the first after it.
        if (b == '\\') {
          state = TState::Text;
          ++at;
        } else {
          state = TState::Escape;
        }
        break;
    }
  }
  state_ = state;
  return data.size();
}

void TLineTerminal::TakeLine(std::string& text) {
  if (text.empty() && length_ >= kKeep) {
    // A very long line is handed over whole rather than copied.
    line_.resize(length_);
    text.swap(line_);
    line_.clear();
    blank_ = 0;
  } else {
    text.append(line_.data(), length_);
    if (line_.size() > kKeep) {
      std::string().swap(line_);
      blank_ = 0;
    }
  }
  length_ = 0;
  cursor_ = 0;
  finished_ = false;
}

bool TLineTerminal::End() {
  if (state_ == TState::EscapeMiddle) LetEscapeGo();
  state_ = TState::Text;
  if (length_ == 0) return false;
  finished_ = true;
  return true;
}

std::size_t TTerminalLines::Scan(std::string_view bytes, std::size_t want, std::size_t& lines,
                                 bool& cut, std::size_t& whole) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* at = begin;
  while (at < end) {
    switch (scan_) {
      case TScan::Text:
        // Outside ESC "]" every ESC begins a sequence, and only ESC "]" is one that an LF does
        // not end: so only the "]"s need a look, and most lines hold one at the most.
        at = FindEither(at, end, static_cast<char>(kLF), ']');
        if (at == end) {
          if (end > begin && end[-1] == static_cast<char>(kESC)) scan_ = TScan::Escape;
          break;
        }
        if (*at++ == ']') {
          if (at - 1 > begin && at[-2] == static_cast<char>(kESC)) scan_ = TScan::Osc;
          break;
        }
        ++lines;
        whole = static_cast<std::size_t>(at - begin);
        if (whole >= want) {
          cut = true;
          return whole;
        }
        break;
      case TScan::Escape:
        // Every byte after an ESC but "]" and another ESC ends it, or goes on a sequence that an
        // LF would end; an LF counts on its own.
        if (*at == ']') {
          scan_ = TScan::Osc;
        } else if (*at != static_cast<char>(kESC)) {
          scan_ = TScan::Text;
          if (*at == static_cast<char>(kLF)) break;
        }
        ++at;
        break;
      case TScan::Osc:
        at = FindOscEnd(at, end);
        if (at == end) break;
        scan_ = *at++ == static_cast<char>(kESC) ? TScan::OscEscape : TScan::Text;
        break;
      case TScan::OscEscape:
        // As the terminal: ESC "\" ends ESC "]"; another ESC ends it and is read as any ESC is.
        if (*at == '\\') {
          scan_ = TScan::Text;
          ++at;
        } else {
          scan_ = TScan::Escape;
        }
        break;
    }
  }
  return bytes.size();
}

bool TTerminalLines::AppendRaw(std::string& raw, std::size_t bytes, std::size_t& lines) {
  if (ended_ || !input_.More()) return false;
  const std::size_t start = raw.size();
  std::size_t whole = start;  // where the last line finished ends in raw
  try {
    do {
      const std::string_view pending = input_.Pending();
      const std::size_t taken = raw.size() - start;
      bool cut = false;
      std::size_t finished = 0;
      const std::size_t n = Scan(pending, bytes > taken ? bytes - taken : 0, lines, cut, finished);
      if (finished > 0) whole = raw.size() + finished;
      raw.append(pending.data(), n);
      input_.Skip(n);
      if (cut) return true;
    } while (input_.More());
  } catch (...) {
    raw.resize(whole);  // whole lines only, as they were before the failure
    throw;
  }
  return true;
}

void CutStreamLines(std::string& raw, std::vector<std::size_t>& lineEnds) {
  TLineTerminal terminal;
  std::string lines;
  lines.reserve(raw.size());
  for (std::string_view rest = raw; !rest.empty();) {
    rest.remove_prefix(terminal.Write(rest));
    if (terminal.Finished()) {
      terminal.TakeLine(lines);
      lineEnds.push_back(lines.size());
    }
  }
  if (terminal.End()) {
    terminal.TakeLine(lines);
    lineEnds.push_back(lines.size());
  }
  raw.swap(lines);
}

bool TTerminalLines::AppendNext(std::string& text) {
  if (ended_) return false;
  while (input_.More()) {
    input_.Skip(terminal_.Write(input_.Pending()));
    if (terminal_.Finished()) {
      terminal_.TakeLine(text);
      return true;
    }
  }
  ended_ = true;
  if (!terminal_.End()) return false;
  terminal_.TakeLine(text);
  return true;
}

std::optional<std::size_t> StreamLineStartIn(std::string_view window) {
  enum class TSeen : std::uint8_t { Nothing, OscOpen, OscClosed };
  TSeen seen = TSeen::Nothing;
  for (std::size_t i = 0; i < window.size(); ++i) {
    const auto b = static_cast<unsigned char>(window[i]);
    if (b == kESC) {
      seen = i + 1 < window.size() && window[i + 1] == ']' ? TSeen::OscOpen : TSeen::OscClosed;
    } else if (b == kBEL || b == kCAN) {
      seen = TSeen::OscClosed;
    } else if (b == kLF && seen == TSeen::OscClosed && i + 1 < window.size()) {
      return i + 1;
    }
  }
  return std::nullopt;
}

}  // namespace tavrix
