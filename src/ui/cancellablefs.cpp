#include "ui/cancellablefs.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

namespace tavrix {

int TCancellableFileSystem::Open(const char* path, int flags, mode_t mode) {
  // A read-only open that may wait is of a FIFO: opened without waiting for its writer, whose
  // coming the reads wait for instead.
  const bool mayWait = (flags & O_ACCMODE) == O_RDONLY && !(flags & O_NONBLOCK);
  const int fd = TFileSystem::Open(path, mayWait ? flags | O_NONBLOCK : flags, mode);
  if (fd < 0 || !mayWait) return fd;
  struct stat info;
  if (TFileSystem::FStat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
    const std::lock_guard lock(mutex_);
    fifos_.insert(fd);
  }
  return fd;
}

ssize_t TCancellableFileSystem::Read(int fd, void* buffer, size_t size) {
  bool fifo;
  {
    const std::lock_guard lock(mutex_);
    fifo = fifos_.count(fd) != 0;
  }
  // Until a writer has come, the FIFO shows nothing to poll (not even its end), so the wait for
  // the writer and for what it writes are one.
  while (fifo) {
    if (cancel_->load()) {
      errno = ECANCELED;
      return -1;
    }
    pollfd one{fd, POLLIN, 0};
    const int ready = ::poll(&one, 1, kWaitMs);
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) return -1;
  }
  return TFileSystem::Read(fd, buffer, size);
}

int TCancellableFileSystem::Close(int fd) {
  {
    const std::lock_guard lock(mutex_);
    fifos_.erase(fd);
  }
  return TFileSystem::Close(fd);
}

}  // namespace tavrix
