// The markup writers: one per output form, each in a file of its own, all behind this interface.
// A run hands a writer the document's head, the output of every capture line as the colourizer
// made it, the damage summary and the end; the writer writes them in its form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "markup/forms.h"
#include "markup/marks.h"
#include "markup/outline.h"
#include "markup/palette.h"
#include "markup/session.h"
#include "rules/classes.h"
#include "text/escape.h"
#include "text/filesystem.h"
#include "text/textfile.h"

namespace tavrix {

struct TWriterOptions {
  TForm Form = TForm::Html;
  bool TerminalFont = false;              // a fixed-width font: no tables
  int FontSize = 2;                       // of the classic colour tags: 2 or 3
  TPalette Palette = TPalette::Readable;  // of the forms that choose their own colours
  // Instead of the document, one line for each capture line saying how it was classified, the
  // lines classified as in the form's document.
  bool Explain = false;
  // The page's title: the capture's file name, as bytes.
  std::string Title;
  // Where the forms that write their start last (the page's head, the posts' count) keep what
  // waits for it meanwhile: a temporary file in TempFolder (beside the document, or the system's
  // temporary folder for standard output), through Files.
  TFileSystem* Files = nullptr;
  std::string TempFolder = "/tmp";
  // The most characters of one post or message (BBCode, Discord); 0: the form's own limit.
  std::size_t MaxChars = 0;  // else at least kMinPostChars
  bool Charts = true;        // the page's charts of the fights and the hit points
  bool Thread = false;       // the page: its body handed to its file on a thread of its own
  // The rule set's classes, each once, in the order they first come in its files: the page names
  // the kinds of message by them. They must outlive the writer.
  std::vector<std::string_view> Classes;
  std::uint64_t CaptureSize = 0;  // of the capture's file, in bytes
};

// The fewest characters a post or message may be limited to: room for the part line, a colour
// and a few characters of text.
inline constexpr std::size_t kMinPostChars = 100;

struct TStrike;

// How much a writer is told of each line (see TLineInfo).
enum class TLineDetail {
  Text,  // its Number and Raw, and Plain when the writer ReadsPlain
  Kind,  // also whether a rule matched, its Class, and the Recognition
  All,   // also where the rule is written, and what the damage accounting read in the line
};

// What a writer is told of the capture line whose output it writes.
struct TLineInfo {
  std::uint64_t Number = 0;  // from 1, as the capture's lines are read; 0 for output of no line
  std::string_view Raw;      // the line as read
  bool Plain = false;        // plain bytes alone (PlainPrefix), told to a writer that ReadsPlain
  std::string_view Class;    // the class of the rule that matched; empty when none did
  bool Matched = false;
  TRecognition Recognition = TRecognition::None;  // of a line the built-in recognitions wrote
  // Where the rule that matched is written: its file's name and its line there.
  std::string_view RuleFile;
  std::uint32_t RuleLine = 0;
  // Of a line the damage accounting counts: its branch, its parties as named, its strike.
  TDamageKind Damage = TDamageKind::None;
  std::string_view Source, Target;
  const TStrike* Strike = nullptr;  // null for a line not counted
};

// The damage summary: one row per player in the order they are listed, and the grand total.
struct TSummaryRow {
  std::string Name;  // game text, as the roster or the line wrote it
  std::int64_t HitPercent, CritPercent, MissPercent, HitDamage, HitAverage, CritDamage, CritAverage,
      SpellDamage, SpellAverage, AcPercent, DodgePercent, DamageTaken, TotalDamage;
  // The counts the percentages are shares of.
  std::int64_t Attacks, Defences;
};

struct TSummaryTable {
  std::vector<TSummaryRow> Rows;
  std::int64_t GrandTotal = 0;
};

// Of a writer whose line's output depends on the lines before it only through a small state of its
// own: renders lines as the writer would, on another thread, from a state it is given (most
// stretches of lines start in the one Guess gives). The state is a value that compares whole: two
// equal states render the same lines alike. One renderer for each thread; the writer's own data
// it reads is never changed while there are renderers.
class TLineRenderer {
 public:
  // Something the writer keeps account of that lines used (a kind of message, a colour), and the
  // last of the lines since Start that used it, counted from 0.
  struct TUse {
    std::uint32_t Item, LastLine;
  };

