// Markdown for the places that read it without colour (GitHub, Reddit, Discourse): a title, the
// session's figures and the damage summary as tables, the charts of the page as SVG files beside
// the document, linked from it, and then the log as text in fenced code blocks, a critical hit, a
// miss and experience gained marked in words (LineMark).
//
// Game text never becomes markup. In the title and the tables every ASCII punctuation character
// of it is escaped with a backslash, which keeps "|" from ending a cell, "&" from starting an
// entity, "<" from starting HTML and "www." or ":" from making a link. In a fenced block only a
// line of backticks alone can end the block: a block is fenced with more backticks than any such
// line in it has, a new block starting when a longer one comes.
//
// The figures come first, and only the end knows them: the log waits in memory, and past a
// megabyte in a spill file.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "markup/chartdraw.h"
#include "markup/charts.h"
#include "markup/posts.h"
#include "text/decode.h"
#include "text/spill.h"
#include "text/version.h"

namespace tavrix {

namespace {

// What a line's measure says: the backticks of a line that could end a fence, or these.
constexpr std::uint32_t kNoLine = kNothingShown;
constexpr std::uint32_t kPartEnd = 0xFFFFFFFD;
constexpr std::size_t kLeastFence = 3;

// Of a line, the backticks that would end a fence of as many or fewer: up to three blanks, three
// backticks or more, then blanks alone; 0 for any other line.
std::uint32_t FenceOf(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  const std::size_t from = i;
  while (i < line.size() && line[i] == '`') ++i;
  const std::size_t ticks = i - from;
  if (ticks < kLeastFence) return 0;
  for (; i < line.size(); ++i) {
    if (line[i] != ' ' && line[i] != '\t') return 0;
  }
  return static_cast<std::uint32_t>(std::min<std::size_t>(ticks, 0x7FFFFFFF));
}

class TMarkdownRenderer : public TLineRenderer {
 public:
  // The text is the same in any colour: the renderer has no state to speak of.
  void Start(std::uint64_t, TRenderedLines& out) override { out.Clear(); }
  void Line(const TOutLine& line, const TLineInfo& info, TRenderedLines& out) override {
    if (info.Number == 0 || info.Hidden) {
      out.EndLine(kNoLine);
      return;
    }
    const std::string_view mark = LineMark(info);
    if (!mark.empty()) prefix_ = MarkPrefix(mark);
    reader_.Read(line, info.Raw, runs_, mark.empty() ? std::string_view() : prefix_);
    const std::size_t at = out.Output.size();
    out.Output.append(runs_.Text());
    const std::uint32_t fence = FenceOf(std::string_view(out.Output).substr(at));
    out.Output.append("\n", 1);
    out.EndLine(fence);
  }
  void EndPart(TRenderedLines& out) override { out.EndLine(kPartEnd); }

 private:
  TColourReader reader_;
  TRuns runs_;
  std::string prefix_;
};

// Text set down as it is in Markdown: every ASCII punctuation character escaped.
void AppendEscaped(std::string_view text, std::string& out) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
        (u >= 0x7B && u <= 0x7E)) {
      out += '\\';
    }
    out += c;
  }
}

// Game text (decoded), escaped.
std::string Escaped(std::string_view game) {
  std::string decoded, out;
  AppendDecoded(game, decoded);
  AppendEscaped(decoded, out);
  return out;
}

// A table's row from its cells.
void AppendRow(const std::vector<std::string>& cells, std::string& out) {
  out += '|';
  for (const std::string& cell : cells) {
    out += ' ';
    out += cell.empty() ? std::string(" ") : cell;
    out += " |";
  }
  out += '\n';
}

// The line under a table's labels: the first column to the left, the others to the right.
void AppendRule(std::size_t columns, std::string& out) {
  out += "| --- |";
  for (std::size_t c = 1; c < columns; ++c) out += " ---: |";
  out += '\n';
}

