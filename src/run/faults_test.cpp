// Every file call of a run made to fail in turn: the run must end with the right message, close
// everything, leave the capture and the rule files alone, and leave the document's path exactly
// as it was before the run, with no temporary file beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "run/run.h"
#include "testutil.h"
#include "text/filesystem.h"

namespace tavrix {
namespace {

using test::OpenDescriptors;
using test::ReadFile;
using test::TemporaryFiles;
using test::TTempDir;
using test::WriteFile;

enum TCall {
  kOpen,
  kRead,
  kWrite,
  kClose,
  kStat,
  kFStat,
  kLStat,
  kReadLink,
  kRename,
  kUnlink,
  kFChmod,
  kCallKinds
};
const char* const kCallNames[] = {"Open",  "Read",     "Write",  "Close",  "Stat",  "FStat",
                                  "LStat", "ReadLink", "Rename", "Unlink", "FChmod"};

// The real file system, with the k-th call of one kind made to fail (and, if asked, every unlink
// as well), and a record of what reached the files.
class TFaultyFileSystem : public TFileSystem {
 public:
  TCall FailCall = kOpen;
  int FailAt = 0;  // counted from 1; 0: nothing fails
  int FailErrno = EIO;
  bool FailUnlinks = false;
  std::size_t WriteLimit = 0;  // the most a write takes; 0: all

  std::array<int, kCallKinds> Calls{};
  std::string FailedPath;  // the file the failing call concerned
  int WritesAfterFailure = 0;
  std::map<int, std::string> Open_;  // descriptors the run holds, with their paths

  int Open(const char* path, int flags, mode_t mode) override {
    if (Fails(kOpen, path)) return -1;
    const int fd = TFileSystem::Open(path, flags, mode);
    if (fd >= 0) Remember(fd, path);
    return fd;
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    if (Fails(kRead, Path(fd))) return -1;
    return TFileSystem::Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* buffer, size_t size) override {
    if (failed_) ++WritesAfterFailure;
    if (Fails(kWrite, Path(fd))) return -1;
    if (WriteLimit) size = std::min(size, WriteLimit);
    return TFileSystem::Write(fd, buffer, size);
  }
  int Close(int fd) override {
    const std::string path = Path(fd);
    Forget(fd);
    const int result = TFileSystem::Close(fd);
    // As on Linux, a close that reports an error has still released the descriptor.
    if (Fails(kClose, path)) return -1;
    return result;
  }
  int Stat(const char* path, struct stat* info) override {
    if (Fails(kStat, path)) return -1;
    return TFileSystem::Stat(path, info);
  }
  int FStat(int fd, struct stat* info) override {
    if (Fails(kFStat, Path(fd))) return -1;
    return TFileSystem::FStat(fd, info);
  }
  int LStat(const char* path, struct stat* info) override {
    if (Fails(kLStat, path)) return -1;
    return TFileSystem::LStat(path, info);
  }
  ssize_t ReadLink(const char* path, char* buffer, size_t size) override {
    if (Fails(kReadLink, path)) return -1;
    return TFileSystem::ReadLink(path, buffer, size);
  }
  int Rename(const char* from, const char* to) override {
    if (Fails(kRename, to)) return -1;
    return TFileSystem::Rename(from, to);
  }
  int Unlink(const char* path) override {
    if (Fails(kUnlink, path)) return -1;
    if (FailUnlinks) {
      errno = EIO;
      return -1;
    }
    return TFileSystem::Unlink(path);
  }
  int FChmod(int fd, mode_t mode) override {
    if (Fails(kFChmod, Path(fd))) return -1;
    return TFileSystem::FChmod(fd, mode);
  }

