// Following a capture as a test writes it in steps: each document is the conversion of the
// capture as it stood, the lines get the times they were seen at, and a capture cut short,
// replaced or removed is told apart. Also the file of the times, and what it adds to a report.
#include "run/follow.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "run/times.h"
#include "stats/reportfile.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

void Append(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "ab");
  ASSERT_TRUE(file);
  // One write, so that the follower sees the step whole or not at all.
  std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

TEST(Times, WrittenAndReadBack) {
  TLineTimes times;
  times.Capture = TCaptureMark{1234, 0x0123456789abcdefull, 0xfedcba9876543210ull};
  times.Terminal = true;
  times.Periods = {{100, {{2, 5, 101}, {6, 6, 103}}}, {500, {}}, {900, {{40, 41, 950}}}};
  const std::string text = TimesText(times);
  EXPECT_EQ(text,
            "tavrix2html times 1\ncapture 1234 0123456789abcdef fedcba9876543210\n"
            "reading terminal\nfollow 100\n2-5 101\n6-6 103\nfollow 500\nfollow 900\n"
            "40-41 950\n");
  const std::optional<TLineTimes> back = ParseTimes(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(TimesText(*back), text);
  EXPECT_EQ(back->TimeOf(1), std::nullopt);
  EXPECT_EQ(back->TimeOf(4), 101);
  EXPECT_EQ(back->TimeOf(6), 103);
  EXPECT_EQ(back->TimeOf(7), std::nullopt);
  EXPECT_EQ(back->PeriodOf(41), 2u);

  const std::string head = "tavrix2html times 1\ncapture 1 0000000000000000 0000000000000000\n";
  for (const std::string& bad : std::vector<std::string>{
           "",
           "tavrix2html times 2\n",
           head,
           head + "reading sideways\n",
           head + "reading text\n5-6 10\n",                    // lines before any period
           head + "reading text\nfollow 1\n6-5 10\n",          // backwards
           head + "reading text\nfollow 1\n5-6 10\n6-7 11\n",  // twice
           head + "reading text\nfollow 1\n5-6 10 x\n",
           head + "reading text\nfollow x\n",
       }) {
    EXPECT_EQ(ParseTimes(bad), std::nullopt) << bad;
  }
}

// The times beside a capture are its own only while the capture starts with the bytes they were
// taken of, read the same way.
TEST(Times, OnlyOfTheirCapture) {
  TTempDir dir;
  const std::string capture = dir.File("capture.txt");
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "Line " + std::to_string(i) + "\r\n";
  WriteFile(capture, bytes);
  TLineTimes times;
  times.Capture = *MarkOf(TFileSystem::Real(), capture, 150000);
  times.Periods = {{10, {{1, 3, 12}}}};
  WriteTimes(TFileSystem::Real(), TimesName(capture), times);
  EXPECT_TRUE(ReadTimes(TFileSystem::Real(), capture, false));
  EXPECT_FALSE(ReadTimes(TFileSystem::Real(), capture, true));  // read the other way
  // Grown since: still its own.
  WriteFile(capture, bytes + "more\r\n");
  EXPECT_TRUE(ReadTimes(TFileSystem::Real(), capture, false));
  for (const std::size_t changed : {std::size_t{10}, std::size_t{148000}}) {
    std::string other = bytes;
    other[changed] = '#';
    WriteFile(capture, other);
    EXPECT_FALSE(ReadTimes(TFileSystem::Real(), capture, false)) << "changed at " << changed;
  }
  WriteFile(capture, bytes.substr(0, 149999));
  EXPECT_FALSE(ReadTimes(TFileSystem::Real(), capture, false));
}

TEST(Times, WhatTheReportGains) {
  TLineTimes times;
  // Lines 2 to 9 seen from 1000 to 1090; then, after a pause nobody watched, 20 to 21 from 5000.
  times.Periods = {{990, {{2, 3, 1000}, {4, 9, 1090}}}, {4000, {{20, 20, 5000}, {21, 21, 5030}}}};
  TSessionReport report;
  report.Lines = 21;
  TFight seen;
  seen.Number = 1;
  seen.FirstLine = 3;
  seen.LastLine = 9;
  seen.Players.emplace_back().Counts.TotalDamage = 45;
  TFight before = seen;  // its first line has no time
  before.FirstLine = 1;
  report.Fights = {seen, before};
  AddTimes(report, times, {30, 9});
  EXPECT_EQ(report.Fights[0].StartTime, 1000);
  EXPECT_EQ(report.Fights[0].EndTime, 1090);
  EXPECT_EQ(PerMinute(report.Fights[0], 45), 30);
  EXPECT_EQ(report.Fights[1].StartTime, std::nullopt);
  EXPECT_EQ(FightSeconds(report.Fights[1]), std::nullopt);
  EXPECT_EQ(report.ObservedSeconds, 90 + 30);
  EXPECT_EQ(report.ObservedExperience, 39);
  EXPECT_EQ(report.ObservedExperiencePerHour, 39 * 3600 / 120);
  // The JSON and the CSV both show them.
  report.DamageCounted = true;
  const std::string json = ReportJson(report);
  EXPECT_NE(json.find("\"started_at\": \"1970-01-01T00:16:40Z\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"seconds\": 90"), std::string::npos);
  EXPECT_NE(json.find("\"damage\": 45, \"damage_per_minute\": 30}"), std::string::npos);
  EXPECT_NE(json.find("\"experience_per_hour_observed\": 1170"), std::string::npos);
  const std::string csv = ReportCsv(report);
  EXPECT_NE(csv.find("table,seconds,experience,experience_per_hour\r\nobserved,120,39,1170\r\n"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("fight_times,1,1970-01-01T00:16:40Z,1970-01-01T00:18:10Z,90\r\n"),
            std::string::npos);

  // Under a minute observed gives no rate; an excerpt's report no time observed.
  TSessionReport brief;
  brief.Lines = 9;
  AddTimes(brief, TLineTimes{{}, false, {{0, {{2, 9, 1000}}}}}, {5});
  EXPECT_EQ(brief.ObservedSeconds, 0);
  EXPECT_EQ(brief.ObservedExperiencePerHour, std::nullopt);
  TSessionReport excerpt;
  excerpt.Lines = 9;
  excerpt.Excerpt.Kind = TExcerpt::TKind::Lines;
  AddTimes(excerpt, times, {30});
  EXPECT_EQ(excerpt.ObservedSeconds, std::nullopt);
}

// A wall clock that says what the test sets.
class TSetClock : public TWallClock {
 public:
  std::atomic<std::int64_t> Time{1000};
  std::int64_t Now() const override { return Time.load(); }
};

// The updates of a follower, as its thread tells them.
class TUpdates : public TFollowListener {
 public:
  void Updated(const TFollowUpdate& update) override {
    std::lock_guard lock(mutex_);
    updates_.push_back(update);
    updates_.back().Figures = nullptr;
    changed_.notify_all();
  }
  void Warned(const std::string& message) override {
    std::lock_guard lock(mutex_);
    warnings_.push_back(message);
  }
  // The first update after the `after` first that matches, waited for 20 s at the most.
  std::optional<TFollowUpdate> Await(std::size_t after,
                                     const std::function<bool(const TFollowUpdate&)>& match) {
    std::unique_lock lock(mutex_);
    std::optional<TFollowUpdate> found;
    changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (std::size_t i = after; i < updates_.size(); ++i) {
        if (match(updates_[i])) found = updates_[i];
      }
      return found.has_value();
    });
    return found;
  }
  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return updates_.size();
  }
  std::vector<std::string> Warnings() {
    std::lock_guard lock(mutex_);
    return warnings_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TFollowUpdate> updates_;
  std::vector<std::string> warnings_;
};

