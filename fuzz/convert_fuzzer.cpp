// Fuzzes a whole conversion: rule files, capture and options all come from the input.
//
// Input layout: four header bytes, then data.txt, QVZdata.txt and the capture, separated by
// kSeparator. With one part there is only a capture (no rule file); with two, data.txt and the
// capture; from three on, the rest after the second separator is the capture.
//
//   byte 0: bit 0 forum markup, bit 1 damage counted, bit 2 terminal font, bit 3 font size 2;
//           bits 4-7 the largest read the file system grants in the second run (0: any)
//   byte 1: bits 0-3 the largest write it accepts in the second run (0: any);
//           bits 4-7 which capture name the run is given
//   byte 2: the file call (of every kind counted together) that fails in the third run (0: none)
//   byte 3: bits 0-1 how the capture is read: 0 or 3 by its first bytes, 1 as text, 2 as a
//           terminal stream; bits 2-4 the form: 1 the modern page, 2 BBCode, 3 Discord, any other
//           the classic one bit 0 of byte 0 names; bit 5 a CSV report, not JSON; bit 6 the
//           classic palette; bit 7 posts of at most 150 characters
//
// When the capture's size is odd, an older document (of mode 0640) is at the document's path
// before every run.
//
// Every input is converted three times, over an in-memory file system:
//   1. plainly;
//   2. with short reads and short writes, which must give exactly the same result;
//   3. with one file call failing, which must end in that I/O failure, or change nothing when the
//      run makes fewer calls or the call only checked something.
// Then the rule index is checked against trying every rule in turn, line by line, the rule check
// against the rule set loaded, the explanation of the capture for one line per capture line, and
// every line a terminal gives must hold only the bytes it writes.
// After each run no file may be open, the capture and the rule files must be as they were, no
// other file may be left, and the document's path must hold the new document with the old one's
// mode when the run converted, and else exactly what it held before.
// Anything that escapes a run (every failure of the converter's own ends it with its message) is
// reported as a crash.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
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
#include "rules/check.h"
#include "rules/ruleindex.h"
#include "rules/ruleset.h"
#include "run/run.h"
#include "text/failure.h"
#include "text/filesystem.h"
#include "text/memoryfs.h"
#include "text/terminal.h"
#include "text/textfile.h"

namespace {

using namespace tavrix;

constexpr std::string_view kSeparator("\0SEP\0", 5);
constexpr char kFolder[] = "/mem";
constexpr char kOtherFolder[] = "/mem.x";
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

// The files of a run in memory, with reads and writes cut short and one call failing as an input
// asks.
class TFuzzFileSystem : public TMemoryFileSystem {
 public:
  unsigned FailAt = 0;  // the failing call, counted from 1; 0: none
  unsigned Calls = 0;
  bool Failed = false;

  TFuzzFileSystem() : TMemoryFileSystem(kFolder) { Folders.insert(kOtherFolder); }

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