 private:
  // The capture is read on threads of its own while the document is written.
  void Remember(int fd, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    Open_[fd] = path;
  }
  void Forget(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    Open_.erase(fd);
  }
  std::string Path(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = Open_.find(fd);
    return it == Open_.end() ? "?" : it->second;
  }
  bool Fails(TCall call, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (++Calls[call] != FailAt || call != FailCall) return false;
    failed_ = true;
    FailedPath = path;
    errno = FailErrno;
    return true;
  }
  std::mutex mutex_;
  std::atomic<bool> failed_ = false;
};

std::string FixturePath(const std::string& name) {
  std::string here = __FILE__;
  return here.substr(0, here.rfind("/src/run/")) + "/tests/fixtures/faults/" + name;
}

// What was at the document's path before a run.
enum class TBefore {
  Nothing,
  Document,  // an older document, of mode 0640
  Link,      // a link to an older document in another folder, of mode 0600
};

// The document's path as the run left it: what the file there holds (through a link), its mode,
// whether it is still a link, and the temporary files in the folders concerned.
struct TPathState {
  std::optional<std::string> Bytes;
  unsigned Mode = 0;
  bool IsLink = false;
  std::vector<std::string> Temporary;
  bool operator==(const TPathState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TPathState& state) {
  out << (state.Bytes ? std::to_string(state.Bytes->size()) + " bytes" : "nothing") << ", mode "
      << std::oct << state.Mode << std::dec << (state.IsLink ? ", a link" : "");
  for (const std::string& name : state.Temporary) out << ", " << name;
  return out;
}

struct TRunResult {
  bool Converted = false;
  bool OtherException = false;  // something left the run instead of its outcome
  std::string Message;
  TPathState After;
};

// A capture with both rule files in a folder of its own, converted with the damage summary on.
class TFaultRig {
 public:
  TFaultRig(int copies, TBefore before) : before_(before) {
    const std::string one = ReadFile(FixturePath("capture.txt"));
    for (int i = 0; i < copies; ++i) capture_ += one;
    data_ = ReadFile(FixturePath("data.txt"));
    qvz_ = ReadFile(FixturePath("QVZdata.txt"));
    WriteFile(dir_.File("capture.txt"), capture_);
    WriteFile(dir_.File("data.txt"), data_);
    WriteFile(dir_.File("QVZdata.txt"), qvz_);
    std::filesystem::create_directory(dir_.File("docs"));
  }

  bool IsRuleFile(const std::string& path) const {
    return path == dir_.File("data.txt") || path == dir_.File("QVZdata.txt");
  }

  // Puts back what was at the document's path before any run.
  TPathState Restore() {
    std::filesystem::remove(OutputPath());
    std::filesystem::remove(dir_.File("docs/page.html"));
    switch (before_) {
      case TBefore::Nothing:
        break;
      case TBefore::Document:
        WriteFile(OutputPath(), "the old document\r\n");
        chmod(OutputPath().c_str(), 0640);
        break;
      case TBefore::Link:
        WriteFile(dir_.File("docs/page.html"), "the old document, linked\r\n");
        chmod(dir_.File("docs/page.html").c_str(), 0600);
        std::filesystem::create_symlink("docs/page.html", OutputPath());
        break;
    }
    return State();
  }

  TRunResult Run(TFaultyFileSystem& fs) {
    Restore();
    TRunResult result;
    try {
      const TOutcome outcome = Convert(test::RequestIn(dir_, test::Html()), fs);
      result.Converted = outcome.Converted;
      result.Message = outcome.Message;
    } catch (...) {
      result.OtherException = true;
    }
    result.After = State();
    return result;
  }

  void ExpectInputsUnchanged() const {
    EXPECT_EQ(ReadFile(dir_.File("capture.txt")), capture_);
    EXPECT_EQ(ReadFile(dir_.File("data.txt")), data_);
    EXPECT_EQ(ReadFile(dir_.File("QVZdata.txt")), qvz_);
  }

 private:
  std::string OutputPath() const { return dir_.File("capture.html"); }
  TPathState State() const {
    TPathState state;
    const std::string path = OutputPath();
    struct stat info;
    state.IsLink = lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    if (stat(path.c_str(), &info) == 0) {
      state.Bytes = ReadFile(path);
      state.Mode = info.st_mode & 07777;
    }
    state.Temporary = TemporaryFiles(dir_.Path());
    for (const std::string& name : TemporaryFiles(dir_.File("docs"))) {
      state.Temporary.push_back("docs/" + name);
    }
    return state;
  }