// A follower of a capture on a thread of its own, stopped at the end.
class TFollowing {
 public:
  TFollowing(const TRequest& request, TFileWatch& watch, const TWallClock& clock,
             TFileSystem& fs = TFileSystem::Real(),
             std::chrono::milliseconds goneWait = std::chrono::milliseconds(2000))
      : follower_(request, fs, watch, TFollowSettings{std::chrono::milliseconds(0), goneWait},
                  &clock),
        thread_([this] {
          result_ = follower_.Run(Updates);
          ended_.set_value();
        }) {}
  ~TFollowing() { Stop(); }
  void AskToStop() { follower_.Stop(); }
  TFollowResult Stop() {
    follower_.Stop();
    if (thread_.joinable()) thread_.join();
    return result_;
  }
  // The end the follower comes to by itself, waited for 20 s at the most.
  std::optional<TFollowResult> AwaitEnd() {
    if (done_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
    thread_.join();
    return result_;
  }
  TUpdates Updates;

 private:
  TFollower follower_;
  TFollowResult result_;
  std::promise<void> ended_;
  std::future<void> done_ = ended_.get_future();
  std::thread thread_;
};

const char kRules[] =
    "hit={source} hits {target} for\r\nplayer=Bob\r\nplayer=Ann\r\nmonster=orc\r\n";

// A capture's conversion in a folder of its own, with the times beside it when there are any:
// what a later conversion of the capture as it stood makes.
struct TStood {
  std::string Document, Report;
};
TStood ConvertedAsItStands(const TRequest& followed, const TOptions& options) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  WriteFile(dir.File("capture.txt"), ReadFile(followed.Capture));
  if (test::FileExists(TimesName(followed.Capture))) {
    WriteFile(TimesName(dir.File("capture.txt")), ReadFile(TimesName(followed.Capture)));
  }
  TRequest request = test::RequestIn(dir, options);
  request.Options.Live = true;  // as the follower writes it
  request.Report = followed.Report;
  request.ReportPath = dir.File("capture.report.json");
  const TOutcome outcome = Convert(request, TFileSystem::Real());
  EXPECT_TRUE(outcome.Converted) << outcome.Message;
  return {ReadFile(request.Output), ReadFile(request.ReportPath)};
}

