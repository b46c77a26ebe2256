// Files held in memory behind the file-system seam: a conversion that touches no disk (the web
// page) and the fuzzer, which looks at what every run read and wrote, both go through it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "text/filesystem.h"

namespace tavrix {

class TMemoryFileSystem : public TFileSystem {
 public:
  struct TFile {
    std::string Bytes;
    ino_t Inode = 0;
  };
  struct TOpenFile {
    std::string Path;
    std::size_t Offset = 0;
    bool Writable = false;
  };

  // Open creates a missing file only when its path begins with creatable (an empty one allows
  // every path); elsewhere it fails as for a missing folder.
  explicit TMemoryFileSystem(std::string creatable = "") : creatable_(std::move(creatable)) {}

  // By path. Every file has an inode of its own: Put and Open give new files one.
  std::map<std::string, TFile> Files;

  // Adds the file, or replaces its bytes; the bytes are left for the caller to fill.
  std::string& Put(const std::string& path, std::size_t size);
  bool AnyOpen() const { return !open_.empty(); }
  // The open file of a descriptor; nullptr when it is not open.
  const TOpenFile* OpenFile(int fd) const;

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  ssize_t Write(int fd, const void* buffer, size_t size) override;
  int Close(int fd) override;
  int Stat(const char* path, struct stat* info) override;
  int FStat(int fd, struct stat* info) override;

 protected:
  // -1 with errno set: the convention of every call.
  static int Error(int err);

 private:
  ino_t NewInode();

  std::string creatable_;
  std::map<int, TOpenFile> open_;
  int nextFd_ = 0;
  ino_t lastInode_ = 1000000;
};

}  // namespace tavrix
