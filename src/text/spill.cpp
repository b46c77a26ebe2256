/*
 * Keeps text aside in memory and moves it to a temporary file without a name once it grows large.
 * TKeptText hands its bytes to TSpillFile, which writes through a buffered output on one
 * descriptor and reads back through a second. WriteTo copies everything out in the order it came.
 */
#include "text/spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "text/failure.h"

namespace tavrix {

namespace {

std::atomic<unsigned> temporaries{0};

}  // namespace

int CreateTemporaryFile(TFileSystem& fs, const std::string& folder, int flags, std::string& path) {
  for (int attempt = 0;; ++attempt) {
    path = folder + "/.tavrix2html-" + std::to_string(::getpid()) + "-" +
           std::to_string(temporaries++) + ".tmp";
    const int fd = fs.Open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno == ENOENT || errno == ENOTDIR) throw TIOFailure::FolderNotFound(folder);
    // A name already taken is tried again with the next count, up to 101 opens in all; other
    // errors raise at once.
    if (errno != EEXIST || attempt == 100) throw TIOFailure::FromErrno(errno);
  }
}

TSpillFile::TSpillFile(TFileSystem& fs, std::string folder)
    : fs_(fs), folder_(std::move(folder)), out_(fs) {}

TSpillFile::~TSpillFile() {
  out_.CloseQuietly();
  if (writeFd_ >= 0) fs_.Close(writeFd_);
  if (readFd_ >= 0) fs_.Close(readFd_);
}

void TSpillFile::Create() {
  std::string path;
  writeFd_ = CreateTemporaryFile(fs_, folder_, O_WRONLY, path);
  // The second descriptor reads from the start whatever the first has written; once both are
  // open the name is not needed any more.
  readFd_ = fs_.Open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  // Saved because Unlink may change errno; the name is removed even when this open failed.
  const int readError = errno;
  if (fs_.Unlink(path.c_str()) != 0) throw TIOFailure::FromErrno(errno);
  if (readFd_ < 0) throw TIOFailure::FromErrno(readError);
  out_.Attach(writeFd_);
}

void TSpillFile::Write(std::string_view bytes) {
  if (writeFd_ < 0) Create();
  out_.WriteText(bytes);
}

std::size_t TSpillFile::Read(char* buffer, std::size_t size) {
  if (readFd_ < 0) return 0;
  // The second descriptor cannot see bytes still waiting in the output's buffer.
  out_.Flush();
  for (;;) {
    const ssize_t got = fs_.Read(readFd_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw TIOFailure::FromErrno(errno);
  }
}

void TSpillFile::Close() {
  out_.Close();
  for (int* fd : {&writeFd_, &readFd_}) {
    if (*fd < 0) continue;
    // Forgotten before it is closed, so the destructor does not close it again when this raises.
    const int closing = *fd;
    *fd = -1;
    if (fs_.Close(closing) != 0) throw TIOFailure::FromErrno(errno);
  }
}

void TKeptText::Add(std::string_view text) {
  kept_ += text;
  // Tested after adding: 1000000 bytes kept and 100000 more make 1100000, past 1048576, and go to
  // the file together.
  if (kept_.size() >= kInMemory) {
    spill_.Write(kept_);
    kept_.clear();
    spilled_ = true;
  }
}

void TKeptText::WriteTo(TTextOutput& out) {
  if (spilled_) {
    // The tail in memory came after what was spilled, so it joins the file's end to keep the
    // order.
    spill_.Write(kept_);
    kept_.clear();
    constexpr std::size_t kBlock = 64 * 1024;
    auto block = std::make_unique<char[]>(kBlock);
    while (const std::size_t got = spill_.Read(block.get(), kBlock)) {
      out.WriteText(std::string_view(block.get(), got));
    }
    spill_.Close();
    spilled_ = false;
  }
  out.WriteText(kept_);
  kept_.clear();
}

}  // namespace tavrix
