// Game text for the forms that are read as Unicode (the modern page, BBCode, Discord): a line
// that is valid UTF-8 is kept as it is; any other line is read as CP437, the character set of the
// game's BBS terminals (box drawing, accented letters). Control characters other than TAB are
// left out either way, since no page or post can show them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrix {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool IsUtf8(std::string_view bytes);

// Whether every byte is printable ASCII (0x20 to 0x7E): such text is its own decoding.
bool IsPrintableAscii(std::string_view text);

// Appends the line's text, as UTF-8, to out.
void AppendDecoded(std::string_view line, std::string& out);

// The same for a line known to be valid UTF-8 or not (IsUtf8 of the whole line), for a caller
// that decodes a line piece by piece.
void AppendDecoded(std::string_view piece, bool utf8, std::string& out);

// The length of the run at the start of text of plain bytes: printable ASCII but the four that
// HTML escapes (& < > "). The Unicode forms write such text as it is.
std::size_t PlainPrefix(std::string_view text);

// The number of Unicode code points of UTF-8 text.
std::size_t CodePoints(std::string_view utf8);

}  // namespace tavrix
