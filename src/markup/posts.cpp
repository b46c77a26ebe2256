#include "markup/posts.h"

#include <algorithm>
#include <cstring>

#include "rules/classes.h"
#include "text/bytes.h"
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

void TColourReader::Read(const TOutLine& line, std::string_view raw, TRuns& runs,
                         std::string_view prefix) {
  runs.Clear();
  if (!prefix.empty()) runs.Append(TMark::Text, prefix, IsPrintableAscii(prefix));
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

namespace {

std::string Decoded(std::string_view text) {
  std::string out;
  AppendDecoded(text, out);
  return out;
}

// "a, b, c and 2 more" of the first few names.
template <typename T, typename F>
std::string Listed(const std::vector<T>& items, std::size_t shown, F name) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < shown; ++i) {
    if (i > 0) out += ", ";
    out += name(items[i]);
  }
  if (items.size() > shown) out += " and " + std::to_string(items.size() - shown) + " more";
  return out;
}

}  // namespace

std::string FightAnalysisLine(const TFightView& fight) {
  std::vector<std::string> parts;
  if (!fight.Monsters.empty()) {
    parts.push_back("against " + Listed(fight.Monsters, 3, Decoded));
  }
  if (!fight.Deaths.empty()) {
    parts.push_back("died: " + Listed(fight.Deaths, 3, [](const TDeathView& d) {
                      return Decoded(d.Name) +
                             (d.Killer.empty() ? "" : " (" + Decoded(d.Killer) + ")");
                    }));
  }
  if (fight.Heals > 0) parts.push_back("healed " + std::to_string(fight.Healing));
  std::string line;
  for (const std::string& part : parts) line += (line.empty() ? "" : "; ") + part;
  return line;
}

std::vector<std::string> FightLines(const TSessionView& view, std::size_t most) {
  std::vector<std::size_t> shown(view.Fights.size());
  for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = i;
  if (shown.size() > most) {
    // Each fight's damage summed once, not at every comparison of a sort of many fights.
    std::vector<std::int64_t> damage(view.Fights.size(), 0);
    for (std::size_t i = 0; i < damage.size(); ++i) {
      for (const auto& player : view.Fights[i].Damage) damage[i] += player.second;
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [&damage](std::size_t a, std::size_t b) { return damage[a] > damage[b]; });
    shown.resize(most);
    std::sort(shown.begin(), shown.end());
  }
  std::vector<std::string> lines;
  for (const std::size_t i : shown) {
    const TFightView& fight = view.Fights[i];
    std::string line = "Fight " + std::to_string(fight.Number) + ", lines " +
                       std::to_string(fight.FirstLine) + "-" + std::to_string(fight.LastLine) + ":";
    if (!fight.Damage.empty()) {
      line +=
          " " + Listed(fight.Damage, 3, [&view](const std::pair<std::uint32_t, std::int64_t>& p) {
            return Decoded(view.Players[p.first]) + " " + std::to_string(p.second);
          });
    }
    if (fight.Experience > 0) {
      line +=
          (fight.Damage.empty() ? " " : "; ") + std::to_string(fight.Experience) + " experience";
    }
    lines.push_back(std::move(line));
    const std::string analysis = FightAnalysisLine(fight);
    if (!analysis.empty()) lines.push_back("  " + analysis);
  }
  if (view.Fights.size() > shown.size()) {
    const std::size_t others = view.Fights.size() - shown.size();
    lines.push_back("and " + std::to_string(others) +
                    (others == 1 ? " other fight" : " other fights"));
  }
  return lines;
}

