// Fuzzes a whole conversion: rule files, capture and options all come from the input.
//
// Input layout: three header bytes, then data.txt, QVZdata.txt and the capture, separated by
// kSeparator. With one part there is only a capture (no rule file); with two, data.txt and the
// capture; from three on, the rest after the second separator is the capture.
//
//   byte 0: bit 0 forum markup, bit 1 damage counted, bit 2 terminal font, bit 3 font size 2;
//           bits 4-7 the largest read the file system grants in the second run (0: any)
//   byte 1: bits 0-3 the largest write it accepts in the second run (0: any);
//           bits 4-7 which capture name the run is given
//   byte 2: the I/O call (reads and writes counted together) that fails in the third run (0: none)
//
// Every input is converted three times, over an in-memory file system:
//   1. plainly;
//   2. with short reads and short writes, which must give exactly the same result;
//   3. with one read or write failing, which must end in that I/O failure with a prefix of the
//      first run's document, or change nothing when the run makes fewer calls.
// Then the rule index is checked against trying every rule in turn, line by line.
// After each run no file may be open, and the capture and the rule files must be as they were.
// Anything that escapes a run (every failure of the converter's own ends it with its message) is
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

#include "reference.h"
#include "rules/ruleindex.h"
#include "rules/ruleset.h"
#include "run/run.h"
#include "text/failure.h"
#include "text/filesystem.h"
#include "text/memoryfs.h"
#include "text/textfile.h"

namespace {

using namespace tavrix;

constexpr std::string_view kSeparator("\0SEP\0", 5);
constexpr char kFolder[] = "/mem";
constexpr char kDataTxt[] = "/mem/data.txt";
constexpr char kQvzTxt[] = "/mem/QVZdata.txt";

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

// The files of a run in memory, with reads and writes cut short or failing as an input asks.
class TFaultyFileSystem : public TMemoryFileSystem {
 public:
  std::size_t ReadLimit = 0;   // 0: no limit
  std::size_t WriteLimit = 0;  // 0: no limit
  unsigned FailAt = 0;         // the failing read or write, counted from 1; 0: none
  unsigned Calls = 0;
  bool Failed = false;

  TFaultyFileSystem() : TMemoryFileSystem(kFolder) {}

  void Reset(std::map<std::string, TFile> files, std::size_t readLimit, std::size_t writeLimit,
             unsigned failAt) {
    CHECK(!AnyOpen());
    Files = std::move(files);
    ReadLimit = readLimit;
    WriteLimit = writeLimit;
    FailAt = failAt;
    Calls = 0;
    Failed = false;
  }

  ssize_t Read(int fd, void* buffer, size_t size) override {
    if (!OpenFile(fd)) return Error(EBADF);
    if (Inject()) return Error(EIO);
    return TMemoryFileSystem::Read(fd, buffer, ReadLimit ? std::min(size, ReadLimit) : size);
  }

  ssize_t Write(int fd, const void* buffer, size_t size) override {
    const TOpenFile* file = OpenFile(fd);
    if (!file || !file->Writable) return Error(EBADF);
    if (Inject()) return Error(EIO);
    return TMemoryFileSystem::Write(fd, buffer, WriteLimit ? std::min(size, WriteLimit) : size);
  }

 private:
  bool Inject() {
    if (++Calls != FailAt) return false;
    Failed = true;
    return true;
  }
};

struct TResult {
  bool Failed = false;
  std::string Message;
  std::optional<std::string> Output;
  bool operator==(const TResult&) const = default;
};

struct TInput {
  TOptions Options;
  std::size_t ReadLimit = 0;
  std::size_t WriteLimit = 0;
  unsigned FailAt = 0;
  std::string Capture;
  std::map<std::string, TFaultyFileSystem::TFile> Files;
};

std::size_t Limit(unsigned nibble) { return nibble == 0 ? 0 : std::size_t{1} << (nibble - 1); }

TInput Parse(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[3] = {0, 0, 0};
  const std::size_t headerSize = std::min<std::size_t>(size, 3);
  std::memcpy(header, data, headerSize);
  std::string_view rest(reinterpret_cast<const char*>(data) + headerSize, size - headerSize);

  TInput in;
  in.Options.Form = (header[0] & 1) ? TForm::Forum : TForm::Html;
  in.Options.CountDamage = header[0] & 2;
  in.Options.TerminalFont = header[0] & 4;
  in.Options.FontSize = (header[0] & 8) ? 2 : 3;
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
    in.Files[path] = TFaultyFileSystem::TFile{std::string(bytes), inode++};
  };
  if (parts.size() >= 2) add(kDataTxt, parts[0]);
  if (parts.size() >= 3) add(kQvzTxt, parts[1]);
  add(in.Capture, parts.back());
  return in;
}

// One run; checks what every run must leave behind, however it ends. One thread, so that the
// failing call is the same in every run of an input; short stretches, so that the lines of a
// capture are read in several.
TResult Run(TFaultyFileSystem& fs, const TInput& in, std::size_t readLimit, std::size_t writeLimit,
            unsigned failAt) {
  fs.Reset(in.Files, readLimit, writeLimit, failAt);
  TRequest request;
  request.Capture = in.Capture;
  request.Output = DocumentName(in.Capture, in.Options.Form);
  request.RuleFolder = kFolder;
  request.Options = in.Options;
  request.ReadAhead = false;
  request.ReadAheadBytes = 64;
  const TOutcome outcome = Convert(request, fs);
  TResult result;
  result.Failed = !outcome.Converted;
  result.Message = outcome.Message;
  CHECK(!fs.AnyOpen(), "a file is left open");
  for (const auto& [path, file] : in.Files) {
    CHECK(fs.Files.at(path).Bytes == file.Bytes, path);
  }
  CHECK(!result.Failed || !result.Message.empty());

  if (request.Output != in.Capture) {
    auto out = fs.Files.find(request.Output);
    if (out != fs.Files.end() && !in.Files.count(out->first)) result.Output = out->second.Bytes;
  }
  if (!result.Failed) CHECK(result.Output.has_value(), "a converted run left no document");
  return result;
}

// The rule index must pick, for every capture line, the rule that trying the rules one by one in
// file order picks.
void CheckRuleIndex(TFaultyFileSystem& fs, const TInput& in) {
  fs.Reset(in.Files, 0, 0, 0);
  std::unique_ptr<const TRuleSet> rules;
  try {
    rules = TRuleSet::Load(kFolder, fs);
  } catch (const TFailure&) {
    return;
  }
  TRuleIndex::TScratch scratch;
  TTextInput capture(fs);
  capture.Open(in.Capture);
  std::string line;
  while (!capture.AtEnd()) {
    capture.ReadLine(line);
    const long expected = test::FirstRuleByTrying(rules->Rules(), line);
    const long found = rules->Index().FindFirst(line, scratch);
    CHECK(found == expected, "the index picked rule " + std::to_string(found) + " instead of " +
                                 std::to_string(expected));
  }
  capture.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TInput in = Parse(data, size);
  TFaultyFileSystem fs;
  const TResult plain = Run(fs, in, 0, 0, 0);
  const unsigned calls = fs.Calls;

  const TResult chunked = Run(fs, in, in.ReadLimit, in.WriteLimit, 0);
  CHECK(chunked == plain, "short reads or writes changed the result");

  if (in.FailAt != 0) {
    const TResult faulty = Run(fs, in, 0, 0, in.FailAt);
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
  CheckRuleIndex(fs, in);
  return 0;
}