 protected:
  bool Fails() override {
    if (++Calls != FailAt) return false;
    Failed = true;
    return true;
  }
};

struct TResult {
  bool Failed = false;
  std::string Message;
  std::optional<std::string> Output;
  std::optional<std::string> Report;
  bool operator==(const TResult&) const = default;
};

struct TInput {
  TOptions Options;
  std::size_t ReadLimit = 0;
  std::size_t WriteLimit = 0;
  unsigned FailAt = 0;
  std::string Capture;
  std::string Output;
  TReportForm Report = TReportForm::Json;
  std::string ReportPath;
  TInputMode Mode = TInputMode::Auto;
  std::map<std::string, TMemoryFileSystem::TFile> Files;  // before every run
  // What is at the document's path before every run, when it is no input.
  std::optional<TMemoryFileSystem::TFile> Before;
};

std::size_t Limit(unsigned nibble) { return nibble == 0 ? 0 : std::size_t{1} << (nibble - 1); }

TInput Parse(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[4] = {0, 0, 0, 0};
  const std::size_t headerSize = std::min<std::size_t>(size, 4);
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
  const TInputMode modes[] = {TInputMode::Auto, TInputMode::Text, TInputMode::Terminal,
                              TInputMode::Auto};
  in.Mode = modes[header[3] & 3];
  const unsigned form = (header[3] >> 2) & 7;
  if (form == 1) in.Options.Form = TForm::Page;
  if (form == 2) in.Options.Form = TForm::BBCode;
  if (form == 3) in.Options.Form = TForm::Discord;
  in.Report = (header[3] & 0x20) ? TReportForm::Csv : TReportForm::Json;
  if (header[3] & 0x40) in.Options.Palette = TPalette::Classic;
  if ((header[3] & 0x80) && (form == 2 || form == 3)) in.Options.MaxChars = 150;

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
  in.Output = DocumentName(in.Capture, in.Options.Form);
  in.ReportPath = ReportName(in.Capture, "", in.Report);
  if (parts.back().size() % 2 == 1 && !in.Files.count(in.Output)) {
    in.Before = TMemoryFileSystem::TFile{"an older document\r\n", inode++, 0640};
    in.Files[in.Output] = *in.Before;
  }
  return in;
}

// One run; checks what every run must leave behind, however it ends. One thread, so that the
// failing call is the same in every run of an input; short stretches, so that the lines of a
// capture are read in several.
TResult Run(TFuzzFileSystem& fs, const TInput& in, std::size_t readLimit, std::size_t writeLimit,
            unsigned failAt) {
  fs.Reset(in.Files, readLimit, writeLimit, failAt);
  TRequest request;
  request.Capture = in.Capture;
  request.Output = in.Output;
  request.RuleFolder = kFolder;
  request.Options = in.Options;
  request.Input = in.Mode;
  request.ReadAhead = false;
  request.ReadAheadBytes = 64;
  request.Report = in.Report;
  request.ReportPath = in.ReportPath;
  const TOutcome outcome = Convert(request, fs);
  TResult result;
  result.Failed = !outcome.Converted;
  result.Message = outcome.Message;
  CHECK(!fs.AnyOpen(), "a file is left open");
  CHECK(!fs.AnyUnlinked(), "an unlinked file is left");
  CHECK(!result.Failed || !result.Message.empty());
  const bool outputIsInput = in.Files.count(in.Output) && !in.Before;
  for (const auto& [path, file] : in.Files) {
    if (path == in.Output && !outputIsInput) continue;
    auto now = fs.Files.find(path);
    CHECK(now != fs.Files.end() && now->second == file, path);
  }
  for (const auto& [path, file] : fs.Files) {
    CHECK(in.Files.count(path) || path == in.Output || path == in.ReportPath,
          "a file is left behind: " + path);
  }

  auto out = fs.Files.find(in.Output);
  if (outputIsInput) return result;
  if (result.Failed) {
    // Whatever was at the document's path stays as it was.
    CHECK(in.Before ? out != fs.Files.end() && out->second == *in.Before : out == fs.Files.end(),
          "a failed run changed the document's path");
  } else {
    CHECK(out != fs.Files.end(), "a converted run left no document");
    // The new document keeps the old one's mode.
    if (in.Before) CHECK(out->second.Mode == in.Before->Mode);
  }
  if (out != fs.Files.end()) result.Output = out->second.Bytes;
  // The report, when the run wrote one.
  auto report = fs.Files.find(in.ReportPath);
  if (report != fs.Files.end() && !in.Files.count(in.ReportPath))
    result.Report = report->second.Bytes;
  if (!result.Failed) CHECK(result.Report.has_value(), "a converted run left no report");
  return result;
}

// The rule index must pick, for every capture line, the rule that trying the rules one by one in
// file order picks.
void CheckRuleIndex(TFuzzFileSystem& fs, const TInput& in) {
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
  const bool terminal = in.Mode == TInputMode::Terminal ||
                        (in.Mode == TInputMode::Auto && LooksLikeTerminalStream(capture));
  TTerminalLines terminalLines(capture);
  TLineSource& lines = terminal ? static_cast<TLineSource&>(terminalLines) : capture;
  std::string line;
  while (lines.AppendNext(line)) {
    if (terminal) {
      for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        CHECK((b >= 32 && b != 127) || b == 9, "a terminal line holds byte " + std::to_string(b));
      }
    }
    const long expected = test::FirstRuleByTrying(rules->Rules(), line);
    const long found = rules->Index().FindFirst(line, scratch);
    CHECK(found == expected, "the index picked rule " + std::to_string(found) + " instead of " +
                                 std::to_string(expected));
    line.clear();
  }
  capture.Close();
}

// The rule check reads what a run loads, and writes each finding as one line; the explanation
// has a header and then one line of six fields for each capture line, numbered in turn.
void CheckRuleCheckAndExplanation(TFuzzFileSystem& fs, const TInput& in) {
  fs.Reset(in.Files, 0, 0, 0);
  const TRuleCheck check = CheckRules(kFolder, fs);
  CHECK(!fs.AnyOpen(), "the rule check left a file open");
  for (const TRuleFinding& finding : check.Findings) {
    const std::string line = FindingLine(finding);
    CHECK(line.find_first_of("\r\n") == std::string::npos, line);
  }
  std::unique_ptr<const TRuleSet> rules;
  try {
    rules = TRuleSet::Load(kFolder, fs);
  } catch (const TFailure&) {
    return;
  }
  CHECK(check.Rules == rules->Rules().size() && check.RosterNames == rules->Roster().Size(),
        "the rule check counted other rules than a run loads");

  TRequest request;
  request.Capture = in.Capture;
  request.Output = "/mem/explained";
  request.RuleFolder = kFolder;
  request.Options = in.Options;
  request.Options.Explain = true;
  request.ReadAhead = false;
  if (!Convert(request, fs).Converted) return;
  // The lines are numbered from 1 as the run reads them, whatever reads them (the text file or
  // what a terminal makes of it).
  std::string_view explained = fs.Files.at(request.Output).Bytes;
  std::size_t rows = 0;
  while (!explained.empty()) {
    const std::size_t end = explained.find('\n');
    CHECK(end != std::string_view::npos, "an explanation's line without its end");
    const std::string_view row = explained.substr(0, end);
    CHECK(std::count(row.begin(), row.end(), '\t') == 5, std::string(row));
    CHECK(row.find('\r') == std::string_view::npos, std::string(row));
    if (rows > 0) {
      CHECK(row.substr(0, row.find('\t')) == std::to_string(rows), std::string(row));
    }
    explained.remove_prefix(end + 1);
    ++rows;
  }
  CHECK(rows > 0, "an explanation without its header");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TInput in = Parse(data, size);
  TFuzzFileSystem fs;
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
      // A call that only checks something may fail without ending the run, which must then
      // convert as the first one did. A failure in the clean-up after another leaves that one
      // standing.
      const bool ioFailure =
          faulty.Failed && std::string_view(faulty.Message).ends_with("I/O error 5");
      CHECK(faulty == plain || ioFailure, faulty.Message);
    }
  }
  CheckRuleIndex(fs, in);
  CheckRuleCheckAndExplanation(fs, in);
  return 0;
}