struct TWatchCase {
  const char* Name;
  std::function<std::unique_ptr<TFileWatch>()> Make;
};
const TWatchCase kWatches[] = {
    {"notices", [] { return MakeFileWatch(); }},
    {"looks", [] { return MakePollingWatch(std::chrono::milliseconds(10)); }},
};

TEST(Follow, EachUpdateIsTheCaptureAsItStood) {
  for (const TWatchCase& watchCase : kWatches) {
    for (const TForm form : {TForm::Html, TForm::Page, TForm::BBCode}) {
      SCOPED_TRACE(std::string(watchCase.Name) + ", " + std::string(FormRow(form).Name));
      TTempDir dir;
      WriteFile(dir.File("data.txt"), kRules);
      WriteFile(dir.File("capture.txt"), "Bob enters.\r\n");
      TOptions options = test::Html();
      options.Form = form;
      TRequest request = test::RequestIn(dir, options);
      request.Report = TReportForm::Json;
      request.ReportPath = dir.File("capture.report.json");
      TSetClock clock;
      const std::unique_ptr<TFileWatch> watch = watchCase.Make();
      TFollowing following(request, *watch, clock);
      struct TStep {
        std::int64_t Time;
        std::string Bytes;
        std::uint64_t Lines;  // of the capture once it is written
      };
      const TStep steps[] = {
          {0, "", 1},
          {1010, "*Combat Engaged*\r\nBob hits the orc for 5 damage!\r\n", 3},
          // A prompt still waiting for its line end.
          {1020, "Bob hits the orc for 7 damage!\r\n[HP=40/MA=10]:", 5},
          {1030, "\r\nYou gain 90 experience.\r\n*Combat Off*\r\n", 7},
          {1100, "Ann hits the orc for 1 damage!\r\n", 8},
      };
      std::optional<TFollowUpdate> update;
      for (const TStep& step : steps) {
        SCOPED_TRACE("lines " + std::to_string(step.Lines));
        const std::size_t before = following.Updates.Count();
        if (step.Time != 0) {
          clock.Time = step.Time;
          Append(request.Capture, step.Bytes);
        }
        update = following.Updates.Await(before, [&](const TFollowUpdate& u) {
          return u.Outcome.Converted && u.Outcome.Lines == step.Lines;
        });
        ASSERT_TRUE(update) << "no update of " << step.Lines << " lines";
        const TStood stood = ConvertedAsItStands(request, options);
        ASSERT_EQ(ReadFile(request.Output), stood.Document);
        ASSERT_EQ(ReadFile(request.ReportPath), stood.Report);
      }
      EXPECT_EQ(following.Stop().End, TFollowEnd::Stopped);
      // The lines there before following began have no time; the others that of their step.
      const std::optional<TLineTimes> times = ParseTimes(ReadFile(TimesName(request.Capture)));
      ASSERT_TRUE(times);
      EXPECT_EQ(times->Capture,
                MarkOf(TFileSystem::Real(), request.Capture, ReadFile(request.Capture).size()));
      EXPECT_TRUE(TimesText(*times).ends_with(
          "\nreading text\nfollow 1000\n2-3 1010\n4-5 1020\n6-7 1030\n8-8 1100\n"))
          << TimesText(*times);
      // The fight went on from 1010 to 1030; the meter of the last update is after it.
      const TMeter& meter = update->Meter;
      EXPECT_EQ(meter.Fight, 1u);
      EXPECT_FALSE(meter.InFight);
      EXPECT_EQ(meter.FightSeconds, 20);
      ASSERT_EQ(meter.Players.size(), 1u);
      EXPECT_EQ(meter.Players[0].Damage, 12);
      EXPECT_EQ(meter.Players[0].PerMinute, 36);
      EXPECT_EQ(meter.Experience, 90);
      EXPECT_EQ(meter.ExperiencePerHour, 90 * 3600 / 90);
      ASSERT_TRUE(meter.LastPrompt);
      EXPECT_EQ(meter.LastPrompt->Hp, 40);
      if (form == TForm::Page) {
        EXPECT_NE(ReadFile(request.Output).find("location.reload()"), std::string::npos);
      }
    }
  }
}

