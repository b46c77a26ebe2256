// The search's words and their lines: cut as the page cuts a query, kept exactly or by stretches,
// and found again in the shards.
#include "index/search.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tavrix {
namespace {

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  // The view points into a buffer that ForEachWord clears after the call, so the word is copied.
  ForEachWord(text, [&](std::string_view word) { words.emplace_back(word); });
  return words;
}

TEST(Search, WordsOfALine) {
  struct TCase {
    std::string Line;
    std::vector<std::string> Words;
  };
  // One letter is enough to keep "x2", while "007" has three digits and is dropped. The run of 65
  // letters is dropped whole, not cut to 64, and the word after it is still found.
  const std::vector<TCase> cases = {
      {"Korrin SLASHES the cave-rat!", {"korrin", "slashes", "the", "cave", "rat"}},
      {"[HP=45/MA=12]: You gain 1500 experience.",
       {"hp", "ma", "you", "gain", "1500", "experience"}},
      {"Zoë's café", {"zoë", "s", "café"}},  // letters past ASCII are kept as they are
      {"x2 007 2025", {"x2", "2025"}},       // digits alone from four on
      {std::string(64, 'a') + " " + std::string(65, 'b') + " end", {std::string(64, 'a'), "end"}},
      {"", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Words(c.Line), c.Words) << c.Line;
}

std::vector<std::uint32_t> RoundTrip(const std::vector<std::uint32_t>& lines, std::uint32_t total,
                                     bool& coarse) {
  return DecodeLines(EncodeLines(lines, total), coarse);
}

TEST(Search, LinesComeBackAsKept) {
  std::vector<std::uint32_t> sparse = {1, 2, 130, 131, 70000, 4000000000u};
  // Starts as true so that the check for false proves DecodeLines set it.
  bool coarse = true;
  EXPECT_EQ(RoundTrip(sparse, 4000000000u, coarse), sparse);
  EXPECT_FALSE(coarse);
  // A word on every third line of 3,000: kept by stretches, each stretch once.
  std::vector<std::uint32_t> dense, firsts;
  // These 1,000 lines pass both conditions for stretches: at least 256 of them, and 1,000 * 32 is
  // over 3,000. Any eight lines in a row hold a multiple of three, so all 375 stretches are
  // expected.
  for (std::uint32_t line = 3; line <= 3000; line += 3) dense.push_back(line);
  for (std::uint32_t first = 1; first <= 3000; first += kStretch) firsts.push_back(first);
  EXPECT_EQ(RoundTrip(dense, 3000, coarse), firsts);
  EXPECT_TRUE(coarse);
  // The stretches follow one another, so each gap is 1 and costs one bit: 375 bits fill 47 bytes,
  // and with 3 bytes of header that is 50, under the bound of 62.
  EXPECT_LT(EncodeLines(dense, 3000).size(), 3000u / kStretch / 8 + 16);
  // As common a share of few lines: kept by its lines, since the stretches would say less.
  const std::vector<std::uint32_t> few = {3, 6, 9};
  EXPECT_EQ(RoundTrip(few, 10, coarse), few);
  EXPECT_FALSE(coarse);
  // No lines still encode to a count and a k, which must decode to nothing.
  EXPECT_TRUE(RoundTrip({}, 10, coarse).empty());
}

// What a shard holds for a word: each session's lines.
std::map<std::size_t, std::vector<std::uint32_t>> Find(const TSearchShards& shards,
                                                       std::string_view word) {
  // Picks the shard by the same mask as BuildShards, so a word put into the wrong shard is not
  // found.
  const std::string& bytes = shards.Bytes[WordHash(word) & (shards.Bytes.size() - 1)];
  // A separate reader, since ReadVarint is local to search.cpp; it also checks the byte layout
  // independently of that function.
  auto varint = [&](std::size_t& at) {
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
      const auto b = static_cast<unsigned char>(bytes[at++]);
      n |= std::uint64_t{b & 0x7Fu} << shift;
      if (!(b & 0x80)) return n;
    }
  };
  std::map<std::size_t, std::vector<std::uint32_t>> found;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t size = varint(at);
    const std::string_view name(bytes.data() + at, size);
    at += size;
    const std::size_t end = varint(at);
    const std::size_t stop = at + end;
    if (name != word) {
      // The record's length leads straight to the next word's entry.
      at = stop;
      continue;
    }
    std::size_t session = 0;
    for (bool first = true; at < stop; first = false) {
      const std::size_t delta = varint(at);
      // The first number is the session itself and later ones are added to it: 0 then 2 means
      // sessions 0 and 2.
      session = first ? delta : session + delta;
      const std::size_t length = varint(at);
      bool coarse = false;
      found[session] = DecodeLines(std::string_view(bytes).substr(at, length), coarse);
      at += length;
    }
  }
  return found;
}

