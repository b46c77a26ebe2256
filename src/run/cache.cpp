#include "run/cache.h"

#include <cstring>

namespace tavrix {

std::uint64_t LinesHash(std::string_view bytes) {
  // Four words at a time, each multiplied into a lane of its own, so that the lanes' work goes
  // side by side: every byte's change reaches the result, at a cost small beside reading it.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t lanes[4] = {bytes.size(), 1, 2, 3};
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  for (; end - at >= 32; at += 32) {
    for (int k = 0; k < 4; ++k) {
      std::uint64_t word;
      std::memcpy(&word, at + 8 * k, 8);
      lanes[k] = (lanes[k] ^ word) * kMultiplier;
      lanes[k] ^= lanes[k] >> 29;
    }
  }
  for (int k = 0; at < end; k = (k + 1) % 4, at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, static_cast<std::size_t>(end - at < 8 ? end - at : 8));
    lanes[k] = (lanes[k] ^ word) * kMultiplier;
    lanes[k] ^= lanes[k] >> 29;
  }
  std::uint64_t hash = 0;
  for (const std::uint64_t lane : lanes) hash = (hash ^ lane) * kMultiplier ^ (hash >> 31);
  return hash;
}

}  // namespace tavrix
