// Byte-text helpers. Text is bytes: nothing is decoded, positions count from 1 and a search that
// finds nothing gives 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrix {

// 1-based position of the first occurrence of needle in hay; 0 when absent. An empty needle is
// never found.
inline std::size_t Pos(std::string_view needle, std::string_view hay) {
  if (needle.empty()) return 0;
  const std::size_t at = hay.find(needle);
  return at == std::string_view::npos ? 0 : at + 1;
}

inline bool Contains(std::string_view hay, std::string_view needle) {
  return !needle.empty() && hay.find(needle) != std::string_view::npos;
}

// Upper-cases the letters a to z only; every other byte stays as it is.
std::string UpperAscii(std::string_view text);

// Puts text in front of the character at 1-based index. An index of 1 or less inserts at the
// start, one past the end appends.
void InsertAt(std::string& line, std::string_view text, long long index);

// Decimal, with a leading "-" when negative, no padding.
std::string IntToText(std::int32_t value);

// Replaces "[" by "&l;" and "]" by "&r;" (forum) or escapes "&", "<", ">" (HTML), so that text
// from the game can never become markup.
void EscapeForForum(std::string_view text, std::string& out);
void EscapeForHtml(std::string_view text, std::string& out);

}  // namespace tavrix
