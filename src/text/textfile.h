// Buffered line reading and writing of byte text.
//
// Which bytes end a line is settled by the first CR or LF of the file (before any byte 26). When
// it is a CR (the game's own CR LF, or CR alone), a line is every byte up to the next CR, and
// reading it consumes the CR and one LF right after it; an LF anywhere else is part of the line.
// When it is an LF (a log written on Linux), a line ends at an LF or at a CR, and reading it
// consumes that byte and one of the other right after it. The first line end settles it, so a
// pipe is read as it comes. A byte 26 ends the file and is never consumed. Lines have no length
// limit. Written lines end with CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/atomicfile.h"
#include "text/filesystem.h"

namespace tavrix {

// Which bytes end a text file's lines, as its first CR or LF settles: CR (one LF right after it
// belongs to it), or LF and CR alike (the other one right after belongs to it); Unknown until
// one has come.
enum class TLineEnds : std::uint8_t { Unknown, CR, LF };

// A text file is read in pieces side by side by finding line starts without reading the lines
// before them: each piece starts at a line start of the file as TTextInput reads it, and read
// with the file's line ends (TTextInput::AssumeEnds) it gives the very lines the file gives
// there, up to a byte 26 (after which the file gives none).
//
// The line ends that a file's first bytes settle: Unknown when they show no CR or LF before any
// byte 26.
TLineEnds LineEndsOf(std::string_view head);
// The first line start found in a window of a file's bytes, with the file's line ends, after the
// window's first byte (which is only looked at): its offset in the window; none when the window
// shows none.
std::optional<std::size_t> LineStartIn(std::string_view window, TLineEnds ends);

// Where a run reads a capture's lines from: the text file itself, or what a terminal made of it.
class TLineSource {
 public:
  virtual ~TLineSource() = default;
  // Appends the next line to text; false, with text as it was, when no line is left.
  virtual bool AppendNext(std::string& text) = 0;
  // The bytes of the file the lines given so far took, line ends and anything dropped included.
  virtual std::uint64_t Consumed() const = 0;

  // For a reader that leaves cutting the lines to others: the bytes of the next lines as the
  // source takes them in, AppendRaw, to be cut into its lines by CutLines with RawEnds (a text
  // file's) or by CutStreamLines (a terminal stream's, RawStream). A source gives none while
  // RawEnds is Unknown and RawStream false: one whose line ends are not settled yet, say.
  virtual TLineEnds RawEnds() const { return TLineEnds::Unknown; }
  virtual bool RawStream() const { return false; }
  // Appends the bytes of the next whole lines, about `bytes` of them, and adds how many lines
  // they are to lines; false when nothing is left. A failure to read leaves the whole lines
  // appended before it.
  virtual bool AppendRaw(std::string& raw, std::size_t bytes, std::size_t& lines) {
    (void)raw;
    (void)bytes;
    (void)lines;
    return false;
  }
};

// The lines in bytes that a text file's AppendRaw gave, cut in place: their line ends are taken
// out, and where each line ends is appended to lineEnds.
void CutLines(std::string& raw, TLineEnds ends, std::vector<std::size_t>& lineEnds);

class TTextInput : public TLineSource {
 public:
  explicit TTextInput(TFileSystem& fs);
  ~TTextInput();
  TTextInput(const TTextInput&) = delete;
  TTextInput& operator=(const TTextInput&) = delete;

  // Opens the file for reading. With mayWait a FIFO is read as cat reads it: the open waits for
  // its writer, and the reads for what it writes, until it closes the FIFO. With mayWait false
  // nothing waits: what a FIFO or device has not given yet counts as past its end.
  void Open(const std::string& path, bool mayWait = true);
  // For a piece of a larger file that starts at one of its line starts (see LineStartIn): the
  // piece's lines end as the file's do. Right after Open.
  void AssumeEnds(TLineEnds ends) { ends_ = ends; }
  bool AtEnd();
  // Reads the next line into line (its capacity is reused); only when AtEnd is false.
  void ReadLine(std::string& line);
  // The same, the line added to the end of text.
  void AppendLine(std::string& text);
  std::string ReadLine();
  bool AppendNext(std::string& text) override {
    if (AtEnd()) return false;
    AppendLine(text);
    return true;
  }
  TLineEnds RawEnds() const override { return ends_; }
  bool AppendRaw(std::string& raw, std::size_t bytes, std::size_t& lines) override;

  // The bytes themselves, for whatever reads them otherwise than as lines. More makes sure some
  // unread bytes before the end of the file (or its byte 26) are in hand, false when none are
  // left; Pending shows them without reading, and Skip consumes the first n of them.
  bool More() { return begin_ < stop_ || ((begin_ == end_) && Fill() && begin_ < stop_); }
  std::string_view Pending() const {
    return std::string_view(buffer_.data() + begin_, stop_ - begin_);
  }
  void Skip(std::size_t n) { begin_ += n; }
  // Before anything is read: reads on until at least n bytes before the end of the file or its
  // byte 26 are in hand, or the file ends, or stop says the bytes in hand are enough; n is at most
  // kPeekLimit. Gives the bytes in hand, which are then read as usual.
  static constexpr std::size_t kPeekLimit = 64 * 1024;
  template <typename Enough>
  std::string_view Peek(std::size_t n, Enough stop) {
    while (Pending().size() < n && !stop(Pending()) && ReadMore()) {
    }
    return Pending();
  }

  // The offset of the file's byte 26 when bytes follow it, once the reading has come to it; for a
  // file that is no regular file, only when the bytes after it came with it.
  std::optional<std::uint64_t> MarkWithBytesAfter() const;

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // Whether the open file is a regular file (not a pipe or a device, say).
  bool IsRegular() const { return regular_; }
  // The bytes of the file the lines read so far took, line ends included.
  std::uint64_t Consumed() const override { return offset_ + begin_; }
  void Close();
  // Closes without raising anything; for the clean-up after a failure.
  void CloseQuietly() noexcept;

