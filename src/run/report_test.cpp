// The session report of a run: where it goes, that it comes from the run's one pass over the
// capture, and that a report that cannot be written fails the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>

#include "run/run.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::FileExists;
using test::OpenDescriptors;
using test::ReadFile;
using test::RequestIn;
using test::TTempDir;
using test::WriteFile;

TEST(ReportName, BesideTheDocument) {
  using F = TReportForm;
  struct Case {
    const char* capture;
    const char* output;
    TReportForm form;
    const char* name;
  } cases[] = {
      {"fight.txt", "", F::Json, "fight.report.json"},
      {"logs/fight.txt", "", F::Csv, "logs/fight.report.csv"},
      {"fight", "", F::Json, "fight.report.json"},
      {"logs.x/fight", "", F::Json, "logs.x/fight.report.json"},
      {"x.abcdef", "", F::Json, "x.abcdef.report.json"},
      {"fight.txt", "out/page.html", F::Json, "out/page.html.report.json"},
      {"fight.txt", "out/page", F::Csv, "out/page.report.csv"},
      {"fight.txt", "-", F::Json, ""},  // standard output: no report
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReportName(c.capture, c.output, c.form), c.name) << c.capture << " " << c.output;
  }
}

// The real file system, counting what each path is asked for, with one call on the report's
// file made to fail: the second temporary file the run creates in the report's folder (a
// document and then its report are each written into a temporary file beside their paths).
class TCountingFileSystem : public TFileSystem {
 public:
  std::string FailPath;  // the report's
  enum { kNone, kOpen, kWrite, kClose, kRename } FailCall = kNone;
  int FailErrno = EIO;
  std::map<std::string, int> Opens;
  std::map<int, std::string> Open_;

  int Open(const char* path, int flags, mode_t mode) override {
    ++Opens[path];
    if (IsTemporary(path) && (flags & O_CREAT) && ++temporaries_ == 2) report_ = path;
    if (FailCall == kOpen && Reports(path)) return Fail();
    const int fd = TFileSystem::Open(path, flags, mode);
    if (fd >= 0) Open_[fd] = path;
    return fd;
  }
  ssize_t Write(int fd, const void* buffer, size_t size) override {
    if (FailCall == kWrite && Reports(Open_[fd])) return Fail();
    return TFileSystem::Write(fd, buffer, size);
  }
  int Close(int fd) override {
    const std::string path = Open_[fd];
    Open_.erase(fd);
    const int result = TFileSystem::Close(fd);
    if (FailCall == kClose && Reports(path)) return Fail();
    return result;
  }
  int Rename(const char* from, const char* to) override {
    if (FailCall == kRename && Reports(from)) return Fail();
    return TFileSystem::Rename(from, to);
  }

 private:
  bool IsTemporary(const std::string& path) const {
    const std::string folder = FailPath.substr(0, FailPath.rfind('/') + 1);
    return path.rfind(folder + ".tavrix-", 0) == 0;
  }
  bool Reports(const std::string& path) const { return path == FailPath || path == report_; }
  int Fail() {
    errno = FailErrno;
    return -1;
  }
  int temporaries_ = 0;
  std::string report_;
};

const char kRules[] = "player=Korrin\r\nmonster=rat\r\nhit={source} bites {target} for\r\n";
const char kCapture[] =
    "*Combat Engaged*\r\nKorrin bites the rat for 7 damage!\r\nYou gain 20 experience.\r\n"
    "*Combat Off*\r\n";

TEST(RunReport, WrittenWithTheDocumentFromTheSamePass) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  WriteFile(dir.File("capture.txt"), kCapture);
  TRequest plain = RequestIn(dir, test::Html());
  ASSERT_TRUE(Convert(plain, TFileSystem::Real()).Converted);
  const std::string document = ReadFile(plain.Output);

  TRequest request = plain;
  request.Report = TReportForm::Json;
  request.ReportPath = dir.File("capture.report.json");
  TCountingFileSystem fs;
  const TOutcome outcome = Convert(request, fs);
  ASSERT_TRUE(outcome.Converted) << outcome.Message;
  EXPECT_EQ(fs.Opens[request.Capture], 1);      // the capture is read once
  EXPECT_EQ(ReadFile(plain.Output), document);  // and the document is the same
  const std::string report = ReadFile(request.ReportPath);
  EXPECT_NE(report.find(R"("experience": 20,)"), std::string::npos) << report;
  EXPECT_NE(report.find(R"({"name": "Korrin", "hits": 1,)"), std::string::npos);
  EXPECT_NE(report.find(R"({"name": "data.txt", "found": true, "lines": 3})"), std::string::npos);

  // Without a path (standard output) there is no report.
  std::remove(request.ReportPath.c_str());
  request.ReportPath.clear();
  ASSERT_TRUE(Convert(request, TFileSystem::Real()).Converted);
  EXPECT_FALSE(FileExists(dir.File("capture.report.json")));
}

