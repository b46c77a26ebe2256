#include "text/textfile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "text/failure.h"

namespace tavrix {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kEndOfFile = 26;

}  // namespace

TTextInput::TTextInput(TFileSystem& fs) : fs_(&fs) {}

TTextInput::~TTextInput() { CloseQuietly(); }

void TTextInput::Open(const std::string& path, bool mayWait) {
  CloseQuietly();
  // Non-blocking for the open itself, so that a FIFO without a writer cannot hang the run.
  int fd = fs_->Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) throw TIOFailure::FromErrno(errno);
  struct stat info;
  if (fs_->FStat(fd, &info) != 0) {
    int err = errno;
    fs_->Close(fd);
    throw TIOFailure::FromErrno(err);
  }
  if (S_ISDIR(info.st_mode)) {
    fs_->Close(fd);
    throw TIOFailure::FromErrno(EISDIR);
  }
  if (mayWait) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  fd_ = fd;
  regular_ = S_ISREG(info.st_mode);
  buffer_.resize(kBufferSize);
  begin_ = end_ = stop_ = 0;
  eof_ = false;
}

bool TTextInput::Fill() {
  if (eof_) return false;
  for (;;) {
    ssize_t got = fs_->Read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      // A byte 26 ends the file; once per block, since it is rare.
      const void* mark = std::memchr(buffer_.data(), kEndOfFile, end_);
      stop_ =
          mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_.data()) : end_;
      return true;
    }
    if (got == 0) {
      eof_ = true;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {  // a FIFO whose writer gives nothing yet counts as ended
      eof_ = true;
      return false;
    }
    throw TIOFailure::FromErrno(errno);
  }
}

bool TTextInput::AtEnd() {
  if (begin_ == end_ && !Fill()) return true;
  return begin_ == stop_;
}

void TTextInput::ReadLine(std::string& line) {
  line.clear();
  AppendLine(line);
}

void TTextInput::AppendLine(std::string& line) {
  if (AtEnd()) throw TIOFailure::ReadBeyondEnd();
  for (;;) {
    if (begin_ == end_ && !Fill()) return;
    if (begin_ == stop_ && stop_ < end_) return;  // a byte 26
    const char* start = buffer_.data() + begin_;
    const std::size_t avail = stop_ - begin_;
    const void* cr = std::memchr(start, kCR, avail);
    const std::size_t n =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start) : avail;
    line.append(start, n);
    begin_ += n;
    if (n == avail) {
      if (stop_ < end_) return;  // a byte 26 ends the line and the file
      continue;                  // the line goes on in the next block
    }
    ++begin_;  // the CR
    if (begin_ == end_ && !Fill()) return;
    if (buffer_[begin_] == kLF) ++begin_;
    return;
  }
}

std::string TTextInput::ReadLine() {
  std::string line;
  ReadLine(line);
  return line;
}

void TTextInput::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (fs_->Close(fd) != 0) throw TIOFailure::FromErrno(errno);
}

void TTextInput::CloseQuietly() noexcept {
  if (fd_ < 0) return;
  fs_->Close(fd_);
  fd_ = -1;
}

TTextOutput::TTextOutput(TFileSystem& fs) : fs_(&fs), file_(fs) {}

TTextOutput::~TTextOutput() { CloseQuietly(); }

void TTextOutput::StartBuffer() {
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  next_ = buffer_.get();
  end_ = next_ + kBufferSize;
}

void TTextOutput::NoRoom() { next_ = end_ = buffer_.get(); }

void TTextOutput::Create(const std::string& path) {
  CloseQuietly();
  file_.Open(path);
  fd_ = file_.Fd();
  owned_ = true;
  broken_ = false;
  StartBuffer();
}

void TTextOutput::Attach(int fd) {
  CloseQuietly();
  fd_ = fd;
  owned_ = false;
  broken_ = false;
  StartBuffer();
}

void TTextOutput::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t put = fs_->Write(fd_, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      broken_ = true;
      throw TIOFailure::FromErrno(errno);
    }
    if (put == 0) {
      broken_ = true;
      throw TIOFailure::FromErrno(ENOSPC);
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

void TTextOutput::Flush() {
  const auto pending = static_cast<std::size_t>(next_ - buffer_.get());
  if (pending == 0) return;
  // The buffer is given up before the write: after a failure nothing of it is written again,
  // and nothing more goes into it.
  NoRoom();
  WriteAll(buffer_.get(), pending);
  end_ = buffer_.get() + kBufferSize;
}

void TTextOutput::WriteBeyondBuffer(std::string_view text) {
  if (fd_ < 0) throw TIOFailure::FromErrno(EBADF);
  if (broken_) throw TIOFailure::FromErrno(EIO);
  if (static_cast<std::size_t>(next_ - buffer_.get()) + text.size() > kBufferSize) {
    Flush();
    if (text.size() >= kBufferSize) {
      WriteAll(text.data(), text.size());
      return;
    }
  }
  std::memcpy(next_, text.data(), text.size());
  next_ += text.size();
  end_ = buffer_.get() + kBufferSize;
}

void TTextOutput::Close() {
  if (fd_ < 0) return;
  // What lacks a write that failed is never put in place.
  if (broken_) {
    CloseQuietly();
    throw TIOFailure::FromErrno(EIO);
  }
  try {
    Flush();
  } catch (...) {
    CloseQuietly();
    throw;
  }
  fd_ = -1;
  NoRoom();
  if (owned_) file_.Commit();
}

void TTextOutput::CloseQuietly() noexcept {
  if (fd_ < 0) return;
  // A file that is to be removed is not written to.
  if (!broken_ && (!owned_ || file_.Direct())) {
    try {
      Flush();
    } catch (...) {
    }
  }
  fd_ = -1;
  NoRoom();
  if (owned_) file_.Abandon();
}

}  // namespace tavrix
