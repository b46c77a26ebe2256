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

#include "rules/classifier.h"
#include "rules/ruleset.h"
#include "run/document.h"
#include "run/examine.h"
#include "run/render.h"
#include "run/stages.h"
#include "run/stretch.h"
#include "run/threads.h"
#include "stats/ledger.h"
#include "stats/report.h"
#include "stats/reportfile.h"
#include "stats/summary.h"
#include "text/bytes.h"
#include "text/failure.h"
#include "text/textfile.h"

namespace tavrix {

namespace {

// The stages of one run, wired together, and the conversion of the capture's lines through them:
// stretch after stretch, each rendered and taken by the writer, then counted.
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
        classifier_(rules, writer.LineForm().Escaping, request.Options.CountDamage,
                    writer.LineForm().ReadsPlain),
        terminalFont_(request.Options.TerminalFont || !FormRow(request.Options.Form).LaysOutTables),
        rendering_(rules, writer, terminalFont_, request.Options.CountDamage),
        state_(rendering_.State()),
        ledger_(rules.Roster()) {
    if (request.Report != TReportForm::None || writer.ShowsSession()) {
      report_.emplace(
          request.Options.CountDamage ? &ledger_ : nullptr, request.DurationMinutes,
          TReportKeep{request.Report != TReportForm::None, request.Report == TReportForm::Json});
    }
  }

  // Converts every line, and after the last closes a table still open, as a line of its own.
  void ConvertCapture();
  TDamageLedger& Ledger() { return ledger_; }
  // The session report, once every line is converted; only when one was asked for or the writer
  // shows it.
  bool HasReport() const { return report_.has_value(); }
  TSessionReport Report() { return report_->Finish(number_); }

 private:
  // Rendered lines of the run's own are taken by the writer in pieces of about this many bytes.
  static constexpr std::size_t kPiece = std::size_t{256} * 1024;

  void Take(const TStretch& stretch);
  // Renders the lines from..to of the stretch on the run's thread, from the run's state.
  void Render(const TReadLines& read, std::size_t from, std::size_t to);
  // Examines the stretch's lines on the run's thread, taking the findings of those examined
  // beforehand while they are of the lines read here.
  void Examine(TReadLines& read);
  // What a line adds to the report and the ledger, apart from its output.
  void Tally(std::uint64_t number, std::string_view line, const TFinding& finding);

