#include "text/atomicfile.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "text/failure.h"
#include "text/paths.h"

namespace tavrix {

// What a signal handler needs to remove a temporary file: its path, copied where the handler
// finds it. Slots are made as they are needed and kept for the life of the process, so that a
// handler never reads freed memory.
struct TSlot {
  std::atomic<bool> Taken{false};  // by a file being written
  std::atomic<bool> Live{false};   // Path names a temporary file
  char Path[PATH_MAX] = {};
  TSlot* Next = nullptr;
};

namespace {

std::atomic<TSlot*> gSlots{nullptr};
// Threads creating, moving or removing a temporary file right now; and whether a handler is
// removing them all, after which no thread starts another.
std::atomic<int> gBusy{0};
std::atomic<bool> gDying{false};

TSlot* TakeSlot() {
  for (TSlot* slot = gSlots.load(); slot; slot = slot->Next) {
    bool free = false;
    if (slot->Taken.compare_exchange_strong(free, true)) return slot;
  }
  auto* slot = new TSlot;
  slot->Taken.store(true);
  slot->Next = gSlots.load();
  while (!gSlots.compare_exchange_weak(slot->Next, slot)) {
  }
  return slot;
}

// While a temporary file comes into being or goes away, together with its slot, no signal
// handler runs on this thread, and one running on another waits for the end: so the handler
// finds every temporary file that exists in its slot.
class TSection {
 public:
  TSection() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
    gBusy.fetch_add(1);
    if (gDying.load()) {
      // The process is ending by a signal: leave it to that.
      gBusy.fetch_sub(1);
      for (;;) pause();
    }
  }
  ~TSection() {
    gBusy.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  TSection(const TSection&) = delete;
  TSection& operator=(const TSection&) = delete;

 private:
  sigset_t before_;
};

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string NameOf(std::uint64_t bits) {
  std::string name = kTemporaryPrefix;
  for (int i = 0; i < 6; ++i) {
    name += kAlphabet[bits % 62];
    bits /= 62;
  }
  return name;
}

// Six letters or digits, different for every call and every process.
std::string RandomName() {
  static std::atomic<std::uint64_t> counter{
      Mix(static_cast<std::uint64_t>(getpid()) << 32 ^
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()))};
  return NameOf(Mix(counter.fetch_add(1)));
}

// A file's temporary files take these names first, the same in every run (of every build), so
// that a later run finds what a run that was killed left of them (SIGKILL cannot be caught).
// Names another user took, or another run in progress, are passed over; after these the names
// are random, which no one can take ahead.
constexpr int kNamedTries = 8;

std::string NamedAfter(std::string_view file, int attempt) {
  // FNV-1a, which no library or build changes.
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return NameOf(Mix(hash + static_cast<std::uint64_t>(attempt)));
}

// When this process started: a temporary file left by a run before it was last written earlier.
const struct timespec kStarted = [] {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}();

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A run holds a lock on its temporary file for as long as the file is its own, until it is in
// place or removed; the system lets it go when the process ends, however it ends. So a
// temporary file that nobody holds is no run's in progress.
//
// Removes what earlier runs left at the names of the file's temporary files, in its folder: a
// regular file of the user's, of one link, last written before this process started, that no
// run holds. It is held while it is looked at again and removed, so that no other run takes it
// meanwhile.
void RemoveLeftTemporaries(const std::string& folder, std::string_view file) {
  for (int attempt = 0; attempt < kNamedTries; ++attempt) {
    const std::string path = folder + NamedAfter(file, attempt);
    struct stat named;
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid() || named.st_nlink != 1 || !Before(named.st_mtim, kStarted)) {
      continue;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, again;
    if (::fstat(fd, &held) == 0 && SameInode(held, named) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &again) == 0 && SameInode(again, named)) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
}

// What taking a temporary file just made comes to (see HoldTemporary).
constexpr int kTaken = -1;   // another run took it first: the name is given up
constexpr int kNoLock = -2;  // the file system has no locks (or no descriptor is left for one)

// Takes the lock of a temporary file just made, on a descriptor of its own, so that the file stays
// held once it is closed, until it is in place: the lock's descriptor. kTaken when another run
// holds the file, or has removed it, between its making and now.
int HoldTemporary(int fd, const std::string& path) {
  const int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (lock < 0) return kNoLock;
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(lock);
    return err == EWOULDBLOCK ? kTaken : kNoLock;
  }
  struct stat made, named;
  if (::fstat(fd, &made) != 0 || made.st_nlink == 0 || ::lstat(path.c_str(), &named) != 0 ||
      !SameInode(made, named)) {
    ::close(lock);
    return kTaken;
  }
  return lock;
}

