#include <gtest/gtest.h>

#include "colorize/colorizer.h"
#include "tags.h"
#include "testutil.h"

namespace tavrix {
namespace {

using namespace test;

const std::string TD = "<td>", TDR = "<td align=\"right\">", TR = "<tr>";
const std::string WIDE = "<td colspan=\"4\">" + GREEN, WIDE2 = "<td  colspan=\"4\">" + GREEN;
const std::string LABEL = TD + TD + GREEN, VALUE = TEAL, RIGHT = TDR + TEAL;
const std::string SPACER = TD + "&nbsp;&nbsp;" + TD + GREEN;
const std::string GRID = "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\">";
const std::string PARTY = "<table cellpadding=\"0\" cellspacing=\"0\">";

TEST(StatsGrid, AWholeScreen) {
  struct Row {
    std::string line, expected;
  } rows[] = {
      {"Name: Bob Stone          Lives/CP:      9/0",
       GRID + "<td colspan=\"5\">" + GREEN + "Name:" + VALUE + " Bob Stone          " + SPACER +
           "Lives/CP:" + RIGHT + "      9/0" + TR},
      {"Race: Human  Exp: 1234   Perception: 50", TD + GREEN + "Race:" + VALUE + " Human  " + WIDE +
                                                      "Exp:" + VALUE + " 1234   " + LABEL +
                                                      "Perception:" + RIGHT + " 50" + TR},
      {"Class: Warrior  Level: 5   Stealth: 20", TD + GREEN + "Class:" + VALUE + " Warrior  " +
                                                     WIDE + "Level:" + VALUE + " 5   " + LABEL +
                                                     "Stealth:" + RIGHT + " 20" + TR},
      {"Hits: 50/50  Armour Class: 10/0  Thievery: 10",
       TD + GREEN + "Hits:" + VALUE + " 50/50  " + WIDE + "Armour Class:" + VALUE + " 10/0  " +
           LABEL + "Thievery:" + RIGHT + " 10" + TR},
      {"Mana: 5/5  Spellcasting: 40  Traps: 30", TD + GREEN + "Mana:" + VALUE + " 5/5  " + WIDE2 +
                                                     "Spellcasting:" + VALUE + " 40  " + LABEL +
                                                     "Traps:" + RIGHT + " 30" + TR},
      {"              Picklocks: 25",
       TD + GREEN + "              " + WIDE + LABEL + "Picklocks:" + RIGHT + " 25" + TR},
      {"Strength: 50  Agility: 40  Tracking: 10", TD + GREEN + "Strength:" + RIGHT + " 50  " +
                                                      SPACER + "Agility:" + RIGHT + " 40  " +
                                                      LABEL + "Tracking:" + RIGHT + " 10" + TR},
      {"Intellect: 40  Health: 50  Martial Arts: 20",
       TD + GREEN + "Intellect:" + RIGHT + " 40  " + LABEL + "Health:" + RIGHT + " 50  " + LABEL +
           "Martial Arts:" + RIGHT + " 20" + TR},
      {"Willpower: 40  Charm: 40  MagicRes: 30", TD + GREEN + "Willpower:" + RIGHT + " 40  " +
                                                     LABEL + "Charm:" + RIGHT + " 40  " + LABEL +
                                                     "MagicRes:" + RIGHT + " 30" + "</table>"},
  };
  TLineWriter c(Html());
  for (const Row& r : rows) {
    EXPECT_EQ(c.Line(r.line), r.expected + EOL) << r.line;
    EXPECT_EQ(c.Colorizer().CurColor(), TMark::Teal);
  }
  EXPECT_TRUE(c.Colorizer().StatsTableClosed());
  // After the grid, lines go back to their usual forms.
  EXPECT_EQ(c.Line("Obvious exits: north"), GREEN + "Obvious exits: north" + BR + EOL);
}

TEST(StatsGrid, TrapsRowsWithoutMana) {
  struct Case {
    std::string line, expected;
  } cases[] = {
      {"Kai:     28/31    Traps: 30", TD + GREEN + "Kai:" + VALUE + "     28/31  " + WIDE + "  " +
                                          LABEL + "Traps:" + RIGHT + " 30" + TR},
      {"        Traps: 30",
       TD + GREEN + "        " + WIDE2 + LABEL + "Traps:" + RIGHT + " 30" + TR},
  };
  for (const Case& c : cases) {
    TLineWriter w(Html());
    w.Line("Name: Bob  Lives/CP: 9/0");  // opens the grid
    ASSERT_FALSE(w.Colorizer().StatsTableClosed());
    EXPECT_EQ(w.Line(c.line), c.expected + EOL) << c.line;
  }
}

TEST(StatsGrid, OpensOnlyWithItsFirstRow) {
  TLineWriter c(Html());
  // A screen seen from its middle, or a chat line naming a label, keeps its usual form.
  EXPECT_EQ(c.Line("Bob gossips: my Traps: skill is 30"),
            SILVER + "Bob gossips:" + PURPLE + " my Traps: skill is 30" + BR + EOL);
  EXPECT_EQ(c.Line("Strength: 50  Agility: 40  Tracking: 10"),
            SILVER + "Strength: 50  Agility: 40  Tracking: 10" + BR + EOL);
  EXPECT_TRUE(c.Colorizer().StatsTableClosed());

  // A screen cut off before its last row leaves the grid open: the next screen's rows join it.
  EXPECT_EQ(c.Line("Name: Al  Lives/CP: 9/0").rfind(GRID, 0), 0u);
  c.Line("Race: Elf  Exp: 10  Perception: 5");
  EXPECT_EQ(c.Line("Name: Al  Lives/CP: 9/0").rfind(TD + GREEN + "Name:", 0), 0u);
  EXPECT_FALSE(c.Colorizer().StatsTableClosed());
}

// Whether every tag of the text is whole: each opening delimiter is closed before the next one
// opens. Game text has its delimiters escaped, so every one in the output begins a tag.
bool TagsWhole(const std::string& text, char open, char close) {
  bool inTag = false;
  for (const char c : text) {
    if (c == open) {
      if (inTag) return false;
      inTag = true;
    } else if (c == close) {
      inTag = false;
    }
  }
  return !inTag;
}

// A chat line that names a label of the statistics screen, without the labels its row puts its
// cells by, gets those cells at the start of its output, never inside a tag.
TEST(StatsGrid, ALineWithoutItsAnchorsCutsNoTag) {
  const std::string opening = "Name: Bob Stone          Lives/CP:      9/0";
  for (const TOptions& options : {Html(), Forum()}) {
    const char open = options.Form == TForm::Forum ? '[' : '<';
    const char close = options.Form == TForm::Forum ? ']' : '>';
    SCOPED_TRACE(open);
    {
      TLineWriter c(options);
      const std::string out = c.Line("Vessa gossips: what is Lives/CP: for?");
      EXPECT_TRUE(TagsWhole(out, open, close)) << out;
      // The grid's first tag comes whole, after the colour that went to the start.
      EXPECT_NE(out.find(GRID.substr(1, GRID.size() - 2)), std::string::npos) << out;
    }
    for (const char* label : {"Perception:", "Stealth:", "Thievery:", "Traps:", "Picklocks:",
                              "Tracking:", "Martial Arts:", "MagicRes:"}) {
      TLineWriter c(options);
      c.Line(opening);
      const std::string line = std::string("Vessa gossips: what is ") + label + " for?";
      const std::string out = c.Line(line);
      EXPECT_TRUE(TagsWhole(out, open, close)) << out;
      EXPECT_NE(out.find(" for?"), std::string::npos) << out;
    }
  }
}

// A screen cut off before its last row: the first line that adds no row to the grid closes it,
// in front of its own output, as the party table is closed.
TEST(StatsGrid, TheFirstLineThatAddsNoRowClosesIt) {
  TLineWriter c(Html());
  c.Line("Name: Bob Stone          Lives/CP:      9/0");
  c.Line("Race: Human  Exp: 1234   Perception: 50");
  ASSERT_FALSE(c.Colorizer().StatsTableClosed());
  EXPECT_EQ(c.Line("Obvious exits: north"), "</table>" + GREEN + "Obvious exits: north" + BR + EOL);
  EXPECT_TRUE(c.Colorizer().StatsTableClosed());
  EXPECT_EQ(c.Line("Obvious exits: north"), GREEN + "Obvious exits: north" + BR + EOL);

  TLineWriter forum(Forum());
  forum.Line("Name: Bob Stone          Lives/CP:      9/0");
  EXPECT_EQ(forum.Line("Bob hits!", "hit").substr(0, 8), "[/table]");
}

TEST(PartyTable, RankLinesBecomeRows) {
  const std::string cell = TD + SILVER, right = TDR + SILVER;
  TLineWriter c(Html());
  EXPECT_EQ(c.Line("Bob (Warrior)  85%  M - Backrank"), PARTY + cell + "Bob" + cell + " (Warrior)" +
                                                            right + "  85%  " + cell + "M " + cell +
                                                            "- Backrank" + TR + EOL);
  EXPECT_FALSE(c.Colorizer().PartyTableClosed());
  EXPECT_EQ(c.Line("Al (Priest)  100%  P - Frontrank"), cell + "Al" + cell + " (Priest)" + right +
                                                            "  100%  " + cell + "P " + cell +
                                                            "- Frontrank" + TR + EOL);
  // Missing anchors put their cells at the very start.
  EXPECT_EQ(c.Line("Cyn- Midrank"), cell + cell + right + cell + cell + "Cyn- Midrank" + TR + EOL);
  // The next other line closes the table in front of its own output.
  EXPECT_EQ(c.Line("[HP=50]:"), "</table>" + SILVER + "[HP=50]:" + BR + EOL);
  EXPECT_TRUE(c.Colorizer().PartyTableClosed());
  EXPECT_EQ(c.Line("Bob (Warrior)  85%  M - Backrank").rfind(PARTY, 0), 0u);
}

TEST(Tables, NoneWithTheTerminalFont) {
  TOptions mono = Html();
  mono.TerminalFont = true;
  TLineWriter c(mono);
  EXPECT_EQ(c.Line("Bob the Brave (Warrior)   85% Hp  M - Backrank"),
            SILVER + "Bob the Brave (Warrior)   85% Hp  M - Backrank" + EOL);
  EXPECT_EQ(c.Line("Name: Bob  Lives/CP: 9/0"), SILVER + "Name: Bob  Lives/CP: 9/0" + EOL);
  EXPECT_EQ(c.Line("[HP=50]:"), SILVER + "[HP=50]:" + EOL);
}

TEST(Tables, ForumMarkup) {
  TLineWriter c(Forum());
  const std::string silver = "[font size=\"2\" color=\"#C0C0C0\"]";
  EXPECT_EQ(c.Line("Bob (Warrior)  85%  M - Backrank"),
            "[table cellpadding=\"0\" cellspacing=\"0\"][td]" + silver + "Bob[td]" + silver +
                " (Warrior)[td align=\"right\"]" + silver + "  85%  [td]" + silver + "M [td]" +
                silver + "- Backrank[tr]");
  EXPECT_EQ(c.Line("Willpower: 4  Charm: 4  MagicRes: 3").substr(0, 8), "[/table]");
}

}  // namespace
}  // namespace tavrix