// The chart of the page whose title has this id, as a file of its own: the page's inline SVG
// written as XML (its attributes quoted, its links to the page's lines left out, as there are no
// lines to go to), with its own stylesheet.
std::string SvgFile(std::string_view html, std::string_view titleId, const TSections& sections) {
  const std::string mark = "aria-labelledby=\"" + std::string(titleId);
  const std::size_t labelled = html.find(mark);
  if (labelled == std::string_view::npos) return "";
  const std::size_t start = html.rfind("<svg", labelled);
  const std::size_t end = html.find("</svg>", labelled);
  if (start == std::string_view::npos || end == std::string_view::npos) return "";
  const std::string_view svg = html.substr(start, end + 6 - start);

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  bool root = true;
  for (std::size_t i = 0; i < svg.size();) {
    if (svg[i] != '<') {
      const std::size_t next = svg.find('<', i);
      out.append(svg.substr(i, next - i));
      i = next;
      continue;
    }
    // A tag: its name, then its attributes until ">" or "/>".
    std::size_t j = i + 1;
    while (j < svg.size() && svg[j] != ' ' && svg[j] != '>' && svg[j] != '\n') ++j;
    const std::string_view name = svg.substr(i + 1, j - i - 1);
    if (name == "a" || name == "/a") {
      i = svg.find('>', j) + 1;
      continue;
    }
    out += '<';
    out += name;
    if (root) {
      out += " xmlns=\"http://www.w3.org/2000/svg\"";
    }
    for (;;) {
      while (j < svg.size() && (svg[j] == ' ' || svg[j] == '\n')) ++j;
      if (j >= svg.size() || svg[j] == '>' || svg[j] == '/') break;
      std::size_t k = j;
      while (k < svg.size() && svg[k] != '=' && svg[k] != ' ' && svg[k] != '>') ++k;
      const std::string_view attribute = svg.substr(j, k - j);
      out += ' ';
      out += attribute;
      out += "=\"";
      if (k < svg.size() && svg[k] == '=') {
        ++k;
        if (svg[k] == '"' || svg[k] == '\'') {
          const char quote = svg[k];
          const std::size_t close = svg.find(quote, k + 1);
          out.append(svg.substr(k + 1, close - k - 1));
          k = close + 1;
        } else {
          const std::size_t from = k;
          while (k < svg.size() && svg[k] != ' ' && svg[k] != '>' && svg[k] != '\n') ++k;
          out.append(svg.substr(from, k - from));
        }
      } else {
        out += attribute;
      }
      out += '"';
      j = k;
    }
    if (svg[j] == '/') {
      out += "/>";
      i = svg.find('>', j) + 1;
    } else {
      out += '>';
      i = j + 1;
    }
    if (root) {
      root = false;
      // The stylesheet and, behind everything, the page's background, so that the chart reads
      // whatever the page it is shown on.
      std::string css =
          "svg{font:12px system-ui,sans-serif;color:#1a1a1a}\n"
          "text{fill:currentColor}\n.c-yl{text-anchor:end}\n.c-xl{text-anchor:middle}\n"
          ".c-bars text{text-anchor:end}\n"
          ".c-gr{fill:none;stroke:currentColor;stroke-opacity:.3}\n"
          ".c-ax{fill:none;stroke:currentColor}\n.c-bars path{fill:currentColor}\n"
          ".c-hp,.c-ma{fill:none;stroke:currentColor;stroke-width:2;stroke-linejoin:round}\n"
          ".c-ma{stroke-dasharray:6 4}\n.c-fz{fill:currentColor;opacity:.3}\n"
          "circle.c-lo{fill:currentColor}\ntext.c-lo{stroke-width:4px;stroke-linejoin:round}\n"
          ".c-bg{fill:#fff}\n";
      AppendSectionColours(sections, TPalette::Readable, true, css);
      std::string dark = "svg{color:#e6e6e6}\n.c-bg{fill:#000}\n";
      AppendSectionColours(sections, TPalette::Readable, false, dark);
      out += "\n<style>\n" + css + "@media (prefers-color-scheme:dark){\n" + dark + "}\n</style>\n";
      out += "<rect class=\"c-bg\" width=\"100%\" height=\"100%\"/>";
    }
  }
  out += '\n';
  return out;
}

class TMarkdownWriter : public TMarkupWriter {
 public:
  TMarkdownWriter(const TWriterOptions& options, TTextOutput& out)
      : out_(out),
        title_(options.Title),
        document_(options.Document),
        charts_(options.Charts && options.Document != "-" && !options.Document.empty()),
        form_{TMarkTexts('<', '>', 2, false), TEscaping::Html, true, TLineDetail::Kind, false},
        kept_(out.FileSystem(), options.TempFolder) {}

  const TLineForm& LineForm() const override { return form_; }
  std::unique_ptr<TLineRenderer> Renderer() const override {
    return std::make_unique<TMarkdownRenderer>();
  }
  void Head() override {}

  void Take(const TRenderedLines& lines, std::size_t from) override {
    const std::string_view output = lines.Output;
    std::size_t at = from == 0 ? 0 : lines.Ends[from - 1];
    for (std::size_t i = from; i < lines.Lines(); ++i) {
      const std::string_view text = output.substr(at, lines.Ends[i] - at);
      at = lines.Ends[i];
      const std::uint32_t measure = lines.Measures[i];
      if (measure == kNoLine) continue;
      if (measure == kPartEnd) {
        CloseFence();
        continue;
      }
      if (fence_ != 0 && measure >= fence_) CloseFence();
      if (fence_ == 0) {
        fence_ = std::max<std::size_t>(kLeastFence, measure + 1);
        Keep("\n" + std::string(fence_, '`') + "text\n");
      }
      Keep(text);
    }
  }

  bool ShowsSession() const override { return true; }
  void Session(TSessionView view) override { view_ = std::move(view); }
  void Summary(const TSummaryTable& table) override { table_ = table; }

