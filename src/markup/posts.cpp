#include "markup/posts.h"

#include <cstring>

#include "text/decode.h"
#include "text/escape.h"
#include "text/version.h"

namespace tavrix {

namespace {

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
  // Most lines are printable ASCII, which needs no decoding.
  const bool plain = IsPrintableAscii(raw);
  const bool utf8 = plain || IsUtf8(raw);
  // The pieces come in order, so where each falls in the capture line goes on from the last.
  TRawCursor cursor(raw, line.Work(), utf8);
  for (const TOutLine::TToken& token : line.Tokens()) {
    if (token.Mark == TMark::Text) {
      // A character cut by an insertion belongs to the piece its first byte is in.
      const std::size_t from = cursor.RawAt(token.From), to = cursor.RawAt(token.To);
      if (from < to) {
        if (plain) {
          runs.Append(InForce(), raw.substr(from, to - from), true);
        } else {
          runs.AppendDecoded(InForce(), raw.substr(from, to - from), utf8);
        }
      }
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
    const auto numbers = row.Columns();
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

void TRuns::AppendTo(TBuffer& out) const {
  const char ascii = ascii_ ? 1 : 0;
  out.append(&ascii, 1);
  for (const TRun& run : runs_) {
    const auto colour = static_cast<char>(run.Colour);
    const auto size = static_cast<std::uint64_t>(run.To - run.From);
    out.append(&colour, 1);
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(std::string_view(text_).substr(run.From, run.To - run.From));
  }
}

void TRuns::Assign(std::string_view kept) {
  Clear();
  if (kept.empty()) return;
  const bool ascii = kept[0] != 0;
  for (std::size_t at = 1; at < kept.size();) {
    const auto colour = static_cast<TMark>(kept[at]);
    std::uint64_t size;
    std::memcpy(&size, kept.data() + at + 1, sizeof size);
    at += 1 + sizeof size;
    Append(colour, kept.substr(at, size), ascii);
    at += size;
  }
  ascii_ = ascii;
}

namespace {

// What a line's measure says when it is no count of characters.
constexpr std::uint32_t kNoLine = kNothingShown;  // output of no line, or of a line left out
constexpr std::uint32_t kRuns = 0xFFFFFFFE;       // the line's runs, for the writer to cut

class TPostRenderer : public TLineRenderer {
 public:
  TPostRenderer(const TPostWriter& writer, std::size_t most)
      : render_(writer.RenderFor(runs_)), most_(most) {}

  std::uint64_t Guess() const override { return static_cast<std::uint64_t>(TMark::Text); }
  void Start(std::uint64_t state, TRenderedLines& out) override {
    out.Clear();
    reader_.SetInForce(static_cast<TMark>(state));
  }
  void Line(const TOutLine& line, const TLineInfo& info, TRenderedLines& out) override {
    if (info.Number == 0 || info.Hidden) {
      out.EndLine(kNoLine);
      return;
    }
    reader_.Read(line, info.Raw, runs_);
    const std::string& text = runs_.Text();
    const std::size_t at = out.Output.size();
    if (text.size() <= most_ || CodePoints(text) <= most_) {
      scratch_.clear();
      render_(0, text.size(), scratch_);
      const std::size_t chars = RenderedChars(runs_, scratch_);
      if (chars <= most_) {
        out.Output.append(scratch_);
        out.EndLine(static_cast<std::uint32_t>(chars));
        return;
      }
    }
    out.Output.resize(at);
    runs_.AppendTo(out.Output);
    out.EndLine(kRuns);
  }
  std::uint64_t State() const override { return static_cast<std::uint64_t>(reader_.InForce()); }

 private:
  TColourReader reader_;
  TRuns runs_;
  const TRender render_;
  const std::size_t most_;  // the characters of a line that every fresh post holds
  std::string scratch_;
};

}  // namespace

std::unique_ptr<TLineRenderer> TPostWriter::Renderer() const {
  return std::make_unique<TPostRenderer>(*this, LeastFreshRoom());
}

void TPostWriter::Take(const TRenderedLines& lines, std::size_t from) {
  TPostSink& sink = Sink();
  const std::string_view output = lines.Output;
  std::size_t at = from == 0 ? 0 : lines.Ends[from - 1];
  for (std::size_t i = from; i < lines.Lines(); ++i) {
    const std::string_view text = output.substr(at, lines.Ends[i] - at);
    at = lines.Ends[i];
    const std::uint32_t measure = lines.Measures[i];
    if (measure == kNoLine) continue;
    if (measure == kRuns) {
      runs_.Assign(text);
      PutLine(sink, runs_, render_, true, scratch_);
      continue;
    }
    sink.Place(text, measure);
  }
}

}  // namespace tavrix
