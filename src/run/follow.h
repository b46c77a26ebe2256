// Following a capture while the game writes it: the capture is converted, then watched, and
// converted again once it has grown, at most once every Interval, each time with Convert (run.h),
// which puts the document and the report in place whole, together. A conversion takes what the
// last one kept of the capture (cache.h), so that it examines and renders only the new lines.
// The follower notes when new lines are first seen (times.h) and keeps those times beside the
// capture. A capture cut short or put in place of the one followed is a new session: following
// starts over. One that is removed, and not back within GoneWait, ends the following.
//
// For the command line and the window alike: no Qt, no terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/cache.h"
#include "run/run.h"
#include "run/times.h"
#include "run/watch.h"
#include "stats/report.h"
#include "text/filesystem.h"

namespace tavrix {

// What a player wants to see while playing: the current fight (the last one, going on when the
// capture ends inside it), the session's experience and its rate by the clock, the last prompt.
struct TMeter {
  std::optional<std::uint64_t> Fight;
  bool InFight = false;
  std::vector<std::string> Monsters;  // game text
  struct TDamage {
    std::string Name;  // game text
    std::int64_t Damage = 0;
    std::optional<std::int64_t> PerMinute;
  };
  std::vector<TDamage> Players;  // the most damage first
  std::optional<std::int64_t> FightSeconds;
  std::int64_t Experience = 0;
  std::optional<std::int64_t> ExperiencePerHour;  // as observed while following
  std::optional<TPromptPoint> LastPrompt;
  std::uint64_t Lines = 0;
};

TMeter MeterOf(const TSessionReport& report);
// The meter as lines of UTF-8 text, control characters shown as "?".
std::vector<std::string> MeterLines(const TMeter& meter);

// The wall clock, in seconds since 1970: a test's own gives the times it wants.
class TWallClock {
 public:
  virtual ~TWallClock() = default;
  virtual std::int64_t Now() const;
};

struct TFollowSettings {
  // The least time from the start of one conversion to the start of the next.
  std::chrono::milliseconds Interval{1000};
  // How long a removed capture may take to be back (a new file of the same name) before the
  // following ends.
  std::chrono::milliseconds GoneWait{1000};
  // Whether the times are kept beside the capture (TimesName).
  bool KeepTimes = true;
  // Whether each update has the session's figures and the meter, which cost each conversion
  // more than its document does.
  bool Figures = true;
};

struct TFollowUpdate {
  std::uint64_t Number = 0;  // of the conversions since following began, from 1
  TOutcome Outcome;
  // Of a converted capture, when the settings ask for them; the figures for the call only.
  const TSessionReport* Figures = nullptr;
  TMeter Meter;
  bool StartedOver = false;  // the capture became a new session before this conversion
};

class TFollowListener {
 public:
  virtual ~TFollowListener() = default;
  // After every conversion, converted or not; on the follower's thread.
  virtual void Updated(const TFollowUpdate& update) = 0;
  // What the following could not do but goes on without: keep the times, say.
  virtual void Warned(const std::string& message) { (void)message; }
};

enum class TFollowEnd {
  Stopped,  // Stop was called
  Removed,  // the capture was removed
  Failed,   // the first conversion failed: Outcome says why
};

struct TFollowResult {
  TFollowEnd End = TFollowEnd::Stopped;
  TOutcome Outcome;  // of the last conversion
};

class TFollower {
 public:
  // request: the conversion, whose Times, Figures, Cache and Progress are the follower's own.
  TFollower(TRequest request, TFileSystem& fs, TFileWatch& watch, TFollowSettings settings = {},
            const TWallClock* clock = nullptr);
  TFollower(const TFollower&) = delete;
  TFollower& operator=(const TFollower&) = delete;

  // Converts and follows until Stop, the capture's removal, or a first conversion that fails.
  // A conversion under way when Stop comes is given up, leaving the last complete documents.
  TFollowResult Run(TFollowListener& listener);
  // From any thread, and from a signal handler.
  void Stop() noexcept;

 private:
  // What the follower knows of the file at the capture's path.
  struct TSeen {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    std::uint64_t Size = 0;
    std::int64_t Modified = 0;  // nanoseconds
  };
  TSeen Look();
  // A new session, or the first: nothing kept, the times of a new period.
  void StartOver(bool first);
  TOutcome Convert(TFollowListener& listener);

  TRequest request_;
  TFileSystem& fs_;
  TFileWatch& watch_;
  const TFollowSettings settings_;
  TWallClock ownClock_;
  const TWallClock& clock_;
  TProgress progress_;
  std::atomic<bool> stop_{false};

  TRunCache cache_;
  TLineTimes times_;
  std::string timesPath_;
  bool keepTimes_ = false;
  TSessionReport figures_;
  TSeen seen_;                        // as of the start of the last conversion
  std::optional<TCaptureMark> mark_;  // of the bytes seen then
  std::uint64_t lines_ = 0;           // the last conversion read
  std::uint64_t updates_ = 0;
  bool startedOver_ = false;
  // A change seen since the last conversion began: when (by the wall clock).
  std::optional<std::int64_t> changed_;
};

}  // namespace tavrix
