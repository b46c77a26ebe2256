// The page log's renderer: its lines as list items and its screens as table rows, with their
// colours, kinds and flags.
#include "markup/pagelog.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "markup/pagekinds.h"
#include "markup/pagetext.h"
#include "text/buffer.h"
#include "text/bytes.h"
#include "text/decode.h"

namespace tavrix {

using namespace pagelog;

namespace {

// The colours one line may push over the one in force that it can take back.
constexpr std::size_t kStackDepth = 64;

// The colour in force within a line: its colours go over the one in force before it, and a
// heading's end takes its own back; one that ends more than the line pushed leaves silver.
class TLineColours {
 public:
  explicit TLineColours(int inForce) : inForce_(inForce), top_(inForce) {}
  void Push(int colour) {
    top_ = colour;
    if (depth_ < kStackDepth) stack_[depth_] = static_cast<std::uint8_t>(colour);
    ++depth_;
  }
  void End() {
    if (depth_ == 0) {
      below_ = true;
      top_ = kSilver;
      return;
    }
    --depth_;
    top_ = depth_ > 0 ? stack_[std::min(depth_, kStackDepth) - 1] : below_ ? kSilver : inForce_;
  }
  int Top() const { return top_; }

 private:
  const int inForce_;
  int top_;
  std::uint8_t stack_[kStackDepth];
  std::size_t depth_ = 0;
  bool below_ = false;
};

bool IsCell(TMark mark) {
  return mark == TMark::Cell || mark == TMark::RightCell || mark == TMark::FiveWideCell ||
         mark == TMark::FourWideCell || mark == TMark::FourWideCell2;
}

// The opening of a list item and its anchor, "<li id=L123", for line after line: the digits are
// counted up as the lines come rather than worked out anew for each, and those of the next line
// are made as soon as the last's have been taken (Advance), so that they are long in memory when
// they are copied.
class TLineDigits {
 public:
  // With the anchor's digits of line n.
  std::string_view Of(std::uint64_t n) {
    if (n != number_ || number_ == 0) {
      char digits[24];
      const auto size =
          static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
      from_ = kEnd - size;
      std::memcpy(text_ + from_, digits, size);
      Prefix();
      number_ = n;
    }
    return std::string_view(text_ + from_ - kPrefix.size(), kEnd - from_ + kPrefix.size());
  }
  // Once the last number asked for is taken: the next one.
  void Advance() {
    std::size_t i = kEnd;
    while (i > from_ && text_[i - 1] == '9') text_[--i] = '0';
    if (i == from_) {
      text_[--from_] = '1';
      Prefix();
    } else {
      ++text_[i - 1];
    }
    ++number_;
  }

 private:
  static constexpr std::string_view kPrefix = "<li id=L";
  static constexpr std::size_t kEnd = 32;
  void Prefix() { std::memcpy(text_ + from_ - kPrefix.size(), kPrefix.data(), kPrefix.size()); }

  std::uint64_t number_ = 0;  // of the digits; 0 for none
  char text_[kEnd] = {};
  std::size_t from_ = kEnd;
};

// Renders the log's lines one after the other, from a state given. What a line writes is a
// function of the line and the state before it; so is the state after it. The kinds and colours
// the lines use are kept account of, each with the last line of the stretch that used it.
class TLogRenderer : public TLineRenderer {
 public:
  static constexpr std::uint32_t kNever = 0xFFFFFFFFu;

  explicit TLogRenderer(const TMessageKinds& kinds)
      : kinds_(kinds), lastUse_(kColours + kinds.Size() + kLineFlags, kNever) {}

