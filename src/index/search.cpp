#include "index/search.h"

#include <algorithm>
#include <map>

namespace tavrix {

std::uint32_t WordHash(std::string_view word) {
  std::uint32_t h = 2166136261u;
  for (const char c : word) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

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
  for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
    const auto b = static_cast<unsigned char>(bytes[at++]);
    n |= std::uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) break;
  }
  return n;
}

}  // namespace

std::string EncodeLines(const std::vector<std::uint32_t>& lines) {
  std::string numbers;
  AppendVarint(numbers, lines.size() << 1);
  std::uint32_t last = 0;
  for (const std::uint32_t line : lines) {
    AppendVarint(numbers, line - last);
    last = line;
  }
  if (lines.empty()) return numbers;
  // A word on many lines costs a bit a line instead of a byte or more.
  const std::uint32_t first = lines.front();
  const std::size_t span = lines.back() - first + 1;
  const std::size_t bytes = (span + 7) / 8;
  if (bytes + 12 >= numbers.size()) return numbers;
  std::string bits;
  AppendVarint(bits, (lines.size() << 1) | 1);
  AppendVarint(bits, first);
  AppendVarint(bits, bytes);
  const std::size_t start = bits.size();
  bits.resize(start + bytes, '\0');
  for (const std::uint32_t line : lines) {
    const std::size_t k = line - first;
    bits[start + k / 8] = static_cast<char>(bits[start + k / 8] | (1 << (k % 8)));
  }
  return bits;
}

std::vector<std::uint32_t> DecodeLines(std::string_view bytes) {
  std::size_t at = 0;
  const std::uint64_t head = ReadVarint(bytes, at);
  std::vector<std::uint32_t> lines;
  if (!(head & 1)) {
    std::uint32_t last = 0;
    for (std::uint64_t i = 0; i < (head >> 1) && at < bytes.size(); ++i) {
      last += static_cast<std::uint32_t>(ReadVarint(bytes, at));
      lines.push_back(last);
    }
    return lines;
  }
  const auto first = static_cast<std::uint32_t>(ReadVarint(bytes, at));
  const std::uint64_t count = ReadVarint(bytes, at);
  for (std::uint64_t k = 0; k < count * 8 && at + k / 8 < bytes.size(); ++k) {
    if (static_cast<unsigned char>(bytes[at + k / 8]) & (1u << (k % 8))) {
      lines.push_back(first + static_cast<std::uint32_t>(k));
    }
  }
  return lines;
}

void TSessionWords::Add(std::uint32_t line, std::string_view text) {
  ForEachWord(text, [&](std::string_view word) {
    auto it = lines_.find(std::string(word));
    if (it == lines_.end())
      it = lines_.emplace(std::string(word), std::vector<std::uint32_t>{}).first;
    if (it->second.empty() || it->second.back() != line) it->second.push_back(line);
  });
}

std::vector<std::pair<std::string, std::string>> TSessionWords::Encoded() const {
  std::vector<std::pair<std::string, std::string>> words;
  words.reserve(lines_.size());
  for (const auto& [word, lines] : lines_) words.emplace_back(word, EncodeLines(lines));
  std::sort(words.begin(), words.end());
  return words;
}

TSearchShards BuildShards(
    const std::vector<const std::vector<std::pair<std::string, std::string>>*>& sessions) {
  std::size_t total = 0;
  for (const auto* words : sessions) {
    for (const auto& [word, lines] : *words) total += word.size() + lines.size() + 4;
  }
  std::size_t count = 1;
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
  return "tavrixShard(" + std::to_string(number) + ",\"" + Base64(bytes) + "\");\n";
}

}  // namespace tavrix
