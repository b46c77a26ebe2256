/*
 * Writes text as a quoted JSON string in one pass, copying whole runs between the bytes that need
 * escaping.
 */
#include "text/json.h"

namespace tavrix {

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  // The bytes between those escaped are appended a run at a time.
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Without the cast, UTF-8 bytes, negative where char is signed, would count as control
    // characters.
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
    out.append(text.data() + from, i - from);
    from = i + 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    }
  }
  out.append(text.data() + from, text.size() - from);
  out += '"';
}

}  // namespace tavrix
