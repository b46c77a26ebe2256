// The modern page: an HTML5 document with one class per kind of game message (see pagelog.h for
// its log), an embedded stylesheet of the classes it uses, decoded text, the session's summary at
// the top, the fights and charts of the session, and the damage summary as a table with headers,
// laid out as cards on a narrow screen. A small script, which the page does without, marks a range
// of lines linked to and offers a link to the line under the pointer to copy.
//
// The stylesheet holds only the classes the page uses, and the top of the page the session's
// figures, which are known once the last line is taken. A large capture's page keeps room for the
// longest head it could have and writes its body straight after it; any other page keeps its body
// until the end, in memory up to a bound and beyond it in a spill file beside the document, and
// writes it after the head.
#include "markup/page.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "markup/chartdraw.h"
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
  // Hands on a long text made whole: straight to the document when the body goes there, not
  // copied into the body first.
  void HandOn(std::string_view more) {
    if (straight_) {
      if (!text_.empty()) straight_->WriteText(text_);
      text_.clear();
      straight_->WriteText(more);
      return;
    }
    text_.append(more);
    HandOn();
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
        used_(kColours + kinds_.Size() + kLineFlags, false),
        live_(options.Live),
        room_(HeadRoom(options.CaptureSize)) {
    top_ = PageTopOf(title_);
  }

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
  void Session(TSessionView view) override;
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
    TSections all;
    all.Summary = all.Fights = all.HitPoints = all.Charts = all.Others = all.Mana = true;
    all.Damage = true;
    all.Series = SeriesColours(palette_).size();
    return all;
  }
  TSections Sections(bool all) const {
    if (all) return AllSections();
    TSections sections = sections_;
    sections.Summary = !top_.Summary.empty();
    sections.Damage = summary_;
    return sections;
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
  bool FlagUsed(std::size_t f) const { return used_[LogFlagItem(kinds_.Size(), f)]; }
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
  TSections sections_;      // of the session's figures
  std::string breakdowns_;  // each player's, for the damage summary
  TPageTop top_;            // the heading, title, description and summary of the session
};

void TPageWriter::Session(TSessionView view) {
  CloseLog();
  top_ = PageTopOf(view, title_);
  std::string sections;
  // Room for the table of the fights, a row of about a kilobyte each: what is not written to
  // costs nothing, and the text is not copied as it grows.
  sections.reserve(std::size_t{64} * 1024 + view.Fights.size() * 1536);
  sections_ = AppendSessionSections(view, charts_, SeriesColours(palette_).size(), sections);
  breakdowns_.clear();
  chart::AppendPlayerBreakdowns(view, breakdowns_);
  body_.HandOn(sections);
}

// A figure of the damage summary, and its label on a narrow screen.
void AppendFigureCell(const char* label, std::int64_t figure, TBuffer& b) {
  b += "<td><span class=c-lb>";
  b += label;
  b += " </span>";
  AppendGroupedNumber(figure, b);
}

