/*
 * Implements POSIX-like file calls over a map from path to file and a set of folder names. Open
 * records a path, a cursor and a write flag under a new number; calls on that descriptor look the
 * path up again in Files to reach the bytes. Since descriptors refer to files by path, Rename and
 * Unlink must rewrite the paths of open ones, and Close drops an unlinked file with its last
 * descriptor.
 */
#include "text/memoryfs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/paths.h"

namespace tavrix {

namespace {

// Descriptors far above any a process holds, so that a call that reaches the system with one
// (the text input's fcntl) touches nothing of the process's.
constexpr int kFirstFd = 10000000;

// Where the files removed while open wait for their last descriptor: no path a run names.
constexpr std::string_view kUnlinked = "unlinked:";

// Folder names are stored and compared in this form, so "/out//" and "/out" both give "/out"; the
// root "/" keeps its slash.
std::string WithoutFinalSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

void Describe(const TMemoryFileSystem::TFile& file, struct stat* info) {
  std::memset(info, 0, sizeof *info);
  info->st_dev = 1;
  info->st_ino = file.Inode;
  info->st_mode = S_IFREG | file.Mode;
  info->st_size = static_cast<off_t>(file.Bytes.size());
  // A Modified of 1500000000 splits into 1 second and 500000000 nanoseconds.
  info->st_mtim.tv_sec = static_cast<time_t>(file.Modified / 1000000000);
  info->st_mtim.tv_nsec = static_cast<long>(file.Modified % 1000000000);
}

}  // namespace

TMemoryFileSystem::TMemoryFileSystem(std::string_view folder) {
  if (!folder.empty()) Folders.insert(WithoutFinalSlash(folder));
}

int TMemoryFileSystem::Error(int err) {
  errno = err;
  return -1;
}

bool TMemoryFileSystem::IsFolder(std::string_view path) const {
  return Folders.count(WithoutFinalSlash(path)) > 0;
}

ino_t TMemoryFileSystem::NewInode() {
  // Above every inode already given, also those of files set in Files directly.
  for (const auto& [path, file] : Files) lastInode_ = std::max(lastInode_, file.Inode);
  return ++lastInode_;
}

// An existing file keeps its inode, mode and time; its old bytes give way to zeros. The reference
// stays valid while other files are added, as map entries do not move.
std::string& TMemoryFileSystem::Put(const std::string& path, std::size_t size) {
  auto it = Files.find(path);
  if (it == Files.end()) it = Files.emplace(path, TFile{"", NewInode()}).first;
  it->second.Bytes.assign(size, '\0');
  return it->second.Bytes;
}

bool TMemoryFileSystem::AnyUnlinked() const {
  return std::any_of(Files.begin(), Files.end(),
                     [](const auto& f) { return f.first.rfind(kUnlinked, 0) == 0; });
}

const TMemoryFileSystem::TOpenFile* TMemoryFileSystem::OpenFile(int fd) const {
  const auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second;
}

// Gives nullptr both for a descriptor that is not open and for a path gone from Files, which is
// public. Callers look in open_ first, to report the former as EBADF and the latter as EIO.
TMemoryFileSystem::TFile* TMemoryFileSystem::FileOf(int fd) {
  const auto it = open_.find(fd);
  if (it == open_.end()) return nullptr;
  const auto file = Files.find(it->second.Path);
  return file == Files.end() ? nullptr : &file->second;
}

int TMemoryFileSystem::Open(const char* path, int flags, mode_t mode) {
  if (Fails()) return Error(EIO);
  if (IsFolder(path)) return Error(EISDIR);
  auto it = Files.find(path);
  if (it == Files.end()) {
    if (!(flags & O_CREAT)) return Error(ENOENT);
    if (!IsFolder(FolderOf(path))) return Error(ENOENT);
    // Group and others lose write permission, as under a umask of 022: a mode of 0666 is stored as
    // 0644, and 0600 stays 0600.
    it = Files.emplace(path, TFile{"", NewInode(), static_cast<mode_t>(mode & 0777 & ~022)}).first;
  } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
    // Tested before O_TRUNC, so that an exclusive open of an existing file leaves its bytes alone.
    return Error(EEXIST);
  } else if (flags & O_TRUNC) {
    it->second.Bytes.clear();
  }
  // The count only grows, so a number closed earlier is not handed to a newer file.
  const int fd = kFirstFd + nextFd_++;
  open_[fd] = TOpenFile{it->first, 0, (flags & O_ACCMODE) != O_RDONLY};
  return fd;
}

