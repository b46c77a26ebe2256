#include <gtest/gtest.h>

#include "tags.h"
#include "testutil.h"

namespace tavrix {
namespace {

using namespace test;

TConversionOptions Html() { return DefaultOptions(); }

// Unmatched lines one at a time, each with the listing closed before it.
TEST(Unmatched, SingleLineForms) {
  const std::string line44(44, 'x');
  struct Case {
    std::string line, expected, color;
  } cases[] = {
      {"Dark Cave", CYAN + "Dark Cave" + ENDFONT + BR, ""},
      {"", CYAN + ENDFONT + BR, ""},
      {line44, CYAN + line44 + ENDFONT + BR, ""},
      {line44 + "x", SILVER + line44 + "x" + BR, SILVER},
      {"Short but punctuated.", SILVER + "Short but punctuated." + BR, SILVER},
      {"[short", SILVER + "[short" + BR, SILVER},
      {"You notice nothing", TEAL + "You notice nothing" + BR, TEAL},
      {"You hear movement to the east.", PURPLE + "You hear movement to the east." + BR, PURPLE},
      {"Encumberance: 120/400 - Light",
       GREEN + "Encumberance:" + TEAL + " 120/400 -" + PURPLE + " Light" + BR, GREEN},
      {"Encumberance: 120/400", PURPLE + GREEN + "Encumberance:" + TEAL + " 120/400" + BR, GREEN},
      {"Wealth: 20 copper farthings", GREEN + "Wealth:" + TEAL + " 20 copper farthings" + BR,
       GREEN},
      {"[HP=50/MA=20]:", SILVER + "[HP=50/MA=20]:" + BR, SILVER},
      {"KAI=3", SILVER + "KAI=3" + BR, SILVER},
      {"Broadcast from Sysop: the realm restarts.",
       YELLOW + "Broadcast from Sysop: the realm restarts." + BR, YELLOW},
      {"Bob gossips: hello there", SILVER + "Bob gossips:" + PURPLE + " hello there" + BR, PURPLE},
      {"Al auctions: a sword", SILVER + "Al auctions:" + PURPLE + " a sword" + BR, PURPLE},
      {"Bob gangpaths: to the docks", GREEN + "Bob gangpaths:" + OLIVE + " to the docks" + BR,
       OLIVE},
      {"Bob telepaths: come here", GREEN + "Bob telepaths:" + SILVER + " come here" + BR, SILVER},
      {"Also here: Bob, Al.", PURPLE + "Also here:" + MAGENTA + " Bob, Al." + BR, PURPLE},
      {"Obvious exits: north, south", GREEN + "Obvious exits: north, south" + BR, GREEN},
      // Several rules on one line: the last that sets the line decides.
      {"Bob gossips: You notice a coin.", TEAL + "Bob gossips: You notice a coin." + BR, TEAL},
      {"Broadcast from Al gossips: hi", SILVER + "Broadcast from Al gossips:" + PURPLE + " hi" + BR,
       PURPLE},
      {"You have no keys.", SILVER + "You have no keys." + BR, SILVER},
      // Game text is escaped before any test, and the escapes count towards the length.
      {std::string(40, 'a') + "<b>", SILVER + std::string(40, 'a') + "&lt;b&gt;" + BR, SILVER},
  };
  for (const Case& c : cases) {
    TColorizer colorizer(Html());
    EXPECT_EQ(colorizer.Line(c.line), c.expected + EOL) << c.line;
    EXPECT_EQ(colorizer.Converter.CurColor, c.color) << c.line;
  }
}

TEST(Unmatched, ForumBracketsCountThreeCharacters) {
  TConversionOptions forum = Html();
  forum.Forum = true;
  const std::string cyan = "[font size=\"2\" color=\"#00FFFF\"]";
  const std::string silver = "[font size=\"2\" color=\"#C0C0C0\"]";
  std::string escaped;
  for (int i = 0; i < 14; ++i) escaped += "&l;";
  TColorizer c(forum);
  // 14 brackets make 42 characters: two more fit, three do not.
  EXPECT_EQ(c.Line(std::string(14, '[') + "ab"), cyan + escaped + "ab[/font][br]");
  EXPECT_EQ(c.Line(std::string(14, '[') + "abc"), silver + escaped + "abc[br]");
}

TEST(Unmatched, ListingsAndTheirContinuations) {
  TColorizer c(Html());
  struct Step {
    std::string line, expected;
    bool listingClosed;
  } steps[] = {
      {"Dark Cave", CYAN + "Dark Cave" + ENDFONT + BR, true},
      {"You notice a rusty sword, a bone, a shield, a helmet, a gem and a",
       TEAL + "You notice a rusty sword, a bone, a shield, a helmet, a gem and a" + BR, false},
      {"small rock here.", "small rock here." + BR, false},
      {"Also here: Bob, Al, Cyn.", PURPLE + "Also here:" + MAGENTA + " Bob, Al, Cyn." + BR, false},
      {"Obvious exits: north, east", GREEN + "Obvious exits: north, east" + BR, false},
      {"short", "short" + BR, false},
      {"Wealth: 3 gold", "Wealth: 3 gold" + BR, false},
      {"[HP=51]:", SILVER + "[HP=51]:" + BR, true},
      {"You are carrying a sword, a shield, a helmet and a torch, a",
       SILVER + "You are carrying a sword, a shield, a helmet and a torch, a" + BR, false},
      {"rope and a key", "rope and a key" + BR, false},
      {"You have no keys.", SILVER + "You have no keys." + BR, true},
      {"Wealth: 3 gold", GREEN + "Wealth:" + TEAL + " 3 gold" + BR, true},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(c.Line(s.line), s.expected + EOL) << s.line;
    EXPECT_EQ(c.Converter.ListingClosed, s.listingClosed) << s.line;
  }
}

TEST(Unmatched, OnlyUnmatchedLinesAndTaggedCombatLinesAffectAListing) {
  TColorizer c(Html());
  c.Line("Obvious exits: north");
  c.Line("A sign.", "grey");  // a rule class neither closes nor continues it
  EXPECT_FALSE(c.Converter.ListingClosed);
  c.Line("Bob hits!", "hit");
  EXPECT_TRUE(c.Converter.ListingClosed);
  c.Line("Obvious exits: north");
  // The exits line recorded green, so the next hit writes its tag and closes the listing.
  EXPECT_EQ(c.Line("Bob hits!", "hit"), RED + "Bob hits!" + BR + EOL);
  EXPECT_TRUE(c.Converter.ListingClosed);
}

}  // namespace
}  // namespace tavrix