// The path up to and with its last "/"; empty for a bare name.
std::string_view FolderPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Of the names a process may give its own descriptors, the one the path is, without its "." and
// doubled "/": /dev/stdout and its kin, /dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N (this
// process's PID), the same of one of its threads.
std::optional<int> DescriptorNamed(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end + 1;
  }
  auto number = [](std::string_view text) -> std::optional<int> {
    int n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        !(text[0] >= '0' && text[0] <= '9')) {
      return std::nullopt;
    }
    return n;
  };
  const std::string self = std::to_string(::getpid());
  const auto last = parts.size();
  if (last == 2 && parts[0] == "dev") {
    if (parts[1] == "stdin") return 0;
    if (parts[1] == "stdout") return 1;
    if (parts[1] == "stderr") return 2;
  }
  if (last == 3 && parts[0] == "dev" && parts[1] == "fd") return number(parts[2]);
  if (last < 4 || parts[0] != "proc" || parts[last - 2] != "fd") return std::nullopt;
  const std::string_view process = parts[1];
  const bool ours = process == "self" || process == self;
  if (last == 4 && (ours || process == "thread-self")) return number(parts[3]);
  if (last == 6 && ours && parts[2] == "task" && number(parts[3])) return number(parts[5]);
  return std::nullopt;
}

}  // namespace

