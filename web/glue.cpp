// The converter of the web page: the conversion core behind the few calls the page's worker makes
// (worker.js), over files held in memory. The page's controls are those of the core's table
// (run/controls.h), described for the page (describe.cpp): it builds its controls from the
// description, and its tests map the command line's options onto them by the spellings each choice
// carries.
#include "glue.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "rules/check.h"
#include "run/controls.h"
#include "run/examine.h"
#include "run/run.h"
#include "text/atomicfile.h"
#include "text/json.h"
#include "text/memoryfs.h"
#include "text/terminal.h"
#include "text/version.h"

namespace {

using namespace tavrix;
using namespace webpage;

constexpr char kRuleFolder[] = "/rules";
constexpr char kCaptureFolder[] = "/capture/";
constexpr char kPiece[] = "/piece";
// How the lines of a terminal stream end, beside those of TLineEnds: where a terminal ends them.
constexpr int kStreamLines = 3;

// Handed to the worker as they happen (Module.onCreate, onWrite and onProgress in worker.js).
// Pointers are unsigned: the memory may grow past 2 GB.
EM_JS(void, PageCreated, (int fd, const char* path), { Module.onCreate(fd, UTF8ToString(path)); });
EM_JS(void, PageWrite, (int fd, const void* data, std::size_t size),
      { Module.onWrite(fd, HEAPU8.subarray(data >>> 0, (data >>> 0) + (size >>> 0))); });
EM_JS(void, PageWriteAt, (int fd, const void* data, std::size_t size, double offset),
      { Module.onWriteAt(fd, HEAPU8.subarray(data >>> 0, (data >>> 0) + (size >>> 0)), offset); });
EM_JS(void, PageRenamed, (const char* from, const char* to),
      { Module.onRename(UTF8ToString(from), UTF8ToString(to)); });
EM_JS(void, PageRemoved, (const char* path), { Module.onRemove(UTF8ToString(path)); });
EM_JS(void, PageProgress, (double done, double total), { Module.onProgress(done, total); });

// The files of one run in memory. The documents (and reports) a run creates go to the page as
// they are written rather than staying here, so that a large capture's document does not take the
// converter's memory as well: a run writes each of them into a temporary file beside its final
// name and renames it there once it is complete (a failed run removes it), and the page follows
// those steps. Every other file a run writes and reads back (a page's body waiting for its head)
// stays here.
class TPageFileSystem : public TMemoryFileSystem {
 public:
  TPageFileSystem() : TMemoryFileSystem(kCaptureFolder) {}

  std::string Capture;

  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = TMemoryFileSystem::Open(path, flags, mode);
    if (fd < 0) return fd;
    if (OpenFile(fd)->Writable && IsDocument(path)) {
      PageCreated(fd, path);
      streamed_.insert(fd);
    } else if (path == Capture) {
      capture_ = fd;
      done_ = reported_ = 0;
      total_ = Files.at(Capture).Bytes.size();
    }
    return fd;
  }

  ssize_t Read(int fd, void* buffer, size_t size) override {
    const ssize_t n = TMemoryFileSystem::Read(fd, buffer, size);
    if (fd == capture_ && n > 0) {
      done_ += static_cast<std::size_t>(n);
      // About every megabyte; the worker sends on what it likes of it.
      if (done_ - reported_ >= (std::size_t{1} << 20) || done_ == total_) {
        reported_ = done_;
        PageProgress(static_cast<double>(done_), static_cast<double>(total_));
      }
    }
    return n;
  }

  ssize_t Write(int fd, const void* buffer, size_t size) override {
    if (!streamed_.count(fd)) return TMemoryFileSystem::Write(fd, buffer, size);
    const TOpenFile* file = OpenFile(fd);
    if (!file || !file->Writable) return Error(EBADF);
    PageWrite(fd, buffer, size);
    return static_cast<ssize_t>(size);
  }

  ssize_t PWrite(int fd, const void* buffer, size_t size, off_t offset) override {
    if (!streamed_.count(fd)) return TMemoryFileSystem::PWrite(fd, buffer, size, offset);
    const TOpenFile* file = OpenFile(fd);
    if (!file || !file->Writable || offset < 0) return Error(EBADF);
    PageWriteAt(fd, buffer, size, static_cast<double>(offset));
    return static_cast<ssize_t>(size);
  }

