#include "text/textfile.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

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
  // A FIFO that may be waited for is read as cat reads it: the open waits for its writer, and the
  // reading goes on until the writer closes it. Anything else is opened without waiting.
  struct stat before;
  const bool waits = mayWait && fs_->Stat(path.c_str(), &before) == 0 && S_ISFIFO(before.st_mode);
  int fd;
  do {
    fd = fs_->Open(path.c_str(), O_RDONLY | O_CLOEXEC | (waits ? 0 : O_NONBLOCK), 0);
  } while (fd < 0 && errno == EINTR);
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
  if (mayWait) ClearNonBlocking(fd);
  fd_ = fd;
  regular_ = S_ISREG(info.st_mode);
  size_ = regular_ && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  buffer_.resize(kBufferSize);
  begin_ = end_ = stop_ = 0;
  knowCR_ = false;
  ends_ = TLineEnds::Unknown;
  offset_ = 0;
  eof_ = false;
}

bool TTextInput::Fill() {
  offset_ += end_;
  begin_ = end_ = stop_ = 0;
  knowCR_ = false;
  return ReadMore();
}

bool TTextInput::ReadMore() {
  // Nothing counts after a byte 26, so nothing more is read once one is in hand.
  if (eof_ || stop_ < end_ || end_ == buffer_.size()) return false;
  for (;;) {
    ssize_t got = fs_->Read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got > 0) {
      const std::size_t from = end_;
      end_ += static_cast<std::size_t>(got);
      Received(from);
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

void TTextInput::Received(std::size_t from) {
  // A byte 26 ends the file; looked for once per block, since it is rare.
  const void* mark = std::memchr(buffer_.data() + from, kEndOfFile, end_ - from);
  stop_ = mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_.data()) : end_;
  // The bytes that came may hold a CR before the end that was taken for the next one.
  if (knowCR_ && nextCR_ == from) knowCR_ = false;
}

bool TTextInput::AtEnd() {
  if (begin_ == end_ && !Fill()) return true;
  return begin_ == stop_;
}

void TTextInput::ReadLine(std::string& line) {
  line.clear();
  AppendLine(line);
}

namespace {

// The length of the text from `from` in b up to its first line end, or up to stop. When LF ends
// lines, or nothing has yet, a CR ends one too, so the text stops at whichever comes first; an
// LF-ended file rarely holds a CR, so nextCR (stop when there is none) is looked for once, until
// `from` passes it, and known says it was.
std::size_t TextBefore(const char* b, std::size_t from, std::size_t stop, TLineEnds ends,
                       std::size_t& nextCR, bool& known) {
  const char* start = b + from;
  if (ends == TLineEnds::CR) {
    const void* cr = std::memchr(start, kCR, stop - from);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start) : stop - from;
  }
  if (!known || nextCR < from) {
    const void* cr = std::memchr(start, kCR, stop - from);
    nextCR = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - b) : stop;
    known = true;
  }
  const std::size_t beforeCR = nextCR - from;
  const void* lf = std::memchr(start, kLF, beforeCR);
  return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : beforeCR;
}

}  // namespace

std::size_t TTextInput::TextBeforeEnd(std::size_t avail) {
  return TextBefore(buffer_.data(), begin_, begin_ + avail, ends_, nextCR_, knowCR_);
}

void TTextInput::AppendLine(std::string& line) {
  if (AtEnd()) throw TIOFailure::ReadBeyondEnd();
  for (;;) {
    if (begin_ == end_ && !Fill()) return;
    if (begin_ == stop_ && stop_ < end_) return;  // a byte 26
    const std::size_t avail = stop_ - begin_;
    const std::size_t n = TextBeforeEnd(avail);
    line.append(buffer_.data() + begin_, n);
    begin_ += n;
    if (n == avail) {
      if (stop_ < end_) return;  // a byte 26 ends the line and the file
      continue;                  // the line goes on in the next block
    }
    const char end = buffer_[begin_++];
    if (ends_ == TLineEnds::Unknown) ends_ = end == kCR ? TLineEnds::CR : TLineEnds::LF;
    // The other of the two bytes, right after, belongs to the same line end.
    const char partner = end == kCR ? kLF : kCR;
    if (begin_ == end_ && !Fill()) return;
    if (buffer_[begin_] == partner) ++begin_;
    return;
  }
}

