// The command line's arguments read into a plan: what to do, the conversion's options (through
// the table of controls, run/controls.h), the captures, where their documents go, the rule
// folder and how many captures to convert at a time.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/run.h"

namespace tavrix::cli {

// The control the command line takes as a way of running of its own: the explanation goes to
// standard output, of one capture.
inline constexpr char kExplain[] = "explain";

// Arguments that will not do: the message, which the command line follows with its usage.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TPlan {
  enum class TAction { Convert, CheckRules, SuggestRules, InitRules, Help, Version };
  TAction Action = TAction::Convert;
  // The run each capture starts from: the options, the input, the report and the session's
  // duration as the arguments give them. The capture, its document and its report are the
  // batch's to fill in.
  TRequest Run;
  std::vector<std::string> Captures;  // also those --suggest-rules reads
  // -o: "" when each document goes beside its capture, "-" for standard output (also of the
  // explanation).
  std::string Output;
  // The descriptor "-" writes to: standard output, or the one -o named (/dev/fd/3, /dev/stderr).
  int OutputDescriptor = 1;
  std::string ReportPath;   // --report-path: "" when the report goes beside its document
  std::string RuleFolder;   // --rules, or the usual folder
  bool RulesGiven = false;  // --rules named it
  std::string Player;       // --init-rules: the user's character
  std::size_t Jobs = 1;     // -j: how many captures at a time
  // --index DIR: the captures go into the index in DIR, as pages with their reports; "" for none.
  std::string Index;
  // --follow: the one capture is converted again as it grows, until Ctrl+C (see run/follow.h).
  bool Follow = false;
};

// The plan of the arguments; a TUsageError for arguments that will not do.
TPlan ParseArguments(int argc, char** argv);

}  // namespace tavrix::cli