void TPageWriter::Summary(const TSummaryTable& table) {
  CloseLog();
  summary_ = true;
  TBuffer& b = body_.Text();
  // The figures players compare first, in groups; every figure one click away, a card a player.
  b += "<section class=c-sec id=damage aria-labelledby=damage-h>\n"
       "<h2 id=damage-h>Damage summary</h2>\n"
       "<div class=wide><table class=\"sum c-cards c-dmg\" aria-labelledby=damage-h>\n"
       "<colgroup><col><colgroup span=4><colgroup span=3><colgroup span=3>\n"
       "<thead><tr><th rowspan=2 scope=col>Character<th colspan=4 scope=colgroup>Damage dealt"
       "<th colspan=3 scope=colgroup>Swings<th colspan=3 scope=colgroup>Attacks taken\n"
       "<tr><th scope=col>Total<th scope=col>Hits<th scope=col>Crits<th scope=col>Spells"
       "<th scope=col>Count<th scope=col>Hit %<th scope=col>Miss %<th scope=col>Count"
       "<th scope=col>Dodge %<th scope=col>Damage\n<tbody>\n";
  for (const TSummaryRow& row : table.Rows) {
    b += "<tr><th scope=row>";
    AppendPageTextTo(row.Name, IsUtf8(row.Name), b);
    AppendFigureCell("Total damage", row.TotalDamage, b);
    AppendFigureCell("Hit damage", row.HitDamage, b);
    AppendFigureCell("Crit damage", row.CritDamage, b);
    AppendFigureCell("Spell damage", row.SpellDamage, b);
    AppendFigureCell("Swings", row.Attacks, b);
    AppendFigureCell("Hit % of swings", row.HitPercent, b);
    AppendFigureCell("Miss % of swings", row.MissPercent, b);
    AppendFigureCell("Attacks taken", row.Defences, b);
    AppendFigureCell("Dodge % of attacks taken", row.DodgePercent, b);
    AppendFigureCell("Damage taken", row.DamageTaken, b);
    b += '\n';
  }
  b += "<tfoot><tr><th scope=row>Grand total";
  AppendFigureCell("Total damage", table.GrandTotal, b);
  b += "<td colspan=9>\n</table></div>\n";
  if (!table.Rows.empty()) {
    b += "<details><summary>Every figure</summary>\n<div class=c-every>\n";
    for (const TSummaryRow& row : table.Rows) {
      b += "<div><h3>";
      AppendPageTextTo(row.Name, IsUtf8(row.Name), b);
      b += "</h3><dl>";
      // The classic columns, each share after the count it is of.
      static constexpr const char* kLabels[] = {"Hit % of swings",
                                                "Crit % of swings",
                                                "Miss % of swings",
                                                "Hit damage",
                                                "Hit average",
                                                "Crit damage",
                                                "Crit average",
                                                "Spell damage",
                                                "Spell average",
                                                "AC % of attacks taken",
                                                "Dodge % of attacks taken",
                                                "Damage taken",
                                                "Total damage"};
      const auto columns = row.Columns();
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c == 0 || c == 9) {
          b += c == 0 ? "<div><dt>Swings<dd>" : "<div><dt>Attacks taken<dd>";
          AppendGroupedNumber(c == 0 ? row.Attacks : row.Defences, b);
          b += "</div>";
        }
        b += "<div><dt>";
        b += kLabels[c];
        b += "<dd>";
        AppendGroupedNumber(columns[c], b);
        b += "</div>";
      }
      b += "</dl></div>\n";
    }
    b += "</div>\n</details>\n";
  }
  b += breakdowns_;
  b += "</section>\n";
  body_.HandOn();
}

