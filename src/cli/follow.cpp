#include "cli/follow.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "rules/ruleset.h"
#include "run/follow.h"
#include "run/watch.h"
#include "text/decode.h"
#include "text/failure.h"

namespace tavrix::cli {

namespace {

std::atomic<TFollower*> gFollower{nullptr};

// Ctrl+C and SIGTERM end the following as a user asks it to; every other signal still ends the
// program, its temporary files removed (main.cpp).
extern "C" void OnStopSignal(int) {
  if (TFollower* follower = gFollower.load()) follower->Stop();
}

void StopOnSignals() {
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction before;
    // One the caller has the program ignore stays ignored.
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigfillset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

bool WriteOut(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

// The meter on the terminal: drawn under what was printed before it, and drawn again in its place.
class TTerminalMeter {
 public:
  void Draw(const std::vector<std::string>& lines) {
    std::string out = Erasing();
    const std::size_t width = Width();
    for (const std::string& line : lines) {
      out += Cut(line, width);
      out += '\n';
    }
    drawn_ = lines.size();
    WriteOut(out);
  }
  // Takes the meter off, for a message to go where it was.
  void Erase() {
    if (drawn_ == 0) return;
    WriteOut(Erasing());
    drawn_ = 0;
  }

 private:
  std::string Erasing() const {
    if (drawn_ == 0) return {};
    return "\x1b[" + std::to_string(drawn_) + "A\r\x1b[J";
  }
  static std::size_t Width() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
    return 80;
  }
  // A line longer than the terminal would wrap, and the meter would no longer know its lines.
  static std::string Cut(const std::string& line, std::size_t width) {
    std::size_t shown = 0, at = 0;
    for (; at < line.size(); ++at) {
      if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;
      if (++shown == width) break;
    }
    return line.substr(0, at);
  }

  std::size_t drawn_ = 0;
};

class TCommandListener : public TFollowListener {
 public:
  TCommandListener(const TPlan& plan, const TJob& job, bool stdoutClosed)
      : plan_(plan), job_(job), stdoutClosed_(stdoutClosed) {
    meter_ = !stdoutClosed && isatty(STDOUT_FILENO);
  }

  void Updated(const TFollowUpdate& update) override {
    const TOutcome& outcome = update.Outcome;
    if (update.Number == 1) {
      if (outcome.NoRuleFile) TellNoRules(plan_.RuleFolder, plan_.RulesGiven);
      // The first conversion's failure ends the following, and is told as it ends.
      if (!outcome.Converted) return;
      List();
      TellNotices(job_.Capture, outcome);
    } else {
      if (update.StartedOver) Say("the capture was cut short or replaced: following starts over");
      if (!outcome.Converted) {
        Say(outcome.Message);
        return;
      }
    }
    if (meter_) meterLines_.Draw(MeterLines(update.Meter));
  }

  void Warned(const std::string& message) override { Say("warning: " + message); }
  bool ShowsMeter() const { return meter_; }

  // What ends the following, in its place.
  void Said(const std::string& message) { Say(message); }

 private:
  void Say(const std::string& message) {
    meterLines_.Erase();
    Diagnose(job_.Capture, message);
  }
  // The paths, once, as a conversion lists them.
  void List() {
    if (stdoutClosed_) {
      Warn("warning: standard output is closed; the paths of the documents written are not listed");
      return;
    }
    const std::string lines =
        Shown(job_.Document) + "\n" + (job_.Report.empty() ? "" : Shown(job_.Report) + "\n");
    if (!WriteOut(lines)) {
      Diagnose("standard output", TIOFailure::FromErrno(errno).what());
      meter_ = false;
    }
  }

  const TPlan& plan_;
  const TJob& job_;
  const bool stdoutClosed_;
  bool meter_ = false;
  TTerminalMeter meterLines_;
};

}  // namespace

int RunFollow(const TPlan& plan, TJob& job, bool stdoutClosed) {
  if (job.Settled) {
    Diagnose(job.Capture, job.Outcome.Message);
    return 1;
  }
  TRequest request = plan.Run;
  request.Capture = job.Capture;
  request.Output = job.Document;
  request.RuleFolder = plan.RuleFolder;
  request.ReportPath = job.Report;
  // The rule set is loaded once, and again only when its files change.
  TRuleSetCache ruleSets;
  request.RuleSets = &ruleSets;
  const std::unique_ptr<TFileWatch> watch = MakeFileWatch();
  TCommandListener listener(plan, job, stdoutClosed);
  TFollowSettings settings;
  settings.Figures = listener.ShowsMeter();
  TFollower follower(request, TFileSystem::Real(), *watch, settings);
  gFollower.store(&follower);
  StopOnSignals();
  const TFollowResult result = follower.Run(listener);
  // Signals from here on end the program as usual.
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction now;
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == OnStopSignal) {
      ::signal(signal, SIG_DFL);
    }
  }
  gFollower.store(nullptr);
  switch (result.End) {
    case TFollowEnd::Stopped:
      return 0;
    case TFollowEnd::Removed:
      listener.Said("the capture was removed: following ends");
      return 1;
    case TFollowEnd::Failed:
      break;
  }
  listener.Said(result.Outcome.Message);
  return result.Outcome.UsageError ? 2 : 1;
}

}  // namespace tavrix::cli
