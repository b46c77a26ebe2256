// The text search of an index: the words of every session's lines, each with the lines that hold
// it, cut by the word into shards that the index page loads only when a query asks for one of
// their words. A shard is a script that hands its bytes to the page (scripts load from file://,
// where nothing else does).
//
// Words: runs of ASCII letters and digits and of characters past ASCII, the ASCII letters
// lower-cased, at most kLongestWord bytes of UTF-8 (a longer run is not a word the search takes).
// The page cuts a query into words the same way.
//
// Words of digits alone count only from four digits on (a year, an amount of experience): the
// blows' damage and the prompts' points would otherwise take a fifth of the data, and the filter
// of hit points finds prompts.
//
// A shard's bytes, base64 in its script: for each word, in byte order, its length and its bytes,
// the length of its record, and the record: for each session that holds the word, in order, the
// session's number (less the one before; the first as it is), the length of its lines and its
// lines. Lines: a number whose lowest bit tells what they are and the rest how many; then the
// Rice parameter k and the gaps between them (the first from 0), each less 1 as its quotient by
// 2^k in ones ended by a zero and its remainder in k bits, the bits from the lowest of each byte
// on. What they are: the lines themselves; or, of a word on kCoarseLeast lines or more and on one
// line in kCoarseShare or more of
// the session's (up to its last line with a word), the stretches of kStretch lines that hold it
// (stretch n, from 1: lines n*8-7 to n*8), which cost a bit a stretch where its lines would cost
// a bit a line. A query of such words alone finds their stretches; with a word kept by its lines,
// that word's lines in stretches that hold the others. Every other number is a
// varint: seven bits a byte, the lowest first, the top bit set on all but the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrix {

inline constexpr std::size_t kLongestWord = 64;
inline constexpr std::size_t kShortestNumber = 4;
inline constexpr std::uint32_t kStretch = 8, kCoarseShare = 32;  // a word on 1 line in 32
inline constexpr std::size_t kCoarseLeast = 256;                 // and on as many lines at least

// Calls each(word) for the words of UTF-8 text, lower-cased.
template <typename F>
void ForEachWord(std::string_view text, F&& each) {
  std::string word;
  bool tooLong = false;
  bool digits = true;
  auto flush = [&] {
    if (!word.empty() && !tooLong && (!digits || word.size() >= kShortestNumber)) {
      each(std::string_view(word));
    }
    digits = true;
    word.clear();
    tooLong = false;
  };
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool part =
        (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80;
    if (!part) {
      flush();
      continue;
    }
    if (word.size() == kLongestWord) {
      tooLong = true;
      continue;
    }
    digits = digits && b >= '0' && b <= '9';
    word += (b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : c;
  }
  flush();
}

// The shard of a word among count (a power of two): FNV-1a of its bytes.
std::uint32_t WordHash(std::string_view word);

// Appends n as a varint.
void AppendVarint(std::string& out, std::uint64_t n);

// A word's lines in a session of `total` lines, in order and each once, as a shard keeps them.
std::string EncodeLines(const std::vector<std::uint32_t>& lines, std::uint32_t total);
// Back: the lines, or of a word kept by stretches the stretches' first lines (coarse true).
std::vector<std::uint32_t> DecodeLines(std::string_view bytes, bool& coarse);

// The words of one session's lines as it is searched, each with its lines.
class TSessionWords {
 public:
  // The line numbered so (from 1), as the page shows it, UTF-8.
  void Add(std::uint32_t line, std::string_view text);
  // The words in byte order, each with its lines encoded.
  std::vector<std::pair<std::string, std::string>> Encoded() const;

 private:
  std::unordered_map<std::string, std::vector<std::uint32_t>> lines_;
  std::uint32_t last_ = 0;
};

// The shards of the sessions' words: sessions[i] is session number i, each word with its encoded
// lines. The count of shards is a power of two, about one for every kShardBytes of words.
struct TSearchShards {
  static constexpr std::size_t kShardBytes = std::size_t{512} * 1024, kMostShards = 4096;
  std::vector<std::string> Bytes;  // by shard
};
TSearchShards BuildShards(
    const std::vector<const std::vector<std::pair<std::string, std::string>>*>& sessions);

// A shard's script: "tavrixShard(K,"BASE64");".
std::string ShardScript(std::size_t number, std::string_view bytes);
std::string Base64(std::string_view bytes);

}  // namespace tavrix
