/*
 * Checks which source and target a combat line yields, and which kind a name gets, against small
 * rosters laid out in tables of cases. The party cases go through the classifier: one rule line is
 * appended to the roster lines, a rule set is built from them, the line is examined, and the
 * positions in the finding are turned back into text by that same roster. The kind cases ask a
 * roster directly. A failed check prints the line or name it concerns.
 */
#include "rules/roster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/classifier.h"
#include "testutil.h"

namespace tavrix {
namespace {

using Lines = std::vector<std::string>;

// The parties as a run finds them: the line examined against a rule set of the roster and one
// counted rule.
TEST(FindParties, ResolvesSourceAndTarget) {
  // Roster order settles several of these cases: with Al listed before Alice, "Alice hits" gives
  // Al, whose letters match inside the longer name. In "Bobcat hits Bob" the source is Bob for the
  // same reason, and as the only name found after it is Bob again, that one becomes the target
  // too.
  const Lines bobAndKobold = {"player=Bob", "monster=kobold"};
  struct Case {
    Lines roster;
    std::string pattern, line, source, target;
  } cases[] = {
      {bobAndKobold, "{source} hits {target} for", "Bob hits the kobold for 5 damage!", "Bob",
       "kobold"},
      {bobAndKobold, "{source} hits {target} for", "BOB hits the kobold for 5 damage!", "Bob",
       "kobold"},
      {bobAndKobold, "{source} hits {target} for", "The kobold hits you for 3 damage!", "kobold",
       ""},
      {bobAndKobold, "{source} hits {target} for", "Behind you, Bob hits the kobold for 5", "",
       "Bob"},
      {bobAndKobold, "{source} hits {target} for", "Young Bob hits the kobold for 5", "", "Bob"},
      {{"player=Bob", "player=Al"},
       "{source} hits {target} for",
       "Bob hits Bob and Al for 5",
       "Bob",
       "Al"},
      {{"player=Bob", "monster=Bobcat"},
       "{source} hits {target} for",
       "Bobcat hits Bob for 5",
       "Bob",
       "Bob"},
      {{"player=Al", "player=Alice"},
       "{source} hits {target} for",
       "Alice hits the orc for 5",
       "Al",
       ""},
      {{"player=bob", "monster=orc"},
       "{source} hits {target} for",
       "Bob hits the orc for 5",
       "bob",
       "orc"},
      // A name that runs past the end of the part in front of the first fragment is no actor,
      // though it still counts as a name found after it.
      {{"monster=nn hi", "player=Bob"},
       "{source} hits {target} for",
       "Ann hits Bob for 5",
       "",
       "nn hi"},
      {bobAndKobold, "bites {target}!", "A kobold bites you!", "", "kobold"},
      {{"player=Bob"}, "bites {target}!", "A rat bites you!", "", "You"},
      {{"player=Bob"}, "bites {target}!", "A rat bites young Bob!", "", "Bob"},
      {bobAndKobold, "{source} shouts", "Bob shouts hello kobold", "Bob", ""},
      {bobAndKobold, "shouts", "Bob shouts hello kobold", "", ""},
      // The name starts after the entry's first "=", blanks and all.
      {{"x=y player=Bob"}, "{source} hits", "x=y player=Bob hits", "y player=Bob", ""},
      {{}, "{source} hits {target} for", "Bob hits the orc for 5", "", ""},
  };
  // One scratch serves every case, so nothing a line leaves in it may change the result for the
  // next.
  TClassifier::TScratch scratch;
  for (const Case& c : cases) {
    Lines lines = c.roster;
    lines.push_back("hit=" + c.pattern);
    const auto rules = test::RulesOf(lines);
    // The appended rule must not count as a roster line, or it would add a position.
    ASSERT_EQ(rules->Roster().Size(), c.roster.size()) << c.line;
    const TClassifier classifier(*rules, TEscaping::Html, true);
    const TFinding finding = classifier.Examine(c.line, scratch);
    ASSERT_EQ(finding.Rule, 0) << c.line;
    // An empty expected text means no party was found, since NameOf gives an empty text for
    // kNoName.
    EXPECT_EQ(rules->Roster().NameOf(finding.Source), c.source) << c.line;
    EXPECT_EQ(rules->Roster().NameOf(finding.Target), c.target) << c.line;
  }
}

// The whole line decides, not its key: "killer" is a player because "monster=player killer" also
// says "player", and "ob" is one as a part of "Bob". "BOB" is neither, as a player's name must
// match as written, while "orc" finds "Orc" because monsters are compared with letters folded.
TEST(Roster, KindOf) {
  const TRoster roster({"player=Bob", "monster=Orc", "monster=player killer"});
  using K = TKind;
  struct Case {
    const char* name;
    TKind kind;
  } cases[] = {{"Bob", K::Player},  {"BOB", K::Neither},   {"ob", K::Player},
               {"orc", K::Monster}, {"Orc", K::Monster},   {"killer", K::Player},
               {"", K::Neither},    {"nobody", K::Neither}};
  for (const Case& c : cases) EXPECT_EQ(roster.KindOf(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace tavrix
