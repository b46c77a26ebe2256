// The modern page: an HTML5 document with one class per kind of game message (see pagelog.h for
// its log), an embedded stylesheet of the classes it uses, decoded text, the fights and charts of
// the session, and the damage summary as a table with headers.
//
// The stylesheet holds only the classes the page uses, which are known once the last line is
// taken. A large capture's page keeps room for the longest head it could have and writes its body
// straight after it; any other page keeps its body until the end, in memory up to a bound and
// beyond it in a spill file beside the document, and writes it after the head.
#include "markup/page.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "markup/charts.h"
#include "markup/live.h"
#include "markup/pagelog.h"
#include "markup/pagetext.h"
#include "text/buffer.h"
#include "text/decode.h"
#include "text/spill.h"
#include "text/version.h"

namespace tavrix {

namespace {

// The body of the page until the head can be written: in memory up to a bound, then in a spill
// file; or, once the head's room is written, straight to the document as it comes.
class TBody {
 public:
  TBody(TFileSystem& fs, std::string folder) : spill_(fs, std::move(folder)) {}

  TBuffer& Text() { return text_; }
  // From now on the text goes to out, as it comes.
  void WriteStraightTo(TTextOutput& out) { straight_ = &out; }
  // Hands the text on once there is enough of it.
  void HandOn() {
    if (straight_) {
      if (text_.size() >= kPiece) {
        straight_->WriteText(text_);
        text_.clear();
      }
      return;
    }
    if (text_.size() >= (spilled_ ? kPiece : kMemory)) {
      spill_.Write(text_);
      text_.clear();
      spilled_ = true;
      // What a very long line made the text hold is given back.
      if (text_.capacity() > kMemory + kPiece) text_ = TBuffer();
    }
  }
  // Writes all of the body to out, after what out already holds (the rest of it, to the output
  // it goes straight to).
  void WriteTo(TTextOutput& out) {
    if (spilled_) {
      spill_.Write(text_);
      text_.clear();
      std::string piece(kPiece, '\0');
      while (const std::size_t got = spill_.Read(piece.data(), piece.size())) {
        out.WriteText(std::string_view(piece).substr(0, got));
      }
      spill_.Close();
      return;
    }
    out.WriteText(text_);
    text_.clear();
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{256} * 1024;
  static constexpr std::size_t kMemory = std::size_t{2} * 1024 * 1024;

  TBuffer text_;
  TSpillFile spill_;
  bool spilled_ = false;
  TTextOutput* straight_ = nullptr;
};

class TPageWriter : public TMarkupWriter {
 public:
  TPageWriter(const TWriterOptions& options, TTextOutput& out)
      : form_{TMarkTexts('<', '>', options.FontSize, !options.TerminalFont), TEscaping::Html, true,
              TLineDetail::Kind, true},
        out_(out),
        mono_(options.TerminalFont),
        palette_(options.Palette),
        charts_(options.Charts),
        title_(options.Title),
        body_(options.Files ? *options.Files : TFileSystem::Real(), options.TempFolder),
        kinds_(options.Classes),
        used_(kColours + kinds_.Size(), false),
        live_(options.Live),
        room_(HeadRoom(options.CaptureSize)) {}

  const TLineForm& LineForm() const override { return form_; }
  std::unique_ptr<TLineRenderer> Renderer() const override { return MakeLogRenderer(kinds_); }
  void Head() override;
  void Take(const TRenderedLines& lines, std::size_t from) override {
    body_.Text().append(lines.From(from));
    state_ = TLogState::Unpacked(lines.State);
    for (const TUse& use : lines.Uses) {
      if (use.LastLine >= from && use.Item < used_.size()) used_[use.Item] = true;
    }
    body_.HandOn();
  }
  bool ShowsSession() const override { return true; }
  void Session(const TSessionView& view) override;
  void Summary(const TSummaryTable& table) override;
  void End() override;

 private:
  // A page of a large capture keeps room for its head at the start of the document, as long as
  // the longest head it could have, and writes its body straight after it: no copy of the body
  // at the end. The room is given only when the head's longest is short beside the page.
  static constexpr std::uint64_t kRoomFrom = std::uint64_t{8} << 20;
  static constexpr std::size_t kRoomKinds = 2000, kMostRoom = std::size_t{1} << 20;
  std::size_t HeadRoom(std::uint64_t captureSize) const;
  // The head, in the room given (0: as long as it is); all: of a page that uses every kind, every
  // colour and every section.
  std::string HeadText(bool all, std::size_t room) const;
  TSections AllSections() const {
    return TSections{true, true, true, SeriesColours(palette_).size(), true, true};
  }
  // The end of the log: its list or table still open is closed.
  void CloseLog() {
    if (logClosed_) return;
    TBuffer& b = body_.Text();
    if (state_.ListOpen) b += "</ol>";
    if (state_.TableOpen) b += "</table>";
    b += "</div>\n";
    logClosed_ = true;
  }
  bool ColourUsed(std::size_t c) const { return used_[LogColourItem(static_cast<int>(c))]; }
  bool KindUsed(std::size_t k) const { return used_[LogKindItem(static_cast<int>(k))]; }
  std::string Stylesheet(bool all) const;

