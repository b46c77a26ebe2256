/*
 * Hands the plan's captures to BuildIndex and turns the outcome into messages and an exit status.
 * A failure thrown from there ends the run with status 1 and no path printed, while a single
 * capture's failure only sets the status, and the index's path is still printed.
 */
#include "cli/indexing.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "cli/messages.h"
#include "index/index.h"
#include "text/failure.h"

namespace tavrix::cli {

int RunIndex(const TPlan& plan, bool stdoutClosed) {
  TIndexRequest request;
  request.Folder = plan.Index;
  request.Captures = plan.Captures;
  request.Run = plan.Run;
  // Set after Run is copied, since the copy would overwrite it.
  request.Run.RuleFolder = plan.RuleFolder;
  request.Jobs = plan.Jobs;
  TIndexOutcome outcome;
  try {
    outcome = BuildIndex(request, TFileSystem::Real());
  } catch (const TFailure& failure) {
    Diagnose(plan.Index, failure.what());
    return 1;
  } catch (const std::bad_alloc&) {
    Diagnose(plan.Index, "Out of memory");
    return 1;
  }
  if (outcome.NoRuleFile) {
    Warn("warning: no data.txt or QVZdata.txt in " + Shown(plan.RuleFolder) +
         "; lines get the built-in recognitions only");
  }
  int status = 0;
  for (const TIndexedCapture& capture : outcome.Captures) {
    // Captures not given to this run neither print a message nor affect the status.
    if (!capture.Given) continue;
    if (capture.What == TIndexedCapture::TWhat::Failed ||
        capture.What == TIndexedCapture::TWhat::Gone) {
      Diagnose(capture.Capture, capture.Message);
      status = 1;
    }
  }
  if (stdoutClosed) {
    Warn("warning: standard output is closed; the index's path is not listed");
    return status;
  }
  const std::string line = Shown(outcome.Index) + "\n";
  // Output is buffered, so a full disk may show only at the flush.
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) {
    Diagnose("standard output", TIOFailure::FromErrno(errno).what());
    return 1;
  }
  return status;
}

}  // namespace tavrix::cli
