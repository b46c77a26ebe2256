// Fuzzes a whole conversion: rule files, capture and options all come from the input.
//
// Input layout: three header bytes, then data.txt, QVZdata.txt and the capture, separated by
// kSeparator. With one part there is only a capture (no rule file); with two, data.txt and the
// capture; from three on, the rest after the second separator is the capture.
//
//   byte 0: bit 0 Forum, bit 1 chkdmg, bit 2 chkmono, bit 3 chkFontSize;
//           bits 4-7 the largest read the file system grants in the second run (0: any)
//   byte 1: bits 0-3 the largest write it accepts in the second run (0: any);
//           bits 4-7 which capture name the run is given
//   byte 2: the I/O call (reads and writes counted together) that fails in the third run (0: none)
//
// Every input is converted three times on one converter, over an in-memory file system:
//   1. plainly;
//   2. with short reads and short writes, which must give exactly the same result;
//   3. with one read or write failing, which must end in that I/O failure with a prefix of the
//      first run's document, or change nothing when the run makes fewer calls.
// Then the rule index is checked against trying every rule in turn, line by line.
// After each run no file may be open, the capture and the rule files must be as they were and
// the busy cursor must be down. Anything other than the converter's own failures escapes and is
// reported as a crash.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.h"
#include "core/failure.h"
#include "core/filesystem.h"
#include "core/host.h"
#include "core/textfile.h"
#include "rules/ruleindex.h"

