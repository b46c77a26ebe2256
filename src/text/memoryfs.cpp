#include "text/memoryfs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavrix {

namespace {

// Descriptors far above any a process holds, so that a call that reaches the system with one
// (the text input's fcntl) touches nothing of the process's.
constexpr int kFirstFd = 10000000;

void Describe(const TMemoryFileSystem::TFile& file, struct stat* info) {
  std::memset(info, 0, sizeof *info);
  info->st_dev = 1;
  info->st_ino = file.Inode;
  info->st_mode = S_IFREG | 0644;
  info->st_size = static_cast<off_t>(file.Bytes.size());
}

}  // namespace

int TMemoryFileSystem::Error(int err) {
  errno = err;
  return -1;
}

ino_t TMemoryFileSystem::NewInode() {
  // Above every inode already given, also those of files set in Files directly.
  for (const auto& [path, file] : Files) lastInode_ = std::max(lastInode_, file.Inode);
  return ++lastInode_;
}

std::string& TMemoryFileSystem::Put(const std::string& path, std::size_t size) {
  auto it = Files.find(path);
  if (it == Files.end()) it = Files.emplace(path, TFile{"", NewInode()}).first;
  it->second.Bytes.assign(size, '\0');
  return it->second.Bytes;
}

const TMemoryFileSystem::TOpenFile* TMemoryFileSystem::OpenFile(int fd) const {
  const auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second;
}

int TMemoryFileSystem::Open(const char* path, int flags, mode_t) {
  auto it = Files.find(path);
  if (it == Files.end()) {
    if (!(flags & O_CREAT)) return Error(ENOENT);
    if (std::string_view(path).rfind(creatable_, 0) != 0) return Error(ENOENT);
    const ino_t inode = NewInode();
    it = Files.emplace(path, TFile{"", inode}).first;
  } else if (flags & O_TRUNC) {
    it->second.Bytes.clear();
  }
  const int fd = kFirstFd + nextFd_++;
  open_[fd] = TOpenFile{it->first, 0, (flags & O_ACCMODE) != O_RDONLY};
  return fd;
}

ssize_t TMemoryFileSystem::Read(int fd, void* buffer, size_t size) {
  auto it = open_.find(fd);
  if (it == open_.end()) return Error(EBADF);
  const std::string& bytes = Files.at(it->second.Path).Bytes;
  const std::size_t n = std::min(size, bytes.size() - std::min(bytes.size(), it->second.Offset));
  std::memcpy(buffer, bytes.data() + it->second.Offset, n);
  it->second.Offset += n;
  return static_cast<ssize_t>(n);
}

ssize_t TMemoryFileSystem::Write(int fd, const void* buffer, size_t size) {
  auto it = open_.find(fd);
  if (it == open_.end() || !it->second.Writable) return Error(EBADF);
  std::string& bytes = Files.at(it->second.Path).Bytes;
  bytes.replace(it->second.Offset, size, static_cast<const char*>(buffer), size);
  it->second.Offset += size;
  return static_cast<ssize_t>(size);
}

int TMemoryFileSystem::Close(int fd) { return open_.erase(fd) ? 0 : Error(EBADF); }

int TMemoryFileSystem::Stat(const char* path, struct stat* info) {
  const auto it = Files.find(path);
  if (it == Files.end()) return Error(ENOENT);
  Describe(it->second, info);
  return 0;
}

int TMemoryFileSystem::FStat(int fd, struct stat* info) {
  const auto it = open_.find(fd);
  if (it == open_.end()) return Error(EBADF);
  Describe(Files.at(it->second.Path), info);
  return 0;
}

}  // namespace tavrix
