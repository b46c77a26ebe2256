// One conversion run, from the rule files to the finished document.
#include "run/run.h"

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <exception>
#include <new>
#include <optional>

#include "colorize/colorizer.h"
#include "rules/classifier.h"
#include "rules/ruleset.h"
#include "run/readahead.h"
#include "stats/ledger.h"
#include "stats/summary.h"
#include "text/bytes.h"
#include "text/failure.h"
#include "text/textfile.h"

namespace tavrix {

namespace {

// The stages of one run, wired together, and the conversion of the capture's lines through them.
class TRun {
 public:
  TRun(const TRequest& request, const TRuleSet& rules, TTextInput& input, TMarkupWriter& writer)
      : request_(request),
        rules_(rules),
        input_(input),
        writer_(writer),
        classifier_(rules, writer.Escaping(), request.Options.CountDamage),
        colorizer_(writer.Texts(), writer.Escaping(), request.Options.TerminalFont,
                   writer.ReadsMarks()),
        ledger_(rules.Roster()) {}

  void ConvertCapture();
  // After the last line: a table still open is closed, as a line of its own.
  void Finish() {
    if (const TOutLine* close = colorizer_.Finish()) writer_.Line(*close, TLineInfo{});
  }
  TDamageLedger& Ledger() { return ledger_; }

 private:
  void ConvertLine(std::string_view line, const TFinding& finding);
  void ConvertAll(const TLineBatch& batch) {
    for (std::size_t i = 0; i < batch.Lines(); ++i) ConvertLine(batch.Line(i), batch.Findings[i]);
    // A failed read ends the run once the lines read before it are written.
    if (batch.Failure) std::rethrow_exception(batch.Failure);
  }

  const TRequest& request_;
  const TRuleSet& rules_;
  TTextInput& input_;
  TMarkupWriter& writer_;
  TClassifier classifier_;
  TColorizer colorizer_;
  TDamageLedger ledger_;
  TClassifier::TScratch scratch_;  // when lines are examined on the run's thread
  std::uint64_t number_ = 0;
};

void TRun::ConvertLine(std::string_view line, const TFinding& finding) {
  TLineInfo info;
  info.Number = ++number_;
  info.Raw = line;
  TLineKind kind = TLineKind::Unmatched;
  const TRuleFacts* facts = nullptr;
  if (finding.Rule >= 0) {
    const auto rule = static_cast<std::size_t>(finding.Rule);
    facts = &rules_.Facts(rule);
    kind = facts->Kind;
    info.Class = rules_.Class(rule);
    info.Matched = true;
  }
  const TOutLine& out = colorizer_.Colorize(line, kind, finding.Words, finding.Safe);
  info.Recognition = colorizer_.Recognition();
  writer_.Line(out, info);
  if (facts && facts->Counts && request_.Options.CountDamage) {
    ledger_.Count(facts->Damage, finding.Source, finding.Target, finding.Strike);
  }
}

void TRun::ConvertCapture() {
  const std::size_t bytes = request_.ReadAheadBytes;
  TLineBatch first;
  ReadBatch(input_, bytes, first);
  ExamineBatch(classifier_, first, scratch_);
  std::optional<TReadAhead> ahead;
  // Only a file is read ahead: a pipe's writer may hold back what comes next for as long as it
  // likes, and a run that fails meanwhile must not wait for it.
  if (!first.Last && request_.ReadAhead && input_.IsRegular()) {
    ahead.emplace(input_, classifier_, bytes);
    if (ahead->Running() == 0) ahead.reset();
  }
  if (!ahead) {
    for (;;) {
      ConvertAll(first);
      if (first.Last) return;
      ReadBatch(input_, bytes, first);
      ExamineBatch(classifier_, first, scratch_);
    }
  }
  // While one stretch is written, the next ones are read and examined.
  ahead->Begin(std::move(first));
  for (;;) {
    const TLineBatch& batch = ahead->Next();
    ConvertAll(batch);
    if (batch.Last) return;
    ahead->Done();
  }
}

void Run(const TRequest& request, TFileSystem& fs) {
  const std::shared_ptr<const TRuleSet> rules = request.RuleSets
                                                    ? request.RuleSets->Get(request.RuleFolder, fs)
                                                    : TRuleSet::Load(request.RuleFolder, fs);
  TTextInput input(fs);
  TTextOutput output(fs);
  input.Open(request.Capture);
  if (request.Output == "-") {
    output.Attach(STDOUT_FILENO);
  } else {
    // Nothing locks the open capture, so creating the output on it would empty it.
    struct stat in, out;
    if (fs.FStat(input.Fd(), &in) == 0 && fs.Stat(request.Output.c_str(), &out) == 0 &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      throw TIOFailure::FromErrno(EACCES);
    }
    output.Create(request.Output);
  }

  TWriterOptions form;
  form.Form = request.Options.Form;
  form.TerminalFont = request.Options.TerminalFont;
  form.FontSize = request.Options.FontSize;
  const std::unique_ptr<TMarkupWriter> writer = MakeWriter(form, output);
  TRun run(request, *rules, input, *writer);
  writer->Head();
  run.ConvertCapture();
  run.Finish();
  if (request.Options.CountDamage) WriteSummary(run.Ledger(), *writer);
  writer->End();
  // The document counts as written only once it has reached the file.
  output.Close();
  input.Close();
}

}  // namespace

TOutcome Convert(const TRequest& request, TFileSystem& fs) {
  TOutcome outcome;
  try {
    Run(request, fs);
    outcome.Converted = true;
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

std::string DocumentName(std::string_view capture, TForm form) {
  if (form == TForm::Forum) return std::string(capture) + ".mfc";
  // Only a dot after the last "/" starts an extension, and only one of up to five characters.
  const std::size_t n = capture.size();
  std::size_t dot = 0;
  for (std::size_t i = n; i >= 1 && i + 5 >= n; --i) {
    const char c = capture[i - 1];
    if (c == '/') break;
    if (c == '.') {
      dot = i;
      break;
    }
  }
  return dot ? std::string(capture.substr(0, dot)) + "html" : std::string(capture) + ".html";
}

bool Refuses(std::string_view capture) { return Contains(capture, "data.txt"); }

}  // namespace tavrix
