#include "text/failure.h"

#include <cerrno>

namespace tavrix {

TIOFailure TIOFailure::FromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return TIOFailure(err, "File not found");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return TIOFailure(err, "File access denied");
    case EMFILE:
    case ENFILE:
      return TIOFailure(err, "Too many open files");
    case ENAMETOOLONG:
    case EINVAL:
      return TIOFailure(err, "Invalid filename");
    case ENOSPC:
    case EDQUOT:
      return TIOFailure(err, "Disk full");
    // Past the file size limit (ulimit -f), or the program's own limit of a file it reads.
    case EFBIG:
      return TIOFailure(err, "File too large");
    // What an open gives for a socket, and for a device whose driver is not there (a FIFO
    // without a reader has a message of its own).
    case ENXIO:
      return TIOFailure(err, "Not a file or a device");
    default:
      return TIOFailure(err, "I/O error " + std::to_string(err));
  }
}

TIOFailure TIOFailure::FolderNotFound(const std::string& folder) {
  return TIOFailure(ENOENT, folder + ": Folder not found");
}

// FromErrno has no case for ENXIO and would give the numbered text.
TIOFailure TIOFailure::NoReader() { return TIOFailure(ENXIO, "No reader on the FIFO"); }

TIOFailure TIOFailure::ReadBeyondEnd() { return TIOFailure(100, "Read beyond end of file"); }

}  // namespace tavrix
