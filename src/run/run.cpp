// One conversion run, from the rule files to the finished document.
#include "run/run.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "rules/ruleset.h"
#include "run/cache.h"
#include "run/document.h"
#include "run/examine.h"
#include "run/excerpt.h"
#include "run/runhelpers.h"
#include "run/runlines.h"
#include "run/stages.h"
#include "run/threads.h"
#include "run/times.h"
#include "stats/report.h"
#include "stats/reportfile.h"
#include "stats/summary.h"
#include "text/bytes.h"
#include "text/failure.h"
#include "text/textfile.h"

namespace tavrix {

namespace {

// The report, written as the document is: into an output opened as the document's is.
void WriteReport(TTextOutput& out, const TSessionReport& report, TReportForm form) {
  const TReportSink sink = [&out](std::string_view text) { out.WriteText(text); };
  if (form == TReportForm::Csv) {
    WriteReportCsv(report, sink);
  } else {
    WriteReportJson(report, sink);
  }
}

void Run(const TRequest& request, TFileSystem& fs, TOutcome& outcome) {
  const std::shared_ptr<const TRuleSet> rules = RulesOf(request, fs);
  outcome.NoRuleFile = !rules->File(0).Found && !rules->File(1).Found;
  TTextInput input(fs);
  TTextOutput output(fs);
  input.Open(request.Capture);
  // Nothing locks the open capture, so writing the document onto it would destroy it.
  struct stat capture;
  if (fs.FStat(input.Fd(), &capture) != 0) throw TIOFailure::FromErrno(errno);
  const bool report = request.Report != TReportForm::None && !request.ReportPath.empty();
  OpenOutput(request.Output, request, capture, output, fs);
  // The report's path is checked as the document's is, before anything is written; it is written
  // once the document is complete.
  if (report) CheckOutput(request.ReportPath, request, capture, fs);
  // So are the files the document links to (the charts of Markdown), of any name it may give.
  std::vector<std::string> sidePaths;
  if (request.Options.Form == TForm::Markdown && request.Options.Charts && request.Output != "-") {
    for (const char* ending : {"damage.svg", "hp.svg"}) {
      sidePaths.push_back(SideFileName(request.Output, TForm::Markdown, ending));
      CheckOutput(sidePaths.back(), request, capture, fs);
    }
  }

  // The players are renamed everywhere: in the lines, the figures and the page's title.
  std::optional<TPseudonyms> learned;
  const TPseudonyms* names = nullptr;
  if (!request.Options.Explain && request.Redact.Names) {
    names = request.Players;
    if (!names) {
      learned.emplace(rules->Roster());
      LearnPlayers(request, fs, *learned);
      names = &*learned;
    }
  }
  TWriterOptions form = WriterOptionsOf(request, fs);
  form.CaptureSize = static_cast<std::uint64_t>(capture.st_size);
  if (names) names->Replace(form.Title, form.Title);
  // The page names its kinds by the rule set's classes.
  if (form.Form == TForm::Page) form.Classes = ClassesOf(*rules);
  const std::unique_ptr<TMarkupWriter> writer = MakeWriter(form, output);
  writer->Head();
  // Told apart only once the head is written, so that a capture that cannot be read leaves the
  // document begun, as any other failure to read does.
  std::optional<TTerminalLines> terminal;
  bool noLineFeed = false;
  if (ReadsAsTerminal(request, input)) {
    noLineFeed = HoldsCrButNoLf(input);
    terminal.emplace(input);
  }
  std::vector<TLineRange> parts = PartsOf(request, *rules, *writer, fs);
  // The times of the lines, given or kept beside the capture; only a report shows them.
  std::optional<TLineTimes> filed;
  const TLineTimes* times = request.Times;
  if (!times && report && input.IsRegular()) {
    filed = ReadTimes(fs, request.Capture, terminal.has_value());
    if (filed) times = &*filed;
  }
  // What the last run kept is of its rule set, and only of a whole capture as it is.
  TRunCache* cache = request.Cache;
  if (cache && (!request.Excerpt.Whole() || request.Redact.Any() || request.Examined)) {
    cache->Clear();
    cache = nullptr;
  }
  if (cache && (cache->Rules != rules || cache->Terminal != terminal.has_value())) {
    cache->Clear();
    cache->Rules = rules;
    cache->Terminal = terminal.has_value();
  }
  TRun run(request, *rules, input, terminal ? static_cast<TLineSource&>(*terminal) : input, *writer,
           output, parts, names, learned ? &*learned : nullptr, times, cache);
  run.ConvertCapture();
  const TExcerpt& excerpt = request.Excerpt;
  if (excerpt.Kind == TExcerpt::TKind::Lines) {
    if (excerpt.FirstLine > run.Lines() || excerpt.LastLine > run.Lines()) {
      throw TUsageError("--lines " + excerpt.NameTag().substr(1) + ": the capture has " +
                        std::to_string(run.Lines()) + (run.Lines() == 1 ? " line" : " lines"));
    }
    parts.front().Last = std::min(parts.front().Last, run.Lines());
  }
  outcome.LoginScreen = run.LoginScreen();
  outcome.UnlistedCasters = run.UnlistedCasters();
  std::optional<TSessionReport> figures;
  if (run.HasReport()) {
    figures = run.Report();
    figures->Excerpt = excerpt;
    figures->Parts = parts;
    if (times) AddTimes(*figures, *times, run.TimedExperience());
    if (names) Rename(*figures, *names);
  }
  if (figures && writer->ShowsSession()) writer->Session(SessionViewOf(*figures));
  if (figures && request.ListFights) outcome.Fights = run.Fights(*figures);
  if (request.Options.CountDamage) {
    TSummaryTable table = SummaryOf(run.Ledger().Combatants(), &run.Ledger());
    if (names) Rename(table, *names);
    writer->Summary(table);
  }
  writer->End();
  outcome.EndMarkAt = input.MarkWithBytesAfter();
  outcome.NoLineFeed = noLineFeed;
  input.Close();
  // The document and the report go into place together, once both are complete: a run that
  // fails in any way leaves both paths as they were. The document, the run's purpose, goes last.
  TTextOutput reportOutput(fs);
  if (report) {
    const std::size_t slash = request.Capture.rfind('/');
    figures->Capture =
        slash == std::string::npos ? request.Capture : request.Capture.substr(slash + 1);
    for (std::size_t i = 0; i < std::size(kRuleFileNames); ++i) {
      figures->RuleFiles.push_back(
          TRuleFileFigures{kRuleFileNames[i], rules->File(i).Found, rules->File(i).Lines});
    }
    reportOutput.Create(request.ReportPath);
    // A long session's report is megabytes: its buffers are written while the next ones fill.
    if (request.WriteBehind) WriteBehind(reportOutput);
    WriteReport(reportOutput, *figures, request.Report);
    reportOutput.Complete();
  }
  std::vector<std::unique_ptr<TTextOutput>> sides;
  std::vector<std::string> written;
  for (const TMarkupWriter::TSideFile& side : writer->SideFiles()) {
    const std::string path = SideFileName(request.Output, request.Options.Form, side.Ending);
    if (std::find(sidePaths.begin(), sidePaths.end(), path) == sidePaths.end()) continue;
    sides.push_back(std::make_unique<TTextOutput>(fs));
    written.push_back(path);
    sides.back()->Create(path);
    sides.back()->WriteText(side.Text);
    sides.back()->Complete();
  }
  output.Complete();
  for (const auto& side : sides) side->Install();
  if (report) reportOutput.Install();
  output.Install();
  outcome.SideFiles = std::move(written);
  outcome.Lines = run.Lines();
  outcome.Terminal = terminal.has_value();
  if (request.Figures && figures) *request.Figures = std::move(*figures);
}

}  // namespace

TOutcome Convert(const TRequest& request, TFileSystem& fs) {
  TOutcome outcome;
  try {
    Run(request, fs, outcome);
    outcome.Converted = true;
  } catch (const TCancelled& cancelled) {
    outcome.Cancelled = true;
    outcome.Message = cancelled.what();
  } catch (const TUsageError& usage) {
    outcome.UsageError = true;
    outcome.Message = usage.what();
  } catch (const TFailure& failure) {
    outcome.Message = failure.what();
  } catch (const std::bad_alloc&) {
    outcome.Message = "Out of memory";
  }
  return outcome;
}

void ReturnLargeBlocksToTheSystem() {
#ifdef __GLIBC__
  // A fixed threshold also stops the library from raising it after each large block is freed.
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
#endif
}

std::string ReportName(std::string_view capture, std::string_view output, TReportForm form,
                       std::string_view excerpt) {
  const char* suffix = form == TReportForm::Csv ? "report.csv" : "report.json";
  if (output == "-") return "";
  if (!output.empty()) return std::string(output) + "." + suffix;
  std::string name = DocumentName(capture, TForm::Html, excerpt);
  name.resize(name.size() - 4);  // "html"
  return name + suffix;
}

bool Refuses(std::string_view capture) { return Contains(capture, "data.txt"); }

std::string UnlistedCastersText(const TUnlistedCasters& casters) {
  const std::uint64_t count = casters.Spells + casters.Specials;
  const bool one = count == 1;
  std::string text = std::to_string(count) + " ";
  if (casters.Specials == 0) {
    text += one ? "spell" : "spells";
  } else if (casters.Spells == 0) {
    text += one ? "special attack" : "special attacks";
  } else {
    text += "spells and special attacks";
  }
  text += std::string(" counted for the last attacker, ") + (one ? "its" : "their") +
          " caster not on the roster (line " + std::to_string(casters.FirstLine) + ": \"";
  AppendVisible(text, casters.Caster);
  // "You" is the capturing player, listed as a player; a name may be a monster's or a player's.
  text += casters.Caster == "You" ? "\"); list it as player=You"
                                  : "\"); list it as monster= or player=";
  return text;
}

}  // namespace tavrix