  int Rename(const char* from, const char* to) override {
    const int result = TMemoryFileSystem::Rename(from, to);
    if (result == 0 && IsDocument(from)) PageRenamed(from, to);
    return result;
  }

  int Unlink(const char* path) override {
    const int result = TMemoryFileSystem::Unlink(path);
    if (result == 0 && IsDocument(path)) PageRemoved(path);
    return result;
  }

  int Close(int fd) override {
    if (fd == capture_) capture_ = -1;
    streamed_.erase(fd);
    return TMemoryFileSystem::Close(fd);
  }

 private:
  // The temporary file a document or report is written into, beside the capture.
  static bool IsDocument(std::string_view path) {
    return path.rfind(std::string(kCaptureFolder) + kTemporaryPrefix, 0) == 0;
  }

  std::set<int> streamed_;
  int capture_ = -1;
  std::size_t done_ = 0, reported_ = 0, total_ = 0;
};

// The value of name in settings, lines of "name=value"; nullptr when it is not there.
const char* Setting(std::string_view settings, std::string_view name, std::string& value) {
  while (!settings.empty()) {
    const std::size_t end = settings.find('\n');
    const std::string_view line = settings.substr(0, end);
    if (line.size() > name.size() && line.substr(0, name.size()) == name &&
        line[name.size()] == '=') {
      value = std::string(line.substr(name.size() + 1));
      return value.c_str();
    }
    if (end == std::string_view::npos) break;
    settings.remove_prefix(end + 1);
  }
  return nullptr;
}

std::unique_ptr<TPageFileSystem> files;
std::string message, document, description, outcome, ruleCheck;
// The fights of the last run of a whole capture, four numbers each: its number, first line,
// players' damage and experience.
std::vector<double> fights;

// The findings and sizes of the lines examined beforehand by the page's helpers, for the next run
// to take: room the worker copies their bytes into as they are, so that nothing fills it first.
static_assert(std::is_trivially_copyable_v<TFinding> && std::is_trivially_destructible_v<TFinding>);
struct TFreeRoom {
  void operator()(void* room) const { std::free(room); }
};
std::unique_ptr<TFinding[], TFreeRoom> examined;
std::unique_ptr<std::uint32_t[], TFreeRoom> examinedSizes;
std::size_t examinedCount = 0;
void ForgetExamined() {
  examined.reset();
  examinedSizes.reset();
  examinedCount = 0;
}
// What a helper's examining of a piece found.
std::vector<TFinding> found;
std::vector<std::uint32_t> foundSizes;

// The request of a run of the capture with the settings; false, with the message, for settings
// that will not do.
bool RequestFrom(const char* settings, TRequest& request) {
  request.Capture = files->Capture;
  request.RuleFolder = kRuleFolder;
  // The core runs on this thread alone: the page's helpers have no memory in common with it.
  request.ReadAhead = false;
  const std::string given(settings);
  message = ApplyValues(request, [&given](const TControl& control) {
    std::string value;
    Setting(given, control.Name, value);
    return value;
  });
  if (!message.empty()) return false;
  if (request.Options.Explain) {
    // The command line writes the explanation to its standard output; here it is a file of its
    // own, named as the HTML document is, with "explain.tsv" in the place of "html".
    request.Output = DocumentName(request.Capture, TForm::Html, request.Excerpt.NameTag());
    request.Output.replace(request.Output.size() - 4, 4, "explain.tsv");
    request.Report = TReportForm::None;
  } else {
    request.Output = DocumentName(request.Capture, request.Options.Form, request.Excerpt.NameTag());
  }
  if (request.Report != TReportForm::None) {
    request.ReportPath = ReportName(request.Capture, "", request.Report, request.Excerpt.NameTag());
  }
  return true;
}

// Room for a file of the run of the given size at path; null, and no file, when there is no
// memory for it.
char* RoomFor(const std::string& path, std::size_t size) {
  try {
    return files->Put(path, size).data();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  files->Files.erase(path);
  return nullptr;
}

// The findings of the lines of bytes, the file of request.Capture, as the run of the request
// finds them, its lines ending as ends says; each line's size goes to sizes.
std::vector<TFinding> ExamineBytes(const TRequest& request, TFileSystem& fs, std::string_view bytes,
                                   TLineEnds ends, std::vector<std::uint32_t>& sizes) {
  TLineSpans spans = LinesOf(request, fs, ends);
  std::vector<std::string_view> lines(spans.Sizes.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i] = bytes.substr(spans.Starts[i], spans.Sizes[i]);
  }
  std::vector<TFinding> findings = ExamineLines(request, fs, lines);
  sizes = std::move(spans.Sizes);
  return findings;
}

