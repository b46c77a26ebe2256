#include "suggest/shapes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "rules/classifier.h"
#include "rules/ruleset.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::RulesOf;

TEST(Shapes, FoldPartiesNumbersAndWordsNoRuleCanHold) {
  const auto rules = RulesOf({"player=Bob", "monster=mire toad"});
  TSuggester suggester(rules->Roster());
  suggester.LearnName("The orc");
  suggester.LearnName("marsh rat");
  suggester.LearnName("fat marsh rat");
  suggester.LearnName("your");  // a pronoun, no name
  const std::pair<const char*, const char*> cases[] = {
      {"Bob hits the mire toad for 12 damage!", "{source} hits {target} for {n} damage!"},
      {"The fat marsh rat spits at you!", "{source} spits at {target}!"},
      {"You see Bob and an orc here.", "{source} see {target} and {other} here."},
      {"BOB waves.", "{source} waves."},
      {"Bobby waves at the orcs.", "Bobby waves at the orcs."},
      {"Your armour holds; your turn.", "Your armour holds; your turn."},
      {"Someone bows to you.", "Someone bows to {target}."},
      {"It took 3rd place, -45 points", "It took {n}rd place, -{n} points"},
      {"The wind {howls} at player=x and **loudly**", "The wind {text} at {text} and {text}"},
  };
  for (const auto& [line, shape] : cases) EXPECT_EQ(suggester.ShapeOf(line), shape) << line;
}

TEST(Shapes, NamesAlsoHere) {
  using Names = std::vector<std::string_view>;
  EXPECT_EQ(NamesAlsoHere("Also here: mire toad, hollow knight."),
            (Names{"mire toad", "hollow knight"}));
  // Cut short by the line's end, the last name goes on in the next line.
  EXPECT_EQ(NamesAlsoHere("Also here: Korrin, old grey"), Names{"Korrin"});
  EXPECT_EQ(NamesAlsoHere("Also here: Korrin.  "), Names{"Korrin"});
  EXPECT_EQ(NamesAlsoHere("Obvious exits: north"), Names{});
}

TEST(Shapes, ProposedClass) {
  const std::pair<const char*, const char*> cases[] = {
      {"{source} bites {target} for {n} damage!", "hit"},
      {"{source} casts a bolt at {target} for {n} damage!", "spell_hit"},
      {"{source} heals {target} of {n} damage!", "spell_heal"},
      {"{source} collapses in a heap.", "death"},
      {"{source} falls dead at your feet.", "death"},
      {"{source} lunges at {target}, but misses!", "miss"},
      {"{source} spits at {target} with a hiss!", "miss"},
      {"{source} hops into the room from {text}", "movement"},
      {"{source} sits down to rest.", "grey"},
  };
  for (const auto& [pattern, cls] : cases) EXPECT_EQ(ProposedClass(pattern, "x!"), cls) << pattern;
  // "at" someone is a blow only of a line that exclaims.
  EXPECT_EQ(ProposedClass("{source} looks at {target} {text}", "Bob looks at you closely."),
            "grey");
}

// The lines counted for each rule when the rules are pasted after the rule files, in their order,
// as the classifier finds them; "" for those no rule takes.
std::map<std::string, std::uint64_t> Taken(const std::vector<std::string>& fileRules,
                                           const std::vector<TSuggestion>& suggestions,
                                           const std::vector<std::string>& lines) {
  std::vector<std::string> pasted = fileRules;
  for (const TSuggestion& s : suggestions) pasted.push_back(s.Rule);
  const auto rules = RulesOf(pasted);
  const TClassifier classifier(*rules, TEscaping::Html, false);
  TClassifier::TScratch scratch;
  std::map<std::string, std::uint64_t> taken;
  for (const std::string& line : lines) {
    const long rule = classifier.Examine(line, scratch).Rule;
    ++taken[rule < 0 ? std::string() : std::string(rules->Rules()[static_cast<std::size_t>(rule)])];
  }
  return taken;
}