namespace {

using namespace tavrix;

constexpr std::string_view kSeparator("\0SEP\0", 5);
constexpr char kFolder[] = "/mem";
constexpr char kDataTxt[] = "/mem/data.txt";
constexpr char kQvzTxt[] = "/mem/QVZdata.txt";
// Descriptors far above any the process holds, so that the library's fcntl on them is harmless.
constexpr int kFirstFd = 10000000;

const char* const kCaptureNames[] = {
    "/mem/capture.txt", "/mem/capture.html", "/mem/capture", "/mem/x.abcdef",
    "/mem/log.",        "/mem/a.b.CAP",      "/mem.x/ab",
};

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "\n*** invariant broken: %s %s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

#define CHECK(cond, ...)                                 \
  do {                                                   \
    if (!(cond)) Fail(#cond __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

class TMemoryFileSystem : public TFileSystem {
 public:
  struct TFile {
    std::string Bytes;
    ino_t Inode;
  };

  std::map<std::string, TFile> Files;
  std::size_t ReadLimit = 0;   // 0: no limit
  std::size_t WriteLimit = 0;  // 0: no limit
  unsigned FailAt = 0;         // the failing read or write, counted from 1; 0: none
  unsigned Calls = 0;
  bool Failed = false;

  void Reset(std::map<std::string, TFile> files, std::size_t readLimit, std::size_t writeLimit,
             unsigned failAt) {
    CHECK(open_.empty());
    Files = std::move(files);
    ReadLimit = readLimit;
    WriteLimit = writeLimit;
    FailAt = failAt;
    Calls = 0;
    Failed = false;
  }
  bool AnyOpen() const { return !open_.empty(); }

  int Open(const char* path, int flags, mode_t) override {
    auto it = Files.find(path);
    if (it == Files.end()) {
      if (!(flags & O_CREAT)) return Error(ENOENT);
      if (std::string_view(path).rfind(kFolder, 0) != 0) return Error(ENOENT);
      it = Files.emplace(path, TFile{"", static_cast<ino_t>(Files.size() + 100)}).first;
    } else if (flags & O_TRUNC) {
      it->second.Bytes.clear();
    }
    const int fd = kFirstFd + nextFd_++;
    open_[fd] = TOpen{it->first, 0, (flags & O_ACCMODE) != O_RDONLY};
    return fd;
  }

  ssize_t Read(int fd, void* buffer, size_t size) override {
    auto it = open_.find(fd);
    if (it == open_.end()) return Error(EBADF);
    if (Inject()) return Error(EIO);
    const std::string& bytes = Files.at(it->second.Path).Bytes;
    std::size_t n = std::min(size, bytes.size() - std::min(bytes.size(), it->second.Offset));
    if (ReadLimit) n = std::min(n, ReadLimit);
    std::memcpy(buffer, bytes.data() + it->second.Offset, n);
    it->second.Offset += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t Write(int fd, const void* buffer, size_t size) override {
    auto it = open_.find(fd);
    if (it == open_.end() || !it->second.Writable) return Error(EBADF);
    if (Inject()) return Error(EIO);
    std::size_t n = WriteLimit ? std::min(size, WriteLimit) : size;
    std::string& bytes = Files.at(it->second.Path).Bytes;
    bytes.replace(it->second.Offset, n, static_cast<const char*>(buffer), n);
    it->second.Offset += n;
    return static_cast<ssize_t>(n);
  }

  int Close(int fd) override { return open_.erase(fd) ? 0 : Error(EBADF); }

  int Stat(const char* path, struct stat* info) override {
    auto it = Files.find(path);
    if (it == Files.end()) return Error(ENOENT);
    Describe(it->second, info);
    return 0;
  }

  int FStat(int fd, struct stat* info) override {
    auto it = open_.find(fd);
    if (it == open_.end()) return Error(EBADF);
    Describe(Files.at(it->second.Path), info);
    return 0;
  }

 private:
  struct TOpen {
    std::string Path;
    std::size_t Offset;
    bool Writable;
  };

  static int Error(int err) {
    errno = err;
    return -1;
  }
  static void Describe(const TFile& file, struct stat* info) {
    std::memset(info, 0, sizeof *info);
    info->st_dev = 1;
    info->st_ino = file.Inode;
    info->st_mode = S_IFREG | 0644;
    info->st_size = static_cast<off_t>(file.Bytes.size());
  }
  bool Inject() {
    if (++Calls != FailAt) return false;
    Failed = true;
    return true;
  }

  std::map<int, TOpen> open_;
  int nextFd_ = 0;
};

class TFuzzHost : public TConverterHost {
 public:
  explicit TFuzzHost(std::string capture) : capture_(std::move(capture)) {}
  std::vector<bool> Cursor;

  std::optional<std::string> ChooseCaptureFile(const std::string&, const std::string&) override {
    return capture_;
  }
  void ShowRefusal(const std::string&) override {
    Fail("refusal of a capture that is no data file");
  }
  void SetBusyCursor(bool on) override { Cursor.push_back(on); }
  std::string RuleFolder() override { return kFolder; }

 private:
  std::string capture_;
};

struct TResult {
  bool Failed = false;
  std::string Message;
  std::optional<std::string> Output;
  bool operator==(const TResult&) const = default;
};

struct TInput {
  TConversionOptions Options;
  std::size_t ReadLimit = 0;
  std::size_t WriteLimit = 0;
  unsigned FailAt = 0;
  std::string Capture;
  std::map<std::string, TMemoryFileSystem::TFile> Files;
};

std::size_t Limit(unsigned nibble) { return nibble == 0 ? 0 : std::size_t{1} << (nibble - 1); }

TInput Parse(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[3] = {0, 0, 0};
  const std::size_t headerSize = std::min<std::size_t>(size, 3);
  std::memcpy(header, data, headerSize);
  std::string_view rest(reinterpret_cast<const char*>(data) + headerSize, size - headerSize);

  TInput in;
  in.Options.Forum = header[0] & 1;
  in.Options.chkdmg = header[0] & 2;
  in.Options.chkmono = header[0] & 4;
  in.Options.chkFontSize = header[0] & 8;
  in.ReadLimit = Limit(header[0] >> 4);
  in.WriteLimit = Limit(header[1] & 15);
  in.Capture = kCaptureNames[(header[1] >> 4) % std::size(kCaptureNames)];
  in.FailAt = header[2];

  std::vector<std::string_view> parts;
  while (parts.size() < 2) {
    const std::size_t at = rest.find(kSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kSeparator.size());
  }
  parts.push_back(rest);

  ino_t inode = 1;
  auto add = [&](const std::string& path, std::string_view bytes) {
    in.Files[path] = TMemoryFileSystem::TFile{std::string(bytes), inode++};
  };
  if (parts.size() >= 2) add(kDataTxt, parts[0]);
  if (parts.size() >= 3) add(kQvzTxt, parts[1]);
  add(in.Capture, parts.back());
  return in;
}

// One run; checks what every run must leave behind, however it ends.
TResult Run(TCaptureConverter& converter, TMemoryFileSystem& fs, const TInput& in,
            std::size_t readLimit, std::size_t writeLimit, unsigned failAt) {
  fs.Reset(in.Files, readLimit, writeLimit, failAt);
  TFuzzHost host(in.Capture);
  TResult result;
  try {
    const TRunOutcome outcome = converter.RunConversion(in.Options, host);
    CHECK(outcome == TRunOutcome::Converted);
  } catch (const TFailure& failure) {
    result.Failed = true;
    result.Message = failure.what();
  }
  CHECK(!fs.AnyOpen(), "a file is left open");
  for (const auto& [path, file] : in.Files) {
    CHECK(fs.Files.at(path).Bytes == file.Bytes, path);
  }
  CHECK(host.Cursor.empty() || host.Cursor == std::vector<bool>({true, false}));
  CHECK(!result.Failed || !result.Message.empty());
  if (!result.Failed) CHECK(host.Cursor.size() == 2);

  if (converter.OutFileName != in.Capture) {
    auto out = fs.Files.find(converter.OutFileName);
    if (out != fs.Files.end() && !in.Files.count(out->first)) result.Output = out->second.Bytes;
  }
  if (!result.Failed) CHECK(result.Output.has_value(), "a converted run left no document");
  return result;
}

// The rule index must pick, for every capture line, the rule that trying the rules one by one in
// file order picks.
void CheckRuleIndex(TCaptureConverter& converter, TMemoryFileSystem& fs, const TInput& in) {
  fs.Reset(in.Files, 0, 0, 0);
  converter.RuleFolder = kFolder;
  converter.ReaddataFile();
  const std::vector<std::string> rules = *converter.Rules;
  TRuleIndex index;
  index.Build(rules);
  TTextInput capture(&fs);
  capture.Open(in.Capture);
  std::string line;
  while (!capture.AtEnd()) {
    capture.ReadLine(line);
    long expected = -1;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const std::size_t e = rules[i].find('=');
      const std::string pattern = e == std::string::npos ? rules[i] : rules[i].substr(e + 1);
      if (converter.Match(line, pattern)) {
        expected = static_cast<long>(i);
        break;
      }
    }
    const long found = index.FindFirst(line);
    CHECK(found == expected, "the index picked rule " + std::to_string(found) + " instead of " +
                                 std::to_string(expected));
  }
  capture.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TInput in = Parse(data, size);
  TMemoryFileSystem fs;
  TCaptureConverter converter(&fs);
  // One thread, so that the failing call is the same in every run of an input; short stretches,
  // so that the lines of a capture are read in several.
  converter.ReadAhead = false;
  converter.ReadAheadBytes = 64;

  const TResult plain = Run(converter, fs, in, 0, 0, 0);
  const unsigned calls = fs.Calls;

  const TResult chunked = Run(converter, fs, in, in.ReadLimit, in.WriteLimit, 0);
  CHECK(chunked == plain, "short reads or writes changed the result");

  if (in.FailAt != 0) {
    const TResult faulty = Run(converter, fs, in, 0, 0, in.FailAt);
    if (in.FailAt > calls) {
      CHECK(!fs.Failed);
      CHECK(faulty == plain, "a run changed though no call failed");
    } else {
      CHECK(fs.Failed);
      CHECK(faulty.Failed);
      // A write that fails in the clean-up after another failure leaves that failure standing.
      CHECK(faulty.Message == "I/O error 5" || (plain.Failed && faulty.Message == plain.Message),
            faulty.Message);
      if (faulty.Output) {
        CHECK(plain.Output.has_value());
        CHECK(plain.Output->compare(0, faulty.Output->size(), *faulty.Output) == 0,
              "the document of a failed run is no prefix of the whole one");
      }
    }
  }
  CheckRuleIndex(converter, fs, in);
  return 0;
}