std::vector<std::string> AnalysisLines(const TSessionView& view) {
  std::vector<std::string> lines;
  if (!view.Analysed) return lines;
  auto count = [](const auto& p) { return Decoded(p.first) + " " + std::to_string(p.second); };
  if (!view.Deaths.empty()) {
    std::string line = "Deaths " + std::to_string(view.Deaths.size());
    if (!view.Dead.empty()) line += ": " + Listed(view.Dead, 3, count);
    lines.push_back(std::move(line));
  }
  if (!view.Killers.empty()) lines.push_back("Killing blows: " + Listed(view.Killers, 3, count));
  if (view.Heals > 0) {
    std::string line = "Healing " + std::to_string(view.Healing);
    if (!view.Healers.empty()) line += ": " + Listed(view.Healers, 3, count);
    lines.push_back(std::move(line));
  }
  return lines;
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
                         const TRender& render, TCost cost) {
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
    return cost(line, false) <= room;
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
             TCost cost, std::string& scratch) {
  const std::string& text = runs.Text();
  // A line whose text alone takes more than a post is not rendered whole first.
  if (text.size() <= sink.FreshRoom() || CodePoints(text) <= sink.FreshRoom()) {
    scratch.clear();
    render(0, text.size(), scratch);
    const std::size_t chars = cost(scratch, runs.Ascii() && asciiMarkup);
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
    const std::size_t to = LongestPiece(runs, from, sink.Room(), render, cost);
    scratch.clear();
    render(from, to, scratch);
    sink.Add(scratch, cost(scratch, false));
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
constexpr std::uint32_t kPartEnd = 0xFFFFFFFD;    // the end of a part of an excerpt
// Of a line in the block of lines that set out columns: its characters with this bit.
constexpr std::uint32_t kInBlock = 0x80000000;
constexpr std::size_t kMostMeasured = 0x7FFFFFF0;

class TPostRenderer : public TLineRenderer {
 public:
  TPostRenderer(const TPostWriter& writer, std::size_t most)
      : render_(writer.RenderFor(runs_)),
        block_(writer.Blocks() ? writer.RenderInBlock(runs_) : TRender()),
        cost_(writer.Cost()),
        most_(std::min(most, kMostMeasured)),
        marks_(writer.Marks()) {}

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
    std::string_view prefix;
    if (marks_) {
      const std::string_view mark = LineMark(info);
      if (!mark.empty()) prefix = prefix_ = MarkPrefix(mark);
    }
    reader_.Read(line, info.Raw, runs_, prefix);
    const std::string& text = runs_.Text();
    const std::size_t at = out.Output.size();
    if (text.size() <= most_ || CodePoints(text) <= most_) {
      const bool columns = block_ && SetsColumns(text, info.Recognition);
      scratch_.clear();
      (columns ? block_ : render_)(0, text.size(), scratch_);
      const std::size_t chars = cost_(scratch_, runs_.Ascii());
      if (chars <= most_) {
        out.Output.append(scratch_);
        out.EndLine(static_cast<std::uint32_t>(chars) | (columns ? kInBlock : 0));
        return;
      }
    }
    out.Output.resize(at);
    runs_.AppendTo(out.Output);
    out.EndLine(kRuns);
  }
  std::uint64_t State() const override { return static_cast<std::uint64_t>(reader_.InForce()); }
  void EndPart(TRenderedLines& out) override { out.EndLine(kPartEnd); }

 private:
  TColourReader reader_;
  TRuns runs_;
  const TRender render_, block_;
  const TCost cost_;
  const std::size_t most_;  // the characters of a line that every fresh post holds
  const bool marks_;
  std::string scratch_, prefix_;
};

}  // namespace

std::unique_ptr<TLineRenderer> TPostWriter::Renderer() const {
  return std::make_unique<TPostRenderer>(*this, LeastFreshRoom());
}

void TPostWriter::CloseBlock(std::size_t next) {
  if (!inBlock_) return;
  inBlock_ = false;
  TPostSink& sink = Sink();
  if (next + blockClose_.size() <= sink.Room()) {
    sink.Add(blockClose_, blockClose_.size());
    return;
  }
  sink.Add(blockClose_ + "\n", blockClose_.size() + 1);
  sink.Start();
}