// A capture in a folder of its own, with the rules, to follow as HTML with its report.
struct TFollowed {
  TTempDir Dir;
  TRequest Request;
  explicit TFollowed(const std::string& capture) {
    WriteFile(Dir.File("data.txt"), kRules);
    WriteFile(Dir.File("capture.txt"), capture);
    Request = test::RequestIn(Dir, test::Html());
    Request.Report = TReportForm::Json;
    Request.ReportPath = Dir.File("capture.report.json");
  }
  std::string Times() const { return ReadFile(TimesName(Request.Capture)); }
};

bool Lines(const TFollowUpdate& update, std::uint64_t lines) {
  return update.Outcome.Converted && update.Outcome.Lines == lines;
}

// Another session written into the capture's file, or a file put in its place, starts over: the
// document is of the new session, and so are the times.
TEST(Follow, ANewSessionStartsOver) {
  const std::string before = "Bob enters.\r\nBob hits the orc for 5 damage!\r\n";
  const std::string after = "Ann enters the realm of the living, a new day.\r\n";
  struct TCase {
    const char* What;
    std::function<void(const std::string& capture)> Write;
  } cases[] = {
      {"cut short", [&](const std::string& capture) { WriteFile(capture, after); }},
      {"put in its place",
       [&](const std::string& capture) {
         WriteFile(capture + ".new", after);
         std::filesystem::rename(capture + ".new", capture);
       }},
      // Written over from its start, longer than before: only its bytes tell.
      {"written over",
       [&](const std::string& capture) {
         FILE* file = std::fopen(capture.c_str(), "r+b");
         ASSERT_TRUE(file);
         const std::string longer = after + after;
         std::fwrite(longer.data(), 1, longer.size(), file);
         std::fclose(file);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TFollowed followed(before);
    TSetClock clock;
    const std::unique_ptr<TFileWatch> watch = MakeFileWatch();
    TFollowing following(followed.Request, *watch, clock);
    ASSERT_TRUE(following.Updates.Await(0, [](const TFollowUpdate& u) { return Lines(u, 2); }));
    clock.Time = 1010;
    Append(followed.Request.Capture, "Ann hits the orc for 3 damage!\r\n");
    ASSERT_TRUE(following.Updates.Await(1, [](const TFollowUpdate& u) { return Lines(u, 3); }));
    const std::size_t seen = following.Updates.Count();
    clock.Time = 2000;
    c.Write(followed.Request.Capture);
    const std::uint64_t lines = std::string_view(c.What) == "written over" ? 2 : 1;
    ASSERT_TRUE(following.Updates.Await(seen, [&](const TFollowUpdate& u) {
      return Lines(u, lines) && ReadFile(followed.Request.Capture).size() ==
                                    std::filesystem::file_size(followed.Request.Capture);
    }));
    EXPECT_TRUE(
        following.Updates.Await(seen, [](const TFollowUpdate& u) { return u.StartedOver; }));
    const TStood stood = ConvertedAsItStands(followed.Request, test::Html());
    EXPECT_EQ(ReadFile(followed.Request.Output), stood.Document);
    EXPECT_EQ(ReadFile(followed.Request.ReportPath), stood.Report);
    EXPECT_EQ(stood.Document.find("Bob"), std::string::npos);
    // The times of the session before are gone; the new session's lines were seen at 2000.
    EXPECT_TRUE(followed.Times().ends_with("\nreading text\nfollow 2000\n1-" +
                                           std::to_string(lines) + " 2000\n"))
        << followed.Times();
  }
}

TEST(Follow, ARemovedCaptureEndsIt) {
  TFollowed followed("Bob enters.\r\n");
  TSetClock clock;
  const std::unique_ptr<TFileWatch> watch = MakeFileWatch();
  TFollowing following(followed.Request, *watch, clock, TFileSystem::Real(),
                       std::chrono::milliseconds(50));
  ASSERT_TRUE(following.Updates.Await(0, [](const TFollowUpdate& u) { return Lines(u, 1); }));
  const std::string document = ReadFile(followed.Request.Output);
  std::filesystem::remove(followed.Request.Capture);
  const std::optional<TFollowResult> end = following.AwaitEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->End, TFollowEnd::Removed);
  // The last documents stay.
  EXPECT_EQ(ReadFile(followed.Request.Output), document);
}

// Following again takes the times kept, and goes on from them in a period of its own.
TEST(Follow, TheTimesKeptGoOn) {
  TFollowed followed("Bob enters.\r\n");
  TSetClock clock;
  const std::unique_ptr<TFileWatch> watch = MakeFileWatch();
  for (const std::int64_t start : {1000, 3000}) {
    clock.Time = start;
    TFollowing following(followed.Request, *watch, clock);
    const std::uint64_t lines = start == 1000 ? 1 : 2;
    ASSERT_TRUE(
        following.Updates.Await(0, [&](const TFollowUpdate& u) { return Lines(u, lines); }));
    clock.Time = start + 10;
    Append(followed.Request.Capture, "Bob hits the orc for 5 damage!\r\n");
    ASSERT_TRUE(
        following.Updates.Await(1, [&](const TFollowUpdate& u) { return Lines(u, lines + 1); }));
  }
  EXPECT_TRUE(
      followed.Times().ends_with("\nreading text\nfollow 1000\n2-2 1010\nfollow 3000\n3-3 3010\n"))
      << followed.Times();
  // A conversion without following reads them: the report observed 10 s in each period.
  const TOutcome outcome = Convert(followed.Request, TFileSystem::Real());
  ASSERT_TRUE(outcome.Converted);
  EXPECT_NE(ReadFile(followed.Request.ReportPath).find("\"observed_seconds\": 0"),
            std::string::npos);
}

// The real file system, whose first read of the capture in the run after Arm (its second open
// of the capture: the first is the follower's look at its bytes) waits until the test lets it go.
class THeldReads : public TFileSystem {
 public:
  std::string Capture;
  void Arm() {
    opens_ = 0;
    armed_ = true;
  }
  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = TFileSystem::Open(path, flags, mode);
    if (fd >= 0 && armed_ && Capture == path && ++opens_ == 2) captureFd_ = fd;
    return fd;
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    if (fd == captureFd_ && armed_.exchange(false)) {
      std::unique_lock lock(mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    return TFileSystem::Read(fd, buffer, size);
  }
  bool AwaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::atomic<bool> armed_{false};
  std::atomic<int> opens_{0}, captureFd_{-1};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false;
};

// Stopped while a conversion is under way, the follower gives it up: the documents stay those of
// the conversion before, whole, and no temporary file is left.
TEST(Follow, StoppingLeavesTheLastWholeDocuments) {
  std::string capture;
  for (int i = 0; i < 5000; ++i)
    capture += "Bob hits the orc for " + std::to_string(i) + " damage!\r\n";
  TFollowed followed(capture);
  TSetClock clock;
  THeldReads files;
  files.Capture = followed.Request.Capture;
  const std::unique_ptr<TFileWatch> watch = MakeFileWatch();
  std::optional<TFollowing> following;
  following.emplace(followed.Request, *watch, clock, files);
  ASSERT_TRUE(following->Updates.Await(0, [](const TFollowUpdate& u) { return Lines(u, 5000); }));
  const std::string document = ReadFile(followed.Request.Output);
  const std::string report = ReadFile(followed.Request.ReportPath);
  files.Arm();
  Append(followed.Request.Capture, "Ann hits the orc for 3 damage!\r\n");
  ASSERT_TRUE(files.AwaitHeld());
  // The document's temporary file is there while the run reads.
  EXPECT_EQ(test::TemporaryFiles(followed.Dir.Path()).size(), 1u);
  following->AskToStop();
  files.Release();
  EXPECT_EQ(following->Stop().End, TFollowEnd::Stopped);
  EXPECT_EQ(ReadFile(followed.Request.Output), document);
  EXPECT_EQ(ReadFile(followed.Request.ReportPath), report);
  EXPECT_TRUE(test::TemporaryFiles(followed.Dir.Path()).empty());
}

}  // namespace
}  // namespace tavrix
