// Discord messages: each a code block of the ansi language ("```ansi", the lines, "```"), which
// is where Discord shows colour, in SGR codes of the few it renders (0, 1, 30-37). Each palette
// colour becomes the closest of the eight ANSI colours (AnsiOf); where two come out the same, the
// brighter of them is bold too. Every line that sets a colour ends with a reset.
//
// A message holds at most a set number of characters (code points, as Discord counts), 2,000 by
// default; messages are separated by an empty line. The first message is the summary of what the
// document shows: each fight's figures for an excerpt of fights, else the session's (its fights,
// experience and kills, and each player's damage, criticals, misses and damage taken), narrow
// enough for a phone; the messages wait for it in memory, and past a megabyte in a spill file.
// The whole damage summary comes last, in messages of its own, without colour, but after fights,
// whose figures are their first message.
//
// Discord on a phone shows the code blocks without colour: a critical hit, a miss and experience
// gained start with a word that says so (LineMark).
//
// A run of backticks in the game text could end the block: between two backticks the colour in
// force is set again, which shows nothing but breaks the run.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "markup/posts.h"
#include "text/decode.h"
#include "text/spill.h"

namespace tavrix {

namespace {

constexpr std::size_t kOwnLimit = 2000;
constexpr std::string_view kOpen = "```ansi\n";
constexpr std::string_view kClose = "```";
constexpr std::string_view kReset = "\x1b[0m";

// The ANSI colour (0 to 7, for the codes 30 to 37) closest to a colour: a grey one is white
// (grey, 0, when dark), any other the one of the nearest hue (red 0, yellow 60, green 120, cyan
// 180, blue 240, magenta 300 degrees). Discord draws its own shades of the eight, so a distance
// to them would mislead: its cyan is a dark teal, its yellow an ochre, its green an olive.
std::size_t AnsiOf(TRgb c) {
  const int high = std::max({c.R, c.G, c.B}), low = std::min({c.R, c.G, c.B});
  if (high == 0 || (high - low) * 5 < high) return high * 5 > 255 * 2 ? 7 : 0;
  const double chroma = high - low;
  double hue;
  if (high == c.R) {
    hue = 60 * std::fmod((c.G - c.B) / chroma + 6, 6);
  } else if (high == c.G) {
    hue = 60 * ((c.B - c.R) / chroma + 2);
  } else {
    hue = 60 * ((c.R - c.G) / chroma + 4);
  }
  // By hue from red: red, yellow, green, cyan, blue, magenta.
  static constexpr std::size_t kByHue[6] = {1, 3, 2, 6, 4, 5};
  return kByHue[static_cast<std::size_t>(std::lround(hue / 60)) % 6];
}

struct TCode {
  std::string Set;        // sets the colour (and bold)
  std::string AfterBold;  // the same after bold text, which a reset must end first
  bool Bold = false;
};

// Appends text, setting again between two backticks.
void AppendTicked(std::string_view text, std::string_view again, std::string& out) {
  for (std::size_t tick; (tick = text.find("``")) != std::string_view::npos;) {
    out.append(text.data(), tick + 1);
    out += again;
    text.remove_prefix(tick + 1);
  }
  out += text;
}

// The messages, kept as they fill until the first message, which only the end can write, is
// written before them.
class TMessages : public TPostSink {
 public:
  TMessages(TTextOutput& out, std::size_t chars, const std::string& folder)
      : out_(out), chars_(chars), kept_(out.FileSystem(), folder) {}

  std::size_t Room() const override { return open_ ? chars_ - used_ : 0; }
  std::size_t FreshRoom() const override { return chars_ - kOpen.size() - kClose.size(); }
  void Start() override {
    if (open_ && !filled_) return;
    if (open_) {
      Write(kClose);
      Write("\n\n");
    }
    Write(kOpen);
    used_ = kOpen.size() + kClose.size();
    open_ = true;
    filled_ = false;
  }
  void Add(std::string_view text, std::size_t chars) override {
    Write(text);
    used_ += chars;
    filled_ = true;
  }
  void Finish() {
    if (!open_) return;
    Write(kClose);
    Write("\n");
    open_ = false;
  }
  // Writes the first message, then the messages kept for it.
  void First(std::string_view message) {
    out_.WriteText(message);
    if (!kept_.Empty()) out_.WriteText("\n");
    kept_.WriteTo(out_);
  }

 private:
  void Write(std::string_view text) { kept_.Add(text); }

