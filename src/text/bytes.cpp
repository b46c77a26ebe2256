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
  if (index > 1) at = static_cast<std::size_t>(index - 1);
  if (at > line.size()) at = line.size();
  line.insert(at, text);
}

std::string IntToText(std::int32_t value) { return std::to_string(value); }

}  // namespace tavrix
