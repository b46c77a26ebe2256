// The converter of the web page: the conversion core behind the few calls the page's worker makes
// (worker.js), over files held in memory. The page's controls are described here, one row of
// kControls each: the page builds its controls from that description, and its tests map the
// command line's options onto them by the row's flags.
#include <emscripten/emscripten.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "run/run.h"
#include "text/atomicfile.h"
#include "text/memoryfs.h"
#include "text/version.h"

// examples/starter/data.txt and examples/sample-capture.txt as they were at build time (generated).
extern const unsigned char kStarterRules[];
extern const std::size_t kStarterRulesSize;
extern const unsigned char kSampleCapture[];
extern const std::size_t kSampleCaptureSize;

namespace {

using namespace tavrix;

// One value a control can take.
struct TChoice {
  const char* Value;  // as the page sends it
  const char* Label;
  const char* Flags;  // the same on the command line, blank-separated; "" when it takes none
  void (*Apply)(TRequest&);
};

// A control of the page: a check box (its choices off, then on) or a choice of one of several.
struct TControl {
  const char* Name;
  const char* Label;
  const char* Help;  // a line under the control; may be ""
  bool CheckBox;
  const char* Default;  // the value the page starts with
  std::vector<TChoice> Choices;
};

// What the page offers, in the order it shows it. A new form is a choice of "form"; a new option
// (or the report) a row of its own; the page and its tests need nothing else. Every file a run
// creates reaches the page as a result of its own, to show, copy and download.
const TControl kControls[] = {
    {"form",
     "Form",
     "",
     false,
     "html",
     {
         {"html", "Classic HTML", "", [](TRequest& r) { r.Options.Form = TForm::Html; }},
         {"forum", "Forum markup", "--forum", [](TRequest& r) { r.Options.Form = TForm::Forum; }},
         {"page", "Modern page", "--format page",
          [](TRequest& r) { r.Options.Form = TForm::Page; }},
         {"bbcode", "BBCode posts", "--format bbcode",
          [](TRequest& r) { r.Options.Form = TForm::BBCode; }},
         {"discord", "Discord messages", "--format discord",
          [](TRequest& r) { r.Options.Form = TForm::Discord; }},
     }},
    {"palette",
     "Colours",
     "Of the modern page, BBCode and Discord; the classic forms keep their own.",
     false,
     "readable",
     {
         {"readable", "Readable", "", [](TRequest& r) { r.Options.Palette = TPalette::Readable; }},
         {"classic", "Classic", "--palette classic",
          [](TRequest& r) { r.Options.Palette = TPalette::Classic; }},
     }},
    {"charts",
     "Charts",
     "Of the modern page: the damage of each fight and the hit points over the capture.",
     true,
     "on",
     {
         {"off", "", "--no-charts", [](TRequest& r) { r.Options.Charts = false; }},
         {"on", "", "", [](TRequest& r) { r.Options.Charts = true; }},
     }},
    {"damage",
     "Damage summary",
     "A table of every player's hits, misses and damage at the end.",
     true,
     "on",
     {
         {"off", "", "--no-damage", [](TRequest& r) { r.Options.CountDamage = false; }},
         {"on", "", "", [](TRequest& r) { r.Options.CountDamage = true; }},
     }},
    {"terminal",
     "Terminal font",
     "A fixed-width font: no line-break tags and no tables.",
     true,
     "off",
     {
         {"off", "", "", [](TRequest& r) { r.Options.TerminalFont = false; }},
         {"on", "", "--terminal-font", [](TRequest& r) { r.Options.TerminalFont = true; }},
     }},
    {"size",
     "Font size",
     "Of the colour tags; forum markup is the same in both.",
     false,
     "2",
     {
         {"2", "2", "--font-size 2", [](TRequest& r) { r.Options.FontSize = 2; }},
         {"3", "3", "--font-size 3", [](TRequest& r) { r.Options.FontSize = 3; }},
     }},
    {"input",
     "Read the capture as",
     "A terminal stream holds the game's own colour codes, which give its lines their colours.",
     false,
     "auto",
     {
         {"auto", "Its first bytes tell", "", [](TRequest& r) { r.Input = TInputMode::Auto; }},
         {"text", "Plain text", "--input text", [](TRequest& r) { r.Input = TInputMode::Text; }},
         {"terminal", "Terminal stream", "--input terminal",
          [](TRequest& r) { r.Input = TInputMode::Terminal; }},
     }},
    {"report",
     "Session report",
     "Fights, experience and loot of the session, as a file of its own.",
     false,
     "none",
     {
         {"none", "None", "", [](TRequest& r) { r.Report = TReportForm::None; }},
         {"json", "JSON", "--report json", [](TRequest& r) { r.Report = TReportForm::Json; }},
         {"csv", "CSV", "--report csv", [](TRequest& r) { r.Report = TReportForm::Csv; }},
     }},
};

constexpr char kRuleFolder[] = "/rules";
constexpr char kCaptureFolder[] = "/capture/";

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

std::unique_ptr<TPageFileSystem> files;
std::string message, document, description;

void AppendJson(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 32) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 15];
      out += kHex[c & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string Describe() {
  std::string out = "{\"version\":";
  AppendJson(out, kVersion);
  out += ",\"starterBytes\":" + std::to_string(kStarterRulesSize) + ",\"controls\":[";
  bool firstControl = true;
  for (const TControl& control : kControls) {
    if (!firstControl) out += ',';
    firstControl = false;
    out += "{\"name\":";
    AppendJson(out, control.Name);
    out += ",\"label\":";
    AppendJson(out, control.Label);
    out += ",\"help\":";
    AppendJson(out, control.Help);
    out += ",\"checkBox\":";
    out += control.CheckBox ? "true" : "false";
    out += ",\"default\":";
    AppendJson(out, control.Default);
    out += ",\"choices\":[";
    bool firstChoice = true;
    for (const TChoice& choice : control.Choices) {
      if (!firstChoice) out += ',';
      firstChoice = false;
      out += "{\"value\":";
      AppendJson(out, choice.Value);
      out += ",\"label\":";
      AppendJson(out, choice.Label);
      out += ",\"flags\":";
      AppendJson(out, choice.Flags);
      out += '}';
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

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
  try {
    return files->Put(path, size).data();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  files->Files.erase(path);
  return nullptr;
}

// The starter rule set as the run's data.txt.
EMSCRIPTEN_KEEPALIVE void tavrix_starter() {
  files->Put(std::string(kRuleFolder) + "/data.txt", kStarterRulesSize)
      .assign(reinterpret_cast<const char*>(kStarterRules), kStarterRulesSize);
}

// Converts the capture with the settings ("name=value" lines, a value of each control; a
// control left out takes its default). 1 when converted; otherwise tavrix_message says why.
EMSCRIPTEN_KEEPALIVE int tavrix_convert(const char* settings) {
  TRequest request;
  request.Capture = files->Capture;
  request.RuleFolder = kRuleFolder;
  // The core runs on this thread alone: the page has no threads to give it.
  request.ReadAhead = false;
  std::string value;
  for (const TControl& control : kControls) {
    const char* wanted = Setting(settings, control.Name, value);
    if (!wanted) wanted = control.Default;
    const TChoice* chosen = nullptr;
    for (const TChoice& choice : control.Choices) {
      if (std::string_view(choice.Value) == wanted) chosen = &choice;
    }
    if (!chosen) {
      message = std::string("No such ") + control.Name + ": " + wanted;
      return 0;
    }
    chosen->Apply(request);
  }
  request.Output = DocumentName(request.Capture, request.Options.Form);
  document = request.Output;
  if (request.Report != TReportForm::None) {
    request.ReportPath = ReportName(request.Capture, "", request.Report);
  }
  if (Refuses(request.Capture)) {
    message = kRefusal;
    return 0;
  }
  const TOutcome outcome = Convert(request, *files);
  message = outcome.Message;
  return outcome.Converted ? 1 : 0;
}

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
  const TControl* forms = nullptr;
  for (const TControl& control : kControls) {
    if (std::string_view(control.Name) == "form") forms = &control;
  }
  for (const TChoice& form : forms->Choices) {
    TRequest request;
    request.Capture = "/warm/capture.txt";
    request.RuleFolder = "/warm";
    request.ReadAhead = false;
    form.Apply(request);
    request.Output = DocumentName(request.Capture, request.Options.Form);
    Convert(request, fs);
    fs.Files.erase(request.Output);
  }
}

// The path of the run's document.
EMSCRIPTEN_KEEPALIVE const char* tavrix_document() { return document.c_str(); }

}  // extern "C"