namespace {

// How many of the bytes are c: in blocks whose counts fit in a byte, so that the compiler counts
// many bytes at a time.
std::size_t CountOf(const char* b, std::size_t n, char c) {
  std::size_t total = 0;
  while (n > 0) {
    const std::size_t block = std::min<std::size_t>(n, 255);
    unsigned char count = 0;
    for (std::size_t k = 0; k < block; ++k) count = static_cast<unsigned char>(count + (b[k] == c));
    total += count;
    b += block;
    n -= block;
  }
  return total;
}

// How many lines CutLines cuts from bytes a text file's AppendRaw gave, without cutting them.
std::size_t CountLines(std::string_view raw, TLineEnds ends) {
  if (raw.empty()) return 0;
  const char* b = raw.data();
  const std::size_t n = raw.size();
  // Every line but the last ends with a line end; the last one may end with the bytes.
  if (ends == TLineEnds::CR) {
    const std::size_t crs = CountOf(b, n, kCR);
    const std::size_t last = raw.rfind(kCR);
    if (last == std::string_view::npos) return 1;
    const std::size_t after = last + 1 + (last + 1 < n && b[last + 1] == kLF);
    return crs + (after < n);
  }
  if (raw.find(kCR) == std::string_view::npos) {
    return CountOf(b, n, kLF) + (b[n - 1] != kLF);
  }
  // Both bytes end lines, and a pair of them may be one line end.
  std::size_t lines = 0;
  for (std::size_t at = 0; at < n;) {
    while (at < n && b[at] != kCR && b[at] != kLF) ++at;
    ++lines;
    if (at == n) break;
    const char end = b[at++];
    if (at < n && b[at] == (end == kCR ? kLF : kCR)) ++at;
  }
  return lines;
}

}  // namespace

std::size_t TTextInput::WholeLinesBefore(std::size_t window) const {
  const char* b = buffer_.data();
  // Whether a line end is through shows only at the byte after it: an LF after a CR belongs to
  // it, and when LF ends lines a CR after an LF does too.
  if (ends_ == TLineEnds::CR) {
    for (std::size_t at = window; at-- > begin_;) {
      if (b[at] == kCR && at + 1 < end_) return at + 1 + (b[at + 1] == kLF);
    }
    return begin_;
  }
  auto ends = [](char c) { return c == kCR || c == kLF; };
  for (std::size_t at = window; at-- > begin_;) {
    if (ends(b[at]) && at + 1 < end_ && !ends(b[at + 1])) return at + 1;
  }
  return begin_;
}

bool TTextInput::AppendRaw(std::string& raw, std::size_t bytes, std::size_t& lines) {
  if (AtEnd()) return false;
  const std::size_t start = raw.size();
  // The whole lines in hand, as they stand.
  const std::size_t cut =
      WholeLinesBefore(std::min(stop_, begin_ + std::max<std::size_t>(bytes, 1)));
  if (cut > begin_) {
    const std::string_view whole(buffer_.data() + begin_, cut - begin_);
    raw += whole;
    lines += CountLines(whole, ends_);
    begin_ = cut;
    return true;
  }
  // A line that goes on past the bytes in hand, or no line end there whose line is through: the
  // lines are read one by one, each given a line end that cuts as the one it had, until the next
  // block is in hand, where whole lines are looked for again.
  const char* const end = ends_ == TLineEnds::CR ? "\r\n" : "\n\r";
  const std::uint64_t block = offset_;
  std::size_t whole = start;
  try {
    do {
      AppendLine(raw);
      raw.append(end, 2);
      whole = raw.size();
      ++lines;
    } while (whole - start < bytes && offset_ == block && !AtEnd());
  } catch (...) {
    raw.resize(whole);  // whole lines only, as they were before the failure
    throw;
  }
  return true;
}

