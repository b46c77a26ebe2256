/*
 * Writes transcript lines as tagged text and the damage summary as a table of tags, sharing one
 * output between both. Lines take one of two paths, written directly or rendered into a string
 * that is written later, and both must give the same bytes. The summary is built from the column
 * table, which sets the order of the headings and the font of each value, and goes out in blocks:
 * heading, one per row, then the grand total.
 */
#include "markup/classic.h"

#include <string>

#include "text/version.h"

namespace tavrix {

namespace {

constexpr std::string_view kTitleFont = "FONT SIZE=\"2\" FACE=\"Verdana\" COLOR=\"#CCFFFF\"";

// One column of the summary: heading text, the tag of its heading cell and the font tag of the
// values below it, all without delimiters.
struct TColumn {
  std::string_view Label;
  std::string_view HeaderCell;
  std::string_view ValueFont;
};

// The order here is tied to the numbers array in Summary: entry 0 takes the name, entry c takes
// numbers[c - 1]. The last two columns show their values in the background colour of their
// heading.
constexpr TColumn kColumns[14] = {
    {"Character", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Hit%", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Crit%", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Miss%", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Hit Damage", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Hit Average", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Crit Damage", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Crit Average", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Spell Damage", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Spell Average", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"AC%", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Dodge%", "TD BGCOLOR=\"#2DAAB7\"", kTitleFont},
    {"Damage Taken", "TD BGCOLOR=\"#808080\"",
     "FONT SIZE=\"2\" FACE=\"Verdana\" COLOR=\"#808080\""},
    {"Total Damage", "TD BGCOLOR=\"#B7AA2D\"",
     "FONT SIZE=\"2\" FACE=\"Verdana\" COLOR=\"#B7AA2D\""},
};

}  // namespace

// Keeps a reference to out, which must outlive the writer.
TClassicWriter::TClassicWriter(TTextOutput& out, TMarkTexts texts, TEscaping escaping,
                               bool lineEnds)
    : out_(out), texts_(std::move(texts)), escaping_(escaping), lineEnds_(lineEnds) {}

void TClassicWriter::Line(const TOutLine& line, const TLineInfo&) {
  // Pieces go out as they come; no escaping happens here.
  line.ForEachPiece([this](std::string_view piece) { out_.WriteText(piece); });
  if (lineEnds_) out_.WriteText("\r\n");
}

// The bytes Line writes, for a line rendered ahead.
void TClassicWriter::RenderLine(const TOutLine& line, std::string& to) const {
  // Appends to the caller's string and leaves out_ alone. A change to Line's bytes must be made
  // here too.
  line.ForEachPiece([&to](std::string_view piece) { to += piece; });
  if (lineEnds_) to += "\r\n";
}

void TClassicWriter::Summary(const TSummaryTable& table) {
  // Takes the tag's bare text; texts_ supplies the form this markup gives it.
  auto tag = [this](std::string& to, std::string_view text) { to += texts_.Tag(text); };

  out_.WriteLine(texts_.Tag("p"));

  std::string text;
  tag(text,
      "TABLE BORDER=\"0\" BGCOLOR=\"#000099\" WIDTH=\"1\" CELLPADDING=\"4\" CELLSPACING=\"1\"");
  tag(text, "TD colspan=\"14\" BGCOLOR=\"#000000\" ALIGN=\"center\"");
  tag(text, kTitleFont);
  text += "Tavrix 2 Html Version ";
  text += kVersion;
  tag(text, "/FONT");
  tag(text, "/TD");

  tag(text, "TR ALIGN=\"center\"");
  for (const TColumn& column : kColumns) {
    tag(text, column.HeaderCell);
    tag(text, "FONT SIZE=\"1\" FACE=\"Verdana\" COLOR=\"#000000\"");
    text += column.Label;
    tag(text, "/FONT");
    tag(text, "/TD");
  }
  tag(text, "/TR");
  out_.WriteText(text);

  std::string name;
  for (const TSummaryRow& row : table.Rows) {
    // The name is game text: escaped like every line, so it cannot break the table.
    Escape(row.Name, escaping_, name);
    // Same order as kColumns from its second entry on.
    const std::int64_t numbers[13] = {
        row.HitPercent,   row.CritPercent, row.MissPercent, row.HitDamage,    row.HitAverage,
        row.CritDamage,   row.CritAverage, row.SpellDamage, row.SpellAverage, row.AcPercent,
        row.DodgePercent, row.DamageTaken, row.TotalDamage};
    text.clear();
    tag(text, "TR ALIGN=\"center\"");
    for (int c = 0; c < 14; ++c) {
      tag(text, "TD BGCOLOR=\"#000000\"");
      tag(text, kColumns[c].ValueFont);
      // For c = 0 the index is not evaluated, so -1 is never read; c = 13 reads numbers[12], the
      // total damage.
      text += c == 0 ? name : std::to_string(numbers[c - 1]);
      tag(text, "/FONT");
      tag(text, "/TD");
    }
    tag(text, "/TR");
    out_.WriteText(text);
  }

  text.clear();
  tag(text, "TR");
  // 13 columns for the label and one for the sum make up the 14. With no rows, this still follows
  // the headings.
  tag(text, "TD ALIGN=\"right\" BGCOLOR=\"#000000\" COLSPAN=13");
  tag(text, kTitleFont);
  text += "Grand Total";
  tag(text, "/FONT");
  tag(text, "/TD");
  tag(text, "TD BGCOLOR=\"#000000\"");
  tag(text, "FONT SIZE=\"2\" FACE=\"Verdana\" COLOR=\"#B7AA2D\"");
  tag(text, "B");
  tag(text, "center");
  text += std::to_string(table.GrandTotal);
  for (std::string_view close : {"/B", "/center", "/FONT", "/TD", "/TR", "/TABLE"}) {
    tag(text, close);
  }
  out_.WriteText(text);
}

}  // namespace tavrix
