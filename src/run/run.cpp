// One conversion run, from the rule files to the finished document.
#include "run/run.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "colorize/colorizer.h"
#include "rules/classifier.h"
#include "rules/ruleset.h"
#include "run/countbehind.h"
#include "run/document.h"
#include "run/examine.h"
#include "run/readahead.h"
#include "run/stages.h"
#include "stats/ledger.h"
#include "stats/report.h"
#include "stats/reportfile.h"
#include "stats/summary.h"
#include "text/bytes.h"
#include "text/failure.h"
#include "text/paths.h"
#include "text/textfile.h"

namespace tavrix {

namespace {

// The stages of one run, wired together, and the conversion of the capture's lines through them.
class TRun {
 public:
  TRun(const TRequest& request, const TRuleSet& rules, TTextInput& input, TLineSource& lines,
       TMarkupWriter& writer, TTextOutput& output)
      : request_(request),
        rules_(rules),
        input_(input),
        lines_(lines),
        writer_(writer),
        output_(output),
        classifier_(rules, writer.Escaping(), request.Options.CountDamage, writer.ReadsPlain()),
        terminalFont_(request.Options.TerminalFont || !FormRow(request.Options.Form).LaysOutTables),
        colorizer_(writer.Texts(), writer.Escaping(), terminalFont_, writer.ReadsMarks()),
        given_(writer.Texts(), true),
        ledger_(rules.Roster()) {
    if (request.Report != TReportForm::None || writer.ShowsSession()) {
      report_.emplace(
          request.Options.CountDamage ? &ledger_ : nullptr, request.DurationMinutes,
          TReportKeep{request.Report != TReportForm::None, request.Report == TReportForm::Json});
    }
  }

  void ConvertCapture();
  // After the last line: a table still open is closed, as a line of its own.
  void Finish() {
    if (const TOutLine* close = colorizer_.Finish()) writer_.Line(*close, TLineInfo{});
  }
  TDamageLedger& Ledger() { return ledger_; }
  // The session report, once every line is converted; only when one was asked for or the writer
  // shows it.
  bool HasReport() const { return report_.has_value(); }
  TSessionReport Report() { return report_->Finish(number_); }

 private:
  // The line's output comes from the colourizer, or as line `at` of a stretch coloured ahead.
  // Counted: what the line adds to the counting was collected with its stretch.
  void ConvertLine(std::string_view line, const TFinding& finding,
                   const TLineBatch* ahead = nullptr, std::size_t at = 0, bool counted = false);
  // What a line adds to the report and the ledger, apart from its output.
  void Tally(std::uint64_t number, std::string_view line, const TFinding& finding,
             const TRuleFacts* facts);
  void ConvertAll(const TLineBatch& batch) {
    if (TProgress* progress = request_.Progress) {
      // A run given up ends between stretches, its document never put in place.
      if (progress->Cancel.load(std::memory_order_relaxed)) throw TCancelled();
      progress->BytesRead.fetch_add(batch.Read, std::memory_order_relaxed);
    }
    const std::size_t n = batch.Lines();
    // A stretch counted ahead hands its counting over whole, once its lines are converted.
    const bool counted = batch.Counted && countBehind_ && n > 0;
    std::size_t i = 0;
    if (batch.Coloured) {
      // Until the colourizer (and the writer that renders ahead) is in the state the helper's
      // was in after the same line, the lines are coloured again; from there on the helper's
      // output is the one they would get here.
      const bool ahead = writer_.RendersAhead();
      bool same = colorizer_.State() == batch.Guess &&
                  (!ahead || writer_.RenderState() == batch.RenderGuess);
      for (; !same && i < n; ++i) {
        ConvertLine(batch.Line(i), batch.Findings[i], nullptr, 0, counted);
        same = colorizer_.State() == batch.States[i] &&
               (!ahead || writer_.RenderState() == batch.RenderStates[i]);
      }
      if (i < n) {
        colorizer_.SetState(batch.States[n - 1]);
        if (writer_.RendersLines() || ahead) {
          if (ahead) {
            writer_.TakeRendered(TRenderedLines{batch.Output, batch.OutputEnds, batch.Measures,
                                                batch.RenderStates[n - 1], batch.Uses, i});
          } else {
            writer_.Rendered(
                std::string_view(batch.Output).substr(i == 0 ? 0 : batch.OutputEnds[i - 1]));
          }
          if (counted) {
            number_ += n - i;
            i = n;
          }
          for (; i < n; ++i) {
            Tally(++number_, batch.Line(i), batch.Findings[i], FactsOf(rules_, batch.Findings[i]));
          }
        } else {
          for (; i < n; ++i) ConvertLine(batch.Line(i), batch.Findings[i], &batch, i, counted);
        }
      }
    }
    for (; i < n; ++i) ConvertLine(batch.Line(i), batch.Findings[i], nullptr, 0, counted);
    if (counted) countBehind_->Merge(batch.Counts, batch.First, batch.Line(0));
    if (countBehind_) countBehind_->HandWhenFull();
    // A failed read ends the run once the lines read before it are written.
    if (batch.Failure) std::rethrow_exception(batch.Failure);
  }
  void ConvertAhead(TReadAhead& ahead);
  // Examines the stretch's lines on the run's thread, taking the findings of those examined
  // beforehand while they are of the lines read here.
  void Examine(TLineBatch& batch) {
    const TExamined given = request_.Examined ? *request_.Examined : TExamined{};
    const std::size_t known = std::min(given.Findings.size(), given.Sizes.size());
    const std::size_t n = batch.Lines();
    batch.Findings.resize(n);
    std::size_t i = 0;
    for (; i < n && examined_ < known; ++i, ++examined_) {
      if (batch.Line(i).size() != given.Sizes[examined_]) {
        examined_ = known;  // not the lines examined: none of the rest is taken either
        break;
      }
      batch.Findings[i] = given.Findings[examined_];
    }
    ExamineBatch(classifier_, batch, scratch_, i);
  }

