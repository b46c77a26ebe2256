// The output of one capture line: pieces of the working line and marks, in order. The classic
// forms write each mark as its tag; the other forms read the marks for what they mean.
//
// Positions are those of the classic rendering (every mark as its text in TMarkTexts, every piece
// of the working line as it stands), so an insertion lands exactly where it does in the classic
// document, even inside a tag or an entity; a mark cut so holds the part of its text on each side.
//
// The classic forms need the rendering alone: for them the line keeps no marks at all (Marked is
// false) and is built as its rendering from the start, which spares them the work of keeping
// both.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "markup/marks.h"
#include "text/bytes.h"

namespace tavrix {

class TOutLine {
 public:
  // A piece of the line: for Text, the bytes From to To of the working line; for a mark, the
  // bytes From to To of its text (all of it unless an insertion cut it).
  struct TToken {
    TMark Mark;
    std::uint32_t From, To;
  };

  // keepMarks: whether the tokens are kept for every line, for the forms that read the marks.
  TOutLine(const TMarkTexts& texts, bool keepMarks)
      : texts_(&texts), keepMarks_(keepMarks), marked_(keepMarks) {}

  // Starts the output of a line whose working line is work (kept as a view: it must stay valid
  // until the next Begin); the output is empty.
  void Begin(std::string_view work) {
    work_ = work;
    Clear();
  }
  void Clear() {
    tokens_.clear();
    flat_.clear();
    flatValid_ = true;
    marked_ = keepMarks_;
    split_ = false;
  }
  // The most common form: a colour (Text: none), the working line, the break. Without marks it
  // is kept as those three until an edit needs the rendering, so that most lines are written
  // without a copy of them.
  void Set(TMark colour) {
    Clear();
    flatValid_ = false;
    if (!marked_) {
      split_ = true;
      colour_ = colour;
      return;
    }
    Push(colour);
    PushWork();
    Push(TMark::Break);
  }
  void Append(TMark mark) {
    if (split_) Flat();
    if (flatValid_) flat_ += texts_->Text(mark);
    if (marked_) Push(mark);
  }
  void AppendWork() {
    if (split_) Flat();
    if (flatValid_) flat_ += work_;
    if (marked_) PushWork();
  }
  void Prepend(TMark mark) { InsertAt({mark}, 0); }
  // Puts the marks in front of the byte at 1-based index of the classic rendering: an index of 1
  // or less at the start, one past the end or more at the end.
  void InsertAt(std::initializer_list<TMark> marks, long long index);
  // The same at the position of the first occurrence of anchor, plus offset; at the start when
  // the anchor does not occur.
  void Insert(std::initializer_list<TMark> marks, std::string_view anchor, int offset);
  // 1-based position of text in the classic rendering; 0 when absent.
  std::size_t Pos(std::string_view text) { return tavrix::Pos(text, Flat()); }
  bool Contains(std::string_view text) { return Pos(text) != 0; }
  bool Empty() const {
    if (marked_) return tokens_.empty();
    if (split_) {
      return texts_->Text(colour_).empty() && work_.empty() && texts_->Text(TMark::Break).empty();
    }
    return flat_.empty();
  }

  // Takes a line with marks made by another TOutLine of the same texts: its working line (kept
  // as a view, valid until the next Begin or Assign) and its tokens.
  void Assign(std::string_view work, const TToken* tokens, std::size_t count) {
    work_ = work;
    tokens_.assign(tokens, tokens + count);
    flat_.clear();
    flatValid_ = false;
    marked_ = true;
    split_ = false;
  }

  std::string_view Work() const { return work_; }
  // Whether the tokens hold the line; when not, only its classic rendering does.
  bool Marked() const { return marked_; }
  const std::vector<TToken>& Tokens() const { return tokens_; }
  const TMarkTexts& Texts() const { return *texts_; }
  // The text of a token in the classic rendering.
  std::string_view TextOf(const TToken& token) const {
    const char* whole = token.Mark == TMark::Text ? work_.data() : texts_->Text(token.Mark).data();
    return std::string_view(whole + token.From, token.To - token.From);
  }
  // The whole classic rendering.
  const std::string& Flat() {
    if (!flatValid_) Render();
    return flat_;
  }
  // Calls piece(text) for the pieces of the classic rendering, in order.
  template <typename F>
  void ForEachPiece(F&& piece) const {
    if (marked_) {
      for (const TToken& token : tokens_) piece(TextOf(token));
    } else if (split_) {
      piece(std::string_view(texts_->Text(colour_)));
      piece(work_);
      piece(std::string_view(texts_->Text(TMark::Break)));
    } else {
      piece(std::string_view(flat_));
    }
  }

 private:
  // Adds a mark or the working line at the end; nothing for an empty text.
  void Push(TMark mark) {
    if (mark == TMark::Text) return;
    const auto size = static_cast<std::uint32_t>(texts_->Text(mark).size());
    if (size != 0) tokens_.push_back({mark, 0, size});
  }
  // Makes the rendering of the tokens, or of the line as set, the line's.
  void Render();
  void PushWork() {
    if (!work_.empty())
      tokens_.push_back({TMark::Text, 0, static_cast<std::uint32_t>(work_.size())});
  }

  const TMarkTexts* texts_;
  bool keepMarks_;
  bool marked_;
  std::string_view work_;
  std::vector<TToken> tokens_;
  // The classic rendering, kept up to date by the edits once it has been asked for.
  std::string flat_;
  bool flatValid_ = true;
  // Without marks, set and not edited yet: the colour, the working line and the break.
  bool split_ = false;
  TMark colour_ = TMark::Text;
  // The marks of one insertion, put in at once.
  std::string inserted_;
};

}  // namespace tavrix
