// The page's text: game bytes decoded for a reader of Unicode and escaped for HTML, numbers, and
// where the pieces of a working line come from in the capture line.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/buffer.h"
#include "text/bytes.h"
#include "text/decode.h"
#include "text/escape.h"

namespace tavrix {

namespace page {

// Bytes written as they are: printable ASCII but the four that HTML escapes.
inline bool Plain(char c) {
  return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"';
}

// The end of the run of plain bytes from p: most game text is one such run.
inline const char* PlainRun(const char* p, const char* end) {
  return p + PlainPrefix(std::string_view(p, static_cast<std::size_t>(end - p)));
}

// Text decoded into out: through a string of the decoded text for a buffer.
inline void AppendDecodedTo(std::string_view piece, bool utf8, std::string& out) {
  AppendDecoded(piece, utf8, out);
}
inline void AppendDecodedTo(std::string_view piece, bool utf8, TBuffer& out) {
  std::string text;
  AppendDecoded(piece, utf8, text);
  out.append(text);
}

}  // namespace page

// Appends the decoded text of raw bytes (see AppendDecoded), escaped for HTML: "&", "<", ">"
// and '"'.
template <typename TOut>
void AppendPageTextTo(std::string_view raw, bool utf8, TOut& out) {
  const char* p = raw.data();
  const char* const end = p + raw.size();
  while (p < end) {
    const char* run = p;
    p = page::PlainRun(p, end);
    out.append(run, p);
    if (p == end) break;
    switch (*p) {
      case '&':
        out += "&amp;";
        ++p;
        continue;
      case '<':
        out += "&lt;";
        ++p;
        continue;
      case '>':
        out += "&gt;";
        ++p;
        continue;
      case '"':
        out += "&quot;";
        ++p;
        continue;
      default:
        break;
    }
    // Bytes past ASCII and controls, decoded together: a UTF-8 character is never cut, and what
    // they decode to holds nothing that needs escaping.
    run = p;
    while (p < end && !page::Plain(*p) && *p != '&' && *p != '<' && *p != '>' && *p != '"') {
      ++p;
    }
    page::AppendDecodedTo(std::string_view(run, static_cast<std::size_t>(p - run)), utf8, out);
  }
}

template <typename TOut>
void AppendNumber(std::uint64_t n, TOut& out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

template <typename TOut>
void AppendNumber(std::int64_t n, TOut& out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// A figure shown to the reader, in groups of three digits ("155,980").
template <typename TOut>
void AppendGroupedNumber(std::int64_t n, TOut& out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  const char* p = digits;
  if (*p == '-') out += *p++;
  const auto size = static_cast<std::size_t>(end - p);
  for (std::size_t i = 0; i < size; ++i) {
    if (i > 0 && (size - i) % 3 == 0) out += ',';
    out += p[i];
  }
}

// The same for a string.
void AppendPageText(std::string_view raw, bool utf8, std::string& out);

}  // namespace tavrix
