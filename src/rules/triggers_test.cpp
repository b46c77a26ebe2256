// The trigger scanner against a plain search for each text, on random word sets and lines whose
// lengths cross the 16-byte blocks, and on the colourizer's own word list.
#include "rules/triggers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "rules/words.h"

namespace tavrix {
namespace {

// Checks by comparing sets of text numbers: Plain searches for each text separately and gives the
// reference, and Scanned gathers what Scan reports. The numbers agree because texts are added in
// the order of the vector. Being sets, they drop the order of the reports and how often a text
// occurs. The tests that compile a scanner for scanning do so with vectors and without, and the
// last test goes through TWordSet instead.
std::set<std::uint32_t> Plain(const std::vector<std::string>& texts, std::string_view line) {
  std::set<std::uint32_t> found;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (line.find(texts[i]) != std::string_view::npos) found.insert(static_cast<std::uint32_t>(i));
  }
  return found;
}

std::set<std::uint32_t> Scanned(const TTriggerScanner& scanner, std::string_view line) {
  std::set<std::uint32_t> found;
  scanner.Scan(line, [&found](std::uint32_t t) { found.insert(t); });
  return found;
}

TEST(TriggerScanner, FindsWhatAPlainSearchFinds) {
  // A fixed seed gives the same sets and lines on every run; it must not be 0, since the shifts
  // and xors below would then give 0 for ever.
  std::uint64_t state = 88172645463325252ull;
  auto below = [&state](std::size_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::size_t>(state % n);
  };
  // Few letters, so that texts overlap, repeat and stand at every place of a block; bytes 0 and
  // 255 too, and texts of any length up to two blocks.
  const std::string letters("ab :.Yx\0\xff", 9);
  auto text = [&](std::size_t longest) {
    std::string t;
    // At least 1, since Compile refuses an empty text.
    const std::size_t n = 1 + below(longest);
    for (std::size_t i = 0; i < n; ++i) t += letters[below(letters.size())];
    return t;
  };
  for (const bool vectors : {true, false}) {
    for (int set = 0; set < 300; ++set) {
      std::vector<std::string> texts;
      TTriggerScanner scanner;
      const std::size_t count = 1 + below(12);
      for (std::size_t i = 0; i < count; ++i) {
        // Every tenth set allows up to 20 bytes, longer than a 16-byte block; the short texts of
        // the others turn up in the lines more often.
        texts.push_back(text(set % 10 == 0 ? 20 : 6));
        // A text of only 255 bytes would make Compile fail, so "\xff\xff" becomes "a\xff".
        if (static_cast<unsigned char>(texts.back()[0]) >= 128) texts.back()[0] = 'a';
        EXPECT_EQ(scanner.Add(texts.back()), i);
      }
      ASSERT_TRUE(scanner.Compile(vectors));
      for (int l = 0; l < 40; ++l) {
        const std::string line = text(150);
        ASSERT_EQ(Scanned(scanner, line), Plain(texts, line))
            << "set " << set << " line " << l << (vectors ? " (vectors)" : " (bytes)");
      }
    }
  }
}

TEST(TriggerScanner, TextsAtTheEdgesOfTheLine) {
  for (const bool vectors : {true, false}) {
    TTriggerScanner scanner;
    scanner.Add("Wealth:");
    scanner.Add("!");
    ASSERT_TRUE(scanner.Compile(vectors));
    // From the bare text up to 140 bytes, where the text at the back starts at byte 133, in Scan's
    // third step of 64.
    for (std::size_t length = 7; length <= 140; ++length) {
      std::string front = "Wealth:" + std::string(length - 7, '-');
      std::string back = std::string(length - 7, '-') + "Wealth:";
      EXPECT_EQ(Scanned(scanner, front), std::set<std::uint32_t>{0}) << front;
      EXPECT_EQ(Scanned(scanner, back), std::set<std::uint32_t>{0}) << back;
      // The line now ends in "Wealth!", which breaks text 0 and puts text 1 on the very last byte.
      back.back() = '!';
      EXPECT_EQ(Scanned(scanner, back), std::set<std::uint32_t>{1}) << back;
    }
    EXPECT_TRUE(Scanned(scanner, "").empty());
  }
}

TEST(TriggerScanner, RefusesTextsItCannotTie) {
  TTriggerScanner empty;
  empty.Add("");
  EXPECT_FALSE(empty.Compile());
  TTriggerScanner high;
  high.Add("\xe9\xe8");
  EXPECT_FALSE(high.Compile());
}

TEST(TriggerScanner, TheRecognizedWordsAreFoundInLines) {
  const std::string lines[] = {
      "[HP=186/MA=57]:rest",
      "Also here: Jorund, Elowen, ghoul.",
      "Quorvath gossips: anyone selling a longsword?",
      "Lives/CP:        9/55    Perception:    61",
      "  Brennor           (Warrior) - Frontrank     [ 99%]",
      "You are carrying 4 gold crowns, a torch, a notched longsword",
      "You hear movement to the north.",
  };
  for (const std::string& line : lines) {
    TWordSet words;
    words.Find(line);
    for (std::size_t w = 0; w < std::size(kRecognizedWords); ++w) {
      // Words may overlap: "You are carrying" must set its own bit 12 and also bit 4 of "are
      // carrying".
      const bool there = line.find(kRecognizedWords[w]) != std::string::npos;
      EXPECT_EQ(words.HasAny(std::uint64_t{1} << w), there) << line << " / " << kRecognizedWords[w];
    }
  }
}

}  // namespace
}  // namespace tavrix