  std::uint64_t Guess() const override {
    // Most lines follow a line of a list, in the colour of the default kind.
    TLogState usual;
    usual.Started = usual.ListOpen = true;
    return usual.Packed();
  }
  void Start(std::uint64_t state, TRenderedLines& out) override {
    out.Clear();
    for (std::uint32_t item : touched_) lastUse_[item] = kNever;
    touched_.clear();
    line_ = 0;
    state_ = TLogState::Unpacked(state);
  }
  void Line(const TOutLine& line, const TLineInfo& info, TRenderedLines& out) override {
    out_ = &out.Output;
    if (info.Hidden) {
      // Nothing of it but the tables it ends, closed with the next line shown.
      for (const TOutLine::TToken& token : line.Tokens()) {
        if (token.Mark != TMark::EndTable) break;
        if (token.From == 0) state_.CloseTable = true;
      }
    } else {
      Render(line, info);
    }
    ++line_;
    out.EndLine(info.Hidden ? kNothingShown : 0);
  }
  std::uint64_t State() const override { return state_.Packed(); }
  void Finish(TRenderedLines& out) const override {
    out.State = State();
    out.Uses.clear();
    for (std::uint32_t item : touched_) out.Uses.push_back({item, lastUse_[item]});
  }
  std::uint64_t Resumed(std::uint64_t state) const override {
    TLogState resumed;
    resumed.Top = TLogState::Unpacked(state).Top;
    return resumed.Packed();
  }
  // Closes the part's list or table, as output of no line of its own.
  void EndPart(TRenderedLines& out) override {
    out_ = &out.Output;
    CloseList();
    CloseTable();
    ++line_;
    out.EndLine();
  }

 private:
  void Render(const TOutLine& line, const TLineInfo& info);
  void Use(std::uint32_t item) {
    if (item >= lastUse_.size()) lastUse_.resize(item + 1, kNever);
    if (lastUse_[item] == kNever) touched_.push_back(item);
    lastUse_[item] = line_;
  }
  const TMessageKind& Kind(std::size_t i) const { return kinds_[i]; }

  void CloseList() {
    if (!state_.ListOpen) return;
    *out_ += "</ol>";
    state_.ListOpen = false;
  }
  void CloseTable() {
    state_.CloseTable = false;
    if (!state_.TableOpen) return;
    *out_ += "</table>";
    state_.TableOpen = false;
    state_.TableWidth = 0;
  }

 private:
  int KindOf(const TLineInfo& info);
  // The colour of the first text of a line, and of a row.
  int LineColour(std::span<const TOutLine::TToken> tokens, std::size_t from) const;
  static int RowColour(std::span<const TOutLine::TToken> tokens, std::size_t from);
  // The element's opening tag: tag is its start ("<li"); flags: the line's (LineFlagsOf).
  void OpenElement(std::string_view tag, const TLineInfo& info, int kind, int colour,
                   std::uint32_t flags = 0);
  // Text of the colour, inside an element of the element colour.
  void Colour(int colour) {
    if (colour == span_) return;
    if (span_ != element_) *out_ += "</span>";
    if (colour != element_) {
      *out_ += "<span class=";
      *out_ += kColourClass[colour];
      *out_ += '>';
      Use(LogColourItem(colour));
    }
    span_ = colour;
  }
  void EndSpan() {
    if (span_ != element_) *out_ += "</span>";
    span_ = element_;
  }
  // What the pieces of a line need to know of it: of a line of plain bytes alone (the most
  // common), the pieces are its own bytes as they are.
  struct TText {
    TText(const TLineInfo& info, std::string_view work)
        : Raw(info.Raw), Plain(info.Plain), Utf8(Plain || IsUtf8(Raw)), Cursor(Raw, work, Utf8) {}
    std::string_view Raw;
    bool Plain, Utf8;
    TRawCursor Cursor;
  };
  void Piece(const TOutLine::TToken& token, TText& text, int colour) {
    if (text.Plain) {
      const std::size_t size = text.Raw.size();
      const std::size_t from = std::min<std::size_t>(token.From, size);
      const std::size_t to = std::min<std::size_t>(token.To, size);
      if (from >= to) return;
      Colour(colour);
      out_->append(text.Raw.data() + from, to - from);
      return;
    }
    const std::size_t from = text.Cursor.RawAt(token.From), to = text.Cursor.RawAt(token.To);
    if (from >= to) return;
    Colour(colour);
    AppendPageTextTo(text.Raw.substr(from, to - from), text.Utf8, *out_);
  }
  void PlainLine(const TOutLine& line, const TLineInfo& info, int kind, std::size_t from);
  void RowLine(const TOutLine& line, const TLineInfo& info, int kind, std::size_t from);
  void StartCell(int span, bool blank);