  const TRequest& request_;
  const TRuleSet& rules_;
  TTextInput& input_;   // the file, which says whether it can be read ahead
  TLineSource& lines_;  // its lines, as text or through a terminal
  TMarkupWriter& writer_;
  TTextOutput& output_;  // the document's file, which the writer writes to
  TClassifier classifier_;
  const bool terminalFont_;  // no tables
  TLineRendering rendering_;
  // The state of the rendering after the lines the writer has taken: at first that of no line.
  TLineRendering::TState state_;
  TRenderedLines own_;  // lines rendered on the run's thread
  TDamageLedger ledger_;
  std::optional<TReportBuilder> report_;
  TClassifier::TScratch scratch_;  // when lines are examined on the run's thread
  std::uint64_t number_ = 0;
  std::size_t examined_ = 0;  // lines taken from those examined beforehand
};

void TRun::Render(const TReadLines& read, std::size_t from, std::size_t to) {
  rendering_.Start(state_, own_);
  for (std::size_t i = from; i < to; ++i) {
    rendering_.Line(read.Line(i), read.Findings[i], read.First + i, own_);
    if (own_.Output.size() >= kPiece && i + 1 < to) {
      rendering_.Finish(own_);
      writer_.Take(own_, 0);
      state_ = rendering_.State();
      rendering_.Start(state_, own_);
    }
  }
  rendering_.Finish(own_);
  writer_.Take(own_, 0);
  state_ = rendering_.State();
  // What a very long line made the lines hold is given back.
  if (own_.Output.capacity() > 4 * kPiece) own_ = TRenderedLines();
}

void TRun::Take(const TStretch& stretch) {
  const TReadLines& read = stretch.Read;
  if (TProgress* progress = request_.Progress) {
    // A run given up ends between stretches, its document never put in place.
    if (progress->Cancel.load(std::memory_order_relaxed)) throw TCancelled();
    progress->BytesRead.fetch_add(read.Read, std::memory_order_relaxed);
  }
  const std::size_t n = read.Lines();
  const TRenderedStretch& rendered = stretch.Rendered;
  std::size_t i = 0;
  if (rendered.Done && n > 0) {
    // Until the run's state is the one the helper's was in after the same line, the lines are
    // rendered again here; from there on the helper's output is the one they would get here.
    std::size_t same = state_ == rendered.Guess ? 0 : n;
    if (same != 0) {
      rendering_.Start(state_, own_);
      for (std::size_t k = 0; k < n; ++k) {
        rendering_.Line(read.Line(k), read.Findings[k], read.First + k, own_);
        if (rendering_.State() == rendered.States[k]) {
          same = k + 1;
          break;
        }
      }
      rendering_.Finish(own_);
      writer_.Take(own_, 0);
      state_ = rendering_.State();
    }
    if (same < n) {
      writer_.Take(rendered.Lines, same);
      state_ = rendered.States[n - 1];
    }
    i = n;
  }
  if (i < n) Render(read, i, n);
  for (std::size_t k = 0; k < n; ++k) Tally(++number_, read.Line(k), read.Findings[k]);
  // A failed read ends the run once the lines read before it are written.
  if (read.Failure) std::rethrow_exception(read.Failure);
}

void TRun::Examine(TReadLines& read) {
  const TExamined given = request_.Examined ? *request_.Examined : TExamined{};
  const std::size_t known = std::min(given.Findings.size(), given.Sizes.size());
  const std::size_t n = read.Lines();
  read.Findings.resize(n);
  std::size_t i = 0;
  for (; i < n && examined_ < known; ++i, ++examined_) {
    if (read.Line(i).size() != given.Sizes[examined_]) {
      examined_ = known;  // not the lines examined: none of the rest is taken either
      break;
    }
    read.Findings[i] = given.Findings[examined_];
  }
  ExamineStretch(classifier_, read, scratch_, i);
}

void TRun::Tally(std::uint64_t number, std::string_view line, const TFinding& finding) {
  if (report_) report_->Line(number, line);
  if (!request_.Options.CountDamage) return;
  const TRuleFacts* facts = FactsOf(rules_, finding);
  if (facts && facts->Counts) {
    ledger_.Count(facts->Damage, finding.Source, finding.Target, finding.Strike);
  }
}

void TRun::ConvertCapture() {
  const std::size_t bytes = request_.ReadAheadBytes;
  TStretch first;
  ReadStretch(lines_, bytes, first.Read);
  Examine(first.Read);
  std::unique_ptr<TReadAhead> ahead;
  // Only a file is read ahead: a pipe's writer may hold back what comes next for as long as it
  // likes, and a run that fails meanwhile must not wait for it.
  if (!first.Read.Last && request_.ReadAhead && input_.IsRegular()) {
    ahead = std::make_unique<TReadAhead>(lines_, classifier_, bytes, [this] {
      return std::make_unique<TLineRendering>(rules_, writer_, terminalFont_,
                                              request_.Options.CountDamage);
    });
    if (ahead->Running() == 0) ahead.reset();
  }
  if (ahead) {
    // The document is handed to its file behind too; a capture of one stretch is done before
    // that would pay.
    if (request_.WriteBehind) WriteBehind(output_);
    // While one stretch is written, the next ones are read, examined and rendered.
    ahead->Begin(std::move(first));
    for (;;) {
      const TStretch& stretch = ahead->Next();
      Take(stretch);
      if (stretch.Read.Last) break;
      ahead->Release();
    }
  } else {
    for (;;) {
      first.Read.First = number_ + 1;
      Take(first);
      if (first.Read.Last) break;
      ReadStretch(lines_, bytes, first.Read);
      Examine(first.Read);
    }
  }
  rendering_.Start(state_, own_);
  if (rendering_.Close(own_)) {
    rendering_.Finish(own_);
    writer_.Take(own_, 0);
  }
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
  bool noLineFeed = false;
  if (ReadsAsTerminal(request, input)) {
    noLineFeed = HoldsCrButNoLf(input);
    terminal.emplace(input);
  }
  TRun run(request, *rules, input, terminal ? static_cast<TLineSource&>(*terminal) : input, *writer,
           output);
  run.ConvertCapture();
  std::optional<TSessionReport> figures;
  if (run.HasReport()) figures = run.Report();
  if (figures && writer->ShowsSession()) writer->Session(SessionViewOf(*figures));
  if (request.Options.CountDamage) writer->Summary(SummaryOf(run.Ledger().Combatants()));
  writer->End();
  outcome.EndMarkAt = input.MarkWithBytesAfter();
  outcome.NoLineFeed = noLineFeed;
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
    if (request.WriteBehind) WriteBehind(reportOutput);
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
