#include <gtest/gtest.h>

#include "core/failure.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::DefaultOptions;
using test::TColorizer;

// The cells of each row of a written summary, without their tags.
std::vector<std::vector<std::string>> Rows(const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while ((at = table.find("<TR", at)) != std::string::npos) {
    const std::size_t end = table.find("</TR>", at);
    const std::string row = table.substr(at, end - at);
    // A cell's text stands between the font tag (and the total's <B><center>) and the next tag.
    std::vector<std::string> cells;
    for (std::size_t font = row.find("<FONT"); font != std::string::npos;
         font = row.find("<FONT", font + 1)) {
      std::size_t text = row.find('>', font) + 1;
      if (row.compare(text, 11, "<B><center>") == 0) text += 11;
      cells.push_back(row.substr(text, row.find('<', text) - text));
    }
    rows.push_back(cells);
    at = end;
  }
  return rows;
}

player_rec Player(const std::string& name, int kind = 1) {
  player_rec rec;
  rec.Name = name;
  rec.Kind = kind;
  return rec;
}

std::string Summary(const std::vector<player_rec>& slots, bool forum = false) {
  TConversionOptions options = DefaultOptions();
  options.Forum = forum;
  TColorizer c(options);
  for (std::size_t i = 0; i < slots.size(); ++i) c.Converter.Combatants[int(i) + 1] = slots[i];
  c.Converter.AddDmgTable();
  return c.Take();
}

TEST(Summary, TheTableWithoutPlayers) {
  const std::string table = Summary({Player("orc", 2)});
  EXPECT_EQ(table.substr(0, 5), "<p>\r\n");
  EXPECT_EQ(table.find("\r\n", 5), std::string::npos);  // no other line end, none at the end
  EXPECT_EQ(table.substr(5, 85),
            "<TABLE BORDER=\"0\" BGCOLOR=\"#000099\" WIDTH=\"1\" CELLPADDING=\"4\" "
            "CELLSPACING=\"1\"><TD col");
  const auto rows = Rows(table);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Character", "Hit%", "Crit%", "Miss%", "Hit Damage",
                                               "Hit Average", "Crit Damage", "Crit Average",
                                               "Spell Damage", "Spell Average", "AC%", "Dodge%",
                                               "Damage Taken", "Total Damage"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"Grand Total", "0"}));
  EXPECT_EQ(table.substr(table.size() - 66),
            "COLOR=\"#B7AA2D\"><B><center>0</B></center></FONT></TD></TR></TABLE>");
}

TEST(Summary, DerivedValues) {
  auto rec = [](int hits, int crits, int misses, int hitDmg, int critDmg, int spellHits,
                int spellDmg, int struck, int missed, int dodged) {
    player_rec r = Player("Bob");
    r.Hits = hits;
    r.Crits = crits;
    r.Misses = misses;
    r.HitDamage = hitDmg;
    r.CritDamage = critDmg;
    r.SpellHits = spellHits;
    r.SpellDamage = spellDmg;
    r.TimesStruck = struck;
    r.TimesMissed = missed;
    r.TimesDodged = dodged;
    return r;
  };
  struct Row {
    player_rec r;
    std::vector<std::string> cells;
  } rows[] = {
      {rec(1, 0, 7, 5, 0, 0, 0, 0, 0, 0),
       {"Bob", "12", "0", "88", "5", "5", "0", "0", "0", "0", "0", "0", "0", "0"}},
      {rec(3, 1, 0, 7, 9, 0, 0, 0, 0, 0),
       {"Bob", "75", "25", "0", "7", "2", "9", "9", "0", "0", "0", "0", "0", "0"}},
      {rec(1, 1, 0, -5, 0, 0, 0, 0, 0, 0),
       {"Bob", "50", "50", "0", "-5", "-5", "0", "0", "0", "0", "0", "0", "0", "0"}},
      {rec(2, 0, 0, 7, 0, 0, 0, 2, 1, 0),
       {"Bob", "100", "0", "0", "7", "4", "0", "0", "0", "0", "33", "0", "0", "0"}},
      {rec(2, 0, 0, -5, 0, 0, 0, 1, 1, 2),
       {"Bob", "100", "0", "0", "-5", "-2", "0", "0", "0", "0", "25", "50", "0", "0"}},
      {rec(0, 0, 0, 0, 0, 2, 25, 3, 0, 0),
       {"Bob", "0", "0", "0", "0", "0", "0", "0", "25", "12", "0", "0", "0", "0"}},
      {rec(0, 0, 0, 0, 0, 2, 27, 0, 0, 0),
       {"Bob", "0", "0", "0", "0", "0", "0", "0", "27", "14", "0", "0", "0", "0"}},
  };
  for (const Row& r : rows) {
    const auto written = Rows(Summary({r.r}));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1], r.cells) << written[1][1];
  }
}

TEST(Summary, RowOrderAndGrandTotal) {
  auto total = [](const std::string& name, int kind, int dmg) {
    player_rec r = Player(name, kind);
    r.TotalDamage = dmg;
    return r;
  };
  const auto rows = Rows(
      Summary({total("Al", 1, 10), total("orc", 2, 99), total("Bob", 1, 30), total("Cyn", 1, 10),
               total("Dee", 1, -100), total("Eve", 1, -501), total("Fay", 0, 50)}));
  std::vector<std::string> names;
  for (std::size_t i = 1; i + 1 < rows.size(); ++i) names.push_back(rows[i][0]);
  // Equal totals: the later slot first; below -500 never listed; monsters and others unlisted.
  EXPECT_EQ(names, (std::vector<std::string>{"Bob", "Cyn", "Al", "Dee"}));
  EXPECT_EQ(rows.back(), (std::vector<std::string>{"Grand Total", "-50"}));
}

TEST(Summary, NamesAreEscapedAndForumUsesBrackets) {
  const std::string html = Summary({Player("<b>&Bob")});
  EXPECT_NE(html.find(">&lt;b&gt;&amp;Bob<"), std::string::npos);
  const std::string forum = Summary({Player("[Bob]")}, true);
  EXPECT_EQ(forum.substr(0, 5), "[p]\r\n");
  EXPECT_NE(forum.find("]&l;Bob&r;["), std::string::npos);
  EXPECT_EQ(forum.find('<'), std::string::npos);
  EXPECT_EQ(forum.substr(forum.size() - 8), "[/TABLE]");
}

TEST(Summary, Overflow) {
  player_rec a = Player("Al"), b = Player("Bob");
  a.TotalDamage = 2147483647;
  b.TotalDamage = 1;
  EXPECT_THROW(Summary({a, b}), TOverflowError);
  player_rec many = Player("Cyn");
  many.Hits = 30000000;  // 100 times it leaves the range
  EXPECT_THROW(Summary({many}), TOverflowError);
}

}  // namespace
}  // namespace tavrix