  TTextOutput& out_;
  std::size_t chars_;
  std::size_t used_ = 0;
  bool open_ = false, filled_ = false;
  TKeptText kept_;
};

// The first message of an excerpt of fights: each fight's figures as a table of plain text, as
// long as a message holds them.
std::string FiguresMessage(const TSessionView& view, std::size_t chars) {
  std::string message = "```\n";
  for (const TFightView& fight : view.Fights) {
    std::string block = "Fight " + std::to_string(fight.Number) + ", lines " +
                        std::to_string(fight.FirstLine) + "-" + std::to_string(fight.LastLine) +
                        ": " + std::to_string(fight.Experience) + " experience, " +
                        std::to_string(fight.Kills) + (fight.Kills == 1 ? " kill\n" : " kills\n");
    std::vector<std::pair<std::string, std::string>> rows;
    std::size_t width = 0;
    for (const auto& [player, damage] : fight.Damage) {
      std::string name;
      AppendDecoded(view.Players[player], name);
      width = std::max(width, CodePoints(name));
      rows.emplace_back(std::move(name), std::to_string(damage));
    }
    std::size_t digits = 6;
    for (const auto& row : rows) digits = std::max(digits, row.second.size());
    if (!rows.empty()) {
      block += "Player" + std::string(width > 6 ? width - 6 : 0, ' ') + "  " +
               std::string(digits - 6, ' ') + "Damage\n";
    }
    for (const auto& [name, damage] : rows) {
      block += name + std::string(std::max<std::size_t>(width, 6) - CodePoints(name), ' ') + "  " +
               std::string(digits - damage.size(), ' ') + damage + "\n";
    }
    if (!fight.MostTaken.empty()) {
      std::string name;
      AppendDecoded(fight.MostTaken, name);
      block += "Took the most: " + name + " (" + std::to_string(fight.MostTakenDamage) + ")\n";
    }
    if (std::string analysis = FightAnalysisLine(fight); !analysis.empty()) {
      analysis[0] = static_cast<char>(analysis[0] - 'a' + 'A');  // "against", "died", "healed"
      block += analysis + "\n";
    }
    if (CodePoints(message) + CodePoints(block) + 4 > chars) break;
    message += block;
  }
  message += "```\n";
  return message;
}

// Left-aligned text in a column of the given width.
std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t n = CodePoints(text);
  return text + std::string(width > n ? width - n : 0, ' ');
}
std::string RightAligned(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The first message of a session, or of an excerpt of its lines: its lines and fights, the
// experience and kills, and a line per player of the damage summary's main figures, as long as
// a message holds them.
std::string SessionMessage(const TSessionView* view, const TSummaryTable* table,
                           std::size_t chars) {
  std::string message = "```\n";
  if (view) {
    message += "Session: " + std::to_string(view->Lines) +
               (view->Lines == 1 ? " line, " : " lines, ") + std::to_string(view->Fights.size()) +
               (view->Fights.size() == 1 ? " fight\n" : " fights\n");
    message += "Experience " + std::to_string(view->Experience) + ", " +
               std::to_string(view->Kills) + (view->Kills == 1 ? " kill\n" : " kills\n");
  }
  if (table && !table->Rows.empty()) {
    std::vector<std::string> names;
    std::size_t width = 6;
    for (const TSummaryRow& row : table->Rows) {
      std::string name;
      AppendDecoded(row.Name, name);
      width = std::max(width, CodePoints(name));
      names.push_back(std::move(name));
    }
    const std::string header = Padded("Player", width) + "  Damage  Crit%  Miss%  Taken\n";
    std::string rows;
    for (std::size_t i = 0; i < table->Rows.size(); ++i) {
      const TSummaryRow& row = table->Rows[i];
      std::string line = Padded(names[i], width) + "  " +
                         RightAligned(std::to_string(row.TotalDamage), 6) + "  " +
                         RightAligned(std::to_string(row.CritPercent), 5) + "  " +
                         RightAligned(std::to_string(row.MissPercent), 5) + "  " +
                         RightAligned(std::to_string(row.DamageTaken), 5) + "\n";
      if (CodePoints(message) + CodePoints(header) + CodePoints(rows) + CodePoints(line) + 4 >
          chars) {
        break;
      }
      rows += line;
    }
    if (!rows.empty()) message += header + rows;
  }
  if (view) {
    // Then the deaths, killing blows and healing, and the biggest fights, as long as they fit.
    std::vector<std::string> more = AnalysisLines(*view);
    for (std::string& line : FightLines(*view, 3)) more.push_back(std::move(line));
    for (const std::string& line : more) {
      if (CodePoints(message) + CodePoints(line) + 1 + 4 > chars) break;
      message += line + "\n";
    }
  }
  message += "```\n";
  return message;
}

class TDiscordWriter : public TPostWriter {
 public:
  TDiscordWriter(const TWriterOptions& options, TTextOutput& out)
      : TPostWriter(true),
        messages_(out, PostChars(options, kOwnLimit), options.TempFolder),
        chars_(PostChars(options, kOwnLimit)),
        figuresFirst_(options.FiguresFirst),
        summaryAlone_(options.SummaryAlone) {
    // Matched to the palette's colours for a dark page, as Discord shows by default.
    std::size_t nearest[kColours];
    TRgb colours[kColours];
    for (std::size_t i = 0; i < kColours; ++i) {
      colours[i] = ColourOf(ColourMark(i), options.Palette, false);
      nearest[i] = AnsiOf(colours[i]);
    }
    const TRgb black{};
    for (std::size_t i = 0; i < kColours; ++i) {
      bool bold = false;
      for (std::size_t j = 0; j < kColours; ++j) {
        if (j != i && nearest[j] == nearest[i] &&
            ContrastRatio(colours[i], black) > ContrastRatio(colours[j], black)) {
          bold = true;
        }
      }
      const std::string number = std::to_string(30 + nearest[i]);
      codes_[i].Set = std::string("\x1b[") + (bold ? "1;" : "") + number + "m";
      codes_[i].AfterBold = std::string("\x1b[0;") + (bold ? "1;" : "") + number + "m";
      codes_[i].Bold = bold;
    }
    Ready();
    plain_ = [this](std::size_t from, std::size_t to, std::string& line) {
      AppendTicked(std::string_view(summary_.Text()).substr(from, to - from), kReset, line);
      line += '\n';
    };
  }

  TRender RenderFor(const TRuns& runs) const override {
    return [this, &runs](std::size_t from, std::size_t to, std::string& line) {
      bool coded = false, bold = false;
      runs.ForEach(from, to, [&](TMark colour, std::string_view text) {
        if (!IsColour(colour)) {
          if (coded) line += kReset;
          bold = false;
          AppendTicked(text, kReset, line);
          return;
        }
        const TCode& code = codes_[ColourIndex(colour)];
        line += bold ? code.AfterBold : code.Set;
        bold = code.Bold;
        coded = true;
        AppendTicked(text, code.Set, line);
      });
      if (coded) line += kReset;
      line += '\n';
    };
  }
  std::size_t LeastFreshRoom() const override { return messages_.FreshRoom(); }

  void Head() override {}

  bool ShowsSession() const override { return true; }
  void Session(TSessionView view) override {
    if (figuresFirst_) {
      first_ = FiguresMessage(view, chars_);
    } else {
      view_ = std::move(view);
    }
  }

  void Summary(const TSummaryTable& table) override {
    // Messages of fights start with their figures, each player's damage among them: the wide
    // table of the whole summary would take another message.
    if (figuresFirst_) return;
    table_ = table;
    // The summary message that comes first holds the figures alone.
    if (summaryAlone_) return;
    messages_.Start();
    // The whole summary, then the fights in a few lines each and the deaths, killing blows and
    // healing, as the BBCode posts end.
    std::vector<std::string> lines = SummaryLines(table);
    if (view_) {
      for (std::string& line : AnalysisLines(*view_)) lines.push_back(std::move(line));
      for (std::string& line : FightLines(*view_, kFightsShown)) lines.push_back(std::move(line));
    }
    for (const std::string& line : lines) {
      summary_.Clear();
      summary_.Append(TMark::Text, line, false);
      PutLine(messages_, summary_, plain_, true, cost_, scratch_);
    }
  }

  void End() override {
    messages_.Finish();
    if (!figuresFirst_)
      first_ = SessionMessage(view_ ? &*view_ : nullptr, table_ ? &*table_ : nullptr, chars_);
    messages_.First(first_);
  }

 private:
  TPostSink& Sink() override { return messages_; }

  TMessages messages_;
  const std::size_t chars_;
  const bool figuresFirst_;
  const bool summaryAlone_;
  std::array<TCode, kColours> codes_;
  TRender plain_;
  TRuns summary_;
  std::string first_;
  std::optional<TSessionView> view_;
  std::optional<TSummaryTable> table_;
};

}  // namespace

std::unique_ptr<TMarkupWriter> MakeDiscordWriter(const TWriterOptions& options, TTextOutput& out) {
  return std::make_unique<TDiscordWriter>(options, out);
}

}  // namespace tavrix
