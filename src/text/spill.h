// A file for bytes put aside while a document is written and read back once at its end, for a
// form that must know how its whole output ends before it can write the start (a post count).
// It is created in a given folder and its name removed at once, so that whatever way the run
// ends nothing is left behind; it is written and read through the file-system seam.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "text/filesystem.h"
#include "text/textfile.h"

namespace tavrix {

// Creates a new file of the program's own in folder, named ".tavrix2html-" with the process and a
// count, opened with flags (O_CREAT | O_EXCL | O_CLOEXEC added, mode 0600); a file of such a name
// that is already there is somebody else's and left alone. Gives its descriptor and sets path; the
// caller removes the name once it needs it no more.
int CreateTemporaryFile(TFileSystem& fs, const std::string& folder, int flags, std::string& path);

class TSpillFile {
 public:
  TSpillFile(TFileSystem& fs, std::string folder);
  ~TSpillFile();
  TSpillFile(const TSpillFile&) = delete;
  TSpillFile& operator=(const TSpillFile&) = delete;

  // Adds bytes at the end; the file is created by the first call.
  void Write(std::string_view bytes);
  // The next bytes from the start, after the last Write: up to size of them, 0 at the end.
  std::size_t Read(char* buffer, std::size_t size);
  // Closes the file, raising when that fails.
  void Close();

 private:
  void Create();

  TFileSystem& fs_;
  std::string folder_;
  TTextOutput out_;  // buffered writing to writeFd_, which it does not own
  int writeFd_ = -1;
  int readFd_ = -1;
};

// Bytes kept for the end of a document, in the order they came: in memory up to a megabyte, and
// in a spill file past it.
class TKeptText {
 public:
  TKeptText(TFileSystem& fs, std::string folder) : spill_(fs, std::move(folder)) {}

  void Add(std::string_view text);
  bool Empty() const { return !spilled_ && kept_.empty(); }
  // Writes all that was kept to out, and keeps nothing.
  void WriteTo(TTextOutput& out);

 private:
  static constexpr std::size_t kInMemory = std::size_t{1} << 20;

  std::string kept_;
  TSpillFile spill_;
  bool spilled_ = false;
};

}  // namespace tavrix
