/*
 * Gives the tests their files, requests and conversions. Convert runs the whole converter on files
 * in a temporary folder, while TLineWriter takes one line at a time through colorizer, renderer
 * and writer and hands back the bytes that came out. The reading and writing helpers throw on
 * failure, so that a test does not go on with missing input.
 */
#include "testutil.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "rules/words.h"
#include "run/stages.h"
#include "text/atomicfile.h"
#include "text/bytes.h"
#include "text/escape.h"

namespace tavrix::test {

TTempDir::TTempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "tavrix-test-XXXXXX").string();
  // mkdtemp writes the name it picked over the X's, so it needs the string's own buffer, and path_
  // can be set only afterwards.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  // A test may have taken the owner's rights from the folder, and without them it could not be
  // emptied. The error_code forms keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One check covers both steps: after a failed open the stream is already in error and the write
  // does nothing.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// stat follows links, so a link to a missing file counts as absent; a folder counts as existing.
bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kTemporaryPrefix)) names.push_back(name);
  }
  // A directory is listed in no set order; sorting lets tests compare the result directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::set<std::string> OpenDescriptors() {
  std::set<std::string> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    // Number and target together, so that a descriptor closed and reused for another file shows as
    // a difference. The listing's own descriptor is among the entries.
    fds.insert(entry.path().filename().string() + " " +
               std::filesystem::read_symlink(entry.path(), ignored).string());
  }
  return fds;
}

TOptions Html() { return TOptions{}; }

TOptions Forum() {
  TOptions options;
  options.Form = TForm::Forum;
  return options;
}

TRequest RequestIn(const TTempDir& dir, const TOptions& options) {
  TRequest request;
  request.Capture = dir.File("capture.txt");
  request.Output = DocumentName(request.Capture, options.Form);
  // The capture's folder is the rule folder too, which is why Convert puts its rule files beside
  // the capture.
  request.RuleFolder = dir.Path();
  request.Options = options;
  return request;
}

// An empty rule text means that the file is not created at all, rather than created empty. A
// failed conversion is reported to the test and gives an empty string, without trying to read the
// document.
std::string Convert(const std::string& capture, const TOptions& options, const std::string& dataTxt,
                    const std::string& qvzTxt) {
  TTempDir dir;
  if (!dataTxt.empty()) WriteFile(dir.File("data.txt"), dataTxt);
  if (!qvzTxt.empty()) WriteFile(dir.File("QVZdata.txt"), qvzTxt);
  WriteFile(dir.File("capture.txt"), capture);
  const TRequest request = RequestIn(dir, options);
  const TOutcome outcome = tavrix::Convert(request, TFileSystem::Real());
  EXPECT_TRUE(outcome.Converted) << outcome.Message;
  return outcome.Converted ? ReadFile(request.Output) : "";
}

TLineWriter::TLineWriter(const TOptions& options) : out_(file_) {
  TRequest request;
  request.Options = options;
  out_.Attach(1000);
  // The request serves only to carry the options here; its paths stay unset. The writer has to
  // come before the colorizer, which is built from the writer's line form.
  writer_ = MakeWriter(WriterOptionsOf(request, file_), out_);
  const TLineForm& form = writer_->LineForm();
  colorizer_ = std::make_unique<TColorizer>(
      form.Texts, form.Escaping, options.TerminalFont || !FormRow(options.Form).LaysOutTables,
      form.ReadsMarks);
  renderer_ = writer_->Renderer();
}

TLineWriter::~TLineWriter() = default;

// The caller names the class, so no rules are consulted and the line always counts as matched.
// Colorize has to run before Recognition is read.
std::string TLineWriter::Line(const std::string& line, const std::string& cls) {
  // As the classifier finds them: the words of the working line.
  const TEscaping escaping = writer_->LineForm().Escaping;
  const bool safe = IsSafe(line, escaping);
  TWordSet words;
  words.Find(WorkingLine(line, safe, escaping, escaped_));
  TLineInfo info;
  info.Number = ++number_;
  info.Raw = line;
  info.Class = cls;
  info.Matched = true;
  const TOutLine& out = colorizer_->Colorize(line, LineKindOf(cls), words.Found(), safe);
  info.Recognition = colorizer_->Recognition();
  // Passing the renderer's present state back in lets a line continue from where the previous call
  // ended.
  renderer_->Start(renderer_->State(), rendered_);
  renderer_->Line(out, info, rendered_);
  renderer_->Finish(rendered_);
  writer_->Take(rendered_, 0);
  out_.Flush();
  std::string written;
  // The swap empties the file's bytes, so each call returns only what was written since the last
  // one; the flush before it brings out what out_ still held.
  written.swap(file_.Bytes);
  return written;
}

std::unique_ptr<const TRuleSet> RulesOf(const std::vector<std::string>& lines) {
  return TRuleSet::FromLines(lines);
}

}  // namespace tavrix::test
