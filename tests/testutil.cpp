#include "testutil.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrix::test {

TTempDir::TTempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "tavrix-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

TColorizer::TColorizer(const TConversionOptions& options) : Converter(&file_) {
  Converter.StartRun(options);
  Converter.OutFile.Create("memory");
}

std::string TColorizer::Line(const std::string& line, const std::string& cls) {
  Converter.CurLine = line;
  Converter.Colorize(line, cls);
  return Take();
}

std::string TColorizer::Take() {
  Converter.OutFile.Flush();
  std::string written;
  written.swap(file_.Bytes);
  return written;
}

TConversionOptions DefaultOptions() {
  TConversionOptions options;
  options.chkdmg = true;
  options.chkFontSize = true;
  return options;
}

std::string Convert(const std::string& capture, const TConversionOptions& options,
                    const std::string& dataTxt, const std::string& qvzTxt) {
  TTempDir dir;
  if (!dataTxt.empty()) WriteFile(dir.File("data.txt"), dataTxt);
  if (!qvzTxt.empty()) WriteFile(dir.File("QVZdata.txt"), qvzTxt);
  WriteFile(dir.File("capture.txt"), capture);
  TTestHost host;
  host.Capture = dir.File("capture.txt");
  host.Rules = dir.Path();
  TCaptureConverter converter;
  converter.RunConversion(options, host);
  return ReadFile(converter.OutFileName);
}

}  // namespace tavrix::test
