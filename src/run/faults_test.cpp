// Every file call of a run made to fail in turn: the run must end with the right message, close
// everything, leave the capture and the rule files alone and leave exactly what reached the file
// before the failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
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
using test::TTempDir;
using test::WriteFile;

enum TCall { kOpen, kRead, kWrite, kClose, kStat, kFStat, kCallKinds };
const char* const kCallNames[] = {"Open", "Read", "Write", "Close", "Stat", "FStat"};

// The real file system, with the k-th call of one kind made to fail and a record of what
// reached the files.
class TFaultyFileSystem : public TFileSystem {
 public:
  TCall FailCall = kOpen;
  int FailAt = 0;  // counted from 1; 0: nothing fails
  int FailErrno = EIO;
  std::size_t WriteLimit = 0;  // the most a write takes; 0: all

  std::array<int, kCallKinds> Calls{};
  std::string Written;     // what the successful writes delivered, in order
  std::string FailedPath;  // the file the failing call concerned
  int WritesAfterFailure = 0;
  std::map<int, std::string> Open_;  // descriptors the run holds, with their paths

  int Open(const char* path, int flags, mode_t mode) override {
    if (Fails(kOpen, path)) return -1;
    const int fd = TFileSystem::Open(path, flags, mode);
    if (fd >= 0) Open_[fd] = path;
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
    const ssize_t put = TFileSystem::Write(fd, buffer, size);
    if (put > 0) Written.append(static_cast<const char*>(buffer), static_cast<std::size_t>(put));
    return put;
  }
  int Close(int fd) override {
    const std::string path = Path(fd);
    Open_.erase(fd);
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

 private:
  std::string Path(int fd) const {
    auto it = Open_.find(fd);
    return it == Open_.end() ? "?" : it->second;
  }
  bool Fails(TCall call, const std::string& path) {
    if (++Calls[call] != FailAt || call != FailCall) return false;
    failed_ = true;
    FailedPath = path;
    errno = FailErrno;
    return true;
  }
  // The capture is read on a thread of its own while the document is written.
  std::atomic<bool> failed_ = false;
};

std::string FixturePath(const std::string& name) {
  std::string here = __FILE__;
  return here.substr(0, here.rfind("/src/run/")) + "/tests/fixtures/faults/" + name;
}

struct TRunResult {
  bool Converted = false;
  bool OtherException = false;  // something left the run instead of its outcome
  std::string Message;
  std::optional<std::string> Output;
};

// A capture with both rule files in a folder of its own, converted with the damage summary on.
class TFaultRig {
 public:
  explicit TFaultRig(int copies) {
    const std::string one = ReadFile(FixturePath("capture.txt"));
    for (int i = 0; i < copies; ++i) capture_ += one;
    data_ = ReadFile(FixturePath("data.txt"));
    qvz_ = ReadFile(FixturePath("QVZdata.txt"));
    WriteFile(dir_.File("capture.txt"), capture_);
    WriteFile(dir_.File("data.txt"), data_);
    WriteFile(dir_.File("QVZdata.txt"), qvz_);
  }

  std::string CapturePath() const { return dir_.File("capture.txt"); }
  std::string OutputPath() const { return dir_.File("capture.html"); }
  bool IsRuleFile(const std::string& path) const {
    return path == dir_.File("data.txt") || path == dir_.File("QVZdata.txt");
  }

  TRunResult Run(TFaultyFileSystem& fs) {
    std::filesystem::remove(OutputPath());
    TRunResult result;
    try {
      const TOutcome outcome = Convert(test::RequestIn(dir_, test::Html()), fs);
      result.Converted = outcome.Converted;
      result.Message = outcome.Message;
    } catch (...) {
      result.OtherException = true;
    }
    if (test::FileExists(OutputPath())) result.Output = ReadFile(OutputPath());
    return result;
  }

  void ExpectInputsUnchanged() const {
    EXPECT_EQ(ReadFile(CapturePath()), capture_);
    EXPECT_EQ(ReadFile(dir_.File("data.txt")), data_);
    EXPECT_EQ(ReadFile(dir_.File("QVZdata.txt")), qvz_);
  }