 private:
  bool Fill();      // false at the end of the file
  bool ReadMore();  // reads into the room after the bytes in hand; false when none came
  void Received(std::size_t from);
  // The length of the line's text in the avail bytes from begin_: up to its first line end, or
  // all of them.
  std::size_t TextBeforeEnd(std::size_t avail);
  // Where the whole lines in hand from begin_ stop, among those that end before window: after
  // the last line end there whose next byte is in hand and is none of it; begin_ when none is.
  std::size_t WholeLinesBefore(std::size_t window) const;

  TFileSystem* fs_;
  int fd_ = -1;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // Where the bytes of the buffer stop counting: at its end, or at a byte 26.
  std::size_t stop_ = 0;
  // Where the next CR is in the buffer (stop_ when none is), once looked for: an LF-ended file
  // rarely holds one, so one search serves many lines.
  std::size_t nextCR_ = 0;
  bool knowCR_ = false;
  TLineEnds ends_ = TLineEnds::Unknown;
  std::uint64_t offset_ = 0;  // of the buffer's first byte in the file
  std::uint64_t size_ = 0;    // of a regular file, when it was opened
  bool eof_ = false;
  bool regular_ = false;
};

// Takes an output's full buffers and has them written elsewhere while the output fills the next
// (a thread of a run's own: see run/threads.h). WriteBlock gives a full buffer over and gives back
// one that is free, of the same size; AwaitWritten waits until every buffer handed over is written.
// Both raise what failed in the writing; after a failure nothing more is written.
class TBlockWriter {
 public:
  struct TBlock {
    std::unique_ptr<char[]> Bytes;
    std::size_t Size = 0;  // of the bytes to write
  };
  virtual ~TBlockWriter() = default;
  virtual void WriteBlock(TBlock& full) = 0;
  virtual void AwaitWritten() = 0;
};

class TTextOutput {
 public:
  // The size of the buffers that go to a block writer.
  static constexpr std::size_t kBlockSize = 512 * 1024;

  explicit TTextOutput(TFileSystem& fs);
  ~TTextOutput();
  TTextOutput(const TTextOutput&) = delete;
  TTextOutput& operator=(const TTextOutput&) = delete;

  // Creates the file that Close puts in place of the one at path, or writes a device or FIFO
  // directly (see atomicfile.h). Until the output is closed, and for good when it is closed
  // quietly or destroyed first, whatever is at path stays as it was.
  void Create(const std::string& path);
  // Writes to an already open descriptor (standard output); it is not closed at the end.
  void Attach(int fd);
  void WriteText(std::string_view text) {
    // Most texts fit in the buffer: copied, and nothing else to do.
    if (text.size() <= static_cast<std::size_t>(end_ - next_)) {
      std::memcpy(next_, text.data(), text.size());
      next_ += text.size();
      return;
    }
    WriteBeyondBuffer(text);
  }
  void WriteLine(std::string_view text) {
    WriteText(text);
    WriteText("\r\n");
  }
  bool IsOpen() const { return fd_ >= 0; }
  TFileSystem& FileSystem() const { return *fs_; }
  // Whether the file is a regular one, which WriteAt can write into.
  bool IsRegular() const;
  // Writes text over bytes already written, at offset from the start of the file.
  void WriteAt(std::uint64_t offset, std::string_view text);
  // How a block of the output is written to its file: for the block writer, on its own thread.
  // It touches nothing of the output but the file.
  std::function<void(const TBlockWriter::TBlock&)> BlockWriting();
  // From now on the full buffers go to the block writer (made with BlockWriting), so that the
  // writer's thread does not wait for the file; a write that fails there is raised by the next
  // write, Flush or Close, as it would have been by the write itself. Ends with the file. Only for
  // a file system whose calls may come from two threads at once.
  void WriteBehind(std::unique_ptr<TBlockWriter> writer);
  // Hands what is buffered to the file.
  void Flush();
  // Writes out the buffer, closes the file and puts it in place; raises when any of it fails, and
  // then leaves the path as it was.
  void Close();
  // The same in two steps, for outputs that go into place together: Complete writes out the
  // buffer and closes the file, raising what fails (and then leaving the path as it was), and
  // Install puts it in place.
  void Complete();
  void Install();
  // Closes without raising anything; for the clean-up after a failure. A created file is removed;
  // a device, FIFO or descriptor written directly gets what it can of the buffer and keeps exactly
  // what reached it, since after a failed write nothing more is written.
  void CloseQuietly() noexcept;

 private:
  void WriteAll(const char* data, std::size_t size);
  void WriteBeyondBuffer(std::string_view text);
  // Gives the buffered bytes to the file, or to the thread that writes them; and waits until
  // whatever was given to that thread is written.
  void PassBuffer();
  void AwaitWritten();
  void EndBehind() noexcept;
  void StartBuffer();
  // Leaves the buffer empty and without room, so that the next write goes the long way.
  void NoRoom();

  TFileSystem* fs_;
  TAtomicFile file_;
  int fd_ = -1;
  bool owned_ = false;
  bool broken_ = false;
  // Of a file made for the output (not a device, a FIFO or a descriptor given): its room, taken
  // ahead of the writes.
  std::optional<TRoomAhead> room_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;  // of the buffer
  std::unique_ptr<TBlockWriter> behind_;
  // Where the next byte goes, and the end of the room for it: the end of the buffer, or the
  // start while the file is not open or is broken, so that every write then takes the way that
  // reports it.
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace tavrix
