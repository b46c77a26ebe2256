// tavrix2html: converts game captures from the command line, one run per capture, several
// captures at a time with -j. The arguments are read into a plan (args.h), the batch's documents
// settled and the captures converted (batch.h).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/batch.h"
#include "cli/follow.h"
#include "cli/help.h"
#include "cli/indexing.h"
#include "cli/messages.h"
#include "rules/check.h"
#include "rules/ruleset.h"
#include "rules/starter.h"
#include "run/run.h"
#include "suggest/suggest.h"
#include "text/atomicfile.h"
#include "text/failure.h"
#include "text/version.h"

namespace {

using namespace tavrix::cli;

// A descriptor of the three left closed by the caller would be taken by the first file the
// program opens, and the program's own messages or paths would go into that file: each is opened
// on /dev/null instead. Which were closed: bit 1 << fd.
unsigned OpenClosedStandardDescriptors() {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1u << fd;
    // The lowest free descriptor: fd itself.
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::_Exit(2);
  }
  return closed;
}

// On an interrupt, a hang-up, a termination, a broken pipe or any other signal that ends a
// process unless it is caught (a timer's, SIGUSR1, the CPU time limit), the documents being
// written are given up: their temporary files are removed, and then the program ends by the
// signal, as it would have without this. A signal the caller has the program ignore stays
// ignored (nohup), and one that something loaded before the program catches (a profiler's
// SIGPROF) stays its. The signals of a fault in the program itself (SIGSEGV, SIGABRT) are left
// to the system and its debuggers.
extern "C" void OnEndingSignal(int signal) {
  tavrix::RemoveTemporaryFilesNow();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void RemoveTemporaryFilesOnSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGUSR1,
                              SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGXCPU};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  for (const int signal : signals) {
    struct sigaction before;
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) continue;
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    sigfillset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  // Past the file size limit a write then fails ("File too large"), and the run ends as on a
  // full disk instead of the program being killed in the middle of it.
  ::signal(SIGXFSZ, SIG_IGN);
}

// What the program prints on standard output for --help, --version, --check-rules and
// --suggest-rules: that output is what was asked for, so a standard output that was closed or
// takes no more fails the program (status 1).
bool Print(const std::string& text, bool stdoutClosed) {
  if (stdoutClosed) errno = EBADF;
  if (stdoutClosed || std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0) {
    Diagnose("standard output", tavrix::TIOFailure::FromErrno(errno).what());
    return false;
  }
  return true;
}

// --check-rules: the findings, one a line, and the count; status 1 when there are any.
int CheckRuleFolder(const std::string& folder, bool stdoutClosed) {
  // The findings appended to a rule file (--check-rules >> rules/data.txt) would become rules of
  // their own: refused before anything is read.
  struct stat out;
  if (!stdoutClosed && fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode)) {
    for (const char* name : tavrix::kRuleFileNames) {
      const std::string path = tavrix::RuleFilePath(folder, name);
      struct stat rule;
      if (stat(path.c_str(), &rule) == 0 && rule.st_dev == out.st_dev &&
          rule.st_ino == out.st_ino) {
        Diagnose(path, tavrix::TIOFailure::FromErrno(EACCES).what());
        return 1;
      }
    }
  }
  tavrix::TRuleCheck check;
  try {
    check = tavrix::CheckRules(folder, tavrix::TFileSystem::Real());
  } catch (const std::bad_alloc&) {
    // As a conversion ends: a rule file too large for the memory there is.
    Diagnose(folder, "Out of memory");
    return 1;
  }
  std::string text;
  for (const tavrix::TRuleFinding& finding : check.Findings) {
    text += tavrix::FindingLine(finding) + "\n";
  }
  text += std::to_string(check.Rules) + " rules, " + std::to_string(check.RosterNames) +
          " roster names, " + std::to_string(check.Findings.size()) + " warnings\n";
  if (!Print(text, stdoutClosed)) return 1;
  return check.Findings.empty() ? 0 : 1;
}

