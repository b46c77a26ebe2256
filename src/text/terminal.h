// Captures recorded as the raw byte stream of a terminal session (BBS terminal programs, telnet
// logs): colour sequences, the game's wipe of the half-printed prompt before each message,
// backspaces inside words. A line terminal turns the stream into the lines the player saw.
//
// The line terminal, byte by byte:
// - bytes 32-126, 128-255 and TAB are written at the cursor over what is there and move it one
//   right; a cursor past the end of the line has the gap filled with blanks first;
// - CR moves the cursor to column 0, BS one left (not past 0), and LF finishes the line as it
//   stands, trailing blanks kept, and starts an empty one;
// - ESC "[" parameters (0x30-0x3F), intermediates (0x20-0x2F) and a final byte (0x40-0x7E): with
//   no intermediates and the parameters empty or all digits (n, empty being 0), "D" moves the
//   cursor left max(n, 1) (not past 0), "C" right max(n, 1) but to no column past 4,095, "K"
//   erases from the cursor to the end (n = 0), blanks the characters from column 0 to the cursor
//   (n = 1) or empties the line, the cursor staying (n = 2); any other sequence does nothing;
// - ESC "]" (an operating system command: a title, say) is dropped up to and including the next
//   BEL, CAN or ESC "\", or up to the next other ESC, which ends it and begins a sequence of its
//   own, or to the end of the data; LFs within it finish no line;
// - any other ESC followed by bytes 0x20-0x2F and one byte 0x30-0x7E is dropped with them; an ESC
//   not followed so is dropped alone, and the bytes after it count on their own;
// - every other byte is dropped.
// A byte that cannot go on a sequence begun (an LF inside ESC "[", say) ends it unfinished, doing
// nothing, and then counts on its own. At the end of the data a sequence cut off is dropped, and
// a line with at least one character is the last line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/textfile.h"

namespace tavrix {

// How a capture is read: settled by its first bytes (Auto), as text, or as a terminal stream.
enum class TInputMode : std::uint8_t { Auto, Text, Terminal };

// Auto's test: the first kPeekLimit bytes (before any byte 26) hold ESC "[". Only before the
// first line is read; the bytes it reads are read as usual afterwards.
bool LooksLikeTerminalStream(TTextInput& input);

// Of a capture read as a terminal stream: whether its first kPeekLimit bytes (before any byte 26)
// hold a CR but no LF. Only LF ends a terminal's line, so all of them go to one line, where the
// capture most likely ends its lines at CR. Only before the first line is read, as the auto test.
bool HoldsCrButNoLf(TTextInput& input);

class TLineTerminal {
 public:
  // The rightmost column that "C" moves the cursor to.
  static constexpr std::size_t kLastColumn = 4095;

  // Takes bytes of data up to and including the first that finishes a line, or all of them;
  // gives how many it took. Once a line is finished it is Line() until TakeLine.
  std::size_t Write(std::string_view data);
  bool Finished() const { return finished_; }
  std::string_view Line() const { return std::string_view(line_.data(), length_); }
  // Appends the finished line to text and starts the next one.
  void TakeLine(std::string& text);
  // The end of the data: whatever sequence is cut off is dropped. True when a last line is left,
  // which is then Finished.
  bool End();

 private:
  enum class TState : std::uint8_t { Text, Escape, EscapeMiddle, Csi, CsiMiddle, Osc, OscEscape };

  void Put(const char* bytes, std::size_t n);
  void Control(char final);
  // Takes the sequence after an ESC at `at` when it is a whole control sequence; false, taking
  // nothing, when it is not, or not yet all there.
  bool WholeControlSequence(const char*& at, const char* end);
  void LetEscapeGo();  // an ESC with only intermediates after it: they count as text

  // The line's bytes are line_[0, length_). Beyond length_, line_ keeps what was there, and
  // line_[0, blank_) is known to be all blanks whatever length_ is, so that blanking or filling
  // again what is blank already costs nothing.
  std::string line_;
  std::size_t length_ = 0;
  std::size_t blank_ = 0;
  std::size_t cursor_ = 0;
  bool finished_ = false;

  TState state_ = TState::Text;
  std::string middle_;  // the intermediates after an ESC, until it is known what they are
  std::uint64_t number_ = 0;
  bool digitsOnly_ = true;
};

// The lines of a terminal stream: the bytes of input before its first byte 26, through a line
// terminal, one line at a time.
//
// Or taken whole (AppendRaw), for line terminals of their own to cut side by side
// (CutStreamLines): after an LF that finishes a line the terminal is as it starts, so a piece from
// there gives the same lines through a new one. Telling which LFs finish a line needs only the
// ESC, "]", "\", BEL, CAN and LF bytes: an LF finishes one everywhere but inside ESC "]".
class TTerminalLines : public TLineSource {
 public:
  explicit TTerminalLines(TTextInput& input) : input_(input) {}
  bool AppendNext(std::string& text) override;
  std::uint64_t Consumed() const override { return input_.Consumed(); }
  bool RawStream() const override { return !ended_; }
  bool AppendRaw(std::string& raw, std::size_t bytes, std::size_t& lines) override;

 private:
  // How far into a sequence the bytes taken whole end.
  enum class TScan : std::uint8_t { Text, Escape, Osc, OscEscape };
  // Of the bytes, how many to take: up to and including the first LF that finishes a line once
  // `want` bytes are taken (cut), or all of them. The LFs taken that finish lines are added to
  // lines; whole is where the last of them ends.
  std::size_t Scan(std::string_view bytes, std::size_t want, std::size_t& lines, bool& cut,
                   std::size_t& whole);

  TTextInput& input_;
  TLineTerminal terminal_;
  bool ended_ = false;
  TScan scan_ = TScan::Text;
};

// The lines a new line terminal makes of bytes an AppendRaw gave, in their place: where each
// ends is appended to lineEnds. Bytes that end with the stream give its last line too.
void CutStreamLines(std::string& raw, std::vector<std::size_t>& lineEnds);

// The first line start found in a window of a terminal stream's bytes, after the window's first
// byte: just after an LF that finishes a line, from where a new line terminal gives the stream's
// own lines. Such an LF is one whose nearest ESC, BEL or CAN before it is no ESC "]", so the window
// shows it only once it holds one of those; none when it shows none.
std::optional<std::size_t> StreamLineStartIn(std::string_view window);

}  // namespace tavrix
