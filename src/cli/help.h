// The command line's usage and help, from the table of controls (run/controls.h) and its own
// options, laid out for a terminal of 80 columns.
#pragma once

#include <string>

namespace tavrix::cli {

// The usage lines, as --help and every usage error print them.
std::string UsageText();

// All that --help prints: the usage, what the program does, and each option.
std::string HelpText();

}  // namespace tavrix::cli
