#include "rules/pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "reference.h"
#include "rules/ruleindex.h"

namespace tavrix {
namespace {

TEST(CutPattern, Fragments) {
  struct Case {
    const char* pattern;
    const char* first;
    const char* second;
    const char* third;
  } cases[] = {
      {"You gain", "You gain", "", ""},
      {"{source} hits {target}!", " hits ", "", ""},  // a rest of 1 is dropped
      {"You hit {target}!", "You hit ", "!", ""},
      {"{source} hits {target} for", " hits ", " for", ""},
      {"{source} hits {target} for {n}!", " hits ", " for ", "!"},
      {"You hit {target} for {n}!", "You hit ", " for ", ""},
      {"{a} casts {b} on {c} for {d} damage", " casts ", " on ", " for "},
      {"A{x}B", "A", "B", ""},
      {"X{a}{b}ZZZ", "X", "", "ZZZ"},
      {"{source}", "", "", ""},
      {"", "", "", ""},
      {"{a}{b}cde", "", "cde", ""},  // two leading placeholders: empty first fragment
      {"abc{def", "abc", "abc", "abc"},
      {"a}b{c}d", "a}b", "b", ""},
      {"{a}x{b}yz", "x", "", ""},      // a rest of 2 after a leading placeholder is dropped
      {"{a}x{b}yzw", "x", "yzw", ""},  // a rest of 3 is kept
      {"x{b}yz{c}q", "x", "yz", ""},   // after leading text a rest of 1 is dropped
      {"x{b}yz{c}qrs", "x", "yz", "qrs"},
      {"{a}x{b}y{c}z", "x", "y", "z"},  // after a leading placeholder the third at any length
      {"x{a}", "x", "", ""},
      {"{a}xy", "xy", "", ""},
      {"}{a}bcd", "}", "", "bcd"},
  };
  for (const Case& c : cases) {
    const TFragments f = CutPattern(c.pattern);
    EXPECT_EQ(f.First, c.first) << c.pattern;
    EXPECT_EQ(f.Second, c.second) << c.pattern;
    EXPECT_EQ(f.Third, c.third) << c.pattern;
  }
}

TEST(Match, WorkedExamples) {
  struct Case {
    const char* pattern;
    const char* line;
    bool matches;
  } cases[] = {
      {"You gain", "You gain 20 experience.", true},
      {"You gain", "you gain 20 experience.", false},
      {"{source} hits {target}!", "Bob hits the orc.", true},
      {"{source} hits {target}!", "Bob hit the orc!", false},
      {"You hit {target}!", "You hit the orc!", true},
      {"You hit {target}!", "You hit the orc.", false},
      {"{source} hits {target} for", "Bob hits the orc for 5 damage!", true},
      {"{source} hits {target} for", "Bob hits the orc.", false},
      {"{source} hits {target} for {n}!", "Bob hits the orc for 5!", true},
      {"{source} hits {target} for {n}!", "Bob hits the orc for 5.", false},
      {"You hit {target} for {n}!", "You hit the orc for 5.", true},
      {"You hit {target} for {n}!", "You hit the orc.", false},
      {"{a} casts {b} on {c} for {d} damage", "Al casts frost on Bob for 7", true},
      {"{a} casts {b} on {c} for {d} damage", "Al casts frost on Bob", false},
      {"A{x}B", "B then A", true},
      {"A{x}B", "only A", false},
      {"X{a}{b}ZZZ", "X", true},
      {"X{a}{b}ZZZ", "no capital x", false},
      {"{source}", "every line", false},
      {"", "every line", false},
      {"{a}{b}c", "abc", false},
      {"ab{x}bc", "abc", true},  // fragments may overlap
      {"A{x}A", "one A", true},
      {"abc{def", "xabcx", true},
      {"You hit", "YOU HIT", false},
      {"hits the", "Bob hits  the orc", false},  // no placeholder: one piece, as written
  };
  // The index does the matching of a run; the one-by-one reference, which the index is checked
  // against elsewhere, must agree with the examples too.
  TRuleIndex index;
  TRuleIndex::TScratch scratch;
  for (const Case& c : cases) {
    index.Build({std::string("hit=") + c.pattern});
    EXPECT_EQ(index.FindFirst(c.line, scratch) == 0, c.matches) << c.pattern << " / " << c.line;
    EXPECT_EQ(test::Matches(c.pattern, c.line), c.matches) << c.pattern << " / " << c.line;
  }
}

TEST(SplitRule, SplitsAtTheFirstEquals) {
  struct Case {
    const char* entry;
    const char* cls;
    const char* pattern;
  } cases[] = {
      {"hit={source} hits", "hit", "{source} hits"},
      {"a=b=c", "a", "b=c"},
      {"=x", "", "x"},
      {"hit=", "hit", ""},
      {"no class", "", "no class"},
  };
  for (const Case& c : cases) {
    const TRuleText text = SplitRule(c.entry);
    EXPECT_EQ(text.Class, c.cls) << c.entry;
    EXPECT_EQ(text.Pattern, c.pattern) << c.entry;
  }
}

}  // namespace
}  // namespace tavrix