  const TMessageKinds& kinds_;
  TBuffer* out_ = nullptr;  // the output of the stretch being rendered
  // The kinds of the classes met last, by where the rule set holds their text, so that a line's
  // kind is found without comparing texts.
  static constexpr int kClassSlotBits = 6;
  struct TClassSlot {
    const char* Class = nullptr;
    int Kind = -1;
  };
  std::array<TClassSlot, std::size_t{1} << kClassSlotBits> classSlots_{};
  TClassSlot& SlotOf(const char* text) {
    const auto key = reinterpret_cast<std::uintptr_t>(text);
    return classSlots_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kClassSlotBits)];
  }

  TLogState state_;
  std::vector<std::uint32_t> lastUse_;  // by item: colours, then kinds
  std::vector<std::uint32_t> touched_;  // the items used since Start
  std::uint32_t line_ = 0;              // lines since Start

  TLineDigits digits_;
  std::vector<std::uint8_t> cellStack_;
  int element_ = kSilver, span_ = kSilver;
  int column_ = 0;
  bool cellOpen_ = false;
};

int TLogRenderer::KindOf(const TLineInfo& info) {
  if (info.Recognition != TRecognition::None || !info.Matched || info.Class == "???") {
    return static_cast<int>(info.Recognition);
  }
  TClassSlot& slot = SlotOf(info.Class.data());
  if (slot.Class == info.Class.data() && slot.Kind >= 0) return slot.Kind;
  int kind = kinds_.Find(info.Class);
  // A class the rule set does not hold (of lines not classified by it) is of the default kind.
  if (kind < 0) kind = static_cast<int>(TRecognition::None);
  slot.Class = info.Class.data();
  slot.Kind = kind;
  return kind;
}

int TLogRenderer::LineColour(std::span<const TOutLine::TToken> tokens, std::size_t from) const {
  TLineColours colours(state_.Top);
  for (std::size_t k = from; k < tokens.size(); ++k) {
    const TOutLine::TToken& t = tokens[k];
    if (t.Mark == TMark::Text) {
      if (t.To > t.From) return colours.Top();
    } else if (t.From != 0) {
      continue;
    } else if (IsColour(t.Mark)) {
      colours.Push(static_cast<int>(ColourIndex(t.Mark)));
    } else if (t.Mark == TMark::EndFont) {
      colours.End();
    }
  }
  return colours.Top();
}

int TLogRenderer::RowColour(std::span<const TOutLine::TToken> tokens, std::size_t from) {
  int colour = kSilver;
  for (std::size_t k = from; k < tokens.size(); ++k) {
    const TOutLine::TToken& t = tokens[k];
    if (t.Mark == TMark::Text) {
      if (t.To > t.From) return colour;
    } else if (t.From == 0 && IsColour(t.Mark)) {
      colour = static_cast<int>(ColourIndex(t.Mark));
    } else if (t.From == 0 && IsCell(t.Mark)) {
      colour = kSilver;
    }
  }
  return colour;
}

void TLogRenderer::OpenElement(std::string_view tag, const TLineInfo& info, int kindIndex,
                               int colour, std::uint32_t flags) {
  TBuffer& b = *out_;
  const TMessageKind& kind = Kind(static_cast<std::size_t>(kindIndex));
  Use(LogKindItem(kindIndex));
  element_ = span_ = colour;
  // Each piece copied from where it was made long before, so that nothing is read right after it
  // was written (which costs more than the copy).
  if (info.Number != 0 && tag == "<li") {
    b.append(digits_.Of(info.Number));
    digits_.Advance();
  } else {
    b.append(tag);
    if (info.Number != 0) {
      b.append(" id=L");
      const std::string_view anchor = digits_.Of(info.Number);
      b.append(anchor.substr(anchor.find('L') + 1));
      digits_.Advance();
    }
  }
  if (colour == kind.Colour && flags == 0) {
    b.append(kind.Open);
    return;
  }
  b.append(" class=\"").append(kind.Name);
  if (colour != kind.Colour) {
    const char rest[] = {' ', kColourClass[colour]};
    b.append(rest, sizeof rest);
    Use(LogColourItem(colour));
  }
  for (std::size_t f = 0; f < kLineFlags; ++f) {
    if ((flags & (1u << f)) == 0) continue;
    const char rest[] = {' ', kFlagClass[f]};
    b.append(rest, sizeof rest);
    Use(LogFlagItem(kinds_.Size(), f));
  }
  b.append("\">");
}

