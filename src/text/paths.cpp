/*
 * Finds the folder part of a path and chooses where rule files are read from: beside the
 * executable if they are there, else the user's configuration folder. It asks the system directly,
 * not through a TFileSystem.
 */
#include "text/paths.h"

#include <sys/stat.h>
#include <unistd.h>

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
  // readlink cuts a long path without saying so, so a full buffer counts as unknown.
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
  // A variable set but empty counts as unset.
  if (config && *config) return std::string(config) + "/tavrix2html";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/tavrix2html";
}

}  // namespace tavrix