 private:
  TTempDir dir_;
  std::string capture_, data_, qvz_;
};

struct TFault {
  TCall Call;
  int Errno;
  const char* Message;  // nullptr: the call is allowed to fail without ending the run
};

std::ostream& operator<<(std::ostream& out, const TFault& fault) {
  return out << kCallNames[fault.Call] << "/" << fault.Errno;
}

class EveryCallFails : public ::testing::TestWithParam<std::tuple<TFault, int>> {};

TEST_P(EveryCallFails, RunEndsCleanlyWithWhatWasWritten) {
  const auto [fault, copies] = GetParam();
  TFaultRig rig(copies);

  TFaultyFileSystem clean;
  const TRunResult whole = rig.Run(clean);
  ASSERT_TRUE(whole.Converted) << whole.Message;
  ASSERT_TRUE(whole.Output.has_value());
  ASSERT_EQ(*whole.Output, clean.Written);
  const int total = clean.Calls[fault.Call];
  ASSERT_GT(total, 0);
  if (fault.Call == kWrite && copies > 1) {
    ASSERT_GT(total, 2) << "the document needs several writes";
  }
  if (fault.Call == kRead && copies > 1) {
    ASSERT_GT(total, 6) << "the capture needs several reads";
  }

  std::size_t lastReadPrefix = 0;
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
    // The rules are read before the capture is opened: a failure there leaves no document.
    if (!got.Converted && rig.IsRuleFile(fs.FailedPath)) {
      EXPECT_FALSE(got.Output.has_value());
    }

    if (!fault.Message) {
      // Only a check is lost: the run may go on, but must then write the whole document.
      if (got.Converted) {
        EXPECT_EQ(got.Output, whole.Output);
      } else {
        EXPECT_EQ(got.Message, "I/O error 5");
      }
      continue;
    }
    ASSERT_FALSE(got.Converted);
    EXPECT_EQ(got.Message, fault.Message);

    if (rig.IsRuleFile(fs.FailedPath)) continue;
    if (fault.Call == kOpen) {
      EXPECT_FALSE(got.Output.has_value());
      continue;
    }
    ASSERT_TRUE(got.Output.has_value());
    EXPECT_EQ(*got.Output, fs.Written);
    EXPECT_EQ(whole.Output->compare(0, got.Output->size(), *got.Output), 0)
        << "not a prefix of the whole document";
    switch (fault.Call) {
      case kWrite:
        // Exactly the earlier writes, and nothing written after the failed one.
        EXPECT_EQ(*got.Output, clean.Written.substr(0, fs.Written.size()));
        EXPECT_LT(got.Output->size(), whole.Output->size());
        EXPECT_EQ(fs.WritesAfterFailure, 0);
        break;
      case kRead:
        // A later failing read can only leave more of the document, never the end of it.
        EXPECT_LT(got.Output->size(), whole.Output->size());
        EXPECT_GE(got.Output->size(), lastReadPrefix);
        lastReadPrefix = got.Output->size();
        break;
      case kClose:
        // The output and then the capture are closed only once the document is complete.
        EXPECT_EQ(*got.Output, *whole.Output);
        break;
      default:
        break;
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
    {kFStat, EIO, nullptr},
    {kStat, EIO, nullptr},
};

// One copy of the capture makes a document of a single write; a hundred need several reads and
// several writes.
INSTANTIATE_TEST_SUITE_P(Faults, EveryCallFails,
                         ::testing::Combine(::testing::ValuesIn(kFaults),
                                            ::testing::Values(1, 100)),
                         [](const auto& info) {
                           const TFault& fault = std::get<0>(info.param);
                           return std::string(kCallNames[fault.Call]) + "_" +
                                  std::to_string(fault.Errno) + "_x" +
                                  std::to_string(std::get<1>(info.param));
                         });

// An interrupted call is made again, and short writes are finished: the document stays the same.
TEST(Faults, InterruptedAndShortCallsChangeNothing) {
  TFaultRig rig(100);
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
      EXPECT_EQ(got.Output, whole.Output);
    }
  }

  TFaultyFileSystem trickle;
  trickle.WriteLimit = 1000;
  const TRunResult got = rig.Run(trickle);
  EXPECT_TRUE(got.Converted) << got.Message;
  EXPECT_EQ(got.Output, whole.Output);
  EXPECT_GT(trickle.Calls[kWrite], clean.Calls[kWrite]);
  rig.ExpectInputsUnchanged();
}

}  // namespace
}  // namespace tavrix