std::string TPageWriter::Stylesheet(bool all) const {
  std::string s;
  const TSections sections = Sections(all);
  auto rgb = [this](int colour, bool light) {
    return Hex(PageColourOf(ColourMark(static_cast<std::size_t>(colour)), palette_, light));
  };
  const bool themes = palette_ == TPalette::Readable;
  // The kinds the log holds, in the order of their places.
  std::vector<std::reference_wrapper<const TMessageKind>> used;
  for (std::size_t k = 0; k < kinds_.Size(); ++k) {
    if (all || KindUsed(k)) used.push_back(kinds_[k]);
  }
  auto flagUsed = [&](std::uint32_t flag) {
    return all || FlagUsed(static_cast<std::size_t>(__builtin_ctz(flag)));
  };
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
  s += " Lines: F of a fight, V talk, X laid out in columns, Z of the range linked to. */\n";
  auto colours = [&](bool light) {
    const std::string background = Hex(Background(light));
    s += "body{background:";
    s += background;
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
    // The lines linked to, on a shade that keeps every colour's contrast (4.5:1 and more), and
    // the line's number on the page's own colour.
    s += ".log :target,.log .Z{background:";
    s += light ? "#F7F7F7" : "#1A1A1A";
    s += "}\n.log [id]::after,.c-tool{background:";
    s += background;
    s += ";color:";
    s += rgb(kSilver, light);
    s += "}\n";
    AppendSectionColours(sections, palette_, light, s);
  };
  s += "body{margin:0 auto;max-width:90rem;padding:0 .75rem 1rem;"
       "font:1rem/1.45 system-ui,sans-serif;overflow-wrap:anywhere}\n"
       "h1{font-size:1.35rem;margin:.75rem 0 .25rem}\n"
       "header p{margin:0 0 .25rem}\n"
       "input{width:1.2rem;height:1.2rem;margin:.35rem 0;vertical-align:-.3rem}\n"
       "label{margin:0 1.25rem 0 .35rem}\n"
       ".log ol{display:inline;margin:0;padding:0;list-style:none}\n"
       ".log table,.log tbody,.log td{display:inline;padding:0}\n"
       ".log ol,.log table,.log tbody{vertical-align:top}\n"
       ".log li,.log tr{position:relative}\n"
       ".log :target,.log .Z{box-shadow:inset .2rem 0 #808080}\n"
       // A line's number, on hover and on the line linked to: not part of its text.
       ".log [id]:hover::after,.log :target::after{content:attr(id);position:absolute;right:0;"
       "top:0;padding:0 .3rem;border:1px solid #808080;font:.8rem/1.4 system-ui,sans-serif;"
       "text-indent:0;white-space:nowrap;pointer-events:none}\n"
       ".c-js .log [id]:hover::after,.c-js .log :target::after{content:none}\n"
       ".c-tool{position:absolute;z-index:1;min-height:1.6rem;padding:.1rem .45rem;"
       "border:1px solid #808080;border-radius:.3rem;font:.8rem system-ui,sans-serif;"
       "cursor:pointer;user-select:none}\n";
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
         "padding-left:2ch;text-indent:-2ch}\n"
         // A cell wraps only where it must, so that a label stays with its value; the blanks
         // that set a column take no room when the row wraps anyway.
         ".log td{display:inline-block;max-width:100%;text-indent:0}\n"
         // On a narrow screen the game's screens in a smaller font, so that more of a row fits
         // on a line.
         "@media (max-width:36rem){.log table{font-size:.8125rem}"
         ".log .c-e{width:0;overflow:hidden;white-space:pre}}\n";
    if (flagUsed(kColumnsFlag)) {
      s += ".log .X{font-family:monospace}\n"
           "@media (max-width:36rem){.log .X{font-size:.8125rem}}\n";
    }
  }
  if (all || summary_ || sections.Fights || sections.HitPoints) {
    s += ".wide{overflow-x:auto}\n"
         ".sum{border-collapse:collapse;margin:.5rem 0}\n"
         ".sum th,.sum td{border:1px solid #808080;padding:.15rem .5rem}\n"
         ".sum td{text-align:right;overflow-wrap:normal}\n"
         ".sum .c-t{text-align:left;overflow-wrap:anywhere}\n"
         ".sum tbody th,.sum tfoot th{text-align:left}\n"
         ".c-lb{display:none}\n"
         "@media (max-width:40rem){"
         ".c-cards,.c-cards tbody,.c-cards tfoot,.c-cards tr,.c-cards th,.c-cards td"
         "{display:block}"
         ".c-cards thead,.c-cards colgroup{display:none}"
         ".c-cards caption{display:block}"
         ".c-cards tr{border:1px solid #808080;border-radius:.4rem;margin:.5rem 0;"
         "padding:.25rem .6rem}"
         ".c-cards th,.c-cards td{border:0;padding:.05rem 0;text-align:left}"
         ".c-cards td:empty{display:none}"
         ".c-cards .c-lb{display:inline;font-size:.85rem}"
         ".c-cards td:not(.c-t){display:flex;justify-content:space-between;gap:1rem}"
         ".c-fights th,.c-fights td,.c-fights td:not(.c-t){display:inline;margin-right:.9rem}"
         ".c-fights td:not(.c-t){white-space:nowrap}}\n";
  }
  if (all || summary_) {
    s += ".c-every{display:grid;grid-template-columns:repeat(auto-fill,minmax(15rem,1fr));"
         "gap:.5rem}\n"
         ".c-every>div{border:1px solid #808080;border-radius:.4rem;padding:.25rem .6rem}\n"
         ".c-every h3{font-size:1rem;margin:.25rem 0}\n"
         ".c-every dl{margin:0}\n"
         ".c-every dl div{display:flex;justify-content:space-between;gap:1rem}\n"
         ".c-every dd{margin:0}\n";
  }
  AppendSectionLayout(sections, s);
  // The filters: check boxes before the log, and lines hidden by their kind and their flags.
  s += "#fc:checked~.log table";
  std::string combat = "#fc:checked~.log li";
  for (const TMessageKind& kind : used) {
    if (!kind.Combat) continue;
    combat += ":not(.";
    combat += kind.Name;
    combat += ')';
  }
  if (flagUsed(kFightFlag)) combat += ":not(.F)";
  s += ',';
  s += combat;
  for (const TMessageKind& kind : used) {
    if (!kind.Chat) continue;
    s += ",#fh:checked~.log .";
    s += kind.Name;
  }
  if (flagUsed(kTalkFlag)) s += ",#fh:checked~.log .V";
  s += "{display:none}\n";
  // On paper: the log and the figures, without what is there to click, in the light theme's
  // colours of a readable page.
  s += "@media print{nav,input,label,.c-tool,details>summary{display:none}"
       "body{max-width:none}a{text-decoration:none}"
       ".log [id]::after{content:none}.log :target,.log .Z{box-shadow:none}";
  if (sections.Charts) s += ".c-nar{display:none}.c-wid{display:block}.c-fig{break-inside:avoid}";
  if (sections.Summary) s += ".c-facts div{break-inside:avoid}";
  if (all || summary_ || sections.Fights || sections.HitPoints) {
    s += ".sum tr,.c-every>div{break-inside:avoid}";
  }
  s += "}\n";
  colours(false);
  if (themes) {
    s += "@media print,(prefers-color-scheme:light){\n";
    colours(true);
    s += "}\n";
  }
  return s;
}

