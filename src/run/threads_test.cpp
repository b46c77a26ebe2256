#include "run/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "rules/ruleset.h"
#include "testutil.h"
#include "text/failure.h"

namespace tavrix {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

// Stretches of lines of the usual length are rendered ahead; one that a very long line makes
// longer than a few stretches is not, so that its output is never held whole beside it.
TEST(ReadAhead, RendersAheadAllButTheStretchesOfVeryLongLines) {
  TTempDir dir;
  std::string capture;
  for (int i = 0; i < 200; ++i) capture += "Bob hits the orc for 5 damage!\r\n";
  capture += std::string(20000, '&') + "\r\n";
  for (int i = 0; i < 200; ++i) capture += "Ann misses the orc\r\n";
  WriteFile(dir.File("capture.txt"), capture);

  const auto rules = TRuleSet::FromLines({"hit={source} hits {target} for", "player=Bob"});
  const TClassifier classifier(*rules, TEscaping::Html, true);
  TTextOutput out(TFileSystem::Real());
  out.Create(dir.File("out.html"));
  const auto writer = MakeWriter(TWriterOptions{}, out);
  TTextInput input(TFileSystem::Real());
  input.Open(dir.File("capture.txt"));

  constexpr std::size_t kStretch = 1000;
  TStretch first;
  ReadStretch(input, kStretch, first.Read);
  TClassifier::TScratch scratch;
  ExamineStretch(classifier, first.Read, scratch);
  TReadAhead ahead(input, kStretch, [&] {
    return std::make_unique<TExamineWork>(
        classifier, kStretch, std::make_unique<TLineRendering>(*rules, *writer, false, true));
  });
  ASSERT_GT(ahead.Running(), 0u);
  ahead.Begin(std::move(first));
  std::size_t rendered = 0, notRendered = 0, longOnes = 0;
  std::uint64_t next = 1;
  for (bool firstOne = true;; firstOne = false) {
    const TStretch& stretch = ahead.Next();
    const TReadLines& read = stretch.Read;
    EXPECT_EQ(read.First, next);
    next += read.Lines();
    const bool veryLong = read.Bytes.size() > 4 * kStretch;
    longOnes += veryLong;
    if (!firstOne) (stretch.Rendered.Done ? rendered : notRendered) += 1;
    // The last stretch may hold no line, when the one before ended with the file.
    if (stretch.Rendered.Done && read.Lines() > 0) {
      EXPECT_FALSE(veryLong);
      const TRenderedLines& lines = stretch.Rendered.Lines;
      ASSERT_EQ(lines.Lines(), read.Lines());
      ASSERT_EQ(stretch.Rendered.States.size(), read.Lines());
      EXPECT_EQ(lines.Output.size(), lines.Ends.back());
      EXPECT_NE(lines.From(0).find("<br>"), std::string::npos);
    }
    if (read.Last) break;
    ahead.Release();
  }
  EXPECT_EQ(next, 402u);
  EXPECT_EQ(longOnes, 1u);
  EXPECT_EQ(notRendered, 1u);
  EXPECT_GT(rendered, 5u);
}

// Written behind, the file gets the same bytes as written directly: texts that fit the buffer,
// cross its end or outgrow it, a flush and a write over bytes already written among them.
TEST(WriteBehind, TheSameBytesAsWrittenDirectly) {
  TTempDir dir;
  auto write = [&](const std::string& name, bool behind) {
    TTextOutput out(TFileSystem::Real());
    out.Create(dir.File(name));
    out.WriteText("head");
    if (behind) WriteBehind(out);
    for (int i = 0; i < 3000; ++i) {
      out.WriteLine(
          std::string(static_cast<std::size_t>(i % 700), static_cast<char>('a' + i % 26)));
      if (i == 1000) out.WriteText(std::string(600000, 'x'));
      if (i == 2000) {
        out.Flush();
        out.WriteAt(1, "EA");
      }
    }
    out.Close();
    return ReadFile(dir.File(name));
  };
  const std::string direct = write("direct", false);
  EXPECT_EQ(direct.substr(0, 4), "hEAd");
  EXPECT_GT(direct.size(), 1500000u);
  EXPECT_EQ(write("behind", true), direct);
}

// A write that fails behind is raised by a later write or the close, with the failure's own
// message, and nothing more is written after it.
TEST(WriteBehind, AFailureBehindIsRaised) {
  TTextOutput out(TFileSystem::Real());
  out.Create("/dev/full");
  WriteBehind(out);
  std::string raised;
  try {
    for (int i = 0; i < 1000; ++i) out.WriteLine(std::string(10000, 'z'));
    out.Close();
  } catch (const TIOFailure& failure) {
    raised = failure.what();
  }
  EXPECT_EQ(raised, "Disk full");
  EXPECT_THROW(out.WriteText(std::string(1000000, 'z')), TIOFailure);
  EXPECT_THROW(out.Close(), TIOFailure);
  EXPECT_FALSE(out.IsOpen());
}

// Without WriteBehind every write of a run comes from the run's thread, whatever the file system;
// with it the document's buffers are written on a thread of their own.
TEST(WriteBehind, OnlyWhenTheRunIsToldSo) {
  class TThreads : public TFileSystem {
   public:
    ssize_t Write(int fd, const void* buffer, size_t size) override {
      if (std::this_thread::get_id() != Caller) ++Elsewhere;
      return TFileSystem::Write(fd, buffer, size);
    }
    std::thread::id Caller = std::this_thread::get_id();
    std::atomic<int> Elsewhere{0};
  };
  TTempDir dir;
  std::string capture;
  for (int i = 0; i < 40000; ++i) capture += "Bob hits the orc for 5 damage!\r\n";
  WriteFile(dir.File("capture.txt"), capture);
  WriteFile(dir.File("data.txt"), "hit={source} hits {target} for\r\nplayer=Bob\r\n");
  for (const bool behind : {false, true}) {
    TThreads files;
    TRequest request = test::RequestIn(dir, test::Html());
    request.ReadAheadBytes = 4096;
    request.WriteBehind = behind;
    const TOutcome outcome = Convert(request, files);
    ASSERT_TRUE(outcome.Converted) << outcome.Message;
    EXPECT_EQ(files.Elsewhere > 0, behind);
    EXPECT_GT(test::ReadFile(request.Output).size(), capture.size());
  }
}

}  // namespace
}  // namespace tavrix
