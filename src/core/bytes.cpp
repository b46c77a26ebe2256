#include "core/bytes.h"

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

namespace {

// Copies text to out, with replacement(c) in place of every byte c of specials. Most lines
// hold none of them, so the first one is looked for with memchr before going byte by byte: this
// runs for every line of a capture.
template <typename R>
void Escape(std::string_view text, std::string& out, std::string_view specials, R replacement) {
  out.clear();
  if (text.empty()) return;
  std::size_t first = text.size();
  for (char special : specials) {
    const void* at = std::memchr(text.data(), special, first);
    if (at) first = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
  }
  out.append(text.data(), first);
  for (std::size_t i = first; i < text.size(); ++i) {
    const std::string_view with = replacement(text[i]);
    if (with.empty()) {
      out += text[i];
    } else {
      out += with;
    }
  }
}

}  // namespace

void EscapeForForum(std::string_view text, std::string& out) {
  Escape(text, out, "[]", [](char c) -> std::string_view {
    if (c == '[') return "&l;";
    if (c == ']') return "&r;";
    return {};
  });
}

void EscapeForHtml(std::string_view text, std::string& out) {
  Escape(text, out, "&<>", [](char c) -> std::string_view {
    switch (c) {
      case '&':
        return "&amp;";
      case '<':
        return "&lt;";
      case '>':
        return "&gt;";
      default:
        return {};
    }
  });
}

}  // namespace tavrix