  void End() override {
    CloseFence();
    std::string head =
        "# " + Escaped(title_) + "\n\nWritten by tavrix2html " + std::string(kVersion) + ".\n";
    AppendFigures(head);
    head += "\n## Log\n";
    out_.WriteText(head);
    kept_.WriteTo(out_);
  }

  std::vector<TSideFile> SideFiles() override { return std::move(sides_); }

 private:
  void Keep(std::string_view text) { kept_.Add(text); }
  void CloseFence() {
    if (fence_ == 0) return;
    Keep(std::string(fence_, '`') + "\n");
    fence_ = 0;
  }

  // The figures' sections: the session, the damage summary, the fights, the hit points.
  void AppendFigures(std::string& out) {
    out += "\n## Summary\n\n";
    if (view_) {
      out += std::to_string(view_->Lines) + (view_->Lines == 1 ? " line, " : " lines, ") +
             std::to_string(view_->Fights.size()) +
             (view_->Fights.size() == 1 ? " fight, " : " fights, ") +
             std::to_string(view_->Experience) + " experience, " + std::to_string(view_->Kills) +
             (view_->Kills == 1 ? " kill.\n" : " kills.\n");
    }
    if (table_ && !table_->Rows.empty()) {
      static const std::vector<std::string> kLabels = {
          "Character", "Hit %",       "Crit %",       "Miss %",       "Hit damage",
          "Hit avg",   "Crit damage", "Crit avg",     "Spell damage", "Spell avg",
          "AC %",      "Dodge %",     "Damage taken", "Total damage"};
      out += '\n';
      AppendRow(kLabels, out);
      AppendRule(kLabels.size(), out);
      for (const TSummaryRow& row : table_->Rows) {
        std::vector<std::string> cells{Escaped(row.Name)};
        for (const std::int64_t n : row.Columns()) cells.push_back(std::to_string(n));
        AppendRow(cells, out);
      }
      std::vector<std::string> total(kLabels.size());
      total[0] = "Grand total";
      total.back() = std::to_string(table_->GrandTotal);
      AppendRow(total, out);
    }
    if (!view_) return;
    std::string html;
    // As the page reserves it: the text is not copied as the fights' table grows.
    html.reserve(std::size_t{64} * 1024 + view_->Fights.size() * 1536);
    const TSections sections =
        AppendSessionSections(*view_, charts_, SeriesColours(TPalette::Readable).size(), html);
    if (!view_->Fights.empty()) {
      out += "\n## Fights\n\n";
      AddChart(html, "fights-t", "damage.svg", "Damage per fight", sections, out);
      static const std::vector<std::string> kLabels = {"Fight",        "First line",   "Last line",
                                                       "Ended by",     "Experience",   "Kills",
                                                       "Damage dealt", "Took the most"};
      AppendRow(kLabels, out);
      out += "| ---: | ---: | ---: | --- | ---: | ---: | --- | --- |\n";
      for (const TFightView& fight : view_->Fights) {
        std::string dealt;
        for (const auto& [player, damage] : fight.Damage) {
          if (!dealt.empty()) dealt += ", ";
          dealt += Escaped(view_->Players[player]) + " " + std::to_string(damage);
        }
        std::string took;
        if (!fight.MostTaken.empty()) {
          took = Escaped(fight.MostTaken) + " " + std::to_string(fight.MostTakenDamage);
        }
        AppendRow({std::to_string(fight.Number), std::to_string(fight.FirstLine),
                   std::to_string(fight.LastLine), chart::EndText(fight.End),
                   std::to_string(fight.Experience), std::to_string(fight.Kills), dealt, took},
                  out);
      }
    }
    if (sections.HitPoints) {
      out += "\n## Hit points\n\n";
      AddChart(html, "hp-t", "hp.svg", "Hit points over the capture", sections, out);
    }
  }

  // The chart as a file beside the document, and its image here.
  void AddChart(std::string_view html, std::string_view id, std::string_view ending,
                std::string_view alt, const TSections& sections, std::string& out) {
    if (!charts_) return;
    std::string svg = SvgFile(html, id, sections);
    if (svg.empty()) return;
    const std::string path = SideFileName(document_, TForm::Markdown, ending);
    const std::string name = path.substr(path.rfind('/') + 1);
    out += "![" + std::string(alt) + "](<";
    for (const char c : name) {
      if (c == '<' || c == '>' || c == '\\') out += '\\';
      out += c;
    }
    out += ">)\n\n";
    sides_.push_back({std::string(ending), std::move(svg)});
  }

  TTextOutput& out_;
  const std::string title_, document_;
  const bool charts_;
  TLineForm form_;
  std::size_t fence_ = 0;  // of the block open; 0 for none
  TKeptText kept_;
  std::optional<TSessionView> view_;
  std::optional<TSummaryTable> table_;
  std::vector<TSideFile> sides_;
};

}  // namespace

std::unique_ptr<TMarkupWriter> MakeMarkdownWriter(const TWriterOptions& options, TTextOutput& out) {
  return std::make_unique<TMarkdownWriter>(options, out);
}

}  // namespace tavrix
