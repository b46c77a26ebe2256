/*
 * Pairs error codes with messages: related errno values share one text, and the code passed along
 * still tells them apart.
 */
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
    case EFBIG:
      return TIOFailure(err, "Disk full");
    default:
      // Any other value, 0 included, is shown by its number: 5 gives "I/O error 5".
      return TIOFailure(err, "I/O error " + std::to_string(err));
  }
}

// FromErrno has no case for ENXIO and would give the numbered text.
TIOFailure TIOFailure::NoReader() { return TIOFailure(ENXIO, "No reader on the FIFO"); }

TIOFailure TIOFailure::ReadBeyondEnd() { return TIOFailure(100, "Read beyond end of file"); }

}  // namespace tavrix
