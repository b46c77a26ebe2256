// What the session report's parts share: the digits, numbers and letters of a line as they are
// read, and a quotient rounded.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace tavrix::reportread {

inline bool Digit(char c) { return c >= '0' && c <= '9'; }

// The decimal number text starts with, taken off text; none when there is no digit or the
// number does not fit 64 bits (its digits are taken off all the same).
inline std::optional<std::int64_t> TakeNumber(std::string_view& text) {
  std::int64_t value = 0;
  bool fits = true;
  std::size_t n = 0;
  for (; n < text.size() && Digit(text[n]); ++n) {
    if (fits && (__builtin_mul_overflow(value, 10, &value) ||
                 __builtin_add_overflow(value, text[n] - '0', &value))) {
      fits = false;
    }
  }
  text.remove_prefix(n);
  if (n == 0 || !fits) return std::nullopt;
  return value;
}

// x / y rounded to the nearest integer, halves to the even one, for x >= 0 and y > 0; none when
// the result does not fit 64 bits.
inline std::optional<std::int64_t> Rounded(unsigned __int128 x, unsigned __int128 y) {
  unsigned __int128 q = x / y;
  const unsigned __int128 r = x % y;
  if (2 * r > y || (2 * r == y && q % 2 != 0)) ++q;
  if (q > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(q);
}

inline bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace tavrix::reportread