ssize_t TMemoryFileSystem::Read(int fd, void* buffer, size_t size) {
  if (Fails()) return Error(EIO);
  const auto it = open_.find(fd);
  if (it == open_.end()) return Error(EBADF);
  TFile* file = FileOf(fd);
  if (!file) return Error(EIO);
  const std::string& bytes = file->Bytes;
  // The inner min keeps the unsigned subtraction from wrapping when the cursor is past the end.
  // With 5 bytes, a cursor at 3 and size 64, n is 2; with the cursor at 9 it is 5 - 5 = 0, the end
  // of the file.
  std::size_t n = std::min(size, bytes.size() - std::min(bytes.size(), it->second.Offset));
  if (ReadLimit) n = std::min(n, ReadLimit);
  std::memcpy(buffer, bytes.data() + it->second.Offset, n);
  it->second.Offset += n;
  return static_cast<ssize_t>(n);
}

ssize_t TMemoryFileSystem::Write(int fd, const void* buffer, size_t size) {
  if (Fails()) return Error(EIO);
  const auto it = open_.find(fd);
  if (it == open_.end() || !it->second.Writable) return Error(EBADF);
  TFile* file = FileOf(fd);
  if (!file) return Error(EIO);
  const std::size_t n = WriteLimit ? std::min(size, WriteLimit) : size;
  std::string& bytes = file->Bytes;
  // Seek may have left the cursor past the end; the gap is filled with zeros, since replace throws
  // when it starts beyond the end.
  if (bytes.size() < it->second.Offset) bytes.resize(it->second.Offset);
  // The replaced count is cut at the end of the string, so this also appends: "abc" written at 2
  // over "xyz" gives "xyabc".
  bytes.replace(it->second.Offset, n, static_cast<const char*>(buffer), n);
  it->second.Offset += n;
  return static_cast<ssize_t>(n);
}

ssize_t TMemoryFileSystem::PWrite(int fd, const void* buffer, size_t size, off_t offset) {
  if (Fails()) return Error(EIO);
  const auto it = open_.find(fd);
  if (it == open_.end() || !it->second.Writable || offset < 0) return Error(EBADF);
  TFile* file = FileOf(fd);
  if (!file) return Error(EIO);
  const std::size_t n = WriteLimit ? std::min(size, WriteLimit) : size;
  const auto at = static_cast<std::size_t>(offset);
  if (file->Bytes.size() < at) file->Bytes.resize(at);
  // The descriptor's cursor is neither used nor moved, unlike in Write.
  file->Bytes.replace(at, n, static_cast<const char*>(buffer), n);
  return static_cast<ssize_t>(n);
}

int TMemoryFileSystem::Reserve(int fd, off_t offset, off_t length) {
  if (Fails()) return Error(EIO);
  const auto it = open_.find(fd);
  if (it == open_.end() || !it->second.Writable || offset < 0 || length <= 0) return Error(EBADF);
  return Error(EOPNOTSUPP);
}

int TMemoryFileSystem::Truncate(int fd, off_t size) {
  if (Fails()) return Error(EIO);
  const auto it = open_.find(fd);
  if (it == open_.end() || !it->second.Writable || size < 0) return Error(EINVAL);
  TFile* file = FileOf(fd);
  if (!file) return Error(EIO);
  // Growing fills with zeros. Cursors stay put, so one may now lie past the end: Read then gives
  // 0, and Write fills the gap.
  file->Bytes.resize(static_cast<std::size_t>(size));
  return 0;
}

int TMemoryFileSystem::MakeFolder(const char* path, mode_t) {
  if (Fails()) return Error(EIO);
  if (IsFolder(path) || Files.count(path)) return Error(EEXIST);
  if (!IsFolder(FolderOf(path))) return Error(ENOENT);
  Folders.insert(WithoutFinalSlash(path));
  return 0;
}

