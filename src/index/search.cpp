/*
 * Gathers the words of sessions, packs their line numbers into bits and spreads them over shards
 * written as scripts. TSessionWords::Add collects lines by word, Encoded packs them with
 * EncodeLines, BuildShards joins the sessions' packed words by hash, and ShardScript wraps a
 * shard's bytes in base64. DecodeLines undoes EncodeLines. Lines must come in ascending order and
 * start from 1, since gaps are stored less 1 and a gap of 0 would wrap around.
 */
#include "index/search.h"

#include <algorithm>
#include <map>

namespace tavrix {

std::uint32_t WordHash(std::string_view word) {
  std::uint32_t h = 2166136261u;
  for (const char c : word) {
    // Without the cast a signed char past ASCII would be sign-extended and change the upper bits
    // of the hash.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

// 300 gives two bytes: its low seven bits 0x2C with the top bit set, 0xAC, then 0x02. Zero still
// takes one byte.
void AppendVarint(std::string& out, std::uint64_t n) {
  while (n >= 0x80) {
    out += static_cast<char>((n & 0x7F) | 0x80);
    n >>= 7;
  }
  out += static_cast<char>(n);
}

namespace {

std::uint64_t ReadVarint(std::string_view bytes, std::size_t& at) {
  std::uint64_t n = 0;
  // Stops at the end of the bytes or after ten of them, so the shift stays below the 64 bits of n.
  for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
    const auto b = static_cast<unsigned char>(bytes[at++]);
    n |= std::uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) break;
  }
  return n;
}

}  // namespace

namespace {

// Bits from the lowest of each byte on.
class TBitWriter {
 public:
  explicit TBitWriter(std::string& out) : out_(out) {}
  void Bit(bool one) {
    // A byte is added only when a bit needs it, so a full last byte is not followed by an empty
    // one.
    if (used_ == 0) out_ += '\0';
    if (one) out_.back() = static_cast<char>(out_.back() | (1 << used_));
    used_ = (used_ + 1) % 8;
  }
  void Bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) Bit((value >> i) & 1);
  }

 private:
  std::string& out_;
  unsigned used_ = 0;
};

class TBitReader {
 public:
  TBitReader(std::string_view bytes, std::size_t at) : bytes_(bytes), at_(at * 8) {}
  bool Bit() {
    // Past the end bits read as zero, which also ends the run of ones that DecodeLines counts.
    if (at_ / 8 >= bytes_.size()) return false;
    const bool one = (static_cast<unsigned char>(bytes_[at_ / 8]) >> (at_ % 8)) & 1;
    ++at_;
    return one;
  }
  bool AtEnd() const { return at_ / 8 >= bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_;
};

// The bits of the gaps with Rice parameter k.
std::uint64_t RiceBits(const std::vector<std::uint32_t>& gaps, unsigned k) {
  std::uint64_t bits = 0;
  // Ones of the quotient, the closing zero and k bits: a gap of 10 with k = 2 costs 2 + 1 + 2 = 5.
  for (const std::uint32_t gap : gaps) bits += ((gap - 1) >> k) + 1 + k;
  return bits;
}

}  // namespace

std::string EncodeLines(const std::vector<std::uint32_t>& lines, std::uint32_t total) {
  const bool coarse = lines.size() >= kCoarseLeast && lines.size() * kCoarseShare >= total;
  std::vector<std::uint32_t> numbers;
  for (const std::uint32_t line : lines) {
    const std::uint32_t n = coarse ? (line - 1) / kStretch + 1 : line;
    if (numbers.empty() || numbers.back() != n) numbers.push_back(n);
  }
  std::vector<std::uint32_t> gaps;
  std::uint32_t last = 0;
  for (const std::uint32_t n : numbers) {
    gaps.push_back(n - last);
    last = n;
  }
  unsigned k = 0;
  for (unsigned candidate = 1; candidate < 24; ++candidate) {
    // A tie keeps the smaller k, and with no gaps k stays 0.
    if (RiceBits(gaps, candidate) < RiceBits(gaps, k)) k = candidate;
  }
  std::string out;
  AppendVarint(out, (std::uint64_t{numbers.size()} << 1) | (coarse ? 1 : 0));
  AppendVarint(out, k);
  TBitWriter bits(out);
  for (const std::uint32_t gap : gaps) {
    for (std::uint32_t q = (gap - 1) >> k; q > 0; --q) bits.Bit(true);
    bits.Bit(false);
    bits.Bits(gap - 1, k);
  }
  return out;
}

