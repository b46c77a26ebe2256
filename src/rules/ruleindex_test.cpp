// The rule index against the plain matcher: on many random rule sets and lines, the index must
// name the same first rule as trying every rule's pattern in file order, and hold that rule's
// pattern and first fragment as the rule line gives them.
#include "rules/ruleindex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reference.h"
#include "rules/pattern.h"
#include "rules/roster.h"
#include "text/bytes.h"

namespace tavrix {
namespace {

using test::TRandom;

// The text a rule set and its lines are made of: a few letters and blanks, so that fragments
// occur often, overlap and end in one another.
struct TAlphabet {
  std::string Letters;
  bool AnyByte = false;
  std::size_t Piece = 4;  // the longest run of text between two braces
};

std::string Literal(TRandom& r, const TAlphabet& a, std::size_t maxLength) {
  std::string text;
  const std::size_t n = r.Below(maxLength + 1);
  for (std::size_t i = 0; i < n; ++i) {
    text += a.AnyByte ? static_cast<char>(r.Below(256)) : a.Letters[r.Below(a.Letters.size())];
  }
  return text;
}

// Patterns of every shape the cutting knows: leading placeholders, several in a row, a "{" with
// no "}", a "}" before the first "{", rests of one to three characters, empty patterns.
std::string Pattern(TRandom& r, const TAlphabet& a) {
  std::string p;
  const std::size_t tokens = r.Below(7);
  for (std::size_t i = 0; i < tokens; ++i) {
    switch (r.Below(8)) {
      case 0:
      case 1:
        p += "{" + Literal(r, a, 2) + "}";
        break;
      case 2:
        p += "{";
        break;
      case 3:
        p += "}";
        break;
      case 4:
        p += "=";
        break;
      default:
        p += Literal(r, a, a.Piece);
    }
  }
  return p;
}

std::string Entry(TRandom& r, const TAlphabet& a) {
  switch (r.Below(10)) {
    case 0:
      return Pattern(r, a);  // no class: the whole entry is the pattern, unless it holds a "="
    case 1:
      return "=" + Pattern(r, a);
    default:
      return (r.Below(2) ? "hit" : "miss") + std::string("=") + Pattern(r, a);
  }
}

std::string Line(TRandom& r, const TAlphabet& a) {
  std::string line = Literal(r, a, 6 * a.Piece);
  if (r.Below(4) == 0) line.insert(r.Below(line.size() + 1), r.Below(2) ? "{" : "}");
  return line;
}

struct TTally {
  std::size_t Matched = 0, Unmatched = 0;
};

// Fails the test at the first line on which the index and the one-by-one reference differ.
void CompareOn(const TRuleIndex& index, TRuleIndex::TScratch& scratch,
               const std::vector<std::string>& rules, const std::string& line, TTally& tally) {
  const long expected = test::FirstRuleByTrying(rules, line);
  const long found = index.FindFirst(line, scratch);
  if (found != expected) {
    std::string shown;
    for (const std::string& rule : rules) shown += "  [" + rule + "]\n";
    FAIL() << "line [" << line << "]: index gives rule " << found << ", trying gives " << expected
           << "\nrules:\n"
           << shown;
  }
  if (found < 0) {
    ++tally.Unmatched;
    return;
  }
  ++tally.Matched;
  // The pattern is what follows the entry's first "=", or the whole entry without one.
  const std::string& entry = rules[static_cast<std::size_t>(found)];
  const std::size_t e = entry.find('=');
  const std::string pattern = e == std::string::npos ? entry : entry.substr(e + 1);
  const TCutRule& rule = index.Rule(static_cast<std::size_t>(found));
  ASSERT_EQ(rule.Fragments.First, CutPattern(pattern).First) << "line [" << line << "]";
  ASSERT_EQ(rule.Pattern, pattern) << "line [" << line << "]";
  ASSERT_EQ(index.Class(static_cast<std::size_t>(found)), rule.Class) << "line [" << line << "]";
}

TEST(RuleIndex, SameFirstRuleAsTryingOnRandomRuleSets) {
  struct Case {
    TAlphabet alphabet;
    std::size_t sets, maxRules, lines;
  } cases[] = {
      {{"ab", false, 12}, 800, 40, 40},  // fragments long enough for the window tables
      {{"ab"}, 1500, 12, 60},            // tiny alphabet: fragments everywhere, long suffix chains
      {{"ab "}, 1500, 40, 60},           // blanks, as in real patterns
      {{"abc xy"}, 800, 200, 40},        // many rules sharing fragments
      {{"", true}, 200, 30, 40},         // every byte value, NUL and 255 included
  };
  // One index is built anew for every set and one scratch serves them all, so nothing one set
  // leaves behind may count for the next.
  TRuleIndex index;
  TRuleIndex::TScratch scratch;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    TRandom r(1000 + i);
    TTally tally;
    for (std::size_t set = 0; set < c.sets && !HasFailure(); ++set) {
      std::vector<std::string> rules;
      const std::size_t count = r.Below(c.maxRules + 1);
      for (std::size_t k = 0; k < count; ++k) rules.push_back(Entry(r, c.alphabet));
      index.Build(rules);
      for (std::size_t l = 0; l < c.lines && !HasFailure(); ++l) {
        CompareOn(index, scratch, rules, Line(r, c.alphabet), tally);
      }
    }
    // Lines of both outcomes, or the comparison proves little.
    EXPECT_GT(tally.Matched, c.sets * c.lines / 10);
    EXPECT_GT(tally.Unmatched, c.sets * c.lines / 10);
  }
}

// Long fragments of any bytes: deep automata, and rule sets too large for one, which are then
// tried rule by rule.
TEST(RuleIndex, SameFirstRuleAsTryingWithLongFragments) {
  TRuleIndex index;
  TRuleIndex::TScratch scratch;
  TRandom r(77);
  const TAlphabet bytes{"", true};
  for (std::size_t rulesInSet : {5, 40, 150}) {
    SCOPED_TRACE(std::to_string(rulesInSet) + " rules");
    std::vector<std::string> fragments, rules;
    for (std::size_t k = 0; k < rulesInSet; ++k) {
      std::string f;
      while (f.size() < 100) f += static_cast<char>(r.Below(256));
      // "{" is the one byte no fragment can hold; "}" before a pattern's first "{" is text.
      for (char& c : f) {
        if (c == '{') c = 'x';
      }
      fragments.push_back(f);
      // Fragments two and three are pieces of other rules' fragments.
      const std::string& other = fragments[r.Below(fragments.size())];
      rules.push_back("hit=" + f.substr(0, 30 + r.Below(70)) + "{x}" + other.substr(10, 20) +
                      "{y}" + other.substr(50, 3 + r.Below(10)));
    }
    index.Build(rules);
    TTally tally;
    for (std::size_t l = 0; l < 400 && !HasFailure(); ++l) {
      std::string line = Literal(r, bytes, 10);
      for (std::size_t piece = r.Below(4); piece > 0; --piece) {
        const std::string& f = fragments[r.Below(fragments.size())];
        line += f.substr(0, r.Below(f.size() + 1));
      }
      CompareOn(index, scratch, rules, line, tally);
    }
    EXPECT_GT(tally.Matched, 0u);
    EXPECT_GT(tally.Unmatched, 0u);
  }
}

// Rules within rules ("a", "aa", "aaa" and so on, first to last and the other way round), in sets
// an automaton holds and in sets too large for one, whose anchors then share their keys: the
// first rule trying every rule gives, for work that grows with the line and the rules, not with
// every anchor at every place of the line that holds it.
TEST(RuleIndex, NestedRulesCostTheirLineAndTheirRules) {
  TRuleIndex index;
  TRuleIndex::TScratch scratch;
  for (const std::size_t n : {std::size_t{1000}, std::size_t{3000}}) {
    for (const bool longestFirst : {false, true}) {
      std::vector<std::string> rules;
      for (std::size_t k = 1; k <= n; ++k) {
        rules.push_back("hit=" + std::string(longestFirst ? n + 1 - k : k, 'a'));
      }
      index.Build(rules);
      for (const std::size_t length : {3, 2000, 5000}) {
        const std::string line = "x" + std::string(length, 'a');
        SCOPED_TRACE(std::to_string(n) + " rules, " + (longestFirst ? "longest" : "shortest") +
                     " first, a line of " + std::to_string(length));
        const std::uint64_t before = scratch.Looked();
        EXPECT_EQ(index.FindFirst(line, scratch), test::FirstRuleByTrying(rules, line));
        EXPECT_LE(scratch.Looked() - before, 16 * (length + n));
      }
    }
  }
}

// The roster lookup against trying every name in turn: the same parties of a line, and the same
// kinds, for rosters of a few names sharing letters and spellings and for one of 20,000; and for
// rosters whose every name is spelt once (numbered), which keep no lists of positions.
TEST(Roster, FindsThePartiesTryingEachNameFinds) {
  TRandom r(11);
  struct Case {
    std::size_t names, longest, lines;
    std::string letters;
    bool numbered = false;
  } cases[] = {
      {1, 4, 300, "aAbB -"},         {5, 4, 300, "aAbB -"},
      {40, 6, 300, "abcAB -"},       {20000, 12, 40, "abcdefghijklmnopqrstuvwxyzABC -'"},
      {300, 4, 300, "aAbB -", true}, {20000, 8, 40, "abcdefghijklmnopqrstuvwxyzABC -'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.names) + " names");
    auto text = [&](std::size_t most) {
      std::string t;
      for (std::size_t n = r.Below(most + 1); n > 0; --n) t += c.letters[r.Below(c.letters.size())];
      return t;
    };
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < c.names; ++i) {
      const std::string number = c.numbered ? std::to_string(i) : "";
      entries.push_back((r.Below(2) ? "player=" : "monster=") + text(c.longest) + number);
    }
    const TRoster roster(entries);
    // The kinds worked out for every position at once are those of looking each name up.
    for (std::size_t i = 0; i < roster.Size(); i += 1 + roster.Size() / 200) {
      ASSERT_EQ(roster.KindAt(i), roster.KindOf(roster.Name(i))) << "[" << roster.Name(i) << "]";
    }
    std::vector<TRoster::TSpan> spans;
    std::size_t named = 0;
    for (std::size_t l = 0; l < c.lines && !HasFailure(); ++l) {
      std::string line = text(30);
      for (std::size_t k = r.Below(3); k > 0; --k) {
        line.insert(r.Below(line.size() + 1), roster.Name(r.Below(roster.Size())));
      }
      if (r.Below(4) == 0) line.insert(r.Below(line.size() + 1), r.Below(2) ? "you" : "Young");
      const std::string fragment = line.empty() ? "x" : line.substr(r.Below(line.size()), 2);
      for (const auto& [hasSource, hasTarget] :
           {std::pair{true, true}, {true, false}, {false, true}}) {
        TNameId source, target;
        roster.FindParties(line, TNeedle(fragment), hasSource, hasTarget, source, target, spans);
        const test::TParties expected =
            test::PartiesByTrying(roster, line, fragment, hasSource, hasTarget);
        ASSERT_EQ(source, expected.Source) << "[" << line << "] " << hasSource << hasTarget;
        ASSERT_EQ(target, expected.Target) << "[" << line << "] " << hasSource << hasTarget;
        named += source >= 0;
      }
    }
    EXPECT_GT(named, c.lines / 4);
  }
}

// The kinds of a long roster of names spelt once, worked out for all names at once, are those
// KindOf gives each name: on rosters whose lines hold names of other positions, before and after
// their own, as written and in another case.
TEST(Roster, KindsOfNamesSpeltOnceAreThoseOfEachName) {
  TRandom r(23);
  for (const std::size_t names : {std::size_t{17000}, std::size_t{40000}}) {
    // Numbered, so that every name is spelt once.
    std::vector<std::string> spelt;
    for (std::size_t i = 0; i < names; ++i) {
      std::string name;
      for (std::size_t k = 1 + r.Below(3); k > 0; --k) name += "aAbB"[r.Below(4)];
      spelt.push_back(name + std::to_string(i));
    }
    // One line in ten holds another position's name too, as written or with its letters in the
    // other case (which a player's line does not decide).
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < names; ++i) {
      std::string entry = (r.Below(2) ? "player=" : "monster=") + spelt[i];
      if (r.Below(10) == 0) {
        std::string other = spelt[r.Below(names)];
        if (r.Below(2)) {
          for (char& c : other)
            c = c == 'a' ? 'A' : c == 'A' ? 'a' : c == 'b' ? 'B' : c == 'B' ? 'b' : c;
        }
        entry += " " + other;
      }
      entries.push_back(entry);
    }
    const TRoster one(entries);
    std::size_t players = 0, monsters = 0;
    for (std::size_t i = 0; i < one.Size(); ++i) {
      players += one.KindAt(i) == TKind::Player;
      monsters += one.KindAt(i) == TKind::Monster;
    }
    EXPECT_GT(players, names / 4);
    EXPECT_GT(monsters, names / 4);
    for (std::size_t i = 0; i < one.Size(); i += 37) {
      ASSERT_EQ(one.KindAt(i), one.KindOf(one.Name(i))) << "[" << one.Name(i) << "]";
    }
  }
}

// The fragment search that matching and the colourizer rely on, against the library's own.
TEST(FindText, SameAsStringFindOnRandomTexts) {
  TRandom r(5);
  std::size_t found = 0, absent = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::string letters = i % 2 ? "ab" : "ab c";
    std::string hay, needle;
    for (std::size_t n = r.Below(70); n > 0; --n) hay += letters[r.Below(letters.size())];
    // Needles taken from the text itself, often near the end of a block of 16, and made up.
    if (!hay.empty() && r.Below(2)) {
      const std::size_t at = r.Below(hay.size());
      needle = hay.substr(at, 1 + r.Below(20));
    } else {
      for (std::size_t n = 1 + r.Below(6); n > 0; --n) needle += letters[r.Below(letters.size())];
    }
    const std::size_t expected = std::string_view(hay).find(needle);
    ASSERT_EQ(FindText(hay, needle), expected) << "[" << hay << "] [" << needle << "]";
    (expected == std::string_view::npos ? absent : found) += 1;
  }
  EXPECT_GT(found, 5000u);
  EXPECT_GT(absent, 5000u);
}

}  // namespace
}  // namespace tavrix