void TLogRenderer::Render(const TOutLine& line, const TLineInfo& info) {
  const std::span<const TOutLine::TToken> tokens = line.Tokens();
  std::size_t k = 0;
  // A table the colourizer ends before this line.
  for (; k < tokens.size() && tokens[k].Mark == TMark::EndTable; ++k) {
    if (tokens[k].From == 0) state_.CloseTable = true;
  }
  if (k == tokens.size() && info.Number == 0) {
    state_.CloseTable = true;
    return;
  }
  const int kind = KindOf(info);
  // The newline that ends the line before goes into its element, before anything is closed.
  if (state_.Started) *out_ += '\n';
  state_.Started = true;
  if (state_.CloseTable) CloseTable();
  bool row = false;
  for (std::size_t i = k; i < tokens.size() && !row; ++i) {
    const TMark m = tokens[i].Mark;
    row = IsCell(m) || m == TMark::PartyTable || m == TMark::StatsTable;
  }
  if (row) {
    RowLine(line, info, kind, k);
  } else {
    PlainLine(line, info, kind, k);
  }
}

void TLogRenderer::PlainLine(const TOutLine& line, const TLineInfo& info, int kind,
                             std::size_t from) {
  CloseTable();
  TBuffer& b = *out_;
  if (!state_.ListOpen) {
    b += "<ol>";
    state_.ListOpen = true;
  }
  const std::span<const TOutLine::TToken> tokens = line.Tokens();
  const bool recognized = kind > 0 && static_cast<std::size_t>(kind) < kRecognitions;
  const std::uint32_t flags =
      LineFlagsOf(info.Raw, Kind(static_cast<std::size_t>(kind)), recognized, info.Plain);
  // The most common line: one colour, then all of the line, unescaped, then the break (none in
  // the terminal font).
  const std::size_t n = tokens.size() - from;
  if ((n == 2 || (n == 3 && tokens[from + 2].Mark == TMark::Break)) &&
      IsColour(tokens[from].Mark) && tokens[from].From == 0 &&
      tokens[from + 1].Mark == TMark::Text && tokens[from + 1].From == 0 &&
      tokens[from + 1].To == info.Raw.size() && line.Work().size() == info.Raw.size()) {
    const int colour = static_cast<int>(ColourIndex(tokens[from].Mark));
    OpenElement("<li", info, kind, colour, flags);
    state_.Top = colour;
    if (info.Plain) {
      b.append(info.Raw);
    } else {
      AppendPageTextTo(info.Raw, IsUtf8(info.Raw), b);
    }
    return;
  }
  OpenElement("<li", info, kind, LineColour(tokens, from), flags);
  TText text(info, line.Work());
  TLineColours colours(state_.Top);
  for (std::size_t k = from; k < tokens.size(); ++k) {
    const TOutLine::TToken& t = tokens[k];
    if (t.Mark == TMark::Text) {
      Piece(t, text, colours.Top());
    } else if (t.From != 0) {
      continue;  // the rest of a mark an insertion cut: the mark took effect at its start
    } else if (IsColour(t.Mark)) {
      colours.Push(static_cast<int>(ColourIndex(t.Mark)));
    } else if (t.Mark == TMark::EndFont) {
      colours.End();
    }
  }
  state_.Top = colours.Top();
  EndSpan();
}

