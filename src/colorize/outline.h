// The output line of one capture line, shared by the colourizer's rules.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/textfile.h"

namespace tavrix {

// Most output lines are a colour tag, the working line and the line-break tag. Such a line keeps
// the working line where it is until a rule edits inside it, so that a long line is not copied
// once more just to be written.
class TOutLine {
 public:
  // A colour tag, the working line and the line-break tag. The line must stay valid until the
  // output line is written or set anew.
  void Set(std::string_view tag, std::string_view line, std::string_view breakTag) {
    head_.assign(tag);
    body_ = line;
    tail_.assign(breakTag);
    split_ = true;
  }
  void clear() {
    flat_.clear();
    split_ = false;
  }
  bool empty() const {
    return split_ ? head_.empty() && body_.empty() && tail_.empty() : flat_.empty();
  }
  TOutLine& operator+=(std::string_view text) {
    (split_ ? tail_ : flat_) += text;
    return *this;
  }
  // Puts text at the very start.
  void Prepend(std::string_view text) {
    if (split_) {
      head_.insert(0, text);
    } else {
      flat_.insert(0, text);
    }
  }
  // The whole line as one text, for searches and insertions anywhere in it.
  std::string& Text() {
    if (split_) {
      flat_.clear();
      flat_.reserve(head_.size() + body_.size() + tail_.size());
      flat_ += head_;
      flat_ += body_;
      flat_ += tail_;
      split_ = false;
    }
    return flat_;
  }
  operator std::string_view() { return Text(); }
  // Writes the line, with a CR LF after it when lineEnd is set.
  void WriteTo(TTextOutput& file, bool lineEnd) const {
    if (split_) {
      file.WriteText(head_);
      file.WriteText(body_);
      file.WriteText(tail_);
    } else {
      file.WriteText(flat_);
    }
    if (lineEnd) file.WriteText("\r\n");
  }

 private:
  std::string flat_;
  std::string head_, tail_;
  std::string_view body_;
  bool split_ = false;
};

inline void SetLine(TOutLine& out, std::string_view tag, std::string_view line,
                    std::string_view breakTag) {
  out.Set(tag, line, breakTag);
}

inline void InsertAt(TOutLine& out, std::string_view text, long long index) {
  InsertAt(out.Text(), text, index);
}

}  // namespace tavrix
