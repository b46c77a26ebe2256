// The page's body beyond what it keeps in memory: through a temporary file beside the document,
// handed to it on a thread of its own when the run reads ahead and on the run's thread when not,
// the same page either way; a write to that file that fails fails the run with its message, and
// nothing is left behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "run/run.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::ReadFile;
using test::RequestIn;
using test::TTempDir;
using test::WriteFile;

// The real file system, with the writes to the body's temporary file failing ("Disk full") from
// the given one on. Writes come from the writing thread, opens from the run's.
class TFailingPart : public TFileSystem {
 public:
  int FailFrom = -1;  // the first write to fail, from 0; -1 for none
  std::atomic<int> PartWrites{0};

  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = TFileSystem::Open(path, flags, mode);
    if (fd >= 0 && std::string_view(path).find("/.tavrix2html-") != std::string_view::npos) {
      std::lock_guard lock(mutex_);
      parts_.insert(fd);
    }
    return fd;
  }
  ssize_t Write(int fd, const void* buffer, size_t size) override {
    bool part;
    {
      std::lock_guard lock(mutex_);
      part = parts_.count(fd) != 0;
    }
    if (part && FailFrom >= 0 && PartWrites++ >= FailFrom) {
      errno = ENOSPC;
      return -1;
    }
    return TFileSystem::Write(fd, buffer, size);
  }
  int Close(int fd) override {
    {
      std::lock_guard lock(mutex_);
      parts_.erase(fd);
    }
    return TFileSystem::Close(fd);
  }

 private:
  std::mutex mutex_;
  std::set<int> parts_;
};

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = opendir(folder.c_str());
  while (const dirent* entry = readdir(dir)) names.insert(entry->d_name);
  closedir(dir);
  return names;
}

// The stylesheet's end, where the room kept for the head ends in blanks.
std::size_t BlanksBeforeStyleEnd(const std::string& page) {
  const std::size_t end = page.find("</style>");
  std::size_t blanks = 0;
  while (end != std::string::npos && blanks < end && page[end - 1 - blanks] == ' ') ++blanks;
  return blanks;
}

// A capture whose page is some 3 MB: more than the 2 MB the page keeps in memory, so that its
// body goes to its file in several pieces.
std::string LongCapture() {
  std::string capture;
  for (int i = 0; i < 60000; ++i) {
    capture += i % 3 == 0   ? "Bob hits the rat for " + std::to_string(i % 40) + " damage!\r\n"
               : i % 3 == 1 ? "[HP=" + std::to_string(i % 90) + "/MA=7]:\r\n"
                            : "A long corridor, line " + std::to_string(i) + " & <more>.\r\n";
  }
  return capture;
}

constexpr char kRules[] = "player=Bob\r\nmonster=rat\r\nhit={source} hits {target} for\r\n";

TOptions Page() {
  TOptions options;
  options.Form = TForm::Page;
  return options;
}

TEST(PageBody, ThroughItsFileOnAThreadOrNot) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  WriteFile(dir.File("capture.txt"), LongCapture());
  const std::set<std::string> before = test::OpenDescriptors();
  std::string pages[2];
  for (const bool ahead : {true, false}) {
    TRequest request = RequestIn(dir, Page());
    request.ReadAhead = ahead;
    request.ReadAheadBytes = 4096;  // many stretches, read on the helper threads
    const TOutcome outcome = Convert(request, TFileSystem::Real());
    ASSERT_TRUE(outcome.Converted) << outcome.Message;
    pages[ahead] = ReadFile(request.Output);
    EXPECT_EQ(Names(dir.Path()),
              (std::set<std::string>{".", "..", "capture.html", "capture.txt", "data.txt"}));
  }
  EXPECT_GT(pages[true].size(), std::size_t{3} * 1024 * 1024);
  EXPECT_EQ(pages[true], pages[false]);
  EXPECT_NE(pages[true].find("<li id=L60000 class="), std::string::npos);
  EXPECT_TRUE(pages[true].ends_with("</script>\n</body>\n</html>\n"));
  EXPECT_EQ(test::OpenDescriptors(), before);
}

