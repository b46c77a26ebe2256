/*
 * Feeds lines to the colourizer through TLineWriter and compares the whole markup that comes back,
 * along with the state left behind: the colour in force and whether a listing is open. Single
 * forms get a new writer for each line, so no line sees what another left. The listing tests keep
 * one writer throughout, because an open listing changes how the next lines come out, so their
 * steps hold only in the order given.
 */
#include <gtest/gtest.h>

#include "colorize/colorizer.h"
#include "tags.h"
#include "testutil.h"

namespace tavrix {
namespace {

using namespace test;

// Unmatched lines one at a time, each with the listing closed before it.
TEST(Unmatched, SingleLineForms) {
  // 44 is the longest working line the heading rule takes, so this comes out cyan, while one more
  // x makes 45 and the line stays silver.
  const std::string line44(44, 'x');
  struct Case {
    // The 40 letters with "<b>" are 43 bytes as given but 49 once escaped, which is over the
    // heading limit of 44.
    std::string line, expected;
    // The colour in force after the line, which need not be the tag it opens with: a gossips line
    // opens silver and leaves purple, and a heading is cyan but leaves Text, since its rule does
    // not set the colour.
    TMark colour;
  } cases[] = {
      {"Dark Cave", CYAN + "Dark Cave" + ENDFONT + BR, TMark::Text},
      {"", CYAN + ENDFONT + BR, TMark::Text},
      {line44, CYAN + line44 + ENDFONT + BR, TMark::Text},
      {line44 + "x", SILVER + line44 + "x" + BR, TMark::Silver},
      {"Short but punctuated.", SILVER + "Short but punctuated." + BR, TMark::Silver},
      {"[short", SILVER + "[short" + BR, TMark::Silver},
      {"You notice nothing", TEAL + "You notice nothing" + BR, TMark::Teal},
      {"You hear movement to the east.", PURPLE + "You hear movement to the east." + BR,
       TMark::Purple},
      {"Encumberance: 120/400 - Light",
       GREEN + "Encumberance:" + TEAL + " 120/400 -" + PURPLE + " Light" + BR, TMark::Green},
      {"Encumberance: 120/400", PURPLE + GREEN + "Encumberance:" + TEAL + " 120/400" + BR,
       TMark::Green},
      {"Wealth: 20 copper farthings", GREEN + "Wealth:" + TEAL + " 20 copper farthings" + BR,
       TMark::Green},
      {"[HP=50/MA=20]:", SILVER + "[HP=50/MA=20]:" + BR, TMark::Silver},
      {"KAI=3", SILVER + "KAI=3" + BR, TMark::Silver},
      {"Broadcast from Sysop: the realm restarts.",
       YELLOW + "Broadcast from Sysop: the realm restarts." + BR, TMark::Yellow},
      {"Bob gossips: hello there", SILVER + "Bob gossips:" + PURPLE + " hello there" + BR,
       TMark::Purple},
      {"Al auctions: a sword", SILVER + "Al auctions:" + PURPLE + " a sword" + BR, TMark::Purple},
      {"Bob gangpaths: to the docks", GREEN + "Bob gangpaths:" + OLIVE + " to the docks" + BR,
       TMark::Olive},
      {"Bob telepaths: come here", GREEN + "Bob telepaths:" + SILVER + " come here" + BR,
       TMark::Silver},
      {"Also here: Bob, Al.", PURPLE + "Also here:" + MAGENTA + " Bob, Al." + BR, TMark::Purple},
      {"Obvious exits: north, south", GREEN + "Obvious exits: north, south" + BR, TMark::Green},
      // Several rules on one line: the last that sets the line decides.
      {"Bob gossips: You notice a coin.", TEAL + "Bob gossips: You notice a coin." + BR,
       TMark::Teal},
      {"Broadcast from Al gossips: hi", SILVER + "Broadcast from Al gossips:" + PURPLE + " hi" + BR,
       TMark::Purple},
      {"You have no keys.", SILVER + "You have no keys." + BR, TMark::Silver},
      // Game text is escaped before any test, and the escapes count towards the length.
      {std::string(40, 'a') + "<b>", SILVER + std::string(40, 'a') + "&lt;b&gt;" + BR,
       TMark::Silver},
  };
  for (const Case& c : cases) {
    TLineWriter w(Html());
    EXPECT_EQ(w.Line(c.line), c.expected + EOL) << c.line;
    EXPECT_EQ(w.Colorizer().CurColor(), c.colour) << c.line;
  }
}

// The heading rule sees "&l;" where the game sent "[", so its bracket test does not hold the line
// back as it does in HTML, and the first line counts as 44 though only 16 characters were given.
TEST(Unmatched, ForumBracketsCountThreeCharacters) {
  const std::string cyan = "[font size=\"2\" color=\"#00FFFF\"]";
  const std::string silver = "[font size=\"2\" color=\"#C0C0C0\"]";
  std::string escaped;
  for (int i = 0; i < 14; ++i) escaped += "&l;";
  TLineWriter c(Forum());
  // 14 brackets make 42 characters: two more fit, three do not.
  EXPECT_EQ(c.Line(std::string(14, '[') + "ab"), cyan + escaped + "ab[/font][br]");
  EXPECT_EQ(c.Line(std::string(14, '[') + "abc"), silver + escaped + "abc[br]");
}

// The wealth line shows the order of the rules: inside the listing its green form is made, then
// replaced by the plain continuation; once the keys line has closed the listing, the same text
// keeps green and teal. A line such as "Also here:" closes the listing in rule 7 and its own rule
// opens it again, so it ends open.
TEST(Unmatched, ListingsAndTheirContinuations) {
  TLineWriter c(Html());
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
    EXPECT_EQ(c.Colorizer().ListingClosed(), s.listingClosed) << s.line;
  }
}

TEST(Unmatched, OnlyUnmatchedLinesAndTaggedCombatLinesAffectAListing) {
  TLineWriter c(Html());
  c.Line("Obvious exits: north");
  c.Line("A sign.", "grey");  // a rule class neither closes nor continues it
  EXPECT_FALSE(c.Colorizer().ListingClosed());
  c.Line("Bob hits!", "hit");
  EXPECT_TRUE(c.Colorizer().ListingClosed());
  // Opens the listing that the first hit closed; without this the last check would hold whatever
  // the second hit did.
  c.Line("Obvious exits: north");
  // The exits line recorded green, so the next hit writes its tag and closes the listing.
  EXPECT_EQ(c.Line("Bob hits!", "hit"), RED + "Bob hits!" + BR + EOL);
  EXPECT_TRUE(c.Colorizer().ListingClosed());
}

}  // namespace
}  // namespace tavrix
