#include <gtest/gtest.h>

#include "tags.h"
#include "testutil.h"

namespace tavrix {
namespace {

using namespace test;

TConversionOptions Html() { return DefaultOptions(); }
TConversionOptions Forum() {
  TConversionOptions options = DefaultOptions();
  options.Forum = true;
  return options;
}

TEST(Colorize, PlainColourClasses) {
  struct Case {
    const char* cls;
    std::string tag;
  } cases[] = {
      {"combat", OLIVE},
      {"brown", OLIVE},
      {"spell", BLUE},
      {"special_hit_blue", BLUE},
      {"spell_heal", BLUE},
      {"grey", SILVER},
      {"special_hit_grey", SILVER},
      {"yellow", YELLOW},
      {"special_hit_yellow", YELLOW},
      {"spell_resist", CYAN},
      {"white", WHITE},
      {"action", GREEN},
      // No branch names these: the default form.
      {"", SILVER},
      {"Hit", SILVER},
      {"hit ", SILVER},
  };
  for (const Case& c : cases) {
    TColorizer colorizer(Html());
    EXPECT_EQ(colorizer.Line("You feel fine.", c.cls), c.tag + "You feel fine." + BR + EOL)
        << c.cls;
    EXPECT_EQ(colorizer.Converter.CurColor, c.tag) << c.cls;
    // A plain colour repeats its tag on every line.
    EXPECT_EQ(colorizer.Line("", c.cls), c.tag + BR + EOL) << c.cls;
  }
}

TEST(Colorize, CombatLinesCarryOneTagPerRun) {
  TColorizer c(Html());
  EXPECT_EQ(c.Line("Bob hits the orc!", "hit"), RED + "Bob hits the orc!" + BR + EOL);
  EXPECT_EQ(c.Line("Bob hits the orc again!", "spell_hit"), "Bob hits the orc again!" + BR + EOL);
  EXPECT_EQ(c.Line("The orc misses.", "miss"), TEAL + "The orc misses." + BR + EOL);
  EXPECT_EQ(c.Line("The orc glances off.", "miss"), DARKRED + "The orc glances off." + BR + EOL);
  EXPECT_EQ(c.Line("It deflects.", "spell_miss"), DARKRED + "It deflects." + BR + EOL);
  EXPECT_EQ(c.Line("The orc misses.", "miss"), TEAL + "The orc misses." + BR + EOL);
  EXPECT_EQ(c.Line("A sign.", "grey"), SILVER + "A sign." + BR + EOL);
  EXPECT_EQ(c.Line("Bob hits!", "red"), RED + "Bob hits!" + BR + EOL);
  EXPECT_EQ(c.Line("Bob hits!", "special_hit_red"), "Bob hits!" + BR + EOL);
  EXPECT_EQ(c.Line("Bob hits!", "spell_hit_room"), "Bob hits!" + BR + EOL);
}

TEST(Colorize, CombatTagsCloseAListing) {
  TColorizer c(Html());
  c.Converter.ListingClosed = false;
  c.Line("Bob hits!", "hit");
  EXPECT_TRUE(c.Converter.ListingClosed);
  // A bare combat line leaves the listing as it was.
  c.Converter.ListingClosed = false;
  c.Line("Bob hits!", "hit");
  EXPECT_FALSE(c.Converter.ListingClosed);
  // A plain colour does not touch it either.
  c.Line("A sign.", "grey");
  EXPECT_FALSE(c.Converter.ListingClosed);
}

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
    TColorizer colorizer(Html());
    EXPECT_EQ(colorizer.Line(c.line, "movement"), c.expected) << c.line;
  }
  // The green left in force is recorded, so the next combat line writes its own tag.
  TColorizer colorizer(Html());
  colorizer.Line("Bob hits!", "hit");
  colorizer.Line("Bob walks in.", "movement");
  EXPECT_EQ(colorizer.Line("Bob hits!", "hit"), RED + "Bob hits!" + BR + EOL);
}

TEST(Colorize, ForumEscapesBracketsAndWritesNoLineEnds) {
  TColorizer c(Forum());
  c.Line("Bob hits!", "hit");
  EXPECT_EQ(c.Line("[HP=50/MA=5]: ^[x", "grey"),
            "[font size=\"2\" color=\"#C0C0C0\"]&l;HP=50/MA=5&r;: ^&l;x[br]");
  EXPECT_EQ(c.Converter.CurLine, "[HP=50/MA=5]: ^[x");
  EXPECT_EQ(c.Line("<b> & </b>", "grey"), "[font size=\"2\" color=\"#C0C0C0\"]<b> & </b>[br]");
}

TEST(Colorize, TerminalFontDropsTheLineBreakInHtmlOnly) {
  TConversionOptions mono = Html();
  mono.chkmono = true;
  TColorizer html(mono);
  EXPECT_EQ(html.Line("A sign.", "grey"), SILVER + "A sign." + EOL);
  mono.Forum = true;
  TColorizer forum(mono);
  EXPECT_EQ(forum.Line("A sign.", "grey"), "[font size=\"2\" color=\"#C0C0C0\"]A sign.[br]");
}

TEST(Colorize, TheLineAfterAPartyClosesItsTable) {
  TColorizer c(Html());
  c.Converter.PartyTableClosed = false;
  EXPECT_EQ(c.Line("Bob hits!", "hit"), "</table>" + RED + "Bob hits!" + BR + EOL);
  EXPECT_TRUE(c.Converter.PartyTableClosed);
  EXPECT_EQ(c.Line("Bob hits!", "hit"), "Bob hits!" + BR + EOL);
  // A rank line keeps it open, and the terminal font never closes one.
  c.Converter.PartyTableClosed = false;
  EXPECT_EQ(c.Line("Bob - Frontrank", "grey"), SILVER + "Bob - Frontrank" + BR + EOL);
  EXPECT_FALSE(c.Converter.PartyTableClosed);
}

}  // namespace
}  // namespace tavrix
