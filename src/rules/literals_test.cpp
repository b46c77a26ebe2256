// The literal search against comparing every literal at every place of the line: the same
// occurrences, each given once, and the same texts when each is asked for once, for sets small
// enough to be searched by pairs of bytes and large enough for the windows, sets whose texts
// crowd their keys, exactly and with letters folded, and for the recognized words.
#include "rules/literals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "reference.h"
#include "rules/words.h"
#include "text/bytes.h"

namespace tavrix {
namespace {

using test::TRandom;

using TFound = std::multiset<std::pair<std::uint32_t, std::size_t>>;

TFound Plain(const std::vector<std::string>& texts, const std::vector<std::uint32_t>& ids,
             std::string_view line, bool folded) {
  auto fold = [folded](std::string_view t) { return folded ? UpperAscii(t) : std::string(t); };
  const std::string hay = fold(line);
  TFound found;
  std::set<std::uint32_t> done;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!done.insert(ids[i]).second) continue;
    const std::string needle = fold(texts[i]);
    for (std::size_t at = hay.find(needle); at != std::string::npos;
         at = hay.find(needle, at + 1)) {
      found.insert({ids[i], at});
    }
  }
  return found;
}

TFound Scanned(const TLiteralSet& set, std::string_view line) {
  TFound found;
  set.Scan(line, [&](std::uint32_t id, std::size_t start) { found.insert({id, start}); });
  return found;
}

// The texts of the occurrences, each once; and those ScanDistinct gives, as often as it gives each.
std::multiset<std::uint32_t> Distinct(const TFound& found) {
  std::multiset<std::uint32_t> ids;
  for (const auto& [id, start] : found) {
    if (ids.count(id) == 0) ids.insert(id);
  }
  return ids;
}
std::multiset<std::uint32_t> ScannedOnce(const TLiteralSet& set, std::string_view line,
                                         TLiteralSet::TOnce& once) {
  const std::span<std::uint32_t> found = set.ScanDistinct(line, once);
  return std::multiset<std::uint32_t>(found.begin(), found.end());
}

TEST(LiteralSet, FindsEveryOccurrenceOnceOnRandomSets) {
  struct Case {
    std::string letters;
    std::size_t sets, texts, shortest, longest, lines, lineLength;
    bool folded;
  } cases[] = {
      {"ab :.Y", 300, 12, 1, 6, 40, 150, false},   // few short texts: searched by pairs
      {"abAB -", 300, 12, 1, 9, 40, 150, true},    // the same with letters folded
      {"abcd ", 6, 3000, 4, 10, 60, 200, false},   // many middling texts: 4-byte windows
      {"abcdAB", 6, 3000, 11, 30, 60, 200, true},  // many long ones: 8-byte windows
      {"abcAB ", 6, 4000, 1, 24, 60, 200, true},   // every length at once
      {"", 30, 200, 1, 20, 40, 120, false},        // every byte value, NUL and 255 included
      // Texts of two letters, each window of them shared by many: keys crowded.
      {"ab", 4, 3000, 11, 40, 30, 300, false},
      {"aB", 4, 3000, 4, 40, 30, 300, true},
      {"a", 6, 400, 1, 400, 20, 300, false},  // texts within texts, and nothing else
  };
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    const Case& cs = cases[c];
    SCOPED_TRACE("case " + std::to_string(c));
    TRandom r(40 + c);
    auto text = [&](std::size_t shortest, std::size_t longest) {
      std::string t;
      const std::size_t n = shortest + r.Below(longest - shortest + 1);
      for (std::size_t i = 0; i < n; ++i) {
        t += cs.letters.empty() ? static_cast<char>(r.Below(256))
                                : cs.letters[r.Below(cs.letters.size())];
      }
      return t;
    };
    std::size_t occurrences = 0;
    // One for every set, as a thread's search keeps one for whatever set it searches.
    TLiteralSet::TOnce once;
    for (std::size_t s = 0; s < cs.sets && !HasFailure(); ++s) {
      std::vector<std::string> texts(1 + r.Below(cs.texts));
      for (std::string& t : texts) t = text(cs.shortest, cs.longest);
      TLiteralSet set(cs.folded ? TLiteralSet::TCase::Folded : TLiteralSet::TCase::Exact);
      std::vector<std::uint32_t> ids;
      for (const std::string& t : texts) ids.push_back(set.Add(t));
      set.Compile();
      for (std::size_t l = 0; l < cs.lines && !HasFailure(); ++l) {
        std::string line = text(0, cs.lineLength);
        // Texts of the set in the line, often at its ends.
        for (std::size_t k = r.Below(4); k > 0; --k) {
          const std::string& t = texts[r.Below(texts.size())];
          line.insert(r.Below(3) == 0 ? line.size() : r.Below(line.size() + 1), t);
        }
        const TFound expected = Plain(texts, ids, line, cs.folded);
        ASSERT_EQ(Scanned(set, line), expected) << "set " << s << " line [" << line << "]";
        ASSERT_EQ(ScannedOnce(set, line, once), Distinct(expected))
            << "set " << s << " line [" << line << "]";
        occurrences += expected.size();
      }
    }
    EXPECT_GT(occurrences, cs.sets * cs.lines / 2);
  }
}

TEST(LiteralSet, NumbersTextsOnceAndSearchesOnlyThoseSought) {
  TLiteralSet exact;
  EXPECT_EQ(exact.Add("Bob"), 0u);
  EXPECT_EQ(exact.Add("BOB"), 1u);
  EXPECT_EQ(exact.Add("Bob"), 0u);
  TLiteralSet folded(TLiteralSet::TCase::Folded);
  EXPECT_EQ(folded.Add("Bob"), 0u);
  EXPECT_EQ(folded.Add("bOB"), 0u);
  EXPECT_EQ(folded.Add("Bo"), 1u);
  EXPECT_EQ(folded.Text(0), "Bob");
  folded.Compile({false, true});
  EXPECT_FALSE(folded.Sought(0));
  EXPECT_EQ(Scanned(folded, "a BOB"), (TFound{{1, 2}}));
  // A set of many texts, of which only a few are looked for.
  TLiteralSet many;
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("name" + std::to_string(i) + "x");
  std::vector<bool> sought;
  for (const std::string& n : names) {
    many.Add(n);
    sought.push_back(n.size() % 3 == 0);
  }
  many.Compile(sought);
  for (std::size_t i = 0; i < names.size(); i += 7) {
    const TFound expected = sought[i] ? TFound{{static_cast<std::uint32_t>(i), 1}} : TFound{};
    EXPECT_EQ(Scanned(many, " " + names[i]), expected) << names[i];
  }
}

TEST(LiteralSet, TheRecognizedWordsAreFoundInLines) {
  const std::string lines[] = {
      "[HP=186/MA=57]:rest",
      "Also here: Jorund, Elowen, ghoul.",
      "Quorvath gossips: anyone selling a longsword?",
      "Lives/CP:        9/55    Perception:    61",
      "  Brennor           (Warrior) - Frontrank     [ 99%]",
      "You are carrying 4 gold crowns, a torch, a notched longsword",
      "You hear movement to the north.",
      "!",
      "",
  };
  for (const std::string& line : lines) {
    TWordSet words;
    words.Find(line);
    for (std::size_t w = 0; w < std::size(kRecognizedWords); ++w) {
      const bool there = line.find(kRecognizedWords[w]) != std::string::npos;
      EXPECT_EQ(words.HasAny(std::uint64_t{1} << w), there) << line << " / " << kRecognizedWords[w];
    }
  }
}

}  // namespace
}  // namespace tavrix
