// Helpers shared by the unit tests: temporary folders, whole-file reads and writes, and a host
// that answers a run without any window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/converter.h"
#include "core/host.h"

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

class TTestHost : public TConverterHost {
 public:
  std::optional<std::string> Capture;
  std::string Rules;
  std::string Output;  // empty: the derived name
  std::vector<std::string> Refusals;
  std::vector<bool> CursorCalls;
  std::string LastFilter;

  std::optional<std::string> ChooseCaptureFile(const std::string& filter,
                                               const std::string&) override {
    LastFilter = filter;
    return Capture;
  }
  void ShowRefusal(const std::string& message) override { Refusals.push_back(message); }
  void SetBusyCursor(bool on) override { CursorCalls.push_back(on); }
  std::string RuleFolder() override { return Rules; }
  std::string OutputPath(const std::string& derived) override {
    return Output.empty() ? derived : Output;
  }
};

// Runs the colourizer line by line, as a run's dispatch does, and hands back what each line wrote.
class TColorizer {
  // Keeps what the output file is given, so each line's bytes can be taken back.
  class TMemoryFile : public TFileSystem {
   public:
    std::string Bytes;
    int Open(const char*, int, mode_t) override { return 1000; }
    ssize_t Write(int, const void* data, size_t size) override {
      Bytes.append(static_cast<const char*>(data), size);
      return static_cast<ssize_t>(size);
    }
    int Close(int) override { return 0; }
  };
  TMemoryFile file_;  // before the converter, which writes to it until its end

 public:
  explicit TColorizer(const TConversionOptions& options);
  // The bytes written for this line (an HTML line includes its CR LF).
  std::string Line(const std::string& line, const std::string& cls = "???");
  // What has been written since the last call.
  std::string Take();
  TCaptureConverter Converter;
};

// Options as the window starts: damage on, font size 2.
TConversionOptions DefaultOptions();

// Converts capture text with the given rule files (empty text: no such file) and returns the
// document.
std::string Convert(const std::string& capture, const TConversionOptions& options,
                    const std::string& dataTxt = "", const std::string& qvzTxt = "");

}  // namespace tavrix::test
