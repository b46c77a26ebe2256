#include "markup/outline.h"

#include "text/bytes.h"

namespace tavrix {

void TOutLine::Render() {
  flat_.clear();
  ForEachPiece([this](std::string_view piece) { flat_ += piece; });
  flatValid_ = true;
  split_ = false;
}

void TOutLine::InsertAt(std::initializer_list<TMark> marks, long long index) {
  Flat();
  std::size_t at = index > 1 ? static_cast<std::size_t>(index - 1) : 0;
  if (at > flat_.size()) at = flat_.size();

  if (marks.size() == 1) {
    flat_.insert(at, texts_->Text(*marks.begin()));
  } else {
    inserted_.clear();
    for (TMark mark : marks) inserted_ += texts_->Text(mark);
    flat_.insert(at, inserted_);
  }
  if (!marked_) return;

  // The token the place falls in, cut in two when it falls inside it.
  std::size_t k = 0, start = 0;
  while (k < tokens_.size() && start + (tokens_[k].To - tokens_[k].From) <= at) {
    start += tokens_[k].To - tokens_[k].From;
    ++k;
  }
  if (k < tokens_.size() && start < at) {
    TToken& cut = tokens_[k];
    const auto inside = static_cast<std::uint32_t>(at - start);
    const TToken rest{cut.Mark, cut.From + inside, cut.To};
    cut.To = cut.From + inside;
    tokens_.insert(tokens_.begin() + static_cast<std::ptrdiff_t>(++k), rest);
  }
  for (TMark mark : marks) {
    const auto size = static_cast<std::uint32_t>(texts_->Text(mark).size());
    if (size == 0) continue;
    tokens_.insert(tokens_.begin() + static_cast<std::ptrdiff_t>(k++), TToken{mark, 0, size});
  }
}

void TOutLine::Insert(std::initializer_list<TMark> marks, std::string_view anchor, int offset) {
  // Without its anchor an insertion goes to the start: an offset from nowhere would land inside
  // the line's first tag and cut it open.
  const std::size_t at = Pos(anchor);
  InsertAt(marks, at == 0 ? 0 : static_cast<long long>(at) + offset);
}

}  // namespace tavrix
