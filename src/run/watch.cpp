#include "run/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#ifdef __linux__
#include <sys/inotify.h>
#endif

#include "text/paths.h"

namespace tavrix {

namespace {

using std::chrono::milliseconds;
using TClock = std::chrono::steady_clock;

// A pipe that Wake writes a byte into, which ends a poll() on its other end.
class TWakePipe {
 public:
  TWakePipe() {
    if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~TWakePipe() {
    for (const int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  TWakePipe(const TWakePipe&) = delete;
  TWakePipe& operator=(const TWakePipe&) = delete;

  int Fd() const { return fds_[0]; }
  void Wake() noexcept {
    const char byte = 1;
    // A full pipe already wakes.
    [[maybe_unused]] const ssize_t n = write(fds_[1], &byte, 1);
  }
  void Drain() noexcept {
    char bytes[64];
    while (read(fds_[0], bytes, sizeof bytes) > 0) {
    }
  }

 private:
  int fds_[2];
};

// The milliseconds until the deadline for poll(): -1 for none, 0 once it has passed.
int PollTimeout(const std::optional<TClock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::duration_cast<milliseconds>(*deadline - TClock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

std::optional<TClock::time_point> DeadlineOf(std::optional<milliseconds> timeout) {
  if (!timeout) return std::nullopt;
  return TClock::now() + *timeout;
}

class TPollingWatch : public TFileWatch {
 public:
  explicit TPollingWatch(milliseconds every) : every_(every) {}
  void Watch(const std::string&) override {}
  void Wait(std::optional<milliseconds> timeout) override {
    // Each look is a wait of `every` at the most.
    const milliseconds wait = timeout && *timeout < every_ ? *timeout : every_;
    pollfd fd{wake_.Fd(), POLLIN, 0};
    if (poll(&fd, 1, PollTimeout(DeadlineOf(wait))) > 0) wake_.Drain();
  }
  void Wake() noexcept override { wake_.Wake(); }

 private:
  const milliseconds every_;
  TWakePipe wake_;
};

#ifdef __linux__
// The file's own changes, and those of its name in its folder: another file moved or made in its
// place, or the name removed. The folder's notices of other names (the documents written beside
// the capture, say) wake no one.
class TNoticeWatch : public TFileWatch {
 public:
  TNoticeWatch(int fd, milliseconds every) : fd_(fd), every_(every) {}
  ~TNoticeWatch() override { close(fd_); }

  void Watch(const std::string& path) override {
    for (const int wd : {file_, folder_}) {
      if (wd >= 0) inotify_rm_watch(fd_, wd);
    }
    name_ = path.substr(path.rfind('/') + 1);
    folder_ = inotify_add_watch(fd_, FolderOf(path).c_str(),
                                IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    file_ = inotify_add_watch(
        fd_, path.c_str(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF);
  }

  void Wait(std::optional<milliseconds> timeout) override {
    // Without the folder's notices a file put in the capture's place would go unseen: looked at
    // every so often instead.
    if (folder_ < 0 && (!timeout || *timeout > every_)) timeout = every_;
    const std::optional<TClock::time_point> deadline = DeadlineOf(timeout);
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_.Fd(), POLLIN, 0}};
      const int ready = poll(fds, 2, PollTimeout(deadline));
      if (ready < 0 && errno == EINTR) return;
      if (ready <= 0) return;
      if (fds[1].revents) {
        wake_.Drain();
        return;
      }
      if (Relevant()) return;
    }
  }

  void Wake() noexcept override { wake_.Wake(); }

 private:
  // Reads the notices in hand: whether any is of the file, of its name or of lost notices.
  bool Relevant() {
    alignas(inotify_event) char buffer[16384];
    bool relevant = false;
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED)) relevant = true;
        if (event->wd == file_) relevant = true;
        if (event->wd == folder_ &&
            ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) ||
             (event->len > 0 && std::strcmp(event->name, name_.c_str()) == 0))) {
          relevant = true;
        }
      }
    }
    return relevant;
  }

  const int fd_;
  const milliseconds every_;
  int file_ = -1, folder_ = -1;
  std::string name_;
  TWakePipe wake_;
};
#endif

}  // namespace

std::unique_ptr<TFileWatch> MakePollingWatch(milliseconds every) {
  return std::make_unique<TPollingWatch>(every);
}

std::unique_ptr<TFileWatch> MakeFileWatch(milliseconds every) {
#ifdef __linux__
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd >= 0) return std::make_unique<TNoticeWatch>(fd, every);
#endif
  return MakePollingWatch(every);
}

}  // namespace tavrix