  TBefore before_;
  TTempDir dir_;
  std::string capture_, data_, qvz_;
};

struct TFault {
  TCall Call;
  int Errno;
  const char* Message;
  // Some calls of the kind only check something: one of them may fail without ending the run,
  // which must then write the whole document.
  bool MayConvert = false;
};

std::ostream& operator<<(std::ostream& out, const TFault& fault) {
  return out << kCallNames[fault.Call] << "/" << fault.Errno;
}

const char* BeforeName(TBefore before) {
  switch (before) {
    case TBefore::Nothing:
      return "Nothing";
    case TBefore::Document:
      return "Document";
    case TBefore::Link:
      return "Link";
  }
  return "?";
}

class EveryCallFails : public ::testing::TestWithParam<std::tuple<TFault, int, TBefore>> {};

TEST_P(EveryCallFails, RunEndsCleanlyAndTheDocumentsPathStaysAsItWas) {
  const auto [fault, copies, before] = GetParam();
  TFaultRig rig(copies, before);
  const TPathState original = rig.Restore();

  TFaultyFileSystem clean;
  const TRunResult whole = rig.Run(clean);
  ASSERT_TRUE(whole.Converted) << whole.Message;
  ASSERT_TRUE(whole.After.Bytes.has_value());
  ASSERT_TRUE(whole.After.Temporary.empty());
  // The document takes the old one's place with its mode, and a link stays a link.
  EXPECT_EQ(whole.After.IsLink, before == TBefore::Link);
  if (before != TBefore::Nothing) {
    EXPECT_EQ(whole.After.Mode, original.Mode);
  }
  const int total = clean.Calls[fault.Call];
  ASSERT_GT(total, 0);
  if (fault.Call == kWrite && copies > 1) {
    ASSERT_GT(total, 2) << "the document needs several writes";
  }
  if (fault.Call == kRead && copies > 1) {
    ASSERT_GT(total, 6) << "the capture needs several reads";
  }

  for (int k = 1; k <= total; ++k) {
    SCOPED_TRACE(std::string(kCallNames[fault.Call]) + " " + std::to_string(k) + " of " +
                 std::to_string(total));
    TFaultyFileSystem fs;
    fs.FailCall = fault.Call;
    fs.FailAt = k;
    fs.FailErrno = fault.Errno;
    const std::set<std::string> fdsBefore = OpenDescriptors();
    const TRunResult got = rig.Run(fs);

    EXPECT_FALSE(got.OtherException);
    EXPECT_EQ(OpenDescriptors(), fdsBefore);
    EXPECT_TRUE(fs.Open_.empty());
    rig.ExpectInputsUnchanged();
    if (got.Converted) {
      EXPECT_TRUE(fault.MayConvert) << "converted although " << fs.FailedPath << " failed";
      EXPECT_EQ(got.After, whole.After);
      continue;
    }
    // A rule file's failure is told by its path.
    const std::string message =
        rig.IsRuleFile(fs.FailedPath) ? fs.FailedPath + ": " + fault.Message : fault.Message;
    EXPECT_EQ(got.Message, message);
    EXPECT_EQ(got.After, original);
    if (fault.Call == kWrite) {
      EXPECT_EQ(fs.WritesAfterFailure, 0);
    }
  }
}

const TFault kFaults[] = {
    {kRead, EIO, "I/O error 5"},
    {kWrite, EIO, "I/O error 5"},
    {kWrite, ENOSPC, "Disk full"},
    {kClose, EIO, "I/O error 5"},
    {kOpen, EMFILE, "Too many open files"},
    {kOpen, EACCES, "File access denied"},
    {kFStat, EIO, "I/O error 5"},
    {kStat, EIO, "I/O error 5", true},
    {kLStat, EIO, "I/O error 5", true},
    {kRename, EIO, "I/O error 5"},
    {kRename, EACCES, "File access denied"},
};

// One copy of the capture makes a document of a single write; a hundred need several reads and
// several writes. The document's path holds nothing before, an older document, or a link to one.
INSTANTIATE_TEST_SUITE_P(
    Faults, EveryCallFails,
    ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::Values(1, 100),
                       ::testing::Values(TBefore::Nothing, TBefore::Document, TBefore::Link)),
    [](const auto& info) {
      const TFault& fault = std::get<0>(info.param);
      return std::string(kCallNames[fault.Call]) + "_" + std::to_string(fault.Errno) + "_x" +
             std::to_string(std::get<1>(info.param)) + "_" + BeforeName(std::get<2>(info.param));
    });

// Calls that only a path's kind makes: the link's text, and the mode of the file replaced.
TEST(Faults, CallsOnlyALinkOrAnOldDocumentMakes) {
  TFaultRig rig(1, TBefore::Link);
  const TPathState original = rig.Restore();
  for (TCall call : {kReadLink, kFChmod}) {
    TFaultyFileSystem clean;
    ASSERT_TRUE(rig.Run(clean).Converted);
    ASSERT_GT(clean.Calls[call], 0) << kCallNames[call];
    for (int k = 1; k <= clean.Calls[call]; ++k) {
      SCOPED_TRACE(std::string(kCallNames[call]) + " " + std::to_string(k));
      TFaultyFileSystem fs;
      fs.FailCall = call;
      fs.FailAt = k;
      const TRunResult got = rig.Run(fs);
      ASSERT_FALSE(got.Converted);
      EXPECT_EQ(got.Message, "I/O error 5");
      EXPECT_EQ(got.After, original);
    }
  }
}

// A clean-up that cannot remove the temporary file either: the failure that ended the run is the
// one reported, and the document's path still holds the old document. Only then is the temporary
// file left, the run's one trace.
TEST(Faults, TemporaryFileLeftOnlyWhenItCannotBeRemoved) {
  TFaultRig rig(100, TBefore::Document);
  const TPathState original = rig.Restore();
  TFaultyFileSystem fs;
  fs.FailCall = kWrite;
  fs.FailAt = 2;
  fs.FailErrno = ENOSPC;
  fs.FailUnlinks = true;
  const TRunResult got = rig.Run(fs);
  EXPECT_FALSE(got.Converted);
  EXPECT_EQ(got.Message, "Disk full");
  EXPECT_EQ(got.After.Bytes, original.Bytes);
  EXPECT_EQ(got.After.Mode, original.Mode);
  EXPECT_EQ(got.After.Temporary.size(), 1u);
  EXPECT_EQ(fs.Calls[kUnlink], 1);
}

// An interrupted call is made again, and short writes are finished: the document stays the same.
TEST(Faults, InterruptedAndShortCallsChangeNothing) {
  TFaultRig rig(100, TBefore::Document);
  TFaultyFileSystem clean;
  const TRunResult whole = rig.Run(clean);
  ASSERT_TRUE(whole.Converted);

  for (TCall call : {kRead, kWrite}) {
    for (int k = 1; k <= clean.Calls[call]; ++k) {
      SCOPED_TRACE(std::string(kCallNames[call]) + " " + std::to_string(k));
      TFaultyFileSystem fs;
      fs.FailCall = call;
      fs.FailAt = k;
      fs.FailErrno = EINTR;
      const TRunResult got = rig.Run(fs);
      EXPECT_TRUE(got.Converted) << got.Message;
      EXPECT_EQ(got.After, whole.After);
    }
  }

  TFaultyFileSystem trickle;
  trickle.WriteLimit = 1000;
  const TRunResult got = rig.Run(trickle);
  EXPECT_TRUE(got.Converted) << got.Message;
  EXPECT_EQ(got.After, whole.After);
  EXPECT_GT(trickle.Calls[kWrite], clean.Calls[kWrite]);
  rig.ExpectInputsUnchanged();
}

}  // namespace
}  // namespace tavrix
