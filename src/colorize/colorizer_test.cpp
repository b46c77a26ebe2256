/*
 * Checks the text written for single lines of a given class, and the state carried from one line
 * to the next: the colour on record, the listing and the party table. A writer takes its lines in
 * order and keeps that state, so table-driven cases get a fresh writer each, while the tests of
 * runs feed one writer on purpose and their expectations depend on the lines before. HTML results
 * are put together from tag constants; the forum ones are spelled out in full.
 */
#include "colorize/colorizer.h"

#include <gtest/gtest.h>

#include "tags.h"
#include "testutil.h"

namespace tavrix {
namespace {

using namespace test;

// Class names match exactly: "Hit" and "hit " differ from "hit" by case and by a space, and get
// the silver default, which is recorded like a chosen colour.
TEST(Colorize, PlainColourClasses) {
  struct Case {
    const char* cls;
    std::string tag;
    TMark colour;
  } cases[] = {
      {"combat", OLIVE, TMark::Olive},
      {"brown", OLIVE, TMark::Olive},
      {"spell", BLUE, TMark::Blue},
      {"special_hit_blue", BLUE, TMark::Blue},
      {"spell_heal", BLUE, TMark::Blue},
      {"grey", SILVER, TMark::Silver},
      {"special_hit_grey", SILVER, TMark::Silver},
      {"yellow", YELLOW, TMark::Yellow},
      {"special_hit_yellow", YELLOW, TMark::Yellow},
      {"spell_resist", CYAN, TMark::Cyan},
      {"white", WHITE, TMark::White},
      {"action", GREEN, TMark::Green},
      // No branch names these: the default form.
      {"", SILVER, TMark::Silver},
      {"Hit", SILVER, TMark::Silver},
      {"hit ", SILVER, TMark::Silver},
  };
  for (const Case& c : cases) {
    TLineWriter w(Html());
    EXPECT_EQ(w.Line("You feel fine.", c.cls), c.tag + "You feel fine." + BR + EOL) << c.cls;
    EXPECT_EQ(w.Colorizer().CurColor(), c.colour) << c.cls;
    // A plain colour repeats its tag on every line.
    EXPECT_EQ(w.Line("", c.cls), c.tag + BR + EOL) << c.cls;
  }
}

TEST(Colorize, CombatLinesCarryOneTagPerRun) {
  TLineWriter c(Html());
  EXPECT_EQ(c.Line("Bob hits the orc!", "hit"), RED + "Bob hits the orc!" + BR + EOL);
  EXPECT_EQ(c.Line("Bob hits the orc again!", "spell_hit"), "Bob hits the orc again!" + BR + EOL);
  EXPECT_EQ(c.Line("The orc misses.", "miss"), TEAL + "The orc misses." + BR + EOL);
  EXPECT_EQ(c.Line("The orc glances off.", "miss"), DARKRED + "The orc glances off." + BR + EOL);
  // Dark red is already on record here, yet the tag comes again: a miss first records teal, and
  // the glancing or deflecting form then sets dark red anew.
  EXPECT_EQ(c.Line("It deflects.", "spell_miss"), DARKRED + "It deflects." + BR + EOL);
  EXPECT_EQ(c.Line("The orc misses.", "miss"), TEAL + "The orc misses." + BR + EOL);
  EXPECT_EQ(c.Line("A sign.", "grey"), SILVER + "A sign." + BR + EOL);
  EXPECT_EQ(c.Line("Bob hits!", "red"), RED + "Bob hits!" + BR + EOL);
  // The comparison is between colours, not classes, so a different class that is also red
  // continues the run without a tag.
  EXPECT_EQ(c.Line("Bob hits!", "special_hit_red"), "Bob hits!" + BR + EOL);
  EXPECT_EQ(c.Line("Bob hits!", "spell_hit_room"), "Bob hits!" + BR + EOL);
}

TEST(Colorize, CombatTagsCloseAListing) {
  TLineWriter c(Html());
  c.Line("Obvious exits: north");  // opens a listing, in green
  ASSERT_FALSE(c.Colorizer().ListingClosed());
  c.Line("Bob hits!", "hit");
  EXPECT_TRUE(c.Colorizer().ListingClosed());
  // A bare combat line leaves the listing as it was: the notice opens one in the teal of a miss.
  c.Line("You notice a coin.");
  ASSERT_FALSE(c.Colorizer().ListingClosed());
  // Teal is already on record, so the line takes the bare path, which does not touch the listing
  // flag; a written tag would have closed it.
  EXPECT_EQ(c.Line("The orc misses.", "miss"), "The orc misses." + BR + EOL);
  EXPECT_FALSE(c.Colorizer().ListingClosed());
  // A plain colour does not touch it either.
  c.Line("A sign.", "grey");
  EXPECT_FALSE(c.Colorizer().ListingClosed());
}

// The green tag goes one character in front of the anchor, so the space before "walks" is already
// green. In the line with two phrases, "moves into" is tested last and replaces the red form made
// for "walks".
TEST(Colorize, MovementLines) {
  struct Case {
    const char* line;
    std::string expected;
  } cases[] = {
      {"Bob walks into the room.", RED + "Bob" + GREEN + " walks into the room." + BR + EOL},
      {"Bob just left to the north.", RED + "Bob" + GREEN + " just left to the north." + BR + EOL},
      {"Bob moves into view.", YELLOW + "Bob" + GREEN + " moves into view." + BR + EOL},
      {"Bob walks and moves into view.",
       YELLOW + "Bob walks and" + GREEN + " moves into view." + BR + EOL},
      // Without one of its phrases a movement line gets the default form.
      {"Bob arrives.", SILVER + "Bob arrives." + BR + EOL},
  };
  for (const Case& c : cases) {
    TLineWriter w(Html());
    EXPECT_EQ(w.Line(c.line, "movement"), c.expected) << c.line;
  }
  // The green left in force is recorded, so the next combat line writes its own tag.
  TLineWriter w(Html());
  w.Line("Bob hits!", "hit");
  w.Line("Bob walks in.", "movement");
  // If the red of the name stayed on record instead, the next hit would count as a continued run
  // and come out without a tag, in green.
  EXPECT_EQ(w.Colorizer().CurColor(), TMark::Green);
  EXPECT_EQ(w.Line("Bob hits!", "hit"), RED + "Bob hits!" + BR + EOL);
}

TEST(Colorize, ForumEscapesBracketsAndWritesNoLineEnds) {
  TLineWriter c(Forum());
  c.Line("Bob hits!", "hit");
  EXPECT_EQ(c.Line("[HP=50/MA=5]: ^[x", "grey"),
            "[font size=\"2\" color=\"#C0C0C0\"]&l;HP=50/MA=5&r;: ^&l;x[br]");
  // Angle brackets and the ampersand pass unchanged, because forum tags are delimited by square
  // brackets.
  EXPECT_EQ(c.Line("<b> & </b>", "grey"), "[font size=\"2\" color=\"#C0C0C0\"]<b> & </b>[br]");
}

TEST(Colorize, TerminalFontDropsTheLineBreakInHtmlOnly) {
  TOptions mono = Html();
  mono.TerminalFont = true;
  TLineWriter html(mono);
  EXPECT_EQ(html.Line("A sign.", "grey"), SILVER + "A sign." + EOL);
  mono.Form = TForm::Forum;
  TLineWriter forum(mono);
  // The break tag stays here because forum output has no line ends that could take its place.
  EXPECT_EQ(forum.Line("A sign.", "grey"), "[font size=\"2\" color=\"#C0C0C0\"]A sign.[br]");
}

TEST(Colorize, TheLineAfterAPartyClosesItsTable) {
  const std::string rank = "Bob (Warrior)  85%  M - Backrank";
  TLineWriter c(Html());
  c.Line(rank);  // opens the party table
  ASSERT_FALSE(c.Colorizer().PartyTableClosed());
  EXPECT_EQ(c.Line("Bob hits!", "hit"), "</table>" + RED + "Bob hits!" + BR + EOL);
  EXPECT_TRUE(c.Colorizer().PartyTableClosed());
  EXPECT_EQ(c.Line("Bob hits!", "hit"), "Bob hits!" + BR + EOL);
  // A rank line of any class keeps it open.
  c.Line(rank);
  // The rank phrase is looked for in the text whatever the class, so the table stays open; the
  // grey class still takes the plain branch, so the line gets no cells.
  EXPECT_EQ(c.Line("Bob - Frontrank", "grey"), SILVER + "Bob - Frontrank" + BR + EOL);
  EXPECT_FALSE(c.Colorizer().PartyTableClosed());
}

}  // namespace
}  // namespace tavrix
