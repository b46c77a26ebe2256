#include "markup/pagetext.h"

namespace tavrix {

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

void AppendPageText(std::string_view raw, bool utf8, std::string& out) {
  AppendPageTextTo(raw, utf8, out);
}

}  // namespace tavrix
