#include "rules/triggers.h"

#include <algorithm>
#include <numeric>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRIX_BYTE_SHUFFLE 1
#endif

namespace tavrix {

namespace {

// Roughly how often a byte stands in game text, in thousandths: blanks and the common lower-case
// letters most, capitals, digits and punctuation seldom.
double Frequency(unsigned char c) {
  static constexpr std::string_view kLetters = "etaoinsrhdlcumwfgypbvkjxqz";
  static constexpr double kLetterFrequency[] = {100, 70, 65, 60, 55, 55, 50, 50, 45, 35, 33, 20, 22,
                                                20,  17, 17, 16, 15, 14, 12, 8,  6,  1,  1,  1,  1};
  if (c == ' ') return 170;
  if (c >= 'a' && c <= 'z') return kLetterFrequency[kLetters.find(static_cast<char>(c))];
  if (c >= 'A' && c <= 'Z') return 3;
  if (c >= '0' && c <= '9') return 4;
  if (c == '.' || c == ',') return 10;
  return 2;
}

#ifdef TAVRIX_BYTE_SHUFFLE
// The trigger bits of 16 bytes: the table by low half-byte holds a bit per high half-byte, and a
// byte is a trigger when its high half's bit is set there. High halves of 8 and more (bytes of
// 128 and more) select no bit.
__attribute__((target("ssse3"))) inline unsigned VectorBlock(__m128i byLow, const char* at) {
  const __m128i byHigh =
      _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, static_cast<char>(128), 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i half = _mm_set1_epi8(0x0F);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i low = _mm_and_si128(bytes, half);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), half);
  const __m128i both = _mm_and_si128(_mm_shuffle_epi8(byLow, low), _mm_shuffle_epi8(byHigh, high));
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_setzero_si128()))) &
         0xFFFFu;
}

// The bits of the bytes from `from` to `end` (at most 64) of a line of at least 16 bytes that
// ends at or after `end`.
__attribute__((target("ssse3"))) std::uint64_t VectorTriggers(const std::uint8_t* table,
                                                              const char* data, std::size_t from,
                                                              std::size_t end) {
  const __m128i byLow = _mm_load_si128(reinterpret_cast<const __m128i*>(table));
  std::uint64_t mask = 0;
  std::size_t i = from;
  for (; i + 16 <= end; i += 16) {
    mask |= std::uint64_t{VectorBlock(byLow, data + i)} << (i - from);
  }
  if (i < end) {
    // The last bytes as the block that ends with them; the bytes already looked at shift out.
    const std::size_t last = end - 16;
    mask |= std::uint64_t{VectorBlock(byLow, data + last) >> (i - last)} << (i - from);
  }
  return mask;
}
#endif

}  // namespace

std::uint32_t TTriggerScanner::Add(std::string_view text) {
  texts_.emplace_back(text);
  return static_cast<std::uint32_t>(texts_.size() - 1);
}

bool TTriggerScanner::Compile(bool vectors) {
  ties_.clear();
  bytes_.clear();
  std::fill(std::begin(tieBegin_), std::end(tieBegin_), 0);
  std::fill(std::begin(isTrigger_), std::end(isTrigger_), false);
  std::fill(std::begin(byLow_), std::end(byLow_), 0);

  // A trigger byte found in a line costs a look at the mask and one compare for each text tied to
  // it, so each text takes the byte that adds least to that over a line of game text: a rare byte,
  // and one already looked for that few texts are tied to. Shorter texts have fewer bytes to
  // choose from, so they choose first.
  std::vector<std::uint32_t> order(texts_.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
    return texts_[a].size() < texts_[b].size();
  });
  std::vector<std::pair<unsigned char, TTie>> chosen;
  std::size_t tied[256] = {};
  for (std::uint32_t t : order) {
    const std::string& text = texts_[t];
    double bestCost = 0;
    std::size_t best = text.size();
    for (std::size_t o = 0; o < text.size(); ++o) {
      const auto c = static_cast<unsigned char>(text[o]);
      // Any place of a byte serves; the first is taken.
      if (c >= 128 || text.find(text[o]) != o) continue;
      const double cost = Frequency(c) * ((isTrigger_[c] ? 0 : 1) + 1 + tied[c]);
      if (best == text.size() || cost < bestCost) {
        bestCost = cost;
        best = o;
      }
    }
    if (best == text.size()) {
      std::fill(std::begin(isTrigger_), std::end(isTrigger_), false);
      return false;
    }
    const auto c = static_cast<unsigned char>(text[best]);
    isTrigger_[c] = true;
    ++tied[c];
    std::uint32_t head = 0;
    if (text.size() >= 4) std::memcpy(&head, text.data(), 4);
    chosen.push_back(
        {c, TTie{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(text.size()),
                 static_cast<std::uint32_t>(best), t, head}});
    bytes_ += text;
  }

  // The ties, grouped by trigger byte and in the order of the texts within a group.
  std::stable_sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.Text < b.second.Text;
  });
  for (const auto& [c, tie] : chosen) {
    ties_.push_back(tie);
    ++tieBegin_[c + 1];
  }
  for (std::size_t c = 0; c < 256; ++c) tieBegin_[c + 1] += tieBegin_[c];
  for (unsigned c = 0; c < 128; ++c) {
    if (isTrigger_[c])
      byLow_[c & 0x0F] = static_cast<std::uint8_t>(byLow_[c & 0x0F] | 1u << (c >> 4));
  }
#ifdef TAVRIX_BYTE_SHUFFLE
  vectors_ = vectors && __builtin_cpu_supports("ssse3");
#else
  vectors_ = false;
  (void)vectors;
#endif
  return true;
}

std::uint64_t TTriggerScanner::Triggers(std::string_view line, std::size_t from) const {
  const std::size_t end = line.size() - from < 64 ? line.size() : from + 64;
#ifdef TAVRIX_BYTE_SHUFFLE
  // Lines shorter than a block are looked at byte by byte, so that nothing past them is read.
  if (vectors_ && line.size() >= 16) return VectorTriggers(byLow_, line.data(), from, end);
#endif
  std::uint64_t mask = 0;
  for (std::size_t i = from; i < end; ++i) {
    if (isTrigger_[static_cast<unsigned char>(line[i])]) mask |= std::uint64_t{1} << (i - from);
  }
  return mask;
}

}  // namespace tavrix