// Marks the range of lines a link asks for (#L120-L180), which no selector can match, and
// scrolls to it; offers a link to the line under the pointer, or the line linked to, to copy,
// which only a script can put on the clipboard. The page is whole without it: the line's number
// shows on hover through the stylesheet, and #L120 links to a line.
constexpr std::string_view kScript =
    "<script>\n"
    "(()=>{const d=document,log=d.getElementById('log');if(!log)return;"
    "d.documentElement.classList.add('c-js');"
    "const tool=d.createElement('button');tool.type='button';tool.className='c-tool';"
    "tool.hidden=true;log.before(tool);let line=null,marked=[];"
    "const show=e=>{line=e;tool.textContent=e.id+' \\u00b7 copy link';tool.hidden=false;"
    "const r=e.getBoundingClientRect();tool.style.top=r.top+scrollY+'px';"
    "tool.style.left=Math.max(0,r.right-tool.offsetWidth)+scrollX+'px'};"
    "const mark=()=>{for(const e of marked)e.classList.remove('Z');marked=[];"
    "const m=/^#L(\\d+)(?:-L?(\\d+))?$/.exec(location.hash);if(!m)return;"
    "const a=+m[1],b=m[2]?+m[2]:a;"
    "for(let n=Math.min(a,b);n<=Math.max(a,b);++n){const e=d.getElementById('L'+n);"
    "if(e)marked.push(e)}"
    "if(!marked.length)return;if(m[2]){for(const e of marked)e.classList.add('Z');"
    "marked[0].scrollIntoView()}show(marked[0])};"
    "addEventListener('hashchange',mark);mark();"
    "log.addEventListener('mouseover',v=>{const e=v.target.closest('#log [id]');"
    "if(e&&e!==line)show(e)});"
    "tool.addEventListener('click',()=>{const e=line,"
    "url=location.href.split('#')[0]+'#'+e.id,"
    "done=()=>{tool.textContent=e.id+' \\u00b7 link copied'},go=()=>{location.hash=e.id};"
    "navigator.clipboard?navigator.clipboard.writeText(url).then(done,go):go()})})();\n"
    "</script>\n";

std::string TPageWriter::HeadText(bool all, std::size_t room) const {
  const TPageTop top = all ? TPageTop::Most(title_) : top_;
  std::string head;
  head +=
      "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n"
      "<meta name=viewport content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=color-scheme content=\"";
  head += palette_ == TPalette::Readable ? "dark light" : "dark";
  head += "\">\n";
  if (live_) head += LiveHead();
  head += "<title>";
  head += top.Title;
  head += "</title>\n<meta name=description content=\"";
  head += top.Description;
  // For a link to the page posted where such previews are shown.
  head += "\">\n<meta property=og:title content=\"";
  head += top.Title;
  head += "\">\n<meta property=og:description content=\"";
  head += top.Description;
  head += "\">\n<meta property=og:type content=article>\n<style>\n";
  head += Stylesheet(all);
  const std::size_t pad = head.size();
  head += "</style>\n</head>\n<body>\n<header><h1>";
  head += top.Heading;
  head += "</h1>";
  if (!top.Source.empty()) {
    head += "<p>";
    head += top.Source;
    head += "</p>";
  }
  AppendSectionLinks(Sections(all), head);
  head += "</header>\n<main>\n";
  head += top.Summary;
  head +=
      "<input type=checkbox id=fc><label for=fc>combat only</label>"
      "<input type=checkbox id=fh><label for=fh>hide chat</label>\n<div class=log id=log";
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
  // Every part of the head is bound (see TPageTop::Most): one past its room is the program's
  // mistake, and would write over the body.
  if (straight_ && head.size() > room_) throw std::logic_error("the page's head outgrew its room");
  if (!straight_) out_.WriteText(head);
  body_.WriteTo(out_);
  out_.WriteText("</main>\n");
  out_.WriteText(kScript);
  out_.WriteText("</body>\n</html>\n");
  if (straight_) out_.WriteAt(0, head);
}

}  // namespace

std::unique_ptr<TMarkupWriter> MakePageWriter(const TWriterOptions& options, TTextOutput& out) {
  return std::make_unique<TPageWriter>(options, out);
}

}  // namespace tavrix
