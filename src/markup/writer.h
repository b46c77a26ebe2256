// The markup writers: one per output form, each in a file of its own, all behind this interface.
// A writer gives a renderer of its form's lines: the output of a capture line as the colourizer
// made it becomes the form's bytes there, on whatever thread renders it. The writer takes the
// rendered lines in order, and writes the document's head, the session's figures, the damage
// summary and the end around them.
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
#include "text/buffer.h"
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
  // Of an excerpt of fights: the messages start with the fights' figures (Discord).
  bool FiguresFirst = false;
  // Of the figures alone (--summary-only): the first message, the session's summary, is all of
  // them (Discord).
  bool SummaryAlone = false;
  // The forum BBCode posts are for: their length and what the forum sets in a fixed font.
  TForumProfile ForumProfile = TForumProfile::Phpbb;
  // The document's path ("-" for standard output), which the files it links to are named after.
  std::string Document;
  // The rule set's classes, each once, in the order they first come in its files: the page names
  // the kinds of message by them. They must outlive the writer.
  std::vector<std::string_view> Classes;
  std::uint64_t CaptureSize = 0;  // of the capture's file, in bytes
  // The page reloads itself, keeping the reader's place (see live.h): of a capture followed.
  bool Live = false;
};

// The fewest characters a post or message may be limited to: room for the part line, a colour
// and a few characters of text.
inline constexpr std::size_t kMinPostChars = 100;

struct TStrike;

// How much a writer is told of each line (see TLineInfo).
enum class TLineDetail {
  Text,  // its Number and Raw, and Plain when the writer ReadsPlain
  Kind,  // also whether a rule matched, its Class, and the Recognition
  All,   // also where the rule is written, what the damage accounting read in the line and
         // whom it credits
};

// What a writer is told of the capture line whose output it writes.
struct TLineInfo {
  std::uint64_t Number = 0;  // from 1, as the capture's lines are read; 0 for output of no line
  std::string_view Raw;      // the line as read (its players renamed, when they are)
  // A line left out (a private message, chat): the renderer writes nothing of it but what closes
  // a table it ends, and goes on as after the line before.
  bool Hidden = false;
  bool Plain = false;      // plain bytes alone (PlainPrefix), told to a writer that ReadsPlain
  std::string_view Class;  // the class of the rule that matched; empty when none did
  bool Matched = false;
  TRecognition Recognition = TRecognition::None;  // of a line the built-in recognitions wrote
  // Where the rule that matched is written: its file's name and its line there.
  std::string_view RuleFile;
  std::uint32_t RuleLine = 0;
  // Of a line the damage accounting counts: its branch, its parties as named, its strike.
  TDamageKind Damage = TDamageKind::None;
  std::string_view Source, Target;
  // Of a spell or special attack whose line names no attacker: the last attacker a combat line
  // named before it, whom the accounting credits; empty when none was named yet.
  std::string_view LastSource;
  const TStrike* Strike = nullptr;  // null for a line not counted
};

// How a form takes its lines: the classic texts of its marks and the escaping of the working
// line, by which the colourizer places the marks (the classic ones of the form, or those of the
// classic document); whether its renderer reads the marks of a line rather than its classic
// rendering alone; how much of TLineInfo it reads (what it does not is left empty, which spares
// every line the work of filling it in); and whether it is told which lines are plain bytes alone.
struct TLineForm {
  TMarkTexts Texts;
  TEscaping Escaping = TEscaping::Html;
  bool ReadsMarks = false;
  TLineDetail Detail = TLineDetail::All;
  bool ReadsPlain = false;
};

// The measure of a line that shows nothing of its own (left out, or the close of a table).
inline constexpr std::uint32_t kNothingShown = 0xFFFFFFFF;

// Something a form keeps account of that lines used (a kind of message, a colour), and the last
// of the lines of a stretch that used it, counted from 0.
struct TUse {
  std::uint32_t Item, LastLine;
};

// The rendered lines of a stretch: the output of every line, one after the other, where each
// ends, a figure each one's renderer measured of it (the posts: its characters), and, once the
// stretch is finished, the renderer's state after its last line and what its lines used.
struct TRenderedLines {
  TBuffer Output;
  std::vector<std::size_t> Ends;
  std::vector<std::uint32_t> Measures;
  std::uint64_t State = 0;
  std::vector<TUse> Uses;

  std::size_t Lines() const { return Ends.size(); }
  // Ends the line whose output was appended last.
  void EndLine(std::uint32_t measure = 0) {
    Ends.push_back(Output.size());
    Measures.push_back(measure);
  }
  // The output of the lines from line `from` on.
  std::string_view From(std::size_t from) const {
    const std::size_t at = from == 0 ? 0 : Ends[from - 1];
    return std::string_view(Output).substr(at);
  }
  void Clear() {
    Output.clear();
    Ends.clear();
    Measures.clear();
    Uses.clear();
  }
};

// Renders lines as its form writes them. A line's output depends on the lines before it only
// through the renderer's state, a small value that compares whole: two renderers in the same
// state render the same line alike. The classic forms' renderers have no state at all. One
// renderer for each thread; the writer's data they read is never changed while there are any.
class TLineRenderer {
 public:
  virtual ~TLineRenderer() = default;
  // The state most stretches of lines start in.
  virtual std::uint64_t Guess() const { return 0; }
  // Starts a stretch of lines from the state given, with nothing rendered and nothing used.
  virtual void Start(std::uint64_t /*state*/, TRenderedLines& out) { out.Clear(); }
  // Appends the line's output to out and ends it there (EndLine).
  virtual void Line(const TOutLine& line, const TLineInfo& info, TRenderedLines& out) = 0;
  virtual std::uint64_t State() const { return 0; }
  // After the stretch's last line: its state, and what its lines used.
  virtual void Finish(TRenderedLines& out) const { out.State = State(); }

  // Of an excerpt, whose parts leave out the lines between them: the state a part starts in
  // after lines that left this one, with nothing open that a line before the part opened (the
  // colour in force kept); and the end of a part, which closes what its lines left open.
  virtual std::uint64_t Resumed(std::uint64_t state) const { return state; }
  virtual void EndPart(TRenderedLines& /*out*/) {}
};

class TMarkupWriter {
 public:
  virtual ~TMarkupWriter() = default;

  virtual const TLineForm& LineForm() const = 0;
  virtual std::unique_ptr<TLineRenderer> Renderer() const = 0;

  virtual void Head() = 0;
  // Takes the lines rendered from its renderer's state after the lines it took last, from line
  // `from` of them on.
  virtual void Take(const TRenderedLines& lines, std::size_t from) = 0;
  // Whether the writer shows the session's figures: then the run hands them over after the last
  // line, before the summary, for the writer to keep.
  virtual bool ShowsSession() const { return false; }
  virtual void Session(TSessionView) {}
  virtual void Summary(const TSummaryTable& table) = 0;
  virtual void End() = 0;

  // Files the document links to, to be written beside it (see SideFileName) and put in place
  // with it; known once End is done.
  struct TSideFile {
    std::string Ending;
    std::string Text;
  };
  virtual std::vector<TSideFile> SideFiles() { return {}; }
};

// The writer of a form, writing to out.
std::unique_ptr<TMarkupWriter> MakeWriter(const TWriterOptions& options, TTextOutput& out);

}  // namespace tavrix
