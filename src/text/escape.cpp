#include "text/escape.h"

#include <cstring>

namespace tavrix {

namespace {

// The first of the special bytes in text, or its size: most lines hold none of them, and
// memchr looks at many bytes at a time.
std::size_t FirstOf(std::string_view text, std::string_view specials) {
  std::size_t first = text.size();
  for (char special : specials) {
    const void* at = std::memchr(text.data(), special, first);
    if (at) first = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
  }
  return first;
}

constexpr std::string_view Specials(TEscaping escaping) {
  return escaping == TEscaping::Forum ? std::string_view("[]") : std::string_view("&<>");
}

std::string_view Replacement(char c, TEscaping escaping) {
  if (escaping == TEscaping::Forum) {
    if (c == '[') return "&l;";
    if (c == ']') return "&r;";
    return {};
  }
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
}

}  // namespace

bool IsSafe(std::string_view line, TEscaping escaping) {
  return FirstOf(line, Specials(escaping)) == line.size();
}

void Escape(std::string_view line, TEscaping escaping, std::string& out) {
  out.clear();
  const std::size_t first = FirstOf(line, Specials(escaping));
  out.append(line.data(), first);
  for (std::size_t i = first; i < line.size(); ++i) {
    const std::string_view with = Replacement(line[i], escaping);
    if (with.empty()) {
      out += line[i];
    } else {
      out += with;
    }
  }
}

std::size_t TRawCursor::RawAt(std::size_t work) {
  if (!escaped_) {
    r_ = work < raw_.size() ? work : raw_.size();
  } else {
    while (w_ < work && r_ < raw_.size()) {
      const char c = raw_[r_++];
      w_ += c == '&' ? 5 : (c == '<' || c == '>') ? 4 : 1;
    }
  }
  if (utf8_) {
    while (r_ < raw_.size() && (static_cast<unsigned char>(raw_[r_]) & 0xC0) == 0x80) {
      ++r_;
      ++w_;  // no escape changes the byte: it takes one in the working line too
    }
  }
  return r_;
}

}  // namespace tavrix