  const TRequest& request_;
  const TRuleSet& rules_;
  TTextInput& input_;   // the file, which says whether it can be read ahead
  TLineSource& lines_;  // its lines, as text or through a terminal
  TMarkupWriter& writer_;
  TTextOutput& output_;  // the document's file, which the writer writes to
  TClassifier classifier_;
  const bool terminalFont_;  // no tables: the colourizer's
  TColorizer colorizer_;
  TOutLine given_;  // a line coloured ahead, as a writer that reads marks takes it
  TDamageLedger ledger_;
  std::optional<TReportBuilder> report_;
  // While the capture is read ahead, the ledger and the report count on a thread of their own:
  // nothing reads them before the end.
  std::optional<TCountBehind> countBehind_;
  TClassifier::TScratch scratch_;  // when lines are examined on the run's thread
  std::uint64_t number_ = 0;
  std::size_t examined_ = 0;  // lines taken from those examined beforehand
  const TLineDetail detail_ = writer_.LineDetail();
};

void TRun::ConvertLine(std::string_view line, const TFinding& finding, const TLineBatch* ahead,
                       std::size_t at, bool counted) {
  const TRuleFacts* facts = FactsOf(rules_, finding);
  TLineInfo info = LineInfoOf(rules_, line, finding, facts, detail_, request_.Options.CountDamage);
  info.Number = ++number_;
  if (ahead) {
    const std::size_t work = at == 0 ? 0 : ahead->WorkEnds[at - 1];
    const std::size_t tokens = at == 0 ? 0 : ahead->TokenEnds[at - 1];
    given_.Assign(std::string_view(ahead->Works).substr(work, ahead->WorkEnds[at] - work),
                  ahead->Tokens.data() + tokens, ahead->TokenEnds[at] - tokens);
    info.Recognition = ahead->Recognitions[at];
    writer_.Line(given_, info);
  } else {
    const TLineKind kind = facts ? facts->Kind : TLineKind::Unmatched;
    const TOutLine& out = colorizer_.Colorize(line, kind, finding.Words, finding.Safe);
    info.Recognition = colorizer_.Recognition();
    writer_.Line(out, info);
  }
  if (!counted) Tally(info.Number, line, finding, facts);
}

void TRun::Tally(std::uint64_t number, std::string_view line, const TFinding& finding,
                 const TRuleFacts* facts) {
  if (report_) {
    if (countBehind_) {
      countBehind_->Line(number, line);
    } else {
      report_->Line(number, line);
    }
  }
  if (!facts || !facts->Counts || !request_.Options.CountDamage) return;
  if (countBehind_) {
    countBehind_->Add({facts->Damage, finding.Source, finding.Target, finding.Strike});
  } else {
    ledger_.Count(facts->Damage, finding.Source, finding.Target, finding.Strike);
  }
}

void TRun::ConvertAhead(TReadAhead& ahead) {
  for (;;) {
    const TLineBatch& batch = ahead.Next();
    ConvertAll(batch);
    if (batch.Last) break;
    ahead.Done();
  }
  if (countBehind_) countBehind_->Finish();
}

void TRun::ConvertCapture() {
  const std::size_t bytes = request_.ReadAheadBytes;
  TLineBatch first;
  ReadBatch(lines_, bytes, first);
  Examine(first);
  std::optional<TReadAhead> ahead;
  // Only a file is read ahead: a pipe's writer may hold back what comes next for as long as it
  // likes, and a run that fails meanwhile must not wait for it.
  if (!first.Last && request_.ReadAhead && input_.IsRegular()) {
    // The damage and the report are counted behind, from what the helpers collect.
    if (report_ || request_.Options.CountDamage) {
      try {
        countBehind_.emplace(ledger_, report_ ? &*report_ : nullptr);
      } catch (const std::system_error&) {
      }
    }
    const TCounting counting{countBehind_ && request_.Options.CountDamage, countBehind_ && report_};
    // The lines are coloured ahead too.
    const TColouring colouring{&writer_, terminalFont_};
    ahead.emplace(lines_, classifier_, bytes, colouring, counting);
    if (ahead->Running() == 0) {
      ahead.reset();
      countBehind_.reset();
    }
  }
  // The document of a capture read ahead is written behind too; a capture of one stretch is
  // done before that would pay.
  if (ahead) output_.WriteBehind();
  if (!ahead) {
    for (;;) {
      ConvertAll(first);
      if (first.Last) return;
      ReadBatch(lines_, bytes, first);
      Examine(first);
    }
  }
  // While one stretch is written, the next ones are read and examined.
  ahead->Begin(std::move(first));
  ConvertAhead(*ahead);
}

// The report, written as the document is: into an output opened as the document's is, counted as
// written only once it is closed.
void WriteReport(TTextOutput& out, const TSessionReport& report, TReportForm form) {
  const TReportSink sink = [&out](std::string_view text) { out.WriteText(text); };
  if (form == TReportForm::Csv) {
    WriteReportCsv(report, sink);
  } else {
    WriteReportJson(report, sink);
  }
  out.Close();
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

  TWriterOptions form = WriterOptionsOf(request, fs);
  form.CaptureSize = static_cast<std::uint64_t>(capture.st_size);
  // The page names its kinds by the rule set's classes.
  if (form.Form == TForm::Page) form.Classes = ClassesOf(*rules);
  const std::unique_ptr<TMarkupWriter> writer = MakeWriter(form, output);
  writer->Head();
  // Told apart only once the head is written, so that a capture that cannot be read leaves the
  // document begun, as any other failure to read does.
  std::optional<TTerminalLines> terminal;
  if (ReadsAsTerminal(request, input)) terminal.emplace(input);
  TRun run(request, *rules, input, terminal ? static_cast<TLineSource&>(*terminal) : input, *writer,
           output);
  run.ConvertCapture();
  run.Finish();
  std::optional<TSessionReport> figures;
  if (run.HasReport()) figures = run.Report();
  if (figures && writer->ShowsSession()) writer->Session(SessionViewOf(*figures));
  if (request.Options.CountDamage) WriteSummary(run.Ledger(), *writer);
  writer->End();
  outcome.EndMarkAt = input.MarkWithBytesAfter();
  input.Close();
  // The report takes its place just before the document does: a report that cannot be written
  // fails the run while the old document is still there, and the document, the run's purpose,
  // takes the place of the old one last, once it has reached the file.
  if (report) {
    const std::size_t slash = request.Capture.rfind('/');
    figures->Capture =
        slash == std::string::npos ? request.Capture : request.Capture.substr(slash + 1);
    for (std::size_t i = 0; i < std::size(kRuleFileNames); ++i) {
      figures->RuleFiles.push_back(
          TRuleFileFigures{kRuleFileNames[i], rules->File(i).Found, rules->File(i).Lines});
    }
    TTextOutput reportOutput(fs);
    reportOutput.Create(request.ReportPath);
    // A long session's report is megabytes: its buffers are written while the next ones fill.
    if (request.ReadAhead) reportOutput.WriteBehind();
    WriteReport(reportOutput, *figures, request.Report);
  }
  output.Close();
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

std::string ReportName(std::string_view capture, std::string_view output, TReportForm form) {
  const char* suffix = form == TReportForm::Csv ? "report.csv" : "report.json";
  if (output == "-") return "";
  if (!output.empty()) return std::string(output) + "." + suffix;
  std::string name = DocumentName(capture, TForm::Html);
  name.resize(name.size() - 4);  // "html"
  return name + suffix;
}

bool Refuses(std::string_view capture) { return Contains(capture, "data.txt"); }

}  // namespace tavrix