std::optional<int> OwnDescriptor(TFileSystem& fs, const std::string& path) {
  std::string hop = path;
  for (int hops = 0; hops <= 40; ++hops) {
    if (const std::optional<int> fd = DescriptorNamed(hop)) return fd;
    struct stat info;
    char link[PATH_MAX];
    if (fs.LStat(hop.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
    const ssize_t n = fs.ReadLink(hop.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) return std::nullopt;
    std::string next = link[0] == '/' ? "" : std::string(FolderPart(hop));
    next.append(link, static_cast<std::size_t>(n));
    hop = std::move(next);
  }
  return std::nullopt;
}

TPathTarget FollowLinks(TFileSystem& fs, const std::string& path) {
  TPathTarget target;
  target.Path = path;
  for (int hops = 0;; ++hops) {
    if (fs.LStat(target.Path.c_str(), &target.Info) != 0) {
      // A folder on the way is a file: the folder the path names is not there.
      if (errno == ENOTDIR) throw TIOFailure::FolderNotFound(FolderOf(target.Path));
      if (errno != ENOENT) throw TIOFailure::FromErrno(errno);
      target.Exists = false;
      return target;
    }
    if (!S_ISLNK(target.Info.st_mode)) {
      target.Exists = true;
      return target;
    }
    // As many as the system itself follows.
    if (hops == 40) throw TIOFailure::FromErrno(ELOOP);
    // As the system's protected links: in a folder anyone may write to and only owners may
    // delete from (/tmp), a link is followed only when it is the follower's or the folder owner's,
    // so that another user cannot lead a document onto a file of the user's elsewhere.
    struct stat folder;
    const std::string folderPath =
        FolderPart(target.Path).empty() ? "." : std::string(FolderPart(target.Path));
    if (fs.Stat(folderPath.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
        (folder.st_mode & S_IWOTH) && target.Info.st_uid != ::geteuid() &&
        target.Info.st_uid != folder.st_uid) {
      throw TIOFailure::FromErrno(EACCES);
    }
    char link[PATH_MAX];
    const ssize_t n = fs.ReadLink(target.Path.c_str(), link, sizeof link);
    if (n < 0) throw TIOFailure::FromErrno(errno);
    if (n == 0 || static_cast<std::size_t>(n) >= sizeof link) {
      throw TIOFailure::FromErrno(ENAMETOOLONG);
    }
    // A relative link leads from the link's own folder.
    std::string next = link[0] == '/' ? "" : std::string(FolderPart(target.Path));
    next.append(link, static_cast<std::size_t>(n));
    target.Path = std::move(next);
  }
}

bool SameFile(TFileSystem& fs, const TPathTarget& a, const TPathTarget& b) {
  if (a.Exists || b.Exists) {
    return a.Exists && b.Exists && a.Info.st_dev == b.Info.st_dev && a.Info.st_ino == b.Info.st_ino;
  }
  const std::string_view folderA = FolderPart(a.Path), folderB = FolderPart(b.Path);
  if (a.Path.substr(folderA.size()) != b.Path.substr(folderB.size())) return false;
  struct stat infoA, infoB;
  const std::string pathA = folderA.empty() ? "." : std::string(folderA);
  const std::string pathB = folderB.empty() ? "." : std::string(folderB);
  return fs.Stat(pathA.c_str(), &infoA) == 0 && fs.Stat(pathB.c_str(), &infoB) == 0 &&
         infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

void TAtomicFile::Open(const std::string& path) {
  Abandon();
  // A descriptor of the process, as /dev/stdout names it, is written as it is: opening the file
  // behind it anew would replace what it was appending to. (The system's descriptors: a file
  // system put in its place has none.)
  if (fs_ == &TFileSystem::Real()) {
    if (const std::optional<int> own = OwnDescriptor(*fs_, path)) {
      const int fd = ::fcntl(*own, F_DUPFD_CLOEXEC, 3);
      if (fd < 0) throw TIOFailure::FromErrno(errno);
      fd_ = fd;
      direct_ = true;
      return;
    }
  }
  // What the path leads to decides how it is written. A folder is refused before anything is
  // made.
  struct stat info;
  const bool found = fs_->Stat(path.c_str(), &info) == 0;
  if (!found && errno == ENOTDIR) throw TIOFailure::FolderNotFound(FolderOf(path));
  if (!found && errno != ENOENT) throw TIOFailure::FromErrno(errno);
  if (found && S_ISDIR(info.st_mode)) throw TIOFailure::FromErrno(EISDIR);
  if (found && !S_ISREG(info.st_mode)) {
    OpenDirect(path, S_ISFIFO(info.st_mode), false);
    return;
  }
  const TPathTarget target = FollowLinks(*fs_, path);
  if (target.Exists && S_ISDIR(target.Info.st_mode)) throw TIOFailure::FromErrno(EISDIR);
  if (found &&
      (!target.Exists || target.Info.st_dev != info.st_dev || target.Info.st_ino != info.st_ino)) {
    // A link whose text names no path of the file it leads to (those of /proc): only the link
    // itself can reach the file.
    OpenDirect(path, false, true);
    return;
  }
  if (target.Exists) {
    // A document one may not write is not replaced either: the same open as writing it in place
    // would make, without changing it.
    const int probe =
        fs_->Open(target.Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (probe < 0) throw TIOFailure::FromErrno(errno);
    if (fs_->Close(probe) != 0) throw TIOFailure::FromErrno(errno);
  }
  CreateTemporary(target);
}

void TAtomicFile::OpenDirect(const std::string& path, bool fifo, bool truncate) {
  // Not waiting at the open: a FIFO without a reader fails at once, and is tried again for a
  // while, in case its reader is just starting.
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (truncate ? O_TRUNC : 0);
  constexpr std::chrono::milliseconds kStep{20};
  std::chrono::milliseconds waited{0};
  for (;;) {
    const int fd = fs_->Open(path.c_str(), flags, 0666);
    if (fd >= 0) {
      ClearNonBlocking(fd);
      fd_ = fd;
      direct_ = true;
      return;
    }
    if (errno == EINTR) continue;
    if (errno != ENXIO || !fifo) throw TIOFailure::FromErrno(errno);
    if (waited >= kReaderWait) throw TIOFailure::NoReader();
    std::this_thread::sleep_for(kStep);
    waited += kStep;
  }
}

void TAtomicFile::CreateTemporary(const TPathTarget& target) {
  const std::string folder(FolderPart(target.Path));
  const std::string_view file = std::string_view(target.Path).substr(folder.size());
  // Locks and leftovers are the system's: a file system put in its place (the tests') has none.
  const bool system = fs_ == &TFileSystem::Real();
  if (system) RemoveLeftTemporaries(folder, file);
  TSlot* slot = TakeSlot();
  for (int attempt = 0;; ++attempt) {
    const std::string temporary =
        folder + (attempt < kNamedTries ? NamedAfter(file, attempt) : RandomName());
    if (temporary.size() >= sizeof slot->Path) {
      slot->Taken.store(false);
      throw TIOFailure::FromErrno(ENAMETOOLONG);
    }
    std::memcpy(slot->Path, temporary.c_str(), temporary.size() + 1);
    int fd, err, lock = kNoLock;
    {
      TSection section;
      fd = fs_->Open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      err = errno;
      if (fd >= 0 && system) lock = HoldTemporary(fd, temporary);
      if (lock == kTaken) {
        fs_->Close(fd);
        fd = -1;
        err = EEXIST;
      }
      if (fd >= 0) slot->Live.store(true);
    }
    if (fd >= 0) {
      fd_ = fd;
      lock_ = lock;
      slot_ = slot;
      temporary_ = temporary;
      final_ = target.Path;
      break;
    }
    if ((err == EEXIST || err == EINTR) && attempt < 100) continue;
    slot->Taken.store(false);
    if (err == ENOENT || err == ENOTDIR) {
      throw TIOFailure::FolderNotFound(folder.empty() ? "." : FolderOf(target.Path));
    }
    throw TIOFailure::FromErrno(err);
  }
  // The document takes the place of the old one with its mode; a new one gets the mode of any
  // new file.
  if (target.Exists && fs_->FChmod(fd_, target.Info.st_mode & 07777) != 0) {
    const int err = errno;
    Abandon();
    throw TIOFailure::FromErrno(err);
  }
}

void TAtomicFile::Commit() {
  Finish();
  Install();
}

void TAtomicFile::Finish() {
  if (fd_ < 0) throw TIOFailure::FromErrno(EBADF);
  const int fd = fd_;
  fd_ = -1;
  // A file system may report a failed write only at the close.
  if (fs_->Close(fd) != 0) {
    const int err = errno;
    Abandon();
    throw TIOFailure::FromErrno(err);
  }
  finished_ = true;
}

void TAtomicFile::Install() {
  if (!finished_) throw TIOFailure::FromErrno(EBADF);
  finished_ = false;
  if (direct_) {
    direct_ = false;
    return;
  }
  int err = 0;
  {
    TSection section;
    if (fs_->Rename(temporary_.c_str(), final_.c_str()) == 0) {
      slot_->Live.store(false);
    } else {
      err = errno;
    }
  }
  if (err != 0) {
    Abandon();
    throw TIOFailure::FromErrno(err);
  }
  Release();
}

void TAtomicFile::Release() noexcept {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
  slot_->Taken.store(false);
  slot_ = nullptr;
  temporary_.clear();
}

void TAtomicFile::Abandon() noexcept {
  if (fd_ >= 0) fs_->Close(fd_);
  fd_ = -1;
  direct_ = false;
  finished_ = false;
  if (!slot_) return;
  {
    TSection section;
    while (fs_->Unlink(temporary_.c_str()) != 0 && errno == EINTR) {
    }
    slot_->Live.store(false);
  }
  Release();
}

void RemoveTemporaryFilesNow() noexcept {
  gDying.store(true);
  while (gBusy.load() != 0) {
  }
  for (TSlot* slot = gSlots.load(); slot; slot = slot->Next) {
    if (slot->Live.load()) ::unlink(slot->Path);
  }
}

}  // namespace tavrix
