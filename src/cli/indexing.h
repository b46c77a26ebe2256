// The command line's --index DIR: the captures converted into the index in DIR, what became of
// each told in their order, and the index page's path printed.
#pragma once

#include "cli/args.h"

namespace tavrix::cli {

// The exit status: 0 when every capture given is in the index as converted, 1 when any failed or
// the index could not be written.
int RunIndex(const TPlan& plan, bool stdoutClosed);

}  // namespace tavrix::cli
