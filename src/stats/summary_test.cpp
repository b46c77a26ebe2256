/*
 * Checks the damage summary from the player records to the text written. Each test fills records
 * by hand and passes them to a helper that selects the rows, writes them with the writer of the
 * chosen form into a file in memory and returns its bytes. HTML output is mostly cut back into
 * rows of cell texts and compared cell by cell; the frame of the table, the escaping and the forum
 * form are compared as raw text.
 */
#include "stats/summary.h"

#include <gtest/gtest.h>

#include <limits>

#include "markup/writer.h"
#include "testutil.h"
#include "text/failure.h"
#include "text/filesystem.h"
#include "text/textfile.h"

namespace tavrix {
namespace {

// The cells of each row of a written summary, without their tags.
std::vector<std::vector<std::string>> Rows(const std::string& table) {
  // Knows only the tags of the HTML form. Text before the first row tag belongs to no row, and
  // escaped names come back still escaped.
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while ((at = table.find("<TR", at)) != std::string::npos) {
    // If the closing tag were missing, the row would take the rest of the text and the next
    // search, starting at npos, would end the loop.
    const std::size_t end = table.find("</TR>", at);
    const std::string row = table.substr(at, end - at);
    // A cell's text stands between the font tag (and the total's <B><center>) and the next tag.
    std::vector<std::string> cells;
    for (std::size_t font = row.find("<FONT"); font != std::string::npos;
         font = row.find("<FONT", font + 1)) {
      std::size_t text = row.find('>', font) + 1;
      // 11 is the length of the tag pair compared; without the skip the total's cell would read as
      // empty, since its text would end at once at the next "<".
      if (row.compare(text, 11, "<B><center>") == 0) text += 11;
      cells.push_back(row.substr(text, row.find('<', text) - text));
    }
    rows.push_back(cells);
    at = end;
  }
  return rows;
}

// All other fields keep their defaults, and the tests count on those being zero.
player_rec Player(const std::string& name, TKind kind = TKind::Player) {
  player_rec rec;
  rec.Name = name;
  rec.Kind = kind;
  return rec;
}

// The summary of the slots, from slot 1 on, as the form's writer writes it.
std::string Summary(const std::vector<player_rec>& slots, TForm form = TForm::Html) {
  // Built anew on each call, so the listed marks set by one summary never reach the next.
  player_var combatants;
  for (const player_rec& slot : slots) combatants.Add(slot);
  test::TMemoryFile file;
  TTextOutput out(file);
  out.Attach(1000);
  TWriterOptions options;
  options.Form = form;
  const std::unique_ptr<TMarkupWriter> writer = MakeWriter(options, out);
  writer->Summary(SummaryOf(combatants));
  // Closed before the bytes are read, so that no text still held by the output is missed.
  out.Close();
  return file.Bytes;
}

// A monster gives no row, yet the header and a grand total of 0 are still written.
TEST(Summary, TheTableWithoutPlayers) {
  const std::string table = Summary({Player("orc", TKind::Monster)});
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
  // The last 66 characters, from the colour of the total's cell to the end of the table, with the
  // closing tags in exactly this order.
  EXPECT_EQ(table.substr(table.size() - 66),
            "COLOR=\"#B7AA2D\"><B><center>0</B></center></FONT></TD></TR></TABLE>");
}

// The total and the damage taken are left at 0, so the last two cells are 0 in each case: the
// total is read from its own field, not summed from hits, crits and spells.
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
  // The cases aim at ties, which go to the even neighbour: 1 hit in 8 attacks is 12.5 and gives
  // 12, averages of 3.5 and 13.5 give 4 and 14, and 12.5 and -2.5 give 12 and -2. Spells count as
  // no attack, so a player with spell hits alone keeps hit, crit and miss at 0.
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
    // The header, the one player and the grand total.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1], r.cells) << written[1][1];
  }
}

TEST(Summary, RowOrderAndGrandTotal) {
  constexpr TKind P = TKind::Player, M = TKind::Monster;
  auto total = [](const std::string& name, TKind kind, int dmg) {
    player_rec r = Player(name, kind);
    r.TotalDamage = dmg;
    return r;
  };
  // The orc and Fay are picked first, with 99 and 50, and use up their turns without a row; Eve is
  // never picked, so the seventh turn finds nothing.
  const auto rows = Rows(
      Summary({total("Al", P, 10), total("orc", M, 99), total("Bob", P, 30), total("Cyn", P, 10),
               total("Dee", P, -100), total("Eve", P, -501), total("Fay", TKind::Neither, 50)}));
  std::vector<std::string> names;
  // Leaves out the header and the grand total; written as i + 1 because size() - 1 would wrap
  // around for an empty list.
  for (std::size_t i = 1; i + 1 < rows.size(); ++i) names.push_back(rows[i][0]);
  // Equal totals: the later slot first; below -500 never listed; monsters and others unlisted.
  EXPECT_EQ(names, (std::vector<std::string>{"Bob", "Cyn", "Al", "Dee"}));
  // 30 + 10 + 10 - 100: a negative total counts, while Eve, the orc and Fay add nothing.
  EXPECT_EQ(rows.back(), (std::vector<std::string>{"Grand Total", "-50"}));
}

TEST(Summary, NamesAreEscapedAndForumUsesBrackets) {
  const std::string html = Summary({Player("<b>&Bob")});
  // The ">" and "<" around the name show that it fills its cell with nothing added.
  EXPECT_NE(html.find(">&lt;b&gt;&amp;Bob<"), std::string::npos);
  const std::string forum = Summary({Player("[Bob]")}, TForm::Forum);
  EXPECT_EQ(forum.substr(0, 5), "[p]\r\n");
  EXPECT_NE(forum.find("]&l;Bob&r;["), std::string::npos);
  // Not one HTML tag may slip into the forum form, whose own tags stand in brackets; this is also
  // why the cell helper cannot be used here.
  EXPECT_EQ(forum.find('<'), std::string::npos);
  EXPECT_EQ(forum.substr(forum.size() - 8), "[/TABLE]");
}

TEST(Summary, TotalsAndPercentagesPastThe32BitRange) {
  player_rec a = Player("Al"), b = Player("Bob");
  a.TotalDamage = 2147483647;
  b.TotalDamage = 1;
  const auto rows = Rows(Summary({a, b}));
  ASSERT_EQ(rows.size(), 4u);  // the header, two players, the grand total
  EXPECT_EQ(rows[3].back(), "2147483648");
  player_rec many = Player("Cyn");
  many.Hits = 30000000;  // 100 times that leaves the 32-bit range
  many.Misses = 10000000;
  // 30000000 of 40000000 attacks.
  EXPECT_EQ(Rows(Summary({many}))[1][1], "75");
}

TEST(Summary, OverflowAtThe64BitLimit) {
  player_rec a = Player("Al"), b = Player("Bob");
  a.TotalDamage = std::numeric_limits<std::int64_t>::max();
  b.TotalDamage = 1;
  // Al is picked first and brings the sum to the limit; adding Bob's 1 then raises instead of
  // wrapping to a negative total.
  EXPECT_THROW(Summary({a, b}), TOverflowError);
  player_rec many = Player("Cyn");
  many.Hits = std::numeric_limits<std::int64_t>::max() / 50;  // 100 times it leaves the range
  // Here the product inside the hit percentage raises, while the row is still being worked out and
  // before the writer is given a table.
  EXPECT_THROW(Summary({many}), TOverflowError);
}

}  // namespace
}  // namespace tavrix
