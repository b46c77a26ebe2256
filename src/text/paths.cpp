/*
 * Finds the folder of a path, of the running executable and of the rule files, and caps how much
 * of a rule file is read. Open refuses a regular file by its size; Read counts what has come since
 * the last Open, which covers inputs whose size tells nothing.
 */
#include "text/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tavrix {

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string ExecutableFolder() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  // A path too long for the buffer is cut without an error, so a full buffer counts as a failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string DefaultRuleFolder() {
  const std::string exe = ExecutableFolder();
  if (!exe.empty() && (Exists(exe + "/data.txt") || Exists(exe + "/QVZdata.txt"))) return exe;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config) return std::string(config) + "/tavrix2html";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/tavrix2html";
}

int TRuleFileReads::Open(const char* path, int flags, mode_t mode) {
  read_ = 0;
  const int fd = fs_.Open(path, flags, mode);
  if (fd < 0) return fd;
  struct stat info;
  int err = 0;
  if (fs_.FStat(fd, &info) != 0) {
    err = errno;
  } else if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > limit_) {
    err = EFBIG;
  }
  if (err == 0) return fd;
  fs_.Close(fd);
  // Set again after Close, which may have changed it.
  errno = err;
  return -1;
}

ssize_t TRuleFileReads::Read(int fd, void* buffer, size_t size) {
  const ssize_t got = fs_.Read(fd, buffer, size);
  if (got > 0) {
    // With a limit of 10, two reads of 6 bytes bring the count to 6, which passes, then 12, which
    // fails.
    read_ += static_cast<std::uint64_t>(got);
    if (read_ > limit_) {
      errno = EFBIG;
      return -1;
    }
  }
  return got;
}

}  // namespace tavrix
