// A 64-bit digest of bytes, for telling whether a capture or a rule file changed since the index
// last read it: not a defence against anyone who makes two files alike on purpose, only against
// files that changed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tavrix {

class TDigest {
 public:
  void Add(std::string_view bytes) {
    std::size_t at = 0;
    // Eight bytes at a time: a capture of a gigabyte is read in well under a second.
    for (; at + 8 <= bytes.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + at, 8);
      Mix(word);
    }
    for (; at < bytes.size(); ++at) Mix(static_cast<unsigned char>(bytes[at]) | kByte);
    size_ += bytes.size();
  }
  // Text of its own: its length first, so that ("ab", "c") and ("a", "bc") differ.
  void AddField(std::string_view text) {
    Mix(text.size() ^ kField);
    Add(text);
  }
  void AddNumber(std::uint64_t n) { Mix(n ^ kNumber); }
  std::uint64_t Value() const {
    std::uint64_t h = state_ ^ size_;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }

 private:
  static constexpr std::uint64_t kByte = 0x100, kField = 0xA5A5A5A5A5A5A5A5ull,
                                 kNumber = 0x5A5A5A5A5A5A5A5Aull;
  void Mix(std::uint64_t word) {
    state_ = (state_ ^ word) * 0x9E3779B97F4A7C15ull;
    state_ ^= state_ >> 29;
  }
  std::uint64_t state_ = 0x243F6A8885A308D3ull;
  std::uint64_t size_ = 0;
};

}  // namespace tavrix