// Whether the cell whose text starts at token `from` holds blanks alone (the game's spacing before
// a column): on a narrow screen it takes no room (see the stylesheet). Read from a copy of the
// line's cursor, as its pieces will be (a character cut by a cell goes whole to the piece before).
bool BlankCell(std::span<const TOutLine::TToken> tokens, std::size_t from, std::string_view raw,
               TRawCursor cursor) {
  for (std::size_t k = from; k < tokens.size(); ++k) {
    const TOutLine::TToken& t = tokens[k];
    // A cell starts where a mark of one does (the rest of one an insertion cut starts none).
    if (IsCell(t.Mark) && t.From == 0) break;
    if (t.Mark != TMark::Text) continue;
    const std::size_t at = cursor.RawAt(t.From);  // the cursor goes forwards only
    const std::size_t to = std::min(cursor.RawAt(t.To), raw.size());
    for (std::size_t i = at; i < to; ++i) {
      if (raw[i] != ' ' && raw[i] != '\t') return false;
    }
  }
  return true;
}

void TLogRenderer::StartCell(int span, bool blank) {
  if (cellOpen_ && state_.TableWidth > 0 && column_ >= static_cast<int>(state_.TableWidth)) {
    cellStack_.clear();
    return;  // no column left: the rest stays in the last cell
  }
  const int width = static_cast<int>(state_.TableWidth);
  if (width > 0 && column_ + span > width) span = width - column_;
  EndSpan();
  TBuffer& b = *out_;
  b += "<td";
  if (span > 1) {
    b += " colspan=";
    AppendNumber(static_cast<std::uint64_t>(span), b);
  }
  b += blank ? " class=c-e>" : ">";
  column_ += span;
  cellOpen_ = true;
  cellStack_.clear();
}

void TLogRenderer::RowLine(const TOutLine& line, const TLineInfo& info, int kind,
                           std::size_t from) {
  CloseList();
  const std::span<const TOutLine::TToken> tokens = line.Tokens();
  // A table opened before the first cell starts a new one.
  for (std::size_t k = from; k < tokens.size() && !IsCell(tokens[k].Mark); ++k) {
    const TMark m = tokens[k].Mark;
    if ((m == TMark::PartyTable || m == TMark::StatsTable) && tokens[k].From == 0) CloseTable();
  }
  TBuffer& b = *out_;
  if (!state_.TableOpen) {
    b += "<table>";
    state_.TableOpen = true;
    state_.TableWidth = 0;
  }
  OpenElement("<tr", info, kind, RowColour(tokens, from));
  column_ = 0;
  cellOpen_ = false;
  cellStack_.clear();
  bool close = false;
  TText text(info, line.Work());
  auto colour = [this] { return cellStack_.empty() ? kSilver : cellStack_.back(); };
  for (std::size_t k = from; k < tokens.size(); ++k) {
    const TOutLine::TToken& t = tokens[k];
    if (t.Mark == TMark::Text) {
      if (!cellOpen_ && t.To > t.From) StartCell(1, BlankCell(tokens, k, text.Raw, text.Cursor));
      Piece(t, text, colour());
    } else if (t.From != 0) {
      continue;
    } else if (IsCell(t.Mark)) {
      StartCell(1, BlankCell(tokens, k + 1, text.Raw, text.Cursor));
    } else if (IsColour(t.Mark)) {
      if (cellStack_.size() < 64)
        cellStack_.push_back(static_cast<std::uint8_t>(ColourIndex(t.Mark)));
    } else if (t.Mark == TMark::EndFont) {
      if (!cellStack_.empty()) cellStack_.pop_back();
    } else if (t.Mark == TMark::EndTable) {
      close = true;
    }
  }
  if (!cellOpen_) StartCell(1, true);
  EndSpan();
  // Every row as wide as the first, so that the table holds together.
  if (state_.TableWidth == 0) {
    state_.TableWidth = static_cast<std::uint32_t>(column_);
  } else if (column_ < static_cast<int>(state_.TableWidth)) {
    const int rest = static_cast<int>(state_.TableWidth) - column_;
    b += "<td";
    if (rest > 1) {
      b += " colspan=";
      AppendNumber(static_cast<std::uint64_t>(rest), b);
    }
    b += '>';
  }
  // Closed with the next line, once this one's newline is in its last cell.
  if (close) state_.CloseTable = true;
}

}  // namespace

std::unique_ptr<TLineRenderer> MakeLogRenderer(const TMessageKinds& kinds) {
  return std::make_unique<TLogRenderer>(kinds);
}

}  // namespace tavrix