TEST(PageBody, AFailedWriteOfItsFileFailsTheRun) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  WriteFile(dir.File("capture.txt"), LongCapture());
  const std::set<std::string> before = test::OpenDescriptors();
  for (const bool ahead : {true, false}) {
    for (const int from : {0, 1, 3}) {
      TFailingPart fs;
      fs.FailFrom = from;
      TRequest request = RequestIn(dir, Page());
      request.ReadAhead = ahead;
      const TOutcome outcome = Convert(request, fs);
      EXPECT_FALSE(outcome.Converted) << ahead << " " << from;
      EXPECT_EQ(outcome.Message, "Disk full") << ahead << " " << from;
      EXPECT_EQ(fs.PartWrites.load(), from + 1) << "nothing written after the failure";
      EXPECT_EQ(Names(dir.Path()).count(".part"), 0u);
      for (const std::string& name : Names(dir.Path())) {
        EXPECT_FALSE(name.ends_with(".part")) << name;
      }
      EXPECT_EQ(test::OpenDescriptors(), before);
    }
  }
}

// A rule without a class (a line without "=") matches like any other: its lines get a kind of
// their own, and the lines of the other rules theirs, however the two alternate.
TEST(PageKinds, ARuleWithoutAClass) {
  const std::string page = test::Convert("walks in\r\nplain line\r\nwalks in\r\nplain line\r\n",
                                         Page(), "plain\r\nyellow=walks\r\n");
  std::vector<std::string> classes;
  for (std::size_t at = page.find("<li id=L"); at != std::string::npos;
       at = page.find("<li id=L", at + 1)) {
    const std::size_t from = page.find("class=", at) + 6;
    classes.push_back(page.substr(from, page.find_first_of(" >", from) - from));
  }
  ASSERT_EQ(classes.size(), 4u) << page;
  EXPECT_NE(classes[0], classes[1]);
  EXPECT_EQ(classes[0], classes[2]);
  EXPECT_EQ(classes[1], classes[3]);
}

// The page of a large capture keeps room for its head at the start and writes its body straight
// after it; the head takes its room at the end. The page is the same read ahead or not, and the
// same to an output that cannot be written back into (a FIFO), where the body goes through its
// temporary file; a small capture's page keeps no room.
TEST(PageHead, RoomKeptForTheHeadOfALargeCapture) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  std::string capture;
  const std::string part = LongCapture();
  while (capture.size() < std::size_t{9} * 1024 * 1024) capture += part;
  WriteFile(dir.File("capture.txt"), capture);
  auto toFile = [&](bool ahead) {
    TRequest request = RequestIn(dir, Page());
    request.ReadAhead = ahead;
    const TOutcome outcome = Convert(request, TFileSystem::Real());
    EXPECT_TRUE(outcome.Converted) << outcome.Message;
    return ReadFile(request.Output);
  };
  const std::string ahead = toFile(true), alone = toFile(false);
  ASSERT_TRUE(ahead.starts_with("<!DOCTYPE html>\n")) << ahead.substr(0, 100);
  EXPECT_TRUE(ahead.ends_with("</script>\n</body>\n</html>\n"));
  EXPECT_GT(BlanksBeforeStyleEnd(ahead), 0u);
  EXPECT_EQ(ahead.find("<li id=L1 "), ahead.find("<div class=log id=log><ol>") + 26);
  EXPECT_EQ(alone, ahead);

  const std::string fifo = dir.File("page.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&fifo] {
    std::string bytes;
    const int fd = open(fifo.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return bytes;
  });
  TRequest request = RequestIn(dir, Page());
  request.Output = fifo;
  const TOutcome outcome = Convert(request, TFileSystem::Real());
  EXPECT_TRUE(outcome.Converted) << outcome.Message;
  EXPECT_EQ(reader.get(), ahead);

  WriteFile(dir.File("capture.txt"), part);
  EXPECT_EQ(BlanksBeforeStyleEnd(toFile(true)), 0u);
}

}  // namespace
}  // namespace tavrix
