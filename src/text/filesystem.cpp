/*
 * Hands file calls straight to the system, leaving result and errno as the system set them;
 * Reserve alone decides something first. TRoomAhead builds on it: Take reserves a further stretch
 * once the bytes written outgrow the room, and GiveBack, called after the last write, cuts off the
 * surplus.
 */
#include "text/filesystem.h"

#include <fcntl.h>
#ifndef __EMSCRIPTEN__
#include <linux/magic.h>
#include <sys/statfs.h>
#endif
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tavrix {

int TFileSystem::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
ssize_t TFileSystem::Read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t TFileSystem::Write(int fd, const void* buffer, size_t size) {
  return ::write(fd, buffer, size);
}
int TFileSystem::Close(int fd) { return ::close(fd); }
int TFileSystem::Stat(const char* path, struct stat* info) { return ::stat(path, info); }
int TFileSystem::FStat(int fd, struct stat* info) { return ::fstat(fd, info); }
int TFileSystem::LStat(const char* path, struct stat* info) { return ::lstat(path, info); }
ssize_t TFileSystem::ReadLink(const char* path, char* buffer, size_t size) {
  return ::readlink(path, buffer, size);
}
int TFileSystem::Rename(const char* from, const char* to) { return ::rename(from, to); }
int TFileSystem::Unlink(const char* path) { return ::unlink(path); }
int TFileSystem::FChmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
off_t TFileSystem::Seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
ssize_t TFileSystem::PWrite(int fd, const void* buffer, size_t size, off_t offset) {
  return ::pwrite(fd, buffer, size, offset);
}

int TFileSystem::Reserve(int fd, off_t offset, off_t length) {
#if defined(FALLOC_FL_KEEP_SIZE) && !defined(__EMSCRIPTEN__)
  // A file system in memory finds room as fast as it takes it, and zeroes what it takes: there
  // taking room ahead only costs.
  struct statfs where;
  // If fstatfs itself fails, the kind of file system is unknown and fallocate is tried anyway.
  if (::fstatfs(fd, &where) == 0 && (where.f_type == TMPFS_MAGIC || where.f_type == RAMFS_MAGIC)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length);
#else
  (void)fd, (void)offset, (void)length;
  errno = EOPNOTSUPP;
  return -1;
#endif
}
int TFileSystem::Truncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int TFileSystem::MakeFolder(const char* path, mode_t mode) { return ::mkdir(path, mode); }

TFileSystem& TFileSystem::Real() {
  static TFileSystem real;
  return real;
}

// Runs with written_ already counting the coming write and above reserved_, so the subtraction
// cannot wrap. Small writes reserve 1 MiB, then 1, 2, 4 and so on up to 32 MiB a step; a larger
// write gets all it lacks.
void TRoomAhead::Take(TFileSystem& fs, int fd) {
  // Larger stretches as the file grows, so that a small file takes little more than it needs.
  const std::uint64_t step = std::max(written_ - reserved_, std::clamp(reserved_, kFirst, kMost));
  // One failure, whatever its cause, ends reserving for this file; reserved_ still holds what was
  // taken before.
  if (fs.Reserve(fd, static_cast<off_t>(reserved_), static_cast<off_t>(step)) != 0) {
    on_ = false;
    return;
  }
  reserved_ += step;
}

void TRoomAhead::GiveBack(TFileSystem& fs, int fd) {
  // After a failed Reserve written_ may have passed reserved_, and then nothing is left to cut.
  if (reserved_ > written_) fs.Truncate(fd, static_cast<off_t>(written_));
  reserved_ = written_;
}

void ClearNonBlocking(int fd) {
  // F_SETFL replaces the whole set of status flags, so the others are read first and kept.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace tavrix