std::optional<std::uint64_t> TTextInput::MarkWithBytesAfter() const {
  if (stop_ == end_) return std::nullopt;
  const std::uint64_t at = offset_ + stop_;
  if (stop_ + 1 < end_ || (regular_ && size_ > at + 1)) return at;
  return std::nullopt;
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

// Writes every byte or raises what stopped it.
void WriteAllTo(TFileSystem& fs, int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t put = fs.Write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw TIOFailure::FromErrno(errno);
    }
    if (put == 0) throw TIOFailure::FromErrno(ENOSPC);
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

TLineEnds LineEndsOf(std::string_view head) {
  const std::size_t first = head.find_first_of(std::string_view("\r\n\x1a", 3));
  if (first == std::string_view::npos || head[first] == kEndOfFile) return TLineEnds::Unknown;
  return head[first] == kCR ? TLineEnds::CR : TLineEnds::LF;
}

std::optional<std::size_t> LineStartIn(std::string_view window, TLineEnds ends) {
  if (ends == TLineEnds::Unknown) return std::nullopt;
  auto isEnd = [ends](char c) { return c == kCR || (ends == TLineEnds::LF && c == kLF); };
  // A CR always ends a line of a CR-ended file. Of an LF-ended file a CR or LF ends one unless
  // it belongs to the end before it, which one right after a byte of text never does.
  for (std::size_t at = 1; at < window.size(); ++at) {
    if (!isEnd(window[at]) || (ends == TLineEnds::LF && isEnd(window[at - 1]))) continue;
    const char partner = window[at] == kCR ? kLF : kCR;
    // Whether the other byte comes right after, and belongs to this end, the window must show.
    if (at + 1 >= window.size()) return std::nullopt;
    return window[at + 1] == partner ? at + 2 : at + 1;
  }
  return std::nullopt;
}

TTextOutput::TTextOutput(TFileSystem& fs) : fs_(&fs), file_(fs) {}

TTextOutput::~TTextOutput() { CloseQuietly(); }

void TTextOutput::StartBuffer() {
  if (!buffer_) {
    buffer_ = std::make_unique<char[]>(kBufferSize);
    size_ = kBufferSize;
  }
  next_ = buffer_.get();
  end_ = next_ + size_;
}

std::function<void(const TBlockWriter::TBlock&)> TTextOutput::BlockWriting() {
  return [fs = fs_, fd = fd_, room = room_ ? &*room_ : nullptr](const TBlockWriter::TBlock& full) {
    if (room) room->Before(*fs, fd, full.Size);
    WriteAllTo(*fs, fd, full.Bytes.get(), full.Size);
  };
}

void TTextOutput::WriteBehind(std::unique_ptr<TBlockWriter> writer) {
  if (fd_ < 0 || broken_ || behind_ || !writer) return;
  behind_ = std::move(writer);
  // The buffer is of the blocks' size; what is buffered already moves into the new one.
  const auto used = static_cast<std::size_t>(next_ - buffer_.get());
  if (size_ != kBlockSize) {
    auto larger = std::make_unique<char[]>(kBlockSize);
    std::memcpy(larger.get(), buffer_.get(), used);
    buffer_ = std::move(larger);
    size_ = kBlockSize;
  }
  next_ = buffer_.get() + used;
  end_ = buffer_.get() + size_;
}

void TTextOutput::EndBehind() noexcept { behind_.reset(); }

void TTextOutput::NoRoom() { next_ = end_ = buffer_.get(); }

void TTextOutput::Create(const std::string& path) {
  CloseQuietly();
  file_.Open(path);
  fd_ = file_.Fd();
  owned_ = true;
  broken_ = false;
  if (!file_.Direct()) room_.emplace();
  StartBuffer();
}

void TTextOutput::Attach(int fd) {
  CloseQuietly();
  fd_ = fd;
  owned_ = false;
  broken_ = false;
  room_.reset();
  StartBuffer();
}

void TTextOutput::WriteAll(const char* data, std::size_t size) {
  try {
    if (room_) room_->Before(*fs_, fd_, size);
    WriteAllTo(*fs_, fd_, data, size);
  } catch (...) {
    broken_ = true;
    throw;
  }
}

void TTextOutput::PassBuffer() {
  const auto pending = static_cast<std::size_t>(next_ - buffer_.get());
  if (pending == 0) return;
  // The buffer is given up before the write: after a failure nothing of it is written again,
  // and nothing more goes into it.
  NoRoom();
  if (behind_) {
    // The full buffer goes to the thread, which gives back the one it has written.
    TBlockWriter::TBlock full{std::move(buffer_), pending};
    try {
      behind_->WriteBlock(full);
    } catch (...) {
      buffer_ = std::move(full.Bytes);
      broken_ = true;
      throw;
    }
    buffer_ = std::move(full.Bytes);
  } else {
    WriteAll(buffer_.get(), pending);
  }
  next_ = buffer_.get();
  end_ = next_ + size_;
}

void TTextOutput::AwaitWritten() {
  if (!behind_) return;
  try {
    behind_->AwaitWritten();
  } catch (...) {
    broken_ = true;
    throw;
  }
}

void TTextOutput::Flush() {
  PassBuffer();
  AwaitWritten();
}

void TTextOutput::WriteBeyondBuffer(std::string_view text) {
  if (fd_ < 0) throw TIOFailure::FromErrno(EBADF);
  if (broken_) throw TIOFailure::FromErrno(EIO);
  if (static_cast<std::size_t>(next_ - buffer_.get()) + text.size() > size_) {
    PassBuffer();
    if (text.size() >= size_) {
      AwaitWritten();
      WriteAll(text.data(), text.size());
      return;
    }
  }
  std::memcpy(next_, text.data(), text.size());
  next_ += text.size();
  end_ = buffer_.get() + size_;
}

bool TTextOutput::IsRegular() const {
  struct stat info;
  return fd_ >= 0 && fs_->FStat(fd_, &info) == 0 && S_ISREG(info.st_mode);
}

void TTextOutput::WriteAt(std::uint64_t offset, std::string_view text) {
  if (fd_ < 0) throw TIOFailure::FromErrno(EBADF);
  if (broken_) throw TIOFailure::FromErrno(EIO);
  Flush();
  while (!text.empty()) {
    const ssize_t put = fs_->PWrite(fd_, text.data(), text.size(), static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      broken_ = true;
      throw TIOFailure::FromErrno(put < 0 ? errno : ENOSPC);
    }
    text.remove_prefix(static_cast<std::size_t>(put));
    offset += static_cast<std::uint64_t>(put);
  }
}

void TTextOutput::Close() {
  if (fd_ < 0) return;
  Complete();
  Install();
}

void TTextOutput::Complete() {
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
  EndBehind();
  if (room_) room_->GiveBack(*fs_, fd_);
  room_.reset();
  fd_ = -1;
  NoRoom();
  if (owned_) file_.Finish();
}

void TTextOutput::Install() {
  if (owned_) file_.Install();
  owned_ = false;
}

void TTextOutput::CloseQuietly() noexcept {
  if (fd_ < 0) {
    // Completed and not put in place: given up.
    if (owned_) file_.Abandon();
    owned_ = false;
    return;
  }
  // A file that is to be removed is not written to.
  if (!broken_ && (!owned_ || file_.Direct())) {
    try {
      Flush();
    } catch (...) {
    }
  }
  EndBehind();
  room_.reset();
  fd_ = -1;
  NoRoom();
  if (owned_) file_.Abandon();
  owned_ = false;
}

void CutLines(std::string& raw, TLineEnds ends, std::vector<std::size_t>& lineEnds) {
  char* const b = raw.data();
  const std::size_t n = raw.size();
  std::size_t from = 0, to = 0;
  std::size_t nextCR = 0;
  bool knowCR = false;
  while (from < n) {
    const std::size_t size = TextBefore(b, from, n, ends, nextCR, knowCR);
    if (to != from) std::memmove(b + to, b + from, size);
    to += size;
    from += size;
    lineEnds.push_back(to);
    if (from == n) break;
    const char end = b[from++];
    if (from < n && b[from] == (end == kCR ? kLF : kCR)) ++from;
  }
  raw.resize(to);
}

}  // namespace tavrix
