#include "run/follow.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "run/examine.h"
#include "text/atomicfile.h"
#include "text/decode.h"
#include "text/failure.h"

namespace tavrix {

namespace {

using TSteady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Game text as the meter shows it: decoded, control characters as "?".
std::string Shown(std::string_view bytes) {
  std::string text;
  AppendDecoded(bytes, text);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// A whole number with its thousands apart: 12,345.
std::string Grouped(std::int64_t n) {
  const std::uint64_t magnitude =
      n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::string digits = std::to_string(magnitude);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return n < 0 ? "-" + digits : digits;
}

std::string Pad(std::string text, std::size_t width) {
  const std::size_t shown = CodePoints(text);
  if (shown < width) text.append(width - shown, ' ');
  return text;
}

}  // namespace

std::int64_t TWallClock::Now() const { return static_cast<std::int64_t>(std::time(nullptr)); }

TMeter MeterOf(const TSessionReport& report) {
  TMeter meter;
  meter.Experience = report.Experience;
  meter.ExperiencePerHour = report.ObservedExperiencePerHour;
  meter.LastPrompt = report.LastPrompt;
  meter.Lines = report.Lines;
  if (report.Fights.empty()) return meter;
  const TFight& fight = report.Fights.back();
  meter.Fight = fight.Number;
  meter.InFight = fight.End == TFightEnd::EndOfCapture;
  meter.FightSeconds = FightSeconds(fight);
  // What the fight is against: as the combat analysis names it, else the monsters struck.
  for (const TMonsterFigures& monster : fight.Monsters) meter.Monsters.push_back(monster.Name);
  if (fight.Monsters.empty()) {
    for (const TTargetFigures& target : fight.Targets) {
      if (target.Kind == TKind::Monster) meter.Monsters.push_back(target.Name);
    }
  }
  for (const TPlayerFigures& player : fight.Players) {
    meter.Players.push_back(TMeter::TDamage{player.Counts.Name, player.Counts.TotalDamage,
                                            PerMinute(fight, player.Counts.TotalDamage)});
  }
  return meter;
}

std::vector<std::string> MeterLines(const TMeter& meter) {
  std::vector<std::string> lines;
  if (meter.Fight) {
    std::string line = "Fight " + std::to_string(*meter.Fight);
    line += meter.InFight ? ", going on" : ", over";
    if (meter.FightSeconds) line += ", " + std::to_string(*meter.FightSeconds) + " s";
    if (!meter.Monsters.empty()) {
      line += ": ";
      for (std::size_t i = 0; i < meter.Monsters.size(); ++i) {
        if (i > 0) line += ", ";
        line += Shown(meter.Monsters[i]);
      }
    }
    lines.push_back(line);
    std::size_t width = 0;
    for (const TMeter::TDamage& player : meter.Players) {
      width = std::max(width, CodePoints(Shown(player.Name)));
    }
    for (const TMeter::TDamage& player : meter.Players) {
      std::string row = "  " + Pad(Shown(player.Name), width) + "  " + Grouped(player.Damage);
      row += " damage";
      if (player.PerMinute) row += ", " + Grouped(*player.PerMinute) + " a minute";
      lines.push_back(row);
    }
  } else {
    lines.emplace_back("No fight yet");
  }
  std::string experience = "Experience " + Grouped(meter.Experience);
  if (meter.ExperiencePerHour) experience += ", " + Grouped(*meter.ExperiencePerHour) + " an hour";
  lines.push_back(experience);
  if (meter.LastPrompt) {
    std::string prompt = "HP " + Grouped(meter.LastPrompt->Hp);
    if (meter.LastPrompt->Ma) prompt += ", MA " + Grouped(*meter.LastPrompt->Ma);
    prompt += " (line " + Grouped(static_cast<std::int64_t>(meter.LastPrompt->Line)) + ")";
    lines.push_back(prompt);
  }
  return lines;
}

TFollower::TFollower(TRequest request, TFileSystem& fs, TFileWatch& watch, TFollowSettings settings,
                     const TWallClock* clock)
    : request_(std::move(request)),
      fs_(fs),
      watch_(watch),
      settings_(settings),
      clock_(clock ? *clock : ownClock_),
      timesPath_(TimesName(request_.Capture)),
      keepTimes_(settings.KeepTimes) {
  request_.Options.Live = true;
  request_.Times = &times_;
  if (settings.Figures) request_.Figures = &figures_;
  request_.Cache = &cache_;
  request_.Progress = &progress_;
  request_.ReadAhead = false;
}

void TFollower::Stop() noexcept {
  stop_.store(true);
  progress_.Cancel.store(true);
  watch_.Wake();
}

TFollower::TSeen TFollower::Look() {
  TSeen seen;
  struct stat info;
  if (fs_.Stat(request_.Capture.c_str(), &info) != 0) return seen;
  seen.Exists = true;
  seen.Device = info.st_dev;
  seen.Inode = info.st_ino;
  seen.Size = static_cast<std::uint64_t>(info.st_size);
  seen.Modified =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return seen;
}

void TFollower::StartOver(bool first) {
  cache_.Clear();
  lines_ = 0;
  mark_.reset();
  seen_ = TSeen();
  times_ = TLineTimes();
  bool terminal = false;
  try {
    terminal = !ReadsAsText(request_, fs_);
  } catch (const TFailure&) {
    // The conversion tells what is wrong with the capture.
  }
  times_.Terminal = terminal;
  // The times kept beside the capture go on from where they ended, when they are of it.
  if (first) {
    if (std::optional<TLineTimes> kept = ReadTimes(fs_, request_.Capture, terminal)) {
      times_ = std::move(*kept);
    }
  }
  times_.Periods.push_back(TFollowPeriod{clock_.Now(), {}});
  startedOver_ = !first;
}

TOutcome TFollower::Convert(TFollowListener& listener) {
  const TSeen before = Look();
  // The bytes converted last must still be there: otherwise another session was written over
  // them, which starts over.
  if (mark_ && before.Exists && MarkOf(fs_, request_.Capture, mark_->Size) != mark_) {
    StartOver(false);
  }
  const std::int64_t when = changed_.value_or(clock_.Now());
  changed_.reset();
  // The lines after those converted last were first seen when the change was; those there when
  // following began have no time.
  std::vector<TArrival>& arrivals = times_.Periods.back().Lines;
  const bool timing = updates_ > 0 || startedOver_;
  if (timing) arrivals.push_back(TArrival{lines_ + 1, UINT64_MAX, when});
  TFollowUpdate update;
  update.Outcome = tavrix::Convert(request_, fs_);
  const TOutcome& outcome = update.Outcome;
  if (timing) {
    if (outcome.Converted && outcome.Lines > lines_) {
      arrivals.back().Last = outcome.Lines;
    } else {
      arrivals.pop_back();
    }
  }
  seen_ = before;
  if (outcome.Converted) {
    lines_ = outcome.Lines;
    if (outcome.Terminal != times_.Terminal) {
      // The capture's first bytes now read as a terminal stream (or no longer do): its lines
      // are others, and so are their numbers.
      times_ = TLineTimes();
      times_.Terminal = outcome.Terminal;
      times_.Periods.push_back(TFollowPeriod{clock_.Now(), {}});
    }
    mark_ = MarkOf(fs_, request_.Capture, before.Size);
    if (mark_) times_.Capture = *mark_;
    if (keepTimes_ && mark_) {
      try {
        WriteTimes(fs_, timesPath_, times_);
      } catch (const TFailure& failure) {
        keepTimes_ = false;
        listener.Warned(timesPath_ + ": " + failure.what() + "; the times are not kept");
      }
    }
  }
  update.Number = ++updates_;
  if (outcome.Converted && request_.Figures) {
    update.Figures = &figures_;
    update.Meter = MeterOf(figures_);
  }
  update.StartedOver = startedOver_;
  startedOver_ = false;
  listener.Updated(update);
  return update.Outcome;
}

TFollowResult TFollower::Run(TFollowListener& listener) {
  TFollowResult result;
  // The times must not take the place of a document, a report or the capture itself.
  if (keepTimes_) {
    try {
      const TPathTarget times = FollowLinks(fs_, timesPath_);
      for (const std::string& other : {request_.Output, request_.ReportPath, request_.Capture}) {
        if (!other.empty() && other != "-" && SameFile(fs_, times, FollowLinks(fs_, other))) {
          throw TIOFailure::FromErrno(EACCES);
        }
      }
    } catch (const TFailure& failure) {
      // Another user's link in a shared folder, say: the conversions tell of the documents'.
      keepTimes_ = false;
      listener.Warned(timesPath_ + ": " + failure.what() + "; the times are not kept");
    }
  }
  // Watched before the first conversion, so that no change during it goes unseen.
  watch_.Watch(request_.Capture);
  StartOver(true);
  auto last = TSteady::now();
  result.Outcome = Convert(listener);
  if (stop_.load()) return result;
  if (!result.Outcome.Converted) {
    result.End = TFollowEnd::Failed;
    return result;
  }
  std::optional<TSteady::time_point> gone;  // when a removed capture stops being waited for
  for (;;) {
    std::optional<milliseconds> timeout;
    const auto now = TSteady::now();
    auto until = [&](TSteady::time_point at) {
      const milliseconds left =
          at > now ? std::chrono::ceil<milliseconds>(at - now) : milliseconds(0);
      if (!timeout || left < *timeout) timeout = left;
    };
    if (changed_) until(last + settings_.Interval);
    if (gone) until(*gone);
    watch_.Wait(timeout);
    if (stop_.load()) break;
    const TSeen seen = Look();
    if (!seen.Exists) {
      if (!gone) {
        gone = TSteady::now() + settings_.GoneWait;
      } else if (TSteady::now() >= *gone) {
        result.End = TFollowEnd::Removed;
        break;
      }
      continue;
    }
    if (gone) {
      gone.reset();
      watch_.Watch(request_.Capture);
    }
    if (seen.Device != seen_.Device || seen.Inode != seen_.Inode || seen.Size < seen_.Size) {
      // Cut short, or another file in its place: a new session.
      StartOver(false);
      watch_.Watch(request_.Capture);
      changed_ = clock_.Now();
    } else if ((seen.Size != seen_.Size || seen.Modified != seen_.Modified) && !changed_) {
      changed_ = clock_.Now();
    }
    if (changed_ && TSteady::now() >= last + settings_.Interval) {
      last = TSteady::now();
      result.Outcome = Convert(listener);
      if (stop_.load()) break;
    }
  }
  return result;
}

}  // namespace tavrix