void TPostWriter::Take(const TRenderedLines& lines, std::size_t from) {
  TPostSink& sink = Sink();
  const std::string_view output = lines.Output;
  std::size_t at = from == 0 ? 0 : lines.Ends[from - 1];
  // The close of a block and its line end, kept room for while the block is open.
  const std::size_t closing = blockClose_.size() + 1;
  for (std::size_t i = from; i < lines.Lines(); ++i) {
    const std::string_view text = output.substr(at, lines.Ends[i] - at);
    at = lines.Ends[i];
    const std::uint32_t measure = lines.Measures[i];
    if (measure == kNoLine) continue;
    if (measure == kPartEnd) {
      CloseBlock(0);
      continue;
    }
    if (measure == kRuns) {
      // The line is cut over posts of its own.
      CloseBlock(SIZE_MAX / 2);
      runs_.Assign(text);
      PutLine(sink, runs_, render_, true, cost_, scratch_);
      continue;
    }
    // An empty line stays in a block open: so a block closes only before text, and a close
    // followed by a line end is always that of a post's end.
    if ((measure & kInBlock) || (inBlock_ && text == "\n")) {
      const std::size_t chars = measure & ~kInBlock;
      if (inBlock_ && chars + closing > sink.Room()) {
        // The block ends with its post and goes on in the next.
        sink.Add(blockClose_ + "\n", closing);
        inBlock_ = false;
        sink.Start();
      }
      if (!inBlock_) {
        if (blockOpen_.size() + chars + closing > sink.Room()) sink.Start();
        sink.Add(blockOpen_, blockOpen_.size());
        inBlock_ = true;
      }
      sink.Add(text, chars);
      continue;
    }
    CloseBlock(measure);
    sink.Place(text, measure);
  }
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "You gain N experience.", blanks around it, as the session report reads it.
bool IsExperience(std::string_view line) {
  if (line.empty() || (line[0] != 'Y' && !IsBlank(line[0]))) return false;
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  constexpr std::string_view kGain = "You gain ", kExperience = " experience.";
  if (!line.starts_with(kGain) || !line.ends_with(kExperience)) return false;
  line = line.substr(kGain.size(), line.size() - kGain.size() - kExperience.size());
  if (line.empty()) return false;
  for (const char c : line) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// What marks a line, in the order they are tried: a class that names deaths or heals joins here.
struct TMarkRule {
  std::string_view Mark;
  bool (*Applies)(const TLineInfo& info);
};
constexpr TMarkRule kMarkRules[] = {
    {"CRIT",
     [](const TLineInfo& info) {
       // A hit is a critical one when it says so, as the damage accounting reads it.
       return info.Class == "hit" && Contains(info.Raw, "critically");
     }},
    // The classes the colourizer shows as misses (LineKindOf).
    {"MISS",
     [](const TLineInfo& info) { return info.Class == "miss" || info.Class == "spell_miss"; }},
    {"XP", [](const TLineInfo& info) { return IsExperience(info.Raw); }},
};

}  // namespace

std::string_view LineMark(const TLineInfo& info) {
  for (const TMarkRule& rule : kMarkRules) {
    if (rule.Applies(info)) return rule.Mark;
  }
  return {};
}

std::string MarkPrefix(std::string_view mark) { return "\u00AB" + std::string(mark) + "\u00BB "; }

bool SetsColumns(std::string_view text, TRecognition recognition) {
  if (recognition == TRecognition::PartyRow || recognition == TRecognition::StatsRow) return true;
  // Columns are text set apart by runs of two blanks or more; an indent of two counts as one
  // such gap. A line of two of them is a row; one alone is mostly a typist's double space.
  std::size_t gaps = 0, i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  if (i >= 2 && i < n) ++gaps;
  while (i < n) {
    if (text[i] != ' ') {
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i < n && text[i] == ' ') ++i, ++run;
    if (run >= 2 && i < n && ++gaps >= 2) return true;
  }
  return false;
}

}  // namespace tavrix
