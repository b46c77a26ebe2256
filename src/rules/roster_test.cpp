#include <gtest/gtest.h>

#include "core/converter.h"

namespace tavrix {
namespace {

using Lines = std::vector<std::string>;

void SetRoster(TCaptureConverter& converter, const Lines& roster) {
  converter.Rules = std::make_unique<Lines>();
  converter.Roster = std::make_unique<Lines>(roster);
  converter.IndexRules();
}

TEST(GetSrcTrg, ResolvesSourceAndTarget) {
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
  for (const Case& c : cases) {
    TCaptureConverter converter;
    SetRoster(converter, c.roster);
    ASSERT_TRUE(converter.Match(c.line, c.pattern)) << c.line;
    std::string source, target;
    converter.GetSrcTrg(c.line, c.pattern, source, target);
    EXPECT_EQ(source, c.source) << c.line;
    EXPECT_EQ(target, c.target) << c.line;
  }
}

TEST(GetSrcTrg, LeavesUnsetOutputsAsTheyCame) {
  TCaptureConverter converter;
  SetRoster(converter, {"player=Bob"});
  ASSERT_TRUE(converter.Match("nobody hits", "{source} hits"));
  std::string source = "before", target = "kept";
  converter.GetSrcTrg("nobody hits", "{source} hits", source, target);
  EXPECT_EQ(source, "before");
  EXPECT_EQ(target, "kept");

  // An unset source still marks where the target is looked for: after it.
  SetRoster(converter, {"player=Bob", "player=Ann"});
  ASSERT_TRUE(converter.Match("you hit Bob then Ann", "{source} hit {target}"));
  source = "Bob";
  target.clear();
  converter.GetSrcTrg("you hit Bob then Ann", "{source} hit {target}", source, target);
  EXPECT_EQ(source, "Bob");
  EXPECT_EQ(target, "Ann");
}

TEST(IsPlayer, Kinds) {
  TCaptureConverter converter;
  SetRoster(converter, {"player=Bob", "monster=Orc", "monster=player killer"});
  struct Case {
    const char* name;
    int kind;
  } cases[] = {{"Bob", 1}, {"BOB", 0},    {"ob", 1}, {"orc", 2},
               {"Orc", 2}, {"killer", 1}, {"", 0},   {"nobody", 0}};
  for (const Case& c : cases) EXPECT_EQ(converter.isplayer(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace tavrix
