// How game text is made safe for an output form before anything else looks at it: in HTML "&",
// "<" and ">" become entities, in forum markup "[" and "]" become "&l;" and "&r;". The
// recognitions of a line and the colourizer's searches all look at the escaped line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrix {

enum class TEscaping { Html, Forum };

// Whether the line holds nothing that the escaping changes; most lines don't.
bool IsSafe(std::string_view line, TEscaping escaping);

// The escaped line, written to out (its capacity is reused).
void Escape(std::string_view line, TEscaping escaping, std::string& out);

// The working line: the line itself when it is safe, else its escaped text in scratch.
inline std::string_view WorkingLine(std::string_view line, bool safe, TEscaping escaping,
                                    std::string& scratch) {
  if (safe) return line;
  Escape(line, escaping, scratch);
  return scratch;
}

// Where the pieces of a working line come from in the capture line, for the forms that decode
// and escape the line's own bytes (the page, the posts). The working line is the line
// HTML-escaped when it held "&", "<" or ">", else the line itself. A raw byte belongs to the piece
// in which its escaped text starts, so an entity cut in two goes whole to the first part; in a
// UTF-8 line a piece never starts inside a character. Offsets asked for must not decrease.
class TRawCursor {
 public:
  TRawCursor(std::string_view raw, std::string_view work, bool utf8)
      : raw_(raw), escaped_(work.size() != raw.size()), utf8_(utf8) {}

  std::size_t RawAt(std::size_t work);

 private:
  std::string_view raw_;
  bool escaped_, utf8_;
  std::size_t r_ = 0, w_ = 0;
};

}  // namespace tavrix
