// The failures a conversion can end with. Each carries the message the user sees.
#pragma once

#include <stdexcept>
#include <string>

namespace tavrix {

class TFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failed file operation, with the system's error code.
class TIOFailure : public TFailure {
 public:
  TIOFailure(int code, const std::string& message) : TFailure(message), code_(code) {}
  int Code() const { return code_; }

  // Maps an errno value to the message the user sees.
  static TIOFailure FromErrno(int err);
  static TIOFailure ReadBeyondEnd();
  // A FIFO to write into that no process opened for reading.
  static TIOFailure NoReader();
  // The folder a file was to be made in is not there (or is no folder), named in the message:
  // the caller tells it of the capture, which says nothing of where the output went.
  static TIOFailure FolderNotFound(const std::string& folder);

 private:
  int code_;
};

class TRangeError : public TFailure {
 public:
  TRangeError() : TFailure("Range check error") {}
};

// A run given up by whoever started it.
class TCancelled : public TFailure {
 public:
  TCancelled() : TFailure("Cancelled") {}
};

// A request that cannot be carried out as asked (an excerpt of fights the capture does not have):
// the caller's mistake, which a command line reports as a usage error.
class TUsageError : public TFailure {
 public:
  using TFailure::TFailure;
};

class TOverflowError : public TFailure {
 public:
  TOverflowError() : TFailure("Integer overflow") {}
};

}  // namespace tavrix