std::vector<std::uint32_t> DecodeLines(std::string_view bytes, bool& coarse) {
  std::size_t at = 0;
  const std::uint64_t head = ReadVarint(bytes, at);
  coarse = head & 1;
  const auto k = static_cast<unsigned>(ReadVarint(bytes, at));
  TBitReader bits(bytes, at);
  std::vector<std::uint32_t> lines;
  std::uint32_t last = 0;
  // Each number takes at least one bit, so whole data never ends early here, while a count larger
  // than the data holds cannot keep the loop running.
  for (std::uint64_t i = 0; i < (head >> 1) && !bits.AtEnd(); ++i) {
    std::uint32_t q = 0;
    while (bits.Bit()) ++q;
    std::uint32_t r = 0;
    for (unsigned b = 0; b < k; ++b) r |= std::uint32_t{bits.Bit()} << b;
    // Undoes the less 1: with k = 2, a quotient of 2 and a remainder of 1 give 9, so the gap is
    // 10.
    last += ((q << k) | r) + 1;
    lines.push_back(coarse ? (last - 1) * kStretch + 1 : last);
  }
  return lines;
}

void TSessionWords::Add(std::uint32_t line, std::string_view text) {
  ForEachWord(text, [&](std::string_view word) {
    auto it = lines_.find(std::string(word));
    if (it == lines_.end())
      it = lines_.emplace(std::string(word), std::vector<std::uint32_t>{}).first;
    // A word repeated on a line is recorded once, provided that lines are added in order.
    if (it->second.empty() || it->second.back() != line) it->second.push_back(line);
  });
  last_ = std::max(last_, line);
}

std::vector<std::pair<std::string, std::string>> TSessionWords::Encoded() const {
  std::vector<std::pair<std::string, std::string>> words;
  words.reserve(lines_.size());
  for (const auto& [word, lines] : lines_) words.emplace_back(word, EncodeLines(lines, last_));
  // The hash map's order is arbitrary; sorting gives the same output for the same words.
  std::sort(words.begin(), words.end());
  return words;
}

TSearchShards BuildShards(
    const std::vector<const std::vector<std::pair<std::string, std::string>>*>& sessions) {
  std::size_t total = 0;
  for (const auto* words : sessions) {
    // The 4 is a rough allowance for the varints around a word and its lines; the total only
    // chooses the count of shards.
    for (const auto& [word, lines] : *words) total += word.size() + lines.size() + 4;
  }
  std::size_t count = 1;
  // Doubling keeps the count a power of two, as the mask below needs: 1,200,000 bytes give 4
  // shards.
  while (count < TSearchShards::kMostShards && count * TSearchShards::kShardBytes < total) {
    count *= 2;
  }
  // Each word's record, with the last session it holds.
  struct TRecord {
    std::string Bytes;
    std::size_t Last = 0;
  };
  std::vector<std::map<std::string, TRecord, std::less<>>> shards(count);
  for (std::size_t s = 0; s < sessions.size(); ++s) {
    for (const auto& [word, lines] : *sessions[s]) {
      auto& shard = shards[WordHash(word) & (count - 1)];
      auto it = shard.find(word);
      const bool first = it == shard.end();
      if (first) it = shard.emplace(word, TRecord{}).first;
      TRecord& record = it->second;
      // Sessions are visited in ascending order, so the difference is at least 1: a word in
      // sessions 3 and 5 stores 3, then 2.
      AppendVarint(record.Bytes, first ? s : s - record.Last);
      AppendVarint(record.Bytes, lines.size());
      record.Bytes += lines;
      record.Last = s;
    }
  }
  TSearchShards out;
  out.Bytes.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::string& bytes = out.Bytes[k];
    for (const auto& [word, record] : shards[k]) {
      AppendVarint(bytes, word.size());
      bytes += word;
      // With the length in front, a reader can step over the record of a word it does not want.
      AppendVarint(bytes, record.Bytes.size());
      bytes += record.Bytes;
    }
  }
  return out;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += kDigits[(n >> 6) & 63];
    out += kDigits[n & 63];
  }
  if (i < bytes.size()) {
    // One byte left over gives two digits and "==", two bytes give three digits and "=".
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string ShardScript(std::size_t number, std::string_view bytes) {
  // Base64 has no quotes or backslashes, so the bytes need no escaping inside the script's string.
  return "tavrixShard(" + std::to_string(number) + ",\"" + Base64(bytes) + "\");\n";
}

}  // namespace tavrix
