#include "markup/posts.h"

#include "text/decode.h"
#include "text/version.h"

namespace tavrix {

namespace {

// The bytes an HTML-escaped character takes in the working line.
std::size_t EscapedSize(char c) {
  switch (c) {
    case '&':
      return 5;
    case '<':
    case '>':
      return 4;
    default:
      return 1;
  }
}

// The next character start at or after i in UTF-8 text.
std::size_t CharStart(std::string_view text, std::size_t i) {
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

void TRuns::Extend(TMark colour, std::size_t start) {
  if (text_.size() == start) return;
  if (!runs_.empty() && runs_.back().Colour == colour && runs_.back().To == start) {
    runs_.back().To = text_.size();
  } else {
    runs_.push_back({colour, start, text_.size()});
  }
}

void TRuns::Append(TMark colour, std::string_view text, bool ascii) {
  const std::size_t start = text_.size();
  text_ += text;
  ascii_ = ascii_ && ascii;
  Extend(colour, start);
}

void TRuns::AppendDecoded(TMark colour, std::string_view piece, bool utf8) {
  const std::size_t start = text_.size();
  ascii_ = false;
  tavrix::AppendDecoded(piece, utf8, text_);
  Extend(colour, start);
}

void TColourReader::Read(const TOutLine& line, std::string_view raw, TRuns& runs) {
  runs.Clear();
  // The text pieces are bytes of the working line; escaping only ever lengthens a line, so the
  // same size means the working line is the capture line itself.
  const bool escaped = line.Work().size() != raw.size();
  // Most lines are printable ASCII, which needs no decoding.
  const bool plain = IsPrintableAscii(raw);
  const bool utf8 = plain || IsUtf8(raw);
  // Where an escaped position falls in the capture line: the characters whose escaped text
  // starts before it. The pieces come in order, so the count goes on from the last one.
  std::size_t rawAt = 0, escapedAt = 0;
  auto rawOf = [&](std::size_t position) {
    if (position < escapedAt) rawAt = escapedAt = 0;
    while (rawAt < raw.size() && escapedAt < position) escapedAt += EscapedSize(raw[rawAt++]);
    return rawAt;
  };
  for (const TOutLine::TToken& token : line.Tokens()) {
    if (token.Mark == TMark::Text) {
      std::size_t from = token.From, to = token.To;
      if (escaped) {
        from = rawOf(from);
        to = rawOf(to);
      }
      // A character cut by an insertion belongs to the piece its first byte is in.
      if (plain) {
        if (from < to) runs.Append(InForce(), raw.substr(from, to - from), true);
        continue;
      }
      if (utf8) {
        from = CharStart(raw, from);
        to = CharStart(raw, to);
      }
      if (from < to) runs.AppendDecoded(InForce(), raw.substr(from, to - from), utf8);
    } else if (token.From == 0) {
      // A mark that an insertion cut in two counts once, where it starts. Break, table and
      // spacer marks show nothing here: the lines stay lines.
      if (IsColour(token.Mark)) {
        open_[depth_ % kKept] = token.Mark;
        ++depth_;
      } else if (token.Mark == TMark::EndFont && depth_ > 0) {
        --depth_;
      }
    }
  }
}

std::vector<std::string> SummaryLines(const TSummaryTable& table) {
  // Labels of two lines keep the table narrow enough for a chat window.
  static constexpr std::string_view kLabels[2][14] = {
      {"", "Hit", "Crit", "Miss", "Hit", "Hit", "Crit", "Crit", "Spell", "Spell", "AC", "Dodge",
       "Damage", "Total"},
      {"Character", "%", "%", "%", "damage", "avg", "damage", "avg", "damage", "avg", "%", "%",
       "taken", "damage"}};
  struct TCell {
    std::string Text;
    std::size_t Width;
  };
  std::vector<std::array<TCell, 14>> grid(table.Rows.size() + 2);
  for (std::size_t r = 0; r < 2; ++r) {
    for (std::size_t c = 0; c < 14; ++c) {
      grid[r][c] = {std::string(kLabels[r][c]), kLabels[r][c].size()};
    }
  }
  for (std::size_t r = 0; r < table.Rows.size(); ++r) {
    const TSummaryRow& row = table.Rows[r];
    const std::int64_t numbers[13] = {
        row.HitPercent,   row.CritPercent, row.MissPercent, row.HitDamage,    row.HitAverage,
        row.CritDamage,   row.CritAverage, row.SpellDamage, row.SpellAverage, row.AcPercent,
        row.DodgePercent, row.DamageTaken, row.TotalDamage};
    std::string name;
    AppendDecoded(row.Name, name);
    const std::size_t width = CodePoints(name);
    grid[r + 2][0] = {std::move(name), width};
    for (std::size_t c = 1; c < 14; ++c) {
      std::string number = std::to_string(numbers[c - 1]);
      const std::size_t digits = number.size();
      grid[r + 2][c] = {std::move(number), digits};
    }
  }
  const std::string total = std::to_string(table.GrandTotal);
  std::size_t widths[14] = {};
  for (const auto& cells : grid) {
    for (std::size_t c = 0; c < 14; ++c) widths[c] = std::max(widths[c], cells[c].Width);
  }
  widths[13] = std::max(widths[13], total.size());

  std::vector<std::string> lines;
  lines.push_back(std::string("Tavrix 2 Html Version ") + kVersion);
  for (const auto& cells : grid) {
    std::string line;
    // The names on the left, every number right-aligned under its label.
    line += cells[0].Text;
    line.append(widths[0] - cells[0].Width, ' ');
    for (std::size_t c = 1; c < 14; ++c) {
      line.append(2 + widths[c] - cells[c].Width, ' ');
      line += cells[c].Text;
    }
    lines.push_back(std::move(line));
  }
  // "Grand total" ends under the next to last column, the total under the last.
  constexpr std::string_view kGrandTotal = "Grand total";
  std::size_t label = 0;
  for (std::size_t c = 0; c < 13; ++c) label += widths[c] + (c ? 2 : 0);
  std::string line(label - kGrandTotal.size(), ' ');
  line += kGrandTotal;
  line.append(2 + widths[13] - total.size(), ' ');
  line += total;
  lines.push_back(std::move(line));
  return lines;
}

namespace {

// Of the line's text from the byte from (a character start) on, the end of the longest piece
// whose rendering takes at most room characters; at least one character, so that a line is always
// used up.
std::size_t LongestPiece(const TRuns& runs, std::size_t from, std::size_t room,
                         const TRender& render) {
  const std::string& text = runs.Text();
  // Every character takes at least one: a piece never holds more than room of them.
  std::vector<std::size_t> ends;
  for (std::size_t i = from; i < text.size() && ends.size() < room;) {
    i = CharStart(text, i + 1);
    ends.push_back(i);
  }
  if (ends.empty()) return from;
  std::string line;
  auto fits = [&](std::size_t to) {
    line.clear();
    render(from, to, line);
    return CodePoints(line) <= room;
  };
  // A longer piece never renders shorter: the last end that fits is found by halving.
  std::size_t lo = 0, hi = ends.size() - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (fits(ends[mid])) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return ends[lo];
}

}  // namespace

void PutLine(TPostSink& sink, const TRuns& runs, const TRender& render, bool asciiMarkup,
             std::string& scratch) {
  const std::string& text = runs.Text();
  // A line whose text alone takes more than a post is not rendered whole first.
  if (text.size() <= sink.FreshRoom() || CodePoints(text) <= sink.FreshRoom()) {
    scratch.clear();
    render(0, text.size(), scratch);
    const std::size_t chars = runs.Ascii() && asciiMarkup ? scratch.size() : CodePoints(scratch);
    if (chars <= sink.Room()) {
      sink.Add(scratch, chars);
      return;
    }
    if (chars <= sink.FreshRoom()) {
      sink.Start();
      sink.Add(scratch, chars);
      return;
    }
  }
  sink.Cut();
  for (std::size_t from = 0; from < text.size();) {
    sink.Start();
    const std::size_t to = LongestPiece(runs, from, sink.Room(), render);
    scratch.clear();
    render(from, to, scratch);
    sink.Add(scratch, CodePoints(scratch));
    from = to;
  }
}

namespace {

// Renders the lines of a form for posts ahead, on a thread that helps.
class TPostRenderer : public TLineRenderer {
 public:
  TPostRenderer(const TPostWriter& writer, std::size_t most)
      : render_(writer.RenderFor(runs_)), most_(most) {}

  std::uint64_t Guess() const override { return static_cast<std::uint64_t>(TMark::Text); }
  void Start(std::uint64_t state) override {
    out_.clear();
    reader_.SetInForce(static_cast<TMark>(state));
  }
  bool Line(const TOutLine& line, const TLineInfo& info) override {
    if (info.Number == 0) return false;
    reader_.Read(line, info.Raw, runs_);
    const std::string& text = runs_.Text();
    if (text.size() > most_ && CodePoints(text) > most_) return false;
    const std::size_t at = out_.size();
    render_(0, text.size(), out_);
    const std::size_t chars = RenderedChars(runs_, std::string_view(out_).substr(at));
    if (chars > most_) return false;
    chars_ = static_cast<std::uint32_t>(chars);
    return true;
  }
  std::uint64_t State() const override { return static_cast<std::uint64_t>(reader_.InForce()); }
  std::uint32_t Measure() const override { return chars_; }
  std::string_view Output() const override { return out_; }
  void Uses(std::vector<TUse>& uses) const override { uses.clear(); }

 private:
  TColourReader reader_;
  TRuns runs_;
  const TRender render_;
  const std::size_t most_;  // the characters of a line that every fresh post holds
  std::string out_;
  std::uint32_t chars_ = 0;
};

}  // namespace

std::unique_ptr<TLineRenderer> TPostWriter::Renderer() const {
  return std::make_unique<TPostRenderer>(*this, LeastFreshRoom());
}

void TPostWriter::TakeRendered(const TRenderedLines& lines) {
  TPostSink& sink = Sink();
  std::size_t from = lines.From == 0 ? 0 : lines.Ends[lines.From - 1];
  for (std::size_t i = lines.From; i < lines.Ends.size(); ++i) {
    sink.Place(lines.Output.substr(from, lines.Ends[i] - from), lines.Measures[i]);
    from = lines.Ends[i];
  }
  reader_.SetInForce(static_cast<TMark>(lines.State));
}

}  // namespace tavrix
