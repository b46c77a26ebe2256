#include "run/cache.h"

#include <cstring>

namespace tavrix {

std::uint64_t LinesHash(std::string_view bytes) {
  // Eight bytes at a time, each word multiplied into the hash and folded: every byte's change
  // reaches the result, at a cost small beside reading the bytes.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = bytes.size() * kMultiplier;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  std::uint64_t last = 0;
  std::memcpy(&last, bytes.data() + at, bytes.size() - at);
  hash = (hash ^ last) * kMultiplier;
  return hash ^ (hash >> 32);
}

}  // namespace tavrix
