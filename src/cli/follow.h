// --follow on the command line: the one capture of the plan converted and followed (see
// run/follow.h) until Ctrl+C or SIGTERM, with a meter of the current fight redrawn in place when
// standard output is a terminal, and the documents' paths listed once, as a conversion lists them.
#pragma once

#include "cli/args.h"
#include "cli/batch.h"

namespace tavrix::cli {

// Follows the job's capture; the exit status: 0 once stopped by a signal, 1 when the capture was
// removed or could not be converted at first, 2 for a usage error of the first conversion.
int RunFollow(const TPlan& plan, TJob& job, bool stdoutClosed);

}  // namespace tavrix::cli
