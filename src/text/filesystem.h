// The file calls the text files make, behind an interface so that tests can make any one of them
// fail. Calls follow the POSIX convention: -1 with errno set on failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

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
  // Takes room for the bytes offset to offset + length of a file without changing its size, where
  // the file system can; and gives back the room past size.
  virtual int Reserve(int fd, off_t offset, off_t length);
  virtual int Truncate(int fd, off_t size);
  // Makes a folder (its own folder must exist); for the outputs that are folders of files.
  virtual int MakeFolder(const char* path, mode_t mode);

  // The real file system, shared by everything that is not given another one.
  static TFileSystem& Real();
};

// The room of a file written from its start, taken ahead of its writes a stretch at a time:
// writing into room already taken costs the file system less than finding it page by page, and
// spares the long waits that finding it now and then takes. Where the file system cannot take
// room, or runs short of it, the writes go on as they would have.
class TRoomAhead {
 public:
  // Before the next size bytes are written.
  void Before(TFileSystem& fs, int fd, std::size_t size) {
    written_ += size;
    if (written_ > reserved_ && on_) Take(fs, fd);
  }
  // Once the last byte is written: what was taken past it is given back.
  void GiveBack(TFileSystem& fs, int fd);

 private:
  static constexpr std::uint64_t kFirst = std::uint64_t{1} << 20, kMost = std::uint64_t{32} << 20;
  void Take(TFileSystem& fs, int fd);

  std::uint64_t written_ = 0, reserved_ = 0;
  bool on_ = true;
};

// Has reads and writes of a descriptor opened without blocking wait from now on (the open of a
// FIFO must not wait for its other end, what comes after must). The descriptor is the system's:
// the call does not go through a file system put in its place.
void ClearNonBlocking(int fd);

}  // namespace tavrix
