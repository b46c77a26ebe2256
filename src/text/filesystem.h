// The file calls the text files make, behind an interface so that tests can make any one of them
// fail. Calls follow the POSIX convention: -1 with errno set on failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace tavrix {

class TFileSystem {
 public:
  virtual ~TFileSystem() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, size_t size);
  virtual ssize_t Write(int fd, const void* buffer, size_t size);
  virtual int Close(int fd);
  virtual int Stat(const char* path, struct stat* info);
  virtual int FStat(int fd, struct stat* info);
  // What a document's replacement needs: the path itself rather than what a link leads to, the
  // link's text, the move into place, the removal of what is left, and the old file's mode.
  virtual int LStat(const char* path, struct stat* info);
  virtual ssize_t ReadLink(const char* path, char* buffer, size_t size);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int FChmod(int fd, mode_t mode);
  virtual off_t Seek(int fd, off_t offset, int whence);
  virtual ssize_t PWrite(int fd, const void* buffer, size_t size, off_t offset);

  // The real file system, shared by everything that is not given another one.
  static TFileSystem& Real();
};

// Has reads and writes of a descriptor opened without blocking wait from now on (the open of a
// FIFO must not wait for its other end, what comes after must). The descriptor is the system's:
// the call does not go through a file system put in its place.
void ClearNonBlocking(int fd);

}  // namespace tavrix
