/*
 * Edits text byte by byte, with no locale and no state kept between calls; the append and insert
 * helpers change the caller's string in place, the others return a new one.
 */
#include "text/bytes.h"

#include <cstring>

namespace tavrix {

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

void InsertAt(std::string& line, std::string_view text, long long index) {
  std::size_t at = 0;
  // Subtracting only above 1 keeps 0 and negatives from wrapping to a huge offset, which the clamp
  // would turn into an append.
  if (index > 1) at = static_cast<std::size_t>(index - 1);
  // std::string::insert throws for a position past the end.
  if (at > line.size()) at = line.size();
  line.insert(at, text);
}

std::string IntToText(std::int32_t value) { return std::to_string(value); }

void AppendVisible(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // the start of the bytes not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 32 && byte != 127 && byte != '\\') continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (byte) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        // Always three digits, so that a digit after the escape can't be read as part of it: byte
        // 27 gives \033.
        const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                              static_cast<char>('0' + ((byte >> 3) & 7)),
                              static_cast<char>('0' + (byte & 7))};
        out.append(octal, sizeof octal);
      }
    }
  }
  out.append(text, plain, text.size() - plain);
}

}  // namespace tavrix