// --suggest-rules: the rules on standard output; status 1 when a capture could not be read (the
// others are looked at all the same) or the rule files could not.
int SuggestRuleLines(const TPlan& plan, bool stdoutClosed) {
  tavrix::TSuggestRequest request;
  request.Captures = plan.Captures;
  request.RuleFolder = plan.RuleFolder;
  request.Input = plan.Run.Input;
  tavrix::TRuleSuggestions suggestions;
  try {
    suggestions = tavrix::SuggestRules(request, tavrix::TFileSystem::Real());
  } catch (const tavrix::TFailure& failure) {
    // A rule file that cannot be read, named in the message.
    Diagnose(plan.RuleFolder, failure.what());
    return 1;
  } catch (const std::bad_alloc&) {
    Diagnose(plan.RuleFolder, "Out of memory");
    return 1;
  }
  int status = 0;
  if (suggestions.NoRuleFile) {
    Warn("warning: no data.txt or QVZdata.txt in " + Shown(plan.RuleFolder) +
         "; lines get the built-in recognitions only");
  }
  for (const tavrix::TSuggestedCapture& capture : suggestions.Captures) {
    if (capture.Failure.empty()) continue;
    Diagnose(capture.Path, capture.Failure);
    status = 1;
  }
  if (!Print(tavrix::SuggestionsText(suggestions), stdoutClosed)) return 1;
  return status;
}

// --init-rules: the starter rules with the players into the rule folder, its path printed. As a
// conversion's documents, the file is written all the same when standard output is closed.
int InitRuleFolder(const TPlan& plan, bool stdoutClosed) {
  std::string path;
  try {
    path = tavrix::InitRules(plan.RuleFolder, plan.Player);
  } catch (const tavrix::TInitFailure& failure) {
    Diagnose(failure.Path(), failure.what());
    return 1;
  }
  if (stdoutClosed) {
    Warn("warning: standard output is closed; the path of the rule file written is not listed");
    return 0;
  }
  return Print(Shown(path) + "\n", false) ? 0 : 1;
}

int UsageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n"
            << UsageText() << "Try 'tavrix2html --help' for more information.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned closed = OpenClosedStandardDescriptors();
  bool stdoutClosed = closed & (1u << STDOUT_FILENO);
  RemoveTemporaryFilesOnSignals();
  tavrix::ReturnLargeBlocksToTheSystem();
  TPlan plan;
  try {
    plan = ParseArguments(argc, argv);
  } catch (const TUsageError& error) {
    return UsageError(error.what());
  }
  switch (plan.Action) {
    case TPlan::TAction::Help:
      return Print(HelpText(), stdoutClosed) ? 0 : 1;
    case TPlan::TAction::Version:
      return Print(std::string(kProgram) + " " + tavrix::kVersion + "\n", stdoutClosed) ? 0 : 1;
    case TPlan::TAction::CheckRules:
      return CheckRuleFolder(plan.RuleFolder, stdoutClosed);
    case TPlan::TAction::SuggestRules:
      return SuggestRuleLines(plan, stdoutClosed);
    case TPlan::TAction::InitRules:
      return InitRuleFolder(plan, stdoutClosed);
    case TPlan::TAction::Convert:
      break;
  }
  // -o /dev/fd/3: the descriptor takes standard output's place, where "-" writes, and is closed
  // as standard output would be when the caller closed it.
  if (plan.Output == "-" && plan.OutputDescriptor != STDOUT_FILENO) {
    const int fd = plan.OutputDescriptor;
    stdoutClosed = (fd <= 2 && (closed & (1u << fd))) || fcntl(fd, F_GETFD) == -1 ||
                   dup2(fd, STDOUT_FILENO) != STDOUT_FILENO;
  }
  if (!plan.Index.empty()) return RunIndex(plan, stdoutClosed);
  std::vector<TJob> jobs = PlanBatch(plan, stdoutClosed);
  if (plan.Follow) return RunFollow(plan, jobs.front(), stdoutClosed);
  return RunBatch(plan, jobs, stdoutClosed);
}
