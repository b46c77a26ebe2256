/*
 * Renders lines with each mark as its tag and writes the damage summary as a table of tags, for
 * writers that bring their own mark texts, escaping and line ends. A line goes through a renderer
 * into a TRenderedLines, and Take passes that output on unchanged. The summary skips this path and
 * is written straight to the same text output, so it lands wherever the output stands when it is
 * called. Tags are kept without delimiters, and the mark texts turn them into the form of the
 * document at hand.
 */
#include "markup/classic.h"

#include <string>
#include <utility>

#include "text/version.h"

namespace tavrix {

namespace {

constexpr std::string_view kTitleFont = "FONT SIZE=\"2\" FACE=\"Verdana\" COLOR=\"#CCFFFF\"";

struct TColumn {
  std::string_view Label;
  std::string_view HeaderCell;
  std::string_view ValueFont;
};

// The first column is the name; the other 13 take the values of the row's Columns() in order, so
// both orders have to match. A new column also means changing the two 14s and the span of 13 in
// Summary.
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

namespace {

class TClassicRenderer : public TLineRenderer {
 public:
  TClassicRenderer(const TMarkTexts& texts, bool lineEnds) : texts_(texts), lineEnds_(lineEnds) {}
  void Line(const TOutLine& line, const TLineInfo& info, TRenderedLines& out) override {
    // A line ends in exactly one EndLine, shown or hidden, so that the hidden ones are still
    // accounted for.
    if (info.Hidden) {
      Hidden(line, out);
      return;
    }
    line.ForEachPiece([&out](std::string_view piece) { out.Output.append(piece); });
    if (lineEnds_) out.Output.append("\r\n");
    out.EndLine();
  }

 private:
  // Of a line left out, only the close of the tables it ends, which come first in it.
  void Hidden(const TOutLine& line, TRenderedLines& out) {
    const std::string& close = texts_.Text(TMark::EndTable);
    bool first = true;
    bool closed = false;
    line.ForEachPiece([&](std::string_view piece) {
      // Only the first piece can hold the closes; the later ones are still visited but passed
      // over.
      if (!first) return;
      first = false;
      // An empty close would match without end, so it is ruled out first. A piece that begins with
      // two closes writes both.
      while (!close.empty() && piece.starts_with(close)) {
        out.Output.append(close);
        piece.remove_prefix(close.size());
        closed = true;
      }
    });
    // A hidden line that closed no table leaves no output at all, not even a line end.
    if (closed && lineEnds_) out.Output.append("\r\n");
    out.EndLine(kNothingShown);
  }

  // Refers to the texts in the writer's form, so the writer has to outlive its renderers.
  const TMarkTexts& texts_;
  bool lineEnds_;
};

}  // namespace

TClassicWriter::TClassicWriter(TTextOutput& out, TMarkTexts texts, TEscaping escaping,
                               bool lineEnds)
    : out_(out),
      form_{std::move(texts), escaping, false, TLineDetail::Text, false},
      lineEnds_(lineEnds) {}

std::unique_ptr<TLineRenderer> TClassicWriter::Renderer() const {
  return std::make_unique<TClassicRenderer>(form_.Texts, lineEnds_);
}

void TClassicWriter::Summary(const TSummaryTable& table) {
  auto tag = [this](std::string& to, std::string_view text) { to += Texts().Tag(text); };

  out_.WriteLine(Texts().Tag("p"));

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
  // The table goes out in parts, the head here and then a row at a time, so the text held stays
  // small however many rows there are.
  out_.WriteText(text);

  std::string name;
  for (const TSummaryRow& row : table.Rows) {
    // The name is game text: escaped like every line, so it cannot break the table.
    Escape(row.Name, form_.Escaping, name);
    const auto numbers = row.Columns();
    text.clear();
    tag(text, "TR ALIGN=\"center\"");
    for (int c = 0; c < 14; ++c) {
      tag(text, "TD BGCOLOR=\"#000000\"");
      tag(text, kColumns[c].ValueFont);
      // Column 0 is the name, and the numbers start at column 1, hence c - 1: column 13, the total
      // damage, is numbers[12].
      text += c == 0 ? name : std::to_string(numbers[c - 1]);
      tag(text, "/FONT");
      tag(text, "/TD");
    }
    tag(text, "/TR");
    out_.WriteText(text);
  }

  text.clear();
  tag(text, "TR");
  // Spans all columns but the last, so that the grand total stands under Total Damage, in the same
  // colour.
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
