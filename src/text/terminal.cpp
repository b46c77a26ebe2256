#include "text/terminal.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tavrix {

namespace {

constexpr unsigned char kBEL = 7, kBS = 8, kTAB = 9, kLF = 10, kCR = 13, kESC = 27;
constexpr std::string_view kControlIntroducer = "\x1b[";
// Counts beyond any column a line can reach: a longer number moves the cursor no further.
constexpr std::uint64_t kNumberLimit = std::uint64_t{1} << 48;
// What the terminal keeps of its buffers between lines: a longer line's room is given back.
constexpr std::size_t kKeep = std::size_t{1} << 20;

// The bytes written at the cursor.
constexpr std::array<bool, 256> kText = [] {
  std::array<bool, 256> text{};
  for (int b = 0; b < 256; ++b) text[b] = (b >= 32 && b != 127) || b == kTAB;
  return text;
}();

constexpr bool IsIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool IsParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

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

void TLineTerminal::LetEscapeGo() {
  state_ = TState::Text;
  Put(middle_.data(), middle_.size());
  middle_.clear();
  if (middle_.capacity() > kKeep) std::string().swap(middle_);
}

std::size_t TLineTerminal::Write(std::string_view data) {
  const char* const p = data.data();
  const std::size_t n = data.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(p[i]);
    switch (state_) {
      case TState::Text: {
        if (kText[b]) {
          std::size_t j = i + 1;
          while (j < n && kText[static_cast<unsigned char>(p[j])]) ++j;
          Put(p + i, j - i);
          i = j;
          break;
        }
        ++i;
        if (b == kLF) {
          finished_ = true;
          return i;
        }
        if (b == kCR) {
          cursor_ = 0;
        } else if (b == kBS) {
          if (cursor_ > 0) --cursor_;
        } else if (b == kESC) {
          state_ = TState::Escape;
        }
        break;
      }
      case TState::Escape:
        if (b == '[') {
          state_ = TState::Csi;
          number_ = 0;
          digitsOnly_ = true;
          ++i;
        } else if (b == ']') {
          state_ = TState::Osc;
          ++i;
        } else if (IsIntermediate(b)) {
          middle_.assign(1, static_cast<char>(b));
          state_ = TState::EscapeMiddle;
          ++i;
        } else if (b >= 0x30 && b <= 0x7E) {
          state_ = TState::Text;
          ++i;
        } else {
          state_ = TState::Text;  // the ESC alone is dropped; this byte counts on its own
        }
        break;
      case TState::EscapeMiddle:
        if (IsIntermediate(b)) {
          middle_ += static_cast<char>(b);
          ++i;
        } else if (b >= 0x30 && b <= 0x7E) {
          middle_.clear();
          state_ = TState::Text;
          ++i;
        } else {
          LetEscapeGo();
        }
        break;
      case TState::Csi:
        if (b >= '0' && b <= '9') {
          number_ = std::min(number_ * 10 + (b - '0'), kNumberLimit);
          ++i;
        } else if (IsParameter(b)) {
          digitsOnly_ = false;
          ++i;
        } else if (IsIntermediate(b)) {
          state_ = TState::CsiMiddle;
          ++i;
        } else if (IsFinal(b)) {
          state_ = TState::Text;
          ++i;
          if (digitsOnly_) Control(static_cast<char>(b));
        } else {
          state_ = TState::Text;
        }
        break;
      case TState::CsiMiddle:
        // With intermediates the sequence is none of those the terminal knows.
        if (IsIntermediate(b)) {
          ++i;
        } else {
          if (IsFinal(b)) ++i;
          state_ = TState::Text;
        }
        break;
      case TState::Osc:
        while (i < n && p[i] != static_cast<char>(kBEL) && p[i] != static_cast<char>(kESC)) ++i;
        if (i < n) {
          state_ = p[i] == static_cast<char>(kBEL) ? TState::Text : TState::OscEscape;
          ++i;
        }
        break;
      case TState::OscEscape:
        ++i;
        if (b == '\\' || b == kBEL) {
          state_ = TState::Text;
        } else if (b != kESC) {
          state_ = TState::Osc;
        }
        break;
    }
  }
  return n;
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

}  // namespace tavrix
