// Files replaced whole or not at all.
//
// A file is written into a new temporary file named ".tavrix-" and six letters or digits, in the
// folder of its final path (of the file a symbolic link at that path leads to), and moved onto the
// final path only once it is complete and closed. A write that fails, is given up or is ended by a
// signal removes the temporary file, and whatever was at the final path stays as it was. The
// mode of a file replaced is kept. A device, a FIFO or a descriptor of the process (/dev/stdout)
// is written directly.
//
// A run holds its temporary file locked until it is in place or removed. The first names a
// file's temporary file takes are the same in every run, so that what a run killed outright
// (SIGKILL) left is found and removed by the next run that writes the same file: a file of the
// user's, older than that run, that no run holds.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "text/filesystem.h"

namespace tavrix {

struct TSlot;

inline constexpr char kTemporaryPrefix[] = ".tavrix-";

// Where a path leads once the symbolic links at its end are followed. A link in a folder anyone
// may write to but only owners delete from (mode 1777, as /tmp) is followed only when it is the
// user's or the folder owner's, as the system's protected links are; another one fails with
// "File access denied".
struct TPathTarget {
  std::string Path;  // of the file itself
  bool Exists = false;
  struct stat Info {};  // of the file, when it exists
};
TPathTarget FollowLinks(TFileSystem& fs, const std::string& path);

// The descriptor of this process that the path names, itself or through links: /dev/stdout,
// /dev/fd/N, /proc/self/fd/N and their kin; none for any other path.
std::optional<int> OwnDescriptor(TFileSystem& fs, const std::string& path);

// Whether two targets are one file: the same file when both exist, else the same name in the
// same folder.
bool SameFile(TFileSystem& fs, const TPathTarget& a, const TPathTarget& b);

class TAtomicFile {
 public:
  // How long a FIFO is given to find a reader before the open fails.
  static constexpr std::chrono::milliseconds kReaderWait{2000};

  explicit TAtomicFile(TFileSystem& fs) : fs_(&fs) {}
  // Gives up a file not committed.
  ~TAtomicFile() { Abandon(); }
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Opens the file that becomes the one at path. A path naming a folder fails with "File access
  // denied" before anything is created, a FIFO without a reader with "No reader on the FIFO".
  void Open(const std::string& path);
  int Fd() const { return fd_; }
  // Written in place: a device, a FIFO.
  bool Direct() const { return direct_; }

  // Closes the file and puts it in place; raises when either fails, and then leaves the final
  // path as it was.
  void Commit();
  // The same in two steps, for files that go into place together: Finish closes the file, raising
  // what fails (the file is then given up), and Install puts it in place.
  void Finish();
  void Install();
  // Closes the file and removes the temporary one.
  void Abandon() noexcept;

 private:
  void OpenDirect(const std::string& path, bool fifo, bool truncate);
  void CreateTemporary(const TPathTarget& target);
  // Once the temporary file is in place or removed: its lock and slot let go.
  void Release() noexcept;

  TFileSystem* fs_;
  int fd_ = -1;
  bool direct_ = false;
  bool finished_ = false;  // closed, and not put in place yet
  std::string temporary_, final_;
  TSlot* slot_ = nullptr;  // where a signal handler finds the temporary file
  int lock_ = -1;          // holds the temporary file against other runs' clean-up
};

// Removes the temporary files of everything this process is writing. Async-signal-safe: for a
// signal handler that then ends the process; a thread that starts or ends a file meanwhile waits
// for that end.
void RemoveTemporaryFilesNow() noexcept;

}  // namespace tavrix
