// The command line's batch: every capture's document and report settled before any conversion
// starts, then the captures converted on up to -j threads and what became of each told in their
// order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "run/run.h"

namespace tavrix::cli {

// One capture of the batch: what it is converted into, and what became of it.
struct TJob {
  std::string Capture;
  std::string Document;
  std::string Report;  // empty: none
  // Not converted, its outcome known before the batch starts: a refused capture, one whose
  // document or report is another capture of the batch, one for a standard output that was
  // closed, or any when the list of paths would go into a capture or a rule file.
  bool Settled = false;
  // Not converted, with a warning: a document of this program (see DocumentOfOurs), of this form.
  const TFormRow* OurDocument = nullptr;
  // An earlier capture that leads to the same document (or report): this one waits for its end,
  // and is converted only when no capture before it wrote that file.
  std::optional<std::size_t> After, AfterReport;
  bool Wrote = false, WroteReport = false;  // this capture, or one before it, wrote the file
  TOutcome Outcome;
};

// Every capture's document and report, and the order of the conversions that share one. A
// document or report that is another capture of the batch is not written; of captures with one
// document the first that converts writes it, and the later ones are refused, so that no document
// of the batch replaces another.
std::vector<TJob> PlanBatch(const TPlan& plan, bool stdoutClosed);

// The warnings of a run that changed no status, on standard error: that it found no rule file;
// and of a converted capture, a login screen left in, a terminal stream without LF, an end mark
// with bytes after it.
void TellNoRules(const std::string& folder, bool named);
void TellNotices(const std::string& capture, const TOutcome& outcome);

// Converts the jobs, up to plan.Jobs at a time, and tells what became of each in their order:
// its document's path on standard output, or its message on standard error. The exit status.
int RunBatch(const TPlan& plan, std::vector<TJob>& jobs, bool stdoutClosed);

}  // namespace tavrix::cli
