#include "rules/privacy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/ruleset.h"

namespace tavrix {
namespace {

TEST(Privacy, TellsAndChat) {
  struct TCase {
    const char* Line;
    bool Tell, Chat;
  } cases[] = {
      {"Violet telepaths: der", true, true},
      {"--- Telepath Sent to Violet ---", true, true},
      {"[HP=49]:--- Telepath Sent to Violet ---", true, true},
      {"Bloodrock gossips: sun robes added", false, true},
      {"Snake auctions: a long sword", false, true},
      {"Korrin gangpaths: here", false, true},
      {"Korrin says \"hi\"", false, true},
      {"You say \"hello\"", false, true},
      {"Broadcast from Sysop: the realm restarts", false, true},
      {"Korrin hits the orc for 5 damage!", false, false},
      {"You telepath nobody here", false, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IsTell(c.Line), c.Tell) << c.Line;
    EXPECT_EQ(IsChat(c.Line), c.Chat) << c.Line;
  }
}

TEST(Privacy, TheLoginScreen) {
  const std::vector<std::string_view> lines = {
      "Welcome to the Realm BBS",
      "",
      "If you already have a User-ID on this system, type it in and press ENTER.",
      "Otherwise type \"new\": Grak",
      "Enter your password: ********",
      "Greetings, Grak, glad to see you back again.",
      "Town Square",
      "[HP=40]:",
  };
  const std::optional<TLoginScreen> login = FindLoginScreen(lines);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->FirstLine, 3u);
  EXPECT_EQ(login->LastLine, 6u);
  EXPECT_EQ(login->Player, "Grak");
  // Without a greeting: up to the first game screen.
  const std::vector<std::string_view> ungreeted = {"User-ID: ", "Enter your password: ****",
                                                   "News of the day", "[HP=40]:"};
  const std::optional<TLoginScreen> other = FindLoginScreen(ungreeted);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->FirstLine, 1u);
  EXPECT_EQ(other->LastLine, 3u);
  EXPECT_EQ(other->Player, "");
  EXPECT_FALSE(FindLoginScreen({"Town Square", "Korrin hits the orc for 5 damage!"}));
}

// Players come from the roster and from what the capture shows of them, and are numbered in the
// order the capture names them; the capturing player and monsters keep their names; a name is
// replaced as a whole word, and a player's full name and first name alike.
TEST(Privacy, PlayersAndTheirPseudonyms) {
  const auto rules = TRuleSet::FromLines({"player=Korrin", "player=You", "monster=orc"});
  TPseudonyms names(rules->Roster());
  names.SetOwnName("Grak");
  for (const char* line :
       {"Korrin hits the orc for 5 damage!", "Violet telepaths: der",
        "         Current Adventurers", "         ===================", "",
        "         Grak Stonehand   -  Grunt   ", "         Lyra Silverwood  -  Clergywoman", "",
        "   Bob                   (Warrior) [ 20/ 40  50%] - Frontrank",
        "Elarion just entered the Realm."}) {
    names.Learn(line);
  }
  names.MarkLearned();
  EXPECT_EQ(names.Players(), 5u);  // Korrin, Violet, Lyra, Bob, Elarion
  struct TCase {
    const char* Line;
    const char* Written;
  } cases[] = {
      {"Korrin hits the orc for 5 damage!", "Player 1 hits the orc for 5 damage!"},
      {"Korrinson waves.", ""},  // no whole name
      {"Violet telepaths: Korrin's sword", "Player 2 telepaths: Player 1's sword"},
      {"Lyra Silverwood smiles at Lyra.", "Player 3 smiles at Player 3."},
      {"Grak hits the orc for 3 damage!", ""},  // the capturing player's own
      {"Also here: Bob, orc, Elarion.", "Also here: Player 4, orc, Player 5."},
  };
  for (const TCase& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(names.Replace(c.Line, out), *c.Written != '\0') << c.Line;
    EXPECT_EQ(out, *c.Written ? c.Written : "unchanged") << c.Line;
  }
  EXPECT_EQ(names.Rename("Korrin"), "Player 1");
  EXPECT_EQ(names.Rename("Lyra Silverwood"), "Player 3");
  EXPECT_EQ(names.Rename("Grak"), "Grak");
  EXPECT_EQ(names.Rename("orc"), "orc");
  EXPECT_EQ(names.Rename("You"), "You");
}

}  // namespace
}  // namespace tavrix
