// Helpers shared by the unit tests: temporary folders, whole-file reads and writes, conversions
// of text through a real run, the colourizer driven line by line, and the reference the rule
// index is checked against.
#pragma once

#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "colorize/colorizer.h"
#include "markup/writer.h"
#include "reference.h"
#include "rules/ruleset.h"
#include "run/run.h"
#include "text/filesystem.h"
#include "text/textfile.h"

namespace tavrix::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names of the temporary files of documents in the folder, sorted.
std::vector<std::string> TemporaryFiles(const std::string& folder);
// The descriptors the process holds, each with what it points at.
std::set<std::string> OpenDescriptors();

// Options as the window starts (damage on, font size 2), in each classic form.
TOptions Html();
TOptions Forum();

// Converts capture text with the given rule files (empty text: no such file) and returns the
// document; a failed run fails the test.
std::string Convert(const std::string& capture, const TOptions& options,
                    const std::string& dataTxt = "", const std::string& qvzTxt = "");

// A request for capture.txt in dir, with its rule files read from dir and the document written
// beside it under its usual name.
TRequest RequestIn(const TTempDir& dir, const TOptions& options);

// A file system of one file, which keeps what is written to it.
class TMemoryFile : public TFileSystem {
 public:
  std::string Bytes;
  int Open(const char*, int, mode_t) override { return 1000; }
  ssize_t Write(int, const void* data, size_t size) override {
    Bytes.append(static_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
  }
  int Close(int) override { return 0; }
  int Reserve(int, off_t, off_t) override {
    errno = EOPNOTSUPP;
    return -1;
  }
  int Truncate(int, off_t size) override {
    Bytes.resize(static_cast<std::size_t>(size));
    return 0;
  }
};

// The colourizer and the writer of a form, driven one line at a time as a run drives them (each
// line rendered and taken on its own), with what each line wrote handed back.
class TLineWriter {
 public:
  explicit TLineWriter(const TOptions& options);
  ~TLineWriter();
  // The bytes written for the line (an HTML line includes its CR LF), given its rule's class
  // ("???": no rule matched).
  std::string Line(const std::string& line, const std::string& cls = "???");
  TColorizer& Colorizer() { return *colorizer_; }
  // What the form's renderer made of the last line, before the writer took it.
  std::string Rendered() const { return std::string(rendered_.Output); }

 private:
  TMemoryFile file_;  // before the output, which writes to it until its end
  TTextOutput out_;
  std::unique_ptr<TMarkupWriter> writer_;
  std::unique_ptr<TColorizer> colorizer_;
  std::unique_ptr<TLineRenderer> renderer_;
  TRenderedLines rendered_;
  std::string escaped_;
  std::uint64_t number_ = 0;
};

// The rule set of the given rule-file lines.
std::unique_ptr<const TRuleSet> RulesOf(const std::vector<std::string>& lines);

}  // namespace tavrix::test