TEST(Search, ShardsHoldEverySessionsLines) {
  TSessionWords first, second;
  first.Add(1, "Korrin slashes the rat");
  first.Add(2, "korrin KORRIN");
  second.Add(7, "a rat, a bat");
  const auto a = first.Encoded(), b = second.Encoded();
  const TSessionWords empty;
  const auto none = empty.Encoded();
  // The session without words still takes number 1, so the third one is found as number 2.
  const TSearchShards shards = BuildShards({&a, &none, &b});
  ASSERT_EQ(shards.Bytes.size(), 1u);
  using TFound = std::map<std::size_t, std::vector<std::uint32_t>>;
  EXPECT_EQ(Find(shards, "korrin"), (TFound{{0, {1, 2}}}));
  EXPECT_EQ(Find(shards, "rat"), (TFound{{0, {1}}, {2, {7}}}));
  EXPECT_EQ(Find(shards, "bat"), (TFound{{2, {7}}}));
  EXPECT_TRUE(Find(shards, "dragon").empty());
  EXPECT_EQ(ShardScript(3, "ab"), "tavrixShard(3,\"YWI=\");\n");
  // Joins a full group of three bytes, a group with one byte left over and empty input, which adds
  // nothing.
  EXPECT_EQ(Base64("abc") + Base64("abcd") + Base64(""), "YWJjYWJjZA==");
}

// Many words go into many shards, each word into the one its hash names.
TEST(Search, ManyWordsAreCutIntoShards) {
  std::vector<std::vector<std::pair<std::string, std::string>>> sessions(4);
  for (std::size_t s = 0; s < sessions.size(); ++s) {
    TSessionWords words;
    for (std::uint32_t line = 1; line <= 40000; ++line) {
      // 100003 is prime, so the 40,000 products leave different remainders: each w word stands on
      // one line of a session, and the same words come back in all four sessions.
      words.Add(line, "w" + std::to_string(line * 7919 % 100003) + " s" + std::to_string(s));
    }
    sessions[s] = words.Encoded();
  }
  const TSearchShards shards =
      BuildShards({&sessions[0], &sessions[1], &sessions[2], &sessions[3]});
  // A word counts for at least 9 bytes in the estimate, so 160,000 of them pass 1,440,000, well
  // over one shard's 524,288.
  EXPECT_GT(shards.Bytes.size(), 1u);
  // A power of two shares no bit with the number below it; the mask in Find depends on this.
  EXPECT_EQ(shards.Bytes.size() & (shards.Bytes.size() - 1), 0u);
  using TFound = std::map<std::size_t, std::vector<std::uint32_t>>;
  EXPECT_EQ(Find(shards, "w7919"), (TFound{{0, {1}}, {1, {1}}, {2, {1}}, {3, {1}}}));
  // This word is on all lines of session 2 and on none of the others.
  EXPECT_EQ(Find(shards, "s2").size(), 1u);
}

}  // namespace
}  // namespace tavrix