off_t TMemoryFileSystem::Seek(int fd, off_t offset, int whence) {
  if (Fails()) return Error(EIO);
  const auto it = open_.find(fd);
  if (it == open_.end()) return Error(EBADF);
  TFile* file = FileOf(fd);
  if (!file) return Error(EIO);
  // Any whence but SEEK_SET and SEEK_CUR counts from the end. A result past the end is allowed and
  // changes no bytes by itself.
  const off_t base = whence == SEEK_SET   ? 0
                     : whence == SEEK_CUR ? static_cast<off_t>(it->second.Offset)
                                          : static_cast<off_t>(file->Bytes.size());
  if (base + offset < 0) return Error(EINVAL);
  it->second.Offset = static_cast<std::size_t>(base + offset);
  return base + offset;
}

int TMemoryFileSystem::Close(int fd) {
  // As on Linux, a close that reports an error has still released the descriptor.
  const auto it = open_.find(fd);
  const bool known = it != open_.end();
  if (known) {
    // Copied because erasing the entry destroys it; erasing first also keeps this descriptor out
    // of the search for other holders.
    const std::string path = it->second.Path;
    open_.erase(it);
    // A file removed while open goes once nothing holds it open.
    if (path.rfind(kUnlinked, 0) == 0 &&
        std::none_of(open_.begin(), open_.end(),
                     [&](const auto& o) { return o.second.Path == path; })) {
      Files.erase(path);
    }
  }
  if (Fails()) return Error(EIO);
  return known ? 0 : Error(EBADF);
}

int TMemoryFileSystem::Stat(const char* path, struct stat* info) { return LStat(path, info); }

int TMemoryFileSystem::LStat(const char* path, struct stat* info) {
  if (Fails()) return Error(EIO);
  if (IsFolder(path)) {
    std::memset(info, 0, sizeof *info);
    info->st_dev = 1;
    info->st_ino = 2 + static_cast<ino_t>(
                           std::distance(Folders.begin(), Folders.find(WithoutFinalSlash(path))));
    info->st_mode = S_IFDIR | 0755;
    return 0;
  }
  const auto it = Files.find(path);
  if (it == Files.end()) return Error(ENOENT);
  Describe(it->second, info);
  return 0;
}

int TMemoryFileSystem::FStat(int fd, struct stat* info) {
  if (Fails()) return Error(EIO);
  if (!OpenFile(fd)) return Error(EBADF);
  const TFile* file = FileOf(fd);
  if (!file) return Error(EIO);
  Describe(*file, info);
  return 0;
}

// There are no links.
ssize_t TMemoryFileSystem::ReadLink(const char*, char*, size_t) {
  if (Fails()) return Error(EIO);
  return Error(EINVAL);
}

int TMemoryFileSystem::Rename(const char* from, const char* to) {
  if (Fails()) return Error(EIO);
  const auto it = Files.find(from);
  if (it == Files.end()) return Error(ENOENT);
  if (IsFolder(to)) return Error(EISDIR);
  if (!IsFolder(FolderOf(to))) return Error(ENOENT);
  // Taken out before the erase destroys it; inode and mode travel along, and a file already at the
  // new path is replaced.
  TFile moved = std::move(it->second);
  Files.erase(it);
  Files[to] = std::move(moved);
  for (auto& [fd, open] : open_) {
    if (open.Path == from) open.Path = to;
  }
  return 0;
}

int TMemoryFileSystem::Unlink(const char* path) {
  if (Fails()) return Error(EIO);
  const auto it = Files.find(path);
  if (it == Files.end()) return Error(ENOENT);
  if (std::none_of(open_.begin(), open_.end(),
                   [&](const auto& o) { return o.second.Path == path; })) {
    Files.erase(it);
    return 0;
  }
  const std::string hidden = std::string(kUnlinked) + std::to_string(++unlinked_);
  // Inserting into a map leaves its iterators valid, so the old entry can still be moved from and
  // erased. The count keeps two files removed from the same path apart.
  Files[hidden] = std::move(it->second);
  Files.erase(it);
  for (auto& [fd, open] : open_) {
    if (open.Path == path) open.Path = hidden;
  }
  return 0;
}

int TMemoryFileSystem::FChmod(int fd, mode_t mode) {
  if (Fails()) return Error(EIO);
  if (!OpenFile(fd)) return Error(EBADF);
  TFile* file = FileOf(fd);
  if (!file) return Error(EIO);
  // File type bits are dropped, as Describe adds S_IFREG itself.
  file->Mode = mode & 07777;
  return 0;
}

}  // namespace tavrix
