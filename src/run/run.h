// A conversion run: one capture into one document. The run wires the stages (the rule set, the
// classifier, the colourizer, the damage ledger and the markup writer of the form), reads the
// capture, and writes the document; it asks nothing of whoever calls it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "markup/writer.h"
#include "rules/classifier.h"
#include "rules/privacy.h"
#include "run/excerpt.h"
#include "stats/reportfile.h"
#include "text/filesystem.h"
#include "text/terminal.h"
#include "text/textfile.h"

namespace tavrix {

class TRuleSetCache;
class TRunCache;
struct TExamined;
struct TLineTimes;
struct TSessionReport;

struct TOptions {
  TForm Form = TForm::Html;
  bool CountDamage = true;    // the damage accounting and the summary table
  bool TerminalFont = false;  // a fixed-width font: a pre block, no break tags, no tables
  int FontSize = 2;           // of the colour tags: 2 or 3
  // Instead of the document, how each line was classified (see MakeExplainWriter).
  bool Explain = false;
  TPalette Palette = TPalette::Readable;  // of the forms that choose their own colours
  std::size_t MaxChars = 0;  // of a post or message (BBCode, Discord); 0: the form's own limit
  bool Charts = true;        // the page's charts
  TForumProfile ForumProfile = TForumProfile::Phpbb;  // of BBCode posts
  // The page reloads itself where a browser shows it from the disk, keeping the reader's place:
  // for a capture followed while it is written.
  bool Live = false;
};

// How far a run has gone, and how its caller stops it; read and written across threads.
struct TProgress {
  std::atomic<std::uint64_t> BytesRead{0};  // of the capture, as the lines are read
  std::atomic<bool> Cancel{false};          // set by the caller: the run ends cancelled
};

struct TRequest {
  std::string Capture;
  std::string Output;  // the document's path; "-" is standard output
  std::string RuleFolder;
  // When given, the rule set comes from it: loaded once for the runs that share it while the rule
  // files stay as they were. Otherwise the run reads the rule files itself.
  TRuleSetCache* RuleSets = nullptr;
  TOptions Options;
  // As text, as a terminal stream, or as its first bytes say.
  TInputMode Input = TInputMode::Auto;
  // A capture is read in stretches of about this many bytes of lines. With ReadAhead, a thread
  // reads the stretches ahead and helper threads examine and render their lines while the ones
  // before are written (see run/threads.h); a capture of one stretch, or one that is no regular
  // file, is converted on one thread all the same.
  bool ReadAhead = true;
  std::size_t ReadAheadBytes = std::size_t{64} * 1024;
  // With WriteBehind, the document of a capture read ahead and the report are handed to their
  // files on threads of their own, so that the conversion does not wait for the files either:
  // only for a file system whose calls may come from two threads at once (the system's own).
  bool WriteBehind = false;
  // The session report of the same run, written to ReportPath when the document is written
  // (put in place just before it): none without a form and a path. With the duration of the
  // session it gains experience per hour.
  TReportForm Report = TReportForm::None;
  std::string ReportPath;
  std::optional<std::int64_t> DurationMinutes;
  // Where the run reports its progress and looks for a cancel, between stretches of lines; none
  // when null.
  TProgress* Progress = nullptr;
  // What of the capture to convert: the whole of it, or an excerpt.
  TExcerpt Excerpt;
  // What to leave out or rename before publishing (not of the explanation, which is the player's
  // alone).
  TRedaction Redact;
  // The players' pseudonyms, learned beforehand over several captures (an index's) so that each
  // player has one pseudonym in all of them: with Redact.Names the run renames by these and
  // learns none of its own. Read by the run's threads, never changed.
  const TPseudonyms* Players = nullptr;
  // When given, receives the session's figures of a run that converted: all of them, but the
  // combat analysis only with a report, and the prompts only with a JSON report.
  TSessionReport* Figures = nullptr;
  // The findings of the capture's first lines, examined beforehand (see LinesOf and
  // ExamineLines); the run examines the lines after them, and all from the first whose size is
  // not the one given.
  const TExamined* Examined = nullptr;
  // The fights of what is converted, in TOutcome::Fights (for a caller that lists them to pick
  // one): counted by the run whether or not it writes a report.
  bool ListFights = false;
  // When the capture's lines arrived (see times.h): the report gains the fights' times and the
  // time observed. Without them a run that writes a report reads them from the file beside the
  // capture, when there is one of it.
  const TLineTimes* Times = nullptr;
  // What a run of the same request kept of the capture for the next one (see cache.h); it reads
  // the capture on one thread then. Only of the whole capture, with nothing left out or renamed.
  TRunCache* Cache = nullptr;
};

// The spells and special attacks of a capture that the accounting counted for the last attacker
// named before them, since the caster that stands where their rule has {source} is not on the
// roster: how many of each, and the first one's line and caster (tidied as CombatantName does).
struct TUnlistedCasters {
  std::uint64_t Spells = 0, Specials = 0;
  std::uint64_t FirstLine = 0;
  std::string Caster;
};

// What the front ends say of them: "12 spells counted for the last attacker, their caster not on
// the roster (line 9: "goblin shaman"); list it as monster= or player=", the caster's
// control bytes written as escapes.
std::string UnlistedCastersText(const TUnlistedCasters& casters);

struct TOutcome {
  bool Converted = false;
  bool Cancelled = false;
  // Not converted because the request asked for what the capture does not have (an excerpt of a
  // fight past its last): the caller's mistake.
  bool UsageError = false;
  std::string Message;  // why not, when not converted
  // What the caller may want to point out: that neither rule file was there (known once the
  // rules are read, converted or not), and, of a converted capture, where a byte 26 ended it
  // with bytes after it that were not converted, and whether it was read as a terminal stream
  // whose first 64 KB (before any byte 26) hold CRs but no LF: through the terminal, where only
  // LF ends a line, they are all one line, while read as text each CR would end one.
  bool NoRuleFile = false;
  std::optional<std::uint64_t> EndMarkAt;
  bool NoLineFeed = false;
  // The files a converted document links to, written beside it (the charts of Markdown).
  std::vector<std::string> SideFiles;
  // The lines of a login screen at the capture's start that were not left out.
  std::optional<TLineRange> LoginScreen;
  // Spells and special attacks counted for the last attacker because the caster their line names
  // is not on the roster; none when there were none.
  std::optional<TUnlistedCasters> UnlistedCasters;
  // Of a converted capture, when the request asked for them.
  std::vector<TFightSpan> Fights;
  // Of a converted capture: the lines read, and whether they were read as a terminal stream.
  std::uint64_t Lines = 0;
  bool Terminal = false;
};

// Converts the capture of the request into its document, through fs. Every failure ends the run
// with its message; whatever way the run ends, no file is left open, and a document is in place
// only when the run converted (written directly only to standard output, a device or a FIFO).
TOutcome Convert(const TRequest& request, TFileSystem& fs);

// The report's name: beside the document given by -o (its whole name followed by
// ".report.json" or ".report.csv"; none for standard output), else beside the capture, named as
// its HTML document is with "report.json" or "report.csv" in place of "html", in either form (of an
// excerpt, the HTML document of the excerpt: see DocumentName).
std::string ReportName(std::string_view capture, std::string_view output, TReportForm form,
                       std::string_view excerpt = "");

// A capture whose path holds "data.txt" is not converted: it is much more likely a rule file.
inline constexpr char kRefusal[] = "Don't convert your data file! That would be bad.";
bool Refuses(std::string_view capture);

// Has the C library give large blocks back to the system once they are freed, instead of keeping
// them for the thread that freed them: a capture of very long lines, read on helper threads,
// would otherwise keep several times its longest line. For a program to call at its start.
void ReturnLargeBlocksToTheSystem();

}  // namespace tavrix
