// Byte-text helpers. Text is bytes: nothing is decoded, positions count from 1 and a search that
// finds nothing gives 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavrix {

// A text to search for, with the two of its bytes that a search tries first: the first and the
// last that are not blanks (blanks are everywhere in game text). Worked out once for the texts
// searched for in every line.
struct TNeedle {
  std::string_view Text;
  std::size_t First = 0, Last = 0;

  constexpr TNeedle() = default;
  constexpr TNeedle(std::string_view text) : Text(text) {
    const std::size_t m = text.size();
    if (m == 0) return;
    std::size_t a = 0, b = m - 1;
    while (a < m && text[a] == ' ') ++a;
    while (b > a && text[b] == ' ') --b;
    if (a >= b) {
      a = 0;
      b = m - 1;
    }
    First = a;
    Last = b;
  }
};

// 0-based index of the first occurrence of a non-empty needle in hay, or npos. Every line of a
// capture goes through many of these searches, mostly of short words in short lines, so 16
// places are tried at once: those that hold the needle's two chosen bytes at their places in it
// (about three times as fast as the C library's memmem on such lines: the kernels' BM_FindText
// against BM_Memmem). Without SSE2 the places are tried one by one, with the same results.
inline std::size_t FindText(std::string_view hay, const TNeedle& needle) {
  const std::size_t n = hay.size(), m = needle.Text.size();
  if (m > n || m == 0) return std::string_view::npos;
  const char* h = hay.data();
  const char* w = needle.Text.data();
  if (m == 1) {
    const void* at = std::memchr(h, w[0], n);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - h) : std::string_view::npos;
  }
  const std::size_t a = needle.First, b = needle.Last;
  std::size_t i = 0;
  const std::size_t starts = n - m + 1;
#ifdef __SSE2__
  if (starts >= 16) {
    const __m128i first = _mm_set1_epi8(w[a]);
    const __m128i second = _mm_set1_epi8(w[b]);
    auto candidates = [&](std::size_t at) {
      const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at + a));
      const __m128i atSecond = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at + b));
      return static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(atFirst, first), _mm_cmpeq_epi8(atSecond, second))));
    };
    // The first of the candidate places of a block from `from` that holds the needle.
    auto firstOf = [&](std::size_t from, unsigned mask) {
      for (; mask != 0; mask &= mask - 1) {
        const auto k = static_cast<std::size_t>(__builtin_ctz(mask));
        if (std::memcmp(h + from + k, w, m) == 0) return from + k;
      }
      return std::string_view::npos;
    };
    for (; i + 16 <= starts; i += 16) {
      const std::size_t at = firstOf(i, candidates(i));
      if (at != std::string_view::npos) return at;
    }
    // The last places are taken as one more block that ends at the last place; those already
    // tried are masked off.
    if (i == starts) return std::string_view::npos;
    const std::size_t from = starts - 16;
    return firstOf(from, candidates(from) & ~((1u << (i - from)) - 1u));
  }
#endif
  for (; i < starts; ++i) {
    if (h[i + a] == w[a] && h[i + b] == w[b] && std::memcmp(h + i, w, m) == 0) return i;
  }
  return std::string_view::npos;
}

inline std::size_t FindText(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size() || needle.empty()) return std::string_view::npos;
  return FindText(hay, TNeedle(needle));
}

// 1-based position of the first occurrence of needle in hay; 0 when absent. An empty needle is
// never found.
inline std::size_t Pos(const TNeedle& needle, std::string_view hay) {
  const std::size_t at = FindText(hay, needle);
  return at == std::string_view::npos ? 0 : at + 1;
}
inline std::size_t Pos(std::string_view needle, std::string_view hay) {
  const std::size_t at = FindText(hay, needle);
  return at == std::string_view::npos ? 0 : at + 1;
}

inline bool Contains(std::string_view hay, const TNeedle& needle) {
  return FindText(hay, needle) != std::string_view::npos;
}
inline bool Contains(std::string_view hay, std::string_view needle) {
  return FindText(hay, needle) != std::string_view::npos;
}

// Upper-cases the letters a to z only; every other byte stays as it is.
std::string UpperAscii(std::string_view text);

// Puts text in front of the character at 1-based index. An index of 1 or less inserts at the
// start, one past the end appends.
void InsertAt(std::string& line, std::string_view text, long long index);

// Decimal, with a leading "-" when negative, no padding.
std::string IntToText(std::int32_t value);

// Appends text with the backslash, tabs, line ends and other control bytes written as escapes
// ("\\", "\t", "\n", "\r", "\033"), so that it stays within one line and one tab-separated
// column; bytes 128 to 255 stay as they are.
void AppendVisible(std::string& out, std::string_view text);

}  // namespace tavrix