// The findings of the lines a terminal makes of the file of request.Capture, a piece of a
// terminal stream from one of its line starts (see StreamLineStartIn); each line's size goes to
// sizes.
std::vector<TFinding> ExamineStream(const TRequest& request, TFileSystem& fs,
                                    std::vector<std::uint32_t>& sizes) {
  TTextInput input(fs);
  input.Open(request.Capture);
  TTerminalLines source(input);
  std::string text;
  std::vector<std::size_t> ends;
  // No line is longer than a size the page's memory holds, which a 32-bit size says.
  while (source.AppendNext(text)) ends.push_back(text.size());
  input.Close();
  std::vector<std::string_view> lines(ends.size());
  sizes.resize(ends.size());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const std::size_t from = i == 0 ? 0 : ends[i - 1];
    lines[i] = std::string_view(text).substr(from, ends[i] - from);
    sizes[i] = static_cast<std::uint32_t>(ends[i] - from);
  }
  return ExamineLines(request, fs, lines);
}

}  // namespace

extern "C" {

// The description of the page's controls, as JSON.
EMSCRIPTEN_KEEPALIVE const char* tavrix_describe() {
  if (description.empty()) description = Describe();
  return description.c_str();
}

// Starts the files of a new run: none.
EMSCRIPTEN_KEEPALIVE void tavrix_reset() {
  files = std::make_unique<TPageFileSystem>();
  message.clear();
  document.clear();
  ForgetExamined();
}

// Makes room for a file of the run and gives where its bytes go: the capture (slot 0, under its
// own name, so that its document is named as the command line names it) or a rule file (slot 1
// data.txt, slot 2 QVZdata.txt). Null when there is no memory for it.
EMSCRIPTEN_KEEPALIVE char* tavrix_put(int slot, const char* name, std::size_t size) {
  std::string path;
  if (slot == 0) {
    std::string base(name);
    for (char& c : base) {
      if (c == '/') c = '_';
    }
    path = kCaptureFolder + (base.empty() ? std::string("capture") : base);
    files->Capture = path;
  } else {
    path = std::string(kRuleFolder) + (slot == 1 ? "/data.txt" : "/QVZdata.txt");
  }
  return RoomFor(path, size);
}

// The starter rule set as the run's data.txt.
EMSCRIPTEN_KEEPALIVE void tavrix_starter() {
  files->Put(std::string(kRuleFolder) + "/data.txt", kStarterRulesSize)
      .assign(reinterpret_cast<const char*>(kStarterRules), kStarterRulesSize);
}

// Converts the capture with the settings ("name=value" lines, a value of each control; a
// control left out takes its default), taking the findings of the lines examined beforehand
// (tavrix_examined_room). 1 when converted; otherwise tavrix_message says why.
EMSCRIPTEN_KEEPALIVE int tavrix_convert(const char* settings) {
  outcome = "{\"converted\":false,\"endMarkAt\":null,\"login\":null,\"unlistedCasters\":null}";
  fights = {};
  TRequest request;
  if (!RequestFrom(settings, request)) {
    ForgetExamined();
    return 0;
  }
  document = request.Output;
  if (Refuses(request.Capture)) {
    message = kRefusal;
    return 0;
  }
  const TExamined given{{examined.get(), examinedCount}, {examinedSizes.get(), examinedCount}};
  request.Examined = &given;
  // The fights of a whole capture, for the page to list.
  request.ListFights = request.Excerpt.Whole() && !request.Options.Explain;
  const TOutcome result = Convert(request, *files);
  ForgetExamined();
  message = result.Message;
  // What the command line warns of, for the page to say.
  outcome = "{";
  AppendRaw(outcome, "converted", result.Converted ? "true" : "false");
  AppendRaw(outcome, "usageError", result.UsageError ? "true" : "false");
  AppendRaw(outcome, "noRuleFile", result.NoRuleFile ? "true" : "false");
  AppendRaw(outcome, "endMarkAt", result.EndMarkAt ? std::to_string(*result.EndMarkAt) : "null");
  AppendRaw(outcome, "login",
            result.LoginScreen ? "[" + std::to_string(result.LoginScreen->First) + "," +
                                     std::to_string(result.LoginScreen->Last) + "]"
                               : "null");
  if (result.UnlistedCasters) {
    AppendField(outcome, "unlistedCasters", UnlistedCastersText(*result.UnlistedCasters));
  } else {
    AppendRaw(outcome, "unlistedCasters", "null");
  }
  AppendRaw(outcome, "fights", request.ListFights && result.Converted ? "true" : "false");
  outcome += '}';
  for (const TFightSpan& fight : result.Fights) {
    fights.insert(fights.end(),
                  {static_cast<double>(fight.Number), static_cast<double>(fight.Lines.First),
                   static_cast<double>(fight.Damage), static_cast<double>(fight.Experience)});
  }
  return result.Converted ? 1 : 0;
}

// What the last run noticed, as JSON: whether neither rule file was there, where a byte 26
// ended the capture (null for nowhere), the lines of a login screen left in (null for none), the
// spells counted for the last attacker since their caster is not on the roster (null for none),
// whether it counted the fights (of a whole capture, not the explanation: tavrix_fights).
EMSCRIPTEN_KEEPALIVE const char* tavrix_outcome() { return outcome.c_str(); }

// The fights the last run counted, as four numbers each, tavrix_fight_count of them.
EMSCRIPTEN_KEEPALIVE const double* tavrix_fights() { return fights.data(); }
EMSCRIPTEN_KEEPALIVE int tavrix_fight_count() { return static_cast<int>(fights.size() / 4); }

// The rule check of the rule files put for the run (or the starter set), as the command line's
// --check-rules writes it: a line per finding, then the count of rules, roster names and
// warnings.
EMSCRIPTEN_KEEPALIVE const char* tavrix_check_rules() {
  const TRuleCheck check = CheckRules(kRuleFolder, *files);
  ruleCheck.clear();
  for (const TRuleFinding& finding : check.Findings) ruleCheck += FindingLine(finding) + "\n";
  ruleCheck += std::to_string(check.Rules) + " rules, " + std::to_string(check.RosterNames) +
               " roster names, " + std::to_string(check.Findings.size()) + " warnings\n";
  return ruleCheck.c_str();
}

// The capture is examined beforehand in pieces of whole lines, side by side, by the page's
// helpers, each reading its piece from the capture's file itself (tavrix_examine_piece), while
// the capture is read in here. The pieces start at line starts found in windows of the file,
// before it is read: its first bytes (tavrix_piece, up to kPeekLimit of them) settle how its
// lines end (tavrix_line_ends), and a window of bytes about where a piece is to start shows a
// line start there (tavrix_line_start).
//
// How the lines of the capture whose first bytes are the piece end: a TLineEnds, or kStreamLines
// for a terminal stream, whose lines are those a terminal makes of it; -1 for settings the run
// will refuse.
EMSCRIPTEN_KEEPALIVE int tavrix_line_ends(const char* settings) {
  TRequest request;
  if (!RequestFrom(settings, request)) return -1;
  request.Capture = kPiece;
  int ends = -1;
  try {
    ends = ReadsAsText(request, *files)
               ? static_cast<int>(LineEndsOf(files->Files.at(kPiece).Bytes))
               : kStreamLines;
  } catch (const std::exception&) {
  }
  files->Files.erase(kPiece);
  return ends;
}

// The first line start in the window (the piece) past its first byte, of a capture whose lines
// end so; -1 when it shows none.
EMSCRIPTEN_KEEPALIVE int tavrix_line_start(int ends) {
  const std::string_view window = files->Files.at(kPiece).Bytes;
  const std::optional<std::size_t> start = ends == kStreamLines
                                               ? StreamLineStartIn(window)
                                               : LineStartIn(window, static_cast<TLineEnds>(ends));
  files->Files.erase(kPiece);
  return start ? static_cast<int>(*start) : -1;
}

// Where the bytes of a piece of a capture go, as the file kPiece; null when there is no memory
// for them.
EMSCRIPTEN_KEEPALIVE char* tavrix_piece(std::size_t size) { return RoomFor(kPiece, size); }

// Examines the lines of the piece (tavrix_piece) as the run with the settings would, with the
// rule files put here, the piece's lines ending as `ends` says: how many lines it holds, each
// one's finding at tavrix_found and its size at tavrix_found_sizes; -1 when it could not.
EMSCRIPTEN_KEEPALIVE int tavrix_examine_piece(const char* settings, int ends) {
  found.clear();
  foundSizes.clear();
  TRequest request;
  if (!RequestFrom(settings, request) || ends < 0 ||
      (ends > static_cast<int>(TLineEnds::LF) && ends != kStreamLines)) {
    return -1;
  }
  request.Capture = kPiece;
  request.Input = ends == kStreamLines ? TInputMode::Terminal : TInputMode::Text;
  try {
    found = ends == kStreamLines ? ExamineStream(request, *files, foundSizes)
                                 : ExamineBytes(request, *files, files->Files.at(kPiece).Bytes,
                                                static_cast<TLineEnds>(ends), foundSizes);
  } catch (const std::exception&) {
    found.clear();
    foundSizes.clear();
  }
  files->Files.erase(kPiece);
  return found.empty() && foundSizes.empty() ? -1 : static_cast<int>(found.size());
}
EMSCRIPTEN_KEEPALIVE const TFinding* tavrix_found() { return found.data(); }
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tavrix_found_sizes() { return foundSizes.data(); }
EMSCRIPTEN_KEEPALIVE int tavrix_finding_bytes() { return static_cast<int>(sizeof(TFinding)); }

// Room for the findings and sizes of count lines examined beforehand, for the next run to take,
// at tavrix_examined_findings and tavrix_examined_sizes. 0 when there is no memory for it.
EMSCRIPTEN_KEEPALIVE int tavrix_examined_room(int count) {
  ForgetExamined();
  if (count <= 0) return count == 0 ? 1 : 0;
  const auto n = static_cast<std::size_t>(count);
  examined.reset(static_cast<TFinding*>(std::malloc(n * sizeof(TFinding))));
  examinedSizes.reset(static_cast<std::uint32_t*>(std::malloc(n * sizeof(std::uint32_t))));
  if (!examined || !examinedSizes) {
    ForgetExamined();
    return 0;
  }
  examinedCount = n;
  return 1;
}
EMSCRIPTEN_KEEPALIVE TFinding* tavrix_examined_findings() { return examined.get(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t* tavrix_examined_sizes() { return examinedSizes.get(); }

EMSCRIPTEN_KEEPALIVE const char* tavrix_message() { return message.c_str(); }

// Converts the sample capture a few hundred times over in every form, in memory, and keeps
// nothing: the browser compiles code for speed once it has run for a while, and this way it has
// by the first capture the page is given.
EMSCRIPTEN_KEEPALIVE void tavrix_warm_up() {
  TMemoryFileSystem fs("/warm/");
  const std::string_view sample(reinterpret_cast<const char*>(kSampleCapture), kSampleCaptureSize);
  std::string& capture = fs.Put("/warm/capture.txt", 0);
  for (int i = 0; i < 200; ++i) capture += sample;
  fs.Put("/warm/data.txt", kStarterRulesSize)
      .assign(reinterpret_cast<const char*>(kStarterRules), kStarterRulesSize);
  for (const TFormRow& form : Forms()) {
    TRequest request;
    request.Capture = "/warm/capture.txt";
    request.RuleFolder = "/warm";
    request.ReadAhead = false;
    request.Options.Form = form.Form;
    request.Output = DocumentName(request.Capture, request.Options.Form);
    Convert(request, fs);
    fs.Files.erase(request.Output);
  }
}

// A helper's warming up: its examining of pieces run many times over on the sample capture, so
// that the browser has compiled it for speed before the first piece (code that is running keeps
// the form it was called in until it returns).
EMSCRIPTEN_KEEPALIVE void tavrix_warm_up_helper() {
  TMemoryFileSystem fs("/warm/");
  fs.Put("/warm/piece", kSampleCaptureSize)
      .assign(reinterpret_cast<const char*>(kSampleCapture), kSampleCaptureSize);
  fs.Put("/warm/data.txt", kStarterRulesSize)
      .assign(reinterpret_cast<const char*>(kStarterRules), kStarterRulesSize);
  TRequest request;
  request.Capture = "/warm/piece";
  request.RuleFolder = "/warm";
  request.Input = TInputMode::Text;
  request.ReadAhead = false;
  const std::string_view bytes = fs.Files.at("/warm/piece").Bytes;
  std::vector<std::uint32_t> sizes;
  for (int i = 0; i < 100; ++i) ExamineBytes(request, fs, bytes, LineEndsOf(bytes), sizes);
}

// The path of the run's document.
EMSCRIPTEN_KEEPALIVE const char* tavrix_document() { return document.c_str(); }

}  // extern "C"
