// Buffered line reading and writing of byte text.
//
// A line is every byte up to the next CR, the next byte 26 or the end of the file. Reading a line
// consumes the CR and one LF right after it; an LF anywhere else is part of the line. A byte 26
// ends the file and is never consumed. Lines have no length limit. Written lines end with CR LF.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "text/atomicfile.h"
#include "text/filesystem.h"

namespace tavrix {

class TTextInput {
 public:
  explicit TTextInput(TFileSystem& fs);
  ~TTextInput();
  TTextInput(const TTextInput&) = delete;
  TTextInput& operator=(const TTextInput&) = delete;

  // Opens the file for reading. The open never waits for a FIFO's writer; with mayWait false
  // neither do the reads: what a FIFO or device has not given yet counts as past its end.
  void Open(const std::string& path, bool mayWait = true);
  bool AtEnd();
  // Reads the next line into line (its capacity is reused); only when AtEnd is false.
  void ReadLine(std::string& line);
  // The same, the line added to the end of text.
  void AppendLine(std::string& text);
  std::string ReadLine();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // Whether the open file is a regular file (not a pipe or a device, say).
  bool IsRegular() const { return regular_; }
  void Close();
  // Closes without raising anything; for the clean-up after a failure.
  void CloseQuietly() noexcept;

 private:
  bool Fill();  // false at the end of the file

  TFileSystem* fs_;
  int fd_ = -1;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // Where the bytes of the buffer stop counting: at its end, or at a byte 26.
  std::size_t stop_ = 0;
  bool eof_ = false;
  bool regular_ = false;
};

class TTextOutput {
 public:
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
  // Hands what is buffered to the file.
  void Flush();
  // Writes out the buffer, closes the file and puts it in place; raises when any of it fails, and
  // then leaves the path as it was.
  void Close();
  // Closes without raising anything; for the clean-up after a failure. A created file is removed;
  // a device, FIFO or descriptor written directly gets what it can of the buffer and keeps exactly
  // what reached it, since after a failed write nothing more is written.
  void CloseQuietly() noexcept;

 private:
  void WriteAll(const char* data, std::size_t size);
  void WriteBeyondBuffer(std::string_view text);
  void StartBuffer();
  // Leaves the buffer empty and without room, so that the next write goes the long way.
  void NoRoom();

  TFileSystem* fs_;
  TAtomicFile file_;
  int fd_ = -1;
  bool owned_ = false;
  bool broken_ = false;
  std::unique_ptr<char[]> buffer_;
  // Where the next byte goes, and the end of the room for it: the end of the buffer, or the
  // start while the file is not open or is broken, so that every write then takes the way that
  // reports it.
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace tavrix
