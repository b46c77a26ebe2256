// Files held in memory behind the file-system seam: a conversion that touches no disk (the web
// page), and the fuzzer and tests, which look at what every run read and wrote, all go through it.
// It has folders, no links, and every call a run makes: documents are written into a temporary
// file and renamed into place, and a file removed while open stays readable through its
// descriptors until it is closed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "text/filesystem.h"

namespace tavrix {

class TMemoryFileSystem : public TFileSystem {
 public:
  struct TFile {
    std::string Bytes;
    ino_t Inode = 0;
    mode_t Mode = 0644;
    std::int64_t Modified = 0;  // the time of the last change, in nanoseconds; the caller sets it
    bool operator==(const TFile&) const = default;
  };
  struct TOpenFile {
    std::string Path;
    std::size_t Offset = 0;
    bool Writable = false;
  };

  // folder: one folder that exists (with or without its final "/"); none when empty. More can be
  // added to Folders.
  explicit TMemoryFileSystem(std::string_view folder = "");

  // By path. Every file has an inode of its own: Put and Open give new files one.
  std::map<std::string, TFile> Files;
  // The folders that exist, without a final "/". A file can be created only in one of them.
  std::set<std::string> Folders;
  // The most a read or write moves in one call; 0: all asked for.
  std::size_t ReadLimit = 0, WriteLimit = 0;

  // Adds the file, or replaces its bytes; the bytes are left for the caller to fill.
  std::string& Put(const std::string& path, std::size_t size);
  bool AnyOpen() const { return !open_.empty(); }
  // Whether a file removed while open is still held (by a descriptor, or left behind).
  bool AnyUnlinked() const;
  // The open file of a descriptor; nullptr when it is not open.
  const TOpenFile* OpenFile(int fd) const;
  bool IsFolder(std::string_view path) const;

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  ssize_t Write(int fd, const void* buffer, size_t size) override;
  ssize_t PWrite(int fd, const void* buffer, size_t size, off_t offset) override;
  off_t Seek(int fd, off_t offset, int whence) override;
  int Close(int fd) override;
  int Stat(const char* path, struct stat* info) override;
  int LStat(const char* path, struct stat* info) override;
  int FStat(int fd, struct stat* info) override;
  ssize_t ReadLink(const char* path, char* buffer, size_t size) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int FChmod(int fd, mode_t mode) override;
  // A file in memory takes no room ahead (the call fails as where a file system cannot); it is
  // cut as a real one is.
  int Reserve(int fd, off_t offset, off_t length) override;
  int Truncate(int fd, off_t size) override;
  int MakeFolder(const char* path, mode_t mode) override;

 protected:
  // Asked first by every call: true makes the call fail with EIO (a close still releases its
  // descriptor). For tests that make a call fail.
  virtual bool Fails() { return false; }
  // -1 with errno set: the convention of every call.
  static int Error(int err);

 private:
  ino_t NewInode();
  TFile* FileOf(int fd);

  std::map<int, TOpenFile> open_;
  int nextFd_ = 0;
  ino_t lastInode_ = 1000000;
  unsigned unlinked_ = 0;
};

}  // namespace tavrix
