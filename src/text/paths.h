// Where the rule files are read from and how much of one is read, and the folder of a path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/filesystem.h"

namespace tavrix {

// The folder that holds the file at path: "." for a bare name, "/" for one at the root.
std::string FolderOf(std::string_view path);

// The folder of the running executable, without a trailing "/"; empty when it cannot be told.
std::string ExecutableFolder();

// The executable's folder when it holds "data.txt" or "QVZdata.txt"; otherwise the per-user
// folder $XDG_CONFIG_HOME/tavrix2html (~/.config/tavrix2html when the variable is unset), since
// an installed program's folder is not the user's to edit.
std::string DefaultRuleFolder();

// A rule file is read up to 1 GiB: a larger one is no list of rules a user wrote, and reading it
// would take all the memory, or for ever (a rule file that is /dev/zero).
inline constexpr std::uint64_t kRuleFileLimit = std::uint64_t{1} << 30;

// The file system a rule file is read through: a regular file larger than the limit fails to
// open, and any other (a device, a FIFO) fails at the read that takes it past the limit, both
// with "File too large" (EFBIG). Every call goes to fs.
class TRuleFileReads final : public TFileSystem {
 public:
  explicit TRuleFileReads(TFileSystem& fs, std::uint64_t limit = kRuleFileLimit)
      : fs_(fs), limit_(limit) {}

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  ssize_t Write(int fd, const void* buffer, size_t size) override {
    return fs_.Write(fd, buffer, size);
  }
  int Close(int fd) override { return fs_.Close(fd); }
  int Stat(const char* path, struct stat* info) override { return fs_.Stat(path, info); }
  int FStat(int fd, struct stat* info) override { return fs_.FStat(fd, info); }
  int LStat(const char* path, struct stat* info) override { return fs_.LStat(path, info); }
  ssize_t ReadLink(const char* path, char* buffer, size_t size) override {
    return fs_.ReadLink(path, buffer, size);
  }
  int Rename(const char* from, const char* to) override { return fs_.Rename(from, to); }
  int Unlink(const char* path) override { return fs_.Unlink(path); }
  int FChmod(int fd, mode_t mode) override { return fs_.FChmod(fd, mode); }
  off_t Seek(int fd, off_t offset, int whence) override { return fs_.Seek(fd, offset, whence); }
  ssize_t PWrite(int fd, const void* buffer, size_t size, off_t offset) override {
    return fs_.PWrite(fd, buffer, size, offset);
  }
  int Reserve(int fd, off_t offset, off_t length) override {
    return fs_.Reserve(fd, offset, length);
  }
  int Truncate(int fd, off_t size) override { return fs_.Truncate(fd, size); }

 private:
  TFileSystem& fs_;
  std::uint64_t limit_;
  std::uint64_t read_ = 0;  // of the file opened last
};

}  // namespace tavrix
