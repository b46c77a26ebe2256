// The system's files as a run of the window reads them, with every wait for a FIFO's writer given
// up once the run is cancelled: a capture that is a FIFO is opened without waiting, and each read
// of it waits for its writer a little at a time, looking at the cancel flag in between.
#pragma once

#include <atomic>
#include <mutex>
#include <set>

#include "text/filesystem.h"

namespace tavrix {

class TCancellableFileSystem : public TFileSystem {
 public:
  // How long a read waits at a time before it looks at the flag again.
  static constexpr int kWaitMs = 50;

  explicit TCancellableFileSystem(const std::atomic<bool>& cancel) : cancel_(&cancel) {}

  int Open(const char* path, int flags, mode_t mode) override;
  // A read of a FIFO opened here fails with ECANCELED once the flag is set while it waits.
  ssize_t Read(int fd, void* buffer, size_t size) override;
  int Close(int fd) override;

 private:
  const std::atomic<bool>* cancel_;
  std::mutex mutex_;
  std::set<int> fifos_;  // opened for reading, whose reads may wait
};

}  // namespace tavrix
