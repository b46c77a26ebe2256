// How game text is made safe for an output form before anything else looks at it: in HTML "&",
// "<" and ">" become entities, in forum markup "[" and "]" become "&l;" and "&r;". The
// recognitions of a line and the colourizer's searches all look at the escaped line.
#pragma once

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

}  // namespace tavrix
