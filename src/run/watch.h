// Waiting for a file to change, without using the processor meanwhile: the system's notices of
// changes (inotify) where it gives them, else a look at the file every so often. Behind an
// interface, so that tests can replace it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tavrix {

class TFileWatch {
 public:
  virtual ~TFileWatch() = default;
  // From now on watches the file at path, and its name in its folder (for a file put in its
  // place, or removed), instead of what it watched.
  virtual void Watch(const std::string& path) = 0;
  // Waits until the file may have changed, Wake is called, or the timeout passes (none: no end).
  // It may end without any of them; whoever waits looks at the file to know.
  virtual void Wait(std::optional<std::chrono::milliseconds> timeout) = 0;
  // Ends the Wait under way, or else the next one. From any thread, and from a signal handler.
  virtual void Wake() noexcept = 0;
};

// The system's notices where there are any, else a look every `every`.
std::unique_ptr<TFileWatch> MakeFileWatch(
    std::chrono::milliseconds every = std::chrono::milliseconds(500));
// A look every `every`, whatever the system gives.
std::unique_ptr<TFileWatch> MakePollingWatch(std::chrono::milliseconds every);

}  // namespace tavrix