  virtual ~TLineRenderer() = default;
  virtual std::uint64_t Guess() const = 0;
  // Starts a stretch of lines from the state given, with nothing rendered and nothing used.
  virtual void Start(std::uint64_t state) = 0;
  // Appends the next line's output to Output as the writer's Line would write it; false when it
  // cannot here (a class its data does not hold), and then the stretch is left to the writer.
  virtual bool Line(const TOutLine& line, const TLineInfo& info) = 0;
  virtual std::uint64_t State() const = 0;
  // A figure of the last line that the writer takes with its output (the posts: its characters).
  virtual std::uint32_t Measure() const { return 0; }
  virtual std::string_view Output() const = 0;
  virtual void Uses(std::vector<TUse>& uses) const = 0;
};

// What renderers made of a stretch of lines, handed to the writer from its line From on: the
// output of every line of the stretch, one after the other, where each ends and each one's
// Measure, the renderer's state after the last line, and what the lines used.
struct TRenderedLines {
  std::string_view Output;
  const std::vector<std::size_t>& Ends;
  const std::vector<std::uint32_t>& Measures;
  std::uint64_t State;
  const std::vector<TLineRenderer::TUse>& Uses;
  std::size_t From;
};

class TMarkupWriter {
 public:
  virtual ~TMarkupWriter() = default;

  // The classic texts of the marks and the escaping of the working line, by which the colourizer
  // places its marks: the classic ones of the form, or those of the classic document.
  virtual const TMarkTexts& Texts() const = 0;
  virtual TEscaping Escaping() const = 0;
  // Whether the writer reads the marks of a line rather than its classic rendering alone.
  virtual bool ReadsMarks() const = 0;
  // How much of TLineInfo the writer reads: what it does not is left empty, which spares every
  // line the work of filling it in.
  virtual TLineDetail LineDetail() const { return TLineDetail::All; }
  // Whether the writer is told which lines are plain bytes alone (TLineInfo::Plain).
  virtual bool ReadsPlain() const { return false; }

  virtual void Head() = 0;
  virtual void Line(const TOutLine& line, const TLineInfo& info) = 0;
  // Whether the output of a line is a function of its classic rendering alone: then RenderLine
  // appends exactly what Line would write of it, so that lines can be rendered ahead, on other
  // threads, and their bytes handed over together (Rendered).
  virtual bool RendersLines() const { return false; }
  virtual void RenderLine(const TOutLine&, std::string&) const {}
  virtual void Rendered(std::string_view) {}
  // Whether the writer renders lines ahead through renderers of its own (Renderer), each line
  // with what its marks are and TLineInfo tells at the detail Kind; then the output of the lines
  // from the first one whose state before it is the writer's (RenderState) is handed over
  // together with the state after the last and what those lines used (see TRenderedLines).
  virtual bool RendersAhead() const { return false; }
  virtual std::unique_ptr<TLineRenderer> Renderer() const { return nullptr; }
  virtual std::uint64_t RenderState() const { return 0; }
  virtual void TakeRendered(const TRenderedLines& /*lines*/) {}
  // Whether the writer shows the session's figures: then the run hands them over after the last
  // line, before the summary.
  virtual bool ShowsSession() const { return false; }
  virtual void Session(const TSessionView&) {}
  virtual void Summary(const TSummaryTable& table) = 0;
  virtual void End() = 0;
};

// The writer of a form, writing to out.
std::unique_ptr<TMarkupWriter> MakeWriter(const TWriterOptions& options, TTextOutput& out);

}  // namespace tavrix