TEST(RunReport, NeverWritesOverTheCapture) {
  TTempDir dir;
  WriteFile(dir.File("capture.txt"), kCapture);
  ASSERT_EQ(symlink(dir.File("capture.txt").c_str(), dir.File("link.json").c_str()), 0);
  TRequest request = RequestIn(dir, test::Html());
  request.Report = TReportForm::Csv;
  request.ReportPath = dir.File("link.json");
  const TOutcome outcome = Convert(request, TFileSystem::Real());
  EXPECT_FALSE(outcome.Converted);
  EXPECT_EQ(outcome.Message, "File access denied");
  EXPECT_EQ(ReadFile(dir.File("capture.txt")), kCapture);
  EXPECT_FALSE(FileExists(request.Output));  // refused before anything is written
}

TEST(RunReport, AReportThatCannotBeWrittenFailsTheRun) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  WriteFile(dir.File("capture.txt"), kCapture);
  TRequest request = RequestIn(dir, test::Html());
  WriteFile(request.Output, "the old document");
  request.Report = TReportForm::Json;
  request.ReportPath = dir.File("capture.report.json");
  struct Case {
    decltype(TCountingFileSystem::FailCall) call;
    int error;
    const char* message;
  } cases[] = {
      {TCountingFileSystem::kOpen, EACCES, "File access denied"},
      {TCountingFileSystem::kWrite, ENOSPC, "Disk full"},
      {TCountingFileSystem::kClose, EIO, "I/O error 5"},
      {TCountingFileSystem::kRename, EIO, "I/O error 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TCountingFileSystem fs;
    fs.FailPath = request.ReportPath;
    fs.FailCall = c.call;
    fs.FailErrno = c.error;
    const std::set<std::string> fdsBefore = OpenDescriptors();
    const TOutcome outcome = Convert(request, fs);
    EXPECT_FALSE(outcome.Converted);
    EXPECT_EQ(outcome.Message, c.message);
    EXPECT_EQ(OpenDescriptors(), fdsBefore);
    // The document is not put in place, and the old one stays; nothing else is left.
    EXPECT_EQ(ReadFile(request.Output), "the old document");
    EXPECT_FALSE(FileExists(request.ReportPath));
    EXPECT_TRUE(test::TemporaryFiles(dir.Path()).empty());
  }
  // A report folder that is not there.
  request.ReportPath = dir.File("missing/capture.report.json");
  const TOutcome outcome = Convert(request, TFileSystem::Real());
  EXPECT_EQ(outcome.Message, dir.File("missing") + ": Folder not found");
}

// The document and its report go into place together: when the document's last writes or its
// close fail after the report is complete, neither path changes, whether it held an older file or
// nothing.
TEST(RunReport, ADocumentThatCannotBeWrittenLeavesTheReportAsItWas) {
  class TFailingDocument : public TFileSystem {
   public:
    std::string Folder;
    bool FailClose = false;
    int Open(const char* path, int flags, mode_t mode) override {
      const int fd = TFileSystem::Open(path, flags, mode);
      const std::string name(path);
      // The first temporary file of the folder is the document's.
      if (fd >= 0 && (flags & O_CREAT) && document_ < 0 &&
          name.rfind(Folder + "/.tavrix-", 0) == 0) {
        document_ = fd;
      }
      return fd;
    }
    ssize_t Write(int fd, const void* buffer, size_t size) override {
      if (fd == document_ && !FailClose) {
        errno = ENOSPC;
        return -1;
      }
      return TFileSystem::Write(fd, buffer, size);
    }
    int Close(int fd) override {
      const int result = TFileSystem::Close(fd);
      if (fd != document_ || !FailClose) return result;
      document_ = -2;
      errno = EIO;
      return -1;
    }

   private:
    int document_ = -1;
  };
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  WriteFile(dir.File("capture.txt"), kCapture);
  TRequest request = RequestIn(dir, test::Html());
  request.Report = TReportForm::Json;
  request.ReportPath = dir.File("capture.report.json");
  for (const bool old : {true, false}) {
    for (const bool failClose : {false, true}) {
      SCOPED_TRACE(std::string(old ? "old files" : "no files") +
                   (failClose ? ", close" : ", write"));
      if (old) {
        WriteFile(request.Output, "the old document");
        WriteFile(request.ReportPath, "the old report");
      } else {
        std::remove(request.Output.c_str());
        std::remove(request.ReportPath.c_str());
      }
      TFailingDocument fs;
      fs.Folder = dir.Path();
      fs.FailClose = failClose;
      const TOutcome outcome = Convert(request, fs);
      EXPECT_FALSE(outcome.Converted);
      EXPECT_EQ(outcome.Message, failClose ? "I/O error 5" : "Disk full");
      EXPECT_EQ(FileExists(request.Output), old);
      EXPECT_EQ(FileExists(request.ReportPath), old);
      if (old) {
        EXPECT_EQ(ReadFile(request.Output), "the old document");
        EXPECT_EQ(ReadFile(request.ReportPath), "the old report");
      }
      EXPECT_TRUE(test::TemporaryFiles(dir.Path()).empty());
    }
  }
}

}  // namespace
}  // namespace tavrix