TEST(Suggestions, PastedInTheirOrderTheyTakeTheLinesCounted) {
  const std::vector<std::string> fileRules = {"hit={source} hits {target} for", "player=Bob",
                                              "player=Ann"};
  const auto rules = RulesOf(fileRules);
  TSuggester suggester(rules->Roster());
  suggester.LearnName("goblin");
  const std::vector<std::string> lines = {
      "You sold a torch for nothing.",
      "The swamp falls quiet around you.",
      "You sold a rusty nail for nothing.",
      "(Hurt:1 Sum:1)",
      "The swamp falls quiet around you.",
      "A goblin hurls a stone at Bob for 19 damage!",
      "You sold a rusty nail for nothing.",
      "Bob {waves} **wildly**",  // nothing of it can stand in a rule
      "(Hurt:12 Sum:13)",
      "The swamp falls quiet around you.",
      "You slap Bob!",  // too little in it but its own text, which the next line is not
      "Bob {waves} **wildly**",
      "You slap Ann!",
  };
  for (std::size_t i = 0; i < lines.size(); ++i) suggester.Take(lines[i], 0, i + 1);
  EXPECT_EQ(suggester.Lines(), lines.size());
  const std::vector<TSuggestion> got = suggester.Suggest();

  struct TExpected {
    const char* Rule;
    std::uint64_t Lines;
    std::int64_t Damage;
    std::uint64_t Line;
  };
  // The most damage first, then the most lines, then the first seen.
  const TExpected expected[] = {
      {"hit={source} hurls a stone at {target} for {n} damage!", 1, 19, 6},
      {"grey={source} sold a {text} for nothing.", 3, 0, 1},
      {"grey=The swamp falls quiet around {target}.", 3, 0, 2},
      {"grey=(Hurt:{n} Sum:{n})", 2, 0, 4},
      {"grey=You slap Bob!", 1, 0, 11},
  };
  ASSERT_EQ(got.size(), std::size(expected));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].Rule, expected[i].Rule);
    EXPECT_EQ(got[i].Lines, expected[i].Lines) << got[i].Rule;
    EXPECT_EQ(got[i].Damage, expected[i].Damage) << got[i].Rule;
    EXPECT_EQ(got[i].Line, expected[i].Line) << got[i].Rule;
    EXPECT_EQ(got[i].Example, lines[expected[i].Line - 1]) << got[i].Rule;
  }
  // Pasted, each takes what it counts, its example among them, and nothing else.
  std::map<std::string, std::uint64_t> counted = {{"", 3}};
  for (const TSuggestion& s : got) counted[s.Rule] = s.Lines;
  EXPECT_EQ(Taken(fileRules, got, lines), counted);
}

// A rule that would take a line a built-in recognition writes, or one like it but for its
// digits, is not suggested: its lines are then taken by narrower rules, or by none.
TEST(Suggestions, TakeNoLineKeptFromThem) {
  const auto rules = RulesOf({});
  TSuggester suggester(rules->Roster());
  const std::vector<std::string> lines = {
      "Nothing you try has any effect.", "Nothing you try has any effect.",
      "The hag sits down to rest.",      "The toad sits down to rest.",
      "The hag sits down to rest.",
  };
  for (std::size_t i = 0; i < lines.size(); ++i) suggester.Take(lines[i], 0, i + 1);
  suggester.Keep("[HP=12/MA=3]: Nothing you try has any effect.");
  suggester.Keep("Also here: The hag sits down to rest.");
  const std::vector<TSuggestion> got = suggester.Suggest();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Rule, "grey=The toad sits down to rest.");
  EXPECT_EQ(got[0].Lines, 1u);
  EXPECT_EQ(Taken({}, got, lines), (std::map<std::string, std::uint64_t>{
                                       {"", 4}, {"grey=The toad sits down to rest.", 1}}));
}

}  // namespace
}  // namespace tavrix