  TLineForm form_;
  TTextOutput& out_;
  bool mono_;
  TPalette palette_;
  bool charts_;
  std::string title_;
  TBody body_;
  const TMessageKinds kinds_;
  TLogState state_;         // of the log after the lines taken
  std::vector<bool> used_;  // the colours and kinds the lines taken use (see LogColourItem)
  const bool live_;         // reloads itself: see live.h
  const std::size_t room_;  // for the head at the start of the document; 0 for none
  bool straight_ = false;   // the body written straight to the document, after the room
  bool logClosed_ = false;
  bool summary_ = false;
  TSections sections_;  // of the session's figures
};

void TPageWriter::Session(const TSessionView& view) {
  CloseLog();
  std::string sections;
  sections_ = AppendSessionSections(view, charts_, SeriesColours(palette_).size(), sections);
  body_.Text().append(sections);
  body_.HandOn();
}

void TPageWriter::Summary(const TSummaryTable& table) {
  CloseLog();
  summary_ = true;
  TBuffer& b = body_.Text();
  b += "<div class=wide tabindex=0>\n<table class=sum>\n<caption>Damage summary</caption>\n";
  b += "<thead><tr><th scope=col>Character<th scope=col>Swings<th scope=col>Hit % of swings"
       "<th scope=col>Crit % of swings<th scope=col>Miss % of swings<th scope=col>Hit damage"
       "<th scope=col>Hit average<th scope=col>Crit damage<th scope=col>Crit average"
       "<th scope=col>Spell damage<th scope=col>Spell average<th scope=col>Attacks taken"
       "<th scope=col>AC % of attacks taken<th scope=col>Dodge % of attacks taken"
       "<th scope=col>Damage taken<th scope=col>Total damage\n<tbody>\n";
  for (const TSummaryRow& row : table.Rows) {
    b += "<tr><th scope=row>";
    AppendPageTextTo(row.Name, IsUtf8(row.Name), b);
    // The classic columns, each share after the count it is of.
    const auto columns = row.Columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c == 0 || c == 9) {
        b += "<td>";
        AppendNumber(c == 0 ? row.Attacks : row.Defences, b);
      }
      b += "<td>";
      AppendNumber(columns[c], b);
    }
    b += '\n';
  }
  b += "<tfoot><tr><th scope=row colspan=15>Grand total<td>";
  AppendNumber(table.GrandTotal, b);
  b += "\n</table>\n</div>\n";
  body_.HandOn();
}

std::string TPageWriter::Stylesheet(bool all) const {
  std::string s;
  const TSections sections = all ? AllSections() : sections_;
  auto rgb = [this](int colour, bool light) {
    return Hex(ColourOf(ColourMark(static_cast<std::size_t>(colour)), palette_, light));
  };
  const bool themes = palette_ == TPalette::Readable;
  // The kinds the log holds, in the order of their places.
  std::vector<std::reference_wrapper<const TMessageKind>> used;
  for (std::size_t k = 0; k < kinds_.Size(); ++k) {
    if (all || KindUsed(k)) used.push_back(kinds_[k]);
  }
  s += "/* tavrix2html ";
  s += kVersion;
  s += ". Colours: ";
  bool first = true;
  for (std::size_t c = 0; c < kColours; ++c) {
    if (!all && !ColourUsed(c)) continue;
    s += first ? "" : ", ";
    s += kColourClass[c];
    s += ' ';
    s += kColourName[c];
    first = false;
  }
  s += first ? "none" : "";
  s += ". Kinds of message:";
  for (const TMessageKind& kind : used) {
    s += ' ';
    s += kind.Name;
    s += ' ';
    for (char c : kind.Label) s += (c == '*' || c == '<' || c == '>') ? '?' : c;
    s += ';';
  }
  s += " */\n";
  auto colours = [&](bool light) {
    s += "body{background:";
    s += Hex(Background(light));
    s += ";color:";
    s += rgb(kSilver, light);
    s += "}\n";
    for (const TMessageKind& kind : used) {
      if (kind.Colour == kSilver) continue;
      s += '.';
      s += kind.Name;
      s += "{color:";
      s += rgb(kind.Colour, light);
      s += "}\n";
    }
    for (std::size_t c = 0; c < kColours; ++c) {
      if (!all && !ColourUsed(c)) continue;
      s += '.';
      s += kColourClass[c];
      s += "{color:";
      s += rgb(static_cast<int>(c), light);
      s += "}\n";
    }
    AppendSectionColours(sections, palette_, light, s);
  };
  s += "body{margin:0 auto;max-width:90rem;padding:0 .75rem 1rem;"
       "font:1rem/1.45 system-ui,sans-serif;overflow-wrap:anywhere}\n"
       "h1{font-size:1.25rem;margin:.75rem 0 .5rem}\n"
       "label{margin:0 1.25rem 0 .35rem}\n"
       ".log ol{display:inline;margin:0;padding:0;list-style:none}\n"
       ".log table,.log tbody,.log td{display:inline;padding:0}\n"
       ".log ol,.log table,.log tbody{vertical-align:top}\n"
       ":target{outline:1px dotted}\n";
  if (mono_) {
    s += ".log{margin:.75rem 0;font-family:monospace;overflow-x:auto;overflow-wrap:normal}\n"
         ".log li{display:inline-block;min-width:100%;min-height:1.45em;vertical-align:top;"
         "white-space:pre}\n";
  } else {
    s += ".log{margin:.75rem 0;white-space:pre-wrap}\n"
         ".log li{display:inline-block;width:100%;min-height:1.45em;vertical-align:top;"
         "box-sizing:border-box;padding-left:2ch;text-indent:-2ch}\n"
         ".log table{font-family:monospace}\n"
         ".log tr{display:inline-block;width:100%;vertical-align:top;box-sizing:border-box;"
         "padding-left:2ch;text-indent:-2ch}\n";
  }
  if (all || summary_ || sections.Fights || sections.HitPoints) {
    s += ".wide{overflow-x:auto}\n"
         ".sum{border-collapse:collapse;margin:.5rem 0;overflow-wrap:normal}\n"
         ".sum caption{text-align:left;font-weight:bold;padding:.25rem 0}\n"
         ".sum th,.sum td{border:1px solid #808080;padding:.15rem .5rem}\n"
         ".sum td{text-align:right}\n"
         ".sum tbody th,.sum tfoot th{text-align:left}\n";
  }
  AppendSectionLayout(sections, s);
  // The filters: check boxes before the log, and lines hidden by their kind.
  s += "#fc:checked~.log table";
  std::string combat = "#fc:checked~.log li";
  for (const TMessageKind& kind : used) {
    if (!kind.Combat) continue;
    combat += ":not(.";
    combat += kind.Name;
    combat += ')';
  }
  s += ',';
  s += combat;
  for (const TMessageKind& kind : used) {
    if (!kind.Chat) continue;
    s += ",#fh:checked~.log .";
    s += kind.Name;
  }
  s += "{display:none}\n";
  colours(false);
  if (themes) {
    s += "@media (prefers-color-scheme:light){\n";
    colours(true);
    s += "}\n";
  }
  return s;
}

std::string TPageWriter::HeadText(bool all, std::size_t room) const {
  std::string head;
  head +=
      "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n"
      "<meta name=viewport content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=color-scheme content=\"";
  head += palette_ == TPalette::Readable ? "dark light" : "dark";
  head += "\">\n";
  if (live_) head += LiveHead();
  head += "<title>";
  std::string title;
  AppendPageText(title_, IsUtf8(title_), title);
  if (title.empty()) title = "capture";
  head += title;
  head += "</title>\n<style>\n";
  head += Stylesheet(all);
  const std::size_t pad = head.size();
  head += "</style>\n</head>\n<body>\n<header><h1>";
  head += title;
  head += "</h1>";
  AppendSectionLinks(all ? AllSections() : sections_, head);
  head +=
      "</header>\n<main>\n"
      "<input type=checkbox id=fc><label for=fc>combat only</label>"
      "<input type=checkbox id=fh><label for=fh>hide chat</label>\n<div class=log";
  head += mono_ ? " tabindex=0>" : ">";
  // The rest of the room, as blanks at the end of the stylesheet.
  if (head.size() < room) head.insert(pad, room - head.size(), ' ');
  return head;
}

std::size_t TPageWriter::HeadRoom(std::uint64_t captureSize) const {
  if (captureSize < kRoomFrom || kinds_.Size() > kRoomKinds) return 0;
  // The head of a page that uses everything it may: no head of this page can be longer.
  const std::size_t most = HeadText(true, 0).size();
  return most <= kMostRoom ? most : 0;
}

void TPageWriter::Head() {
  if (room_ == 0 || !out_.IsRegular()) return;
  // The head's room first, the body straight after it; the head goes into its room at the end.
  out_.WriteText(std::string(room_, ' '));
  body_.WriteStraightTo(out_);
  straight_ = true;
}

void TPageWriter::End() {
  CloseLog();
  const std::string head = HeadText(false, room_);
  if (!straight_) out_.WriteText(head);
  body_.WriteTo(out_);
  out_.WriteText("</main>\n</body>\n</html>\n");
  if (straight_) out_.WriteAt(0, head);
}

}  // namespace

std::unique_ptr<TMarkupWriter> MakePageWriter(const TWriterOptions& options, TTextOutput& out) {
  return std::make_unique<TPageWriter>(options, out);
}

}  // namespace tavrix
