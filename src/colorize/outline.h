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
  // A colour tag, the working line and the line-break tag. All three must stay valid until the
  // output line is written or set anew: the tags are the run's, the line is the one being
  // converted.
  void Set(std::string_view tag, std::string_view line, std::string_view breakTag) {
    head_ = tag;
    body_ = line;
    tail_ = breakTag;
    headOwned_ = tailOwned_ = false;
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
    if (!split_) {
      flat_ += text;
      return *this;
    }
    if (!tailOwned_) {
      tailText_.assign(tail_);
      tailOwned_ = true;
    }
    tailText_ += text;
    tail_ = tailText_;
    return *this;
  }
  // Puts text at the very start.
  void Prepend(std::string_view text) {
    if (!split_) {
      flat_.insert(0, text);
      return;
    }
    if (!headOwned_) {
      headText_.assign(head_);
      headOwned_ = true;
    }
    headText_.insert(0, text);
    head_ = headText_;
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
  // While split: the three parts, the tags either the run's or, once edited, the copies below.
  std::string_view head_, body_, tail_;
  std::string headText_, tailText_;
  bool headOwned_ = false, tailOwned_ = false;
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
