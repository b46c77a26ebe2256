// The sections of a session's figures and their charts. A chart is drawn in a box of fixed units
// (its viewBox) that the stylesheet scales to the page's width; its text is set in units of that
// box too, larger on narrow screens, where the labels that would crowd each other are hidden.
#include "markup/charts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string_view>

#include "markup/page.h"
#include "text/decode.h"

namespace tavrix {

namespace {

// The box of both charts, in its own units: the plot between the margins.
constexpr double kWidth = 720, kLeft = 60, kRight = 10, kTop = 14, kPlot = 180;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kBase = kTop + kPlot;  // the zero line
// The text, in the box's units: on a wide screen, and on a narrow one (see the stylesheet).
constexpr double kFont = 12, kNarrowFont = 22;
// Of a line of digits, the width per character, in ems: enough for any sans-serif font.
constexpr double kCharWidth = 0.62;

// A player's colour, and the fixed ones of the hit points chart.
constexpr TMark kSeriesOrder[] = {TMark::Blue,    TMark::Yellow, TMark::Red,    TMark::Green,
                                  TMark::Magenta, TMark::Cyan,   TMark::Purple, TMark::DarkRed,
                                  TMark::Teal,    TMark::Olive,  TMark::White};
constexpr std::size_t kMostSeries = 8;

void AppendInt(std::int64_t n, std::string& out) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void AppendUint(std::uint64_t n, std::string& out) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// A count in running text: groups of three digits.
void AppendGrouped(std::uint64_t n, std::string& out) {
  const std::string digits = std::to_string(n);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
}

// A coordinate of the box, to a tenth of a unit.
void AppendCoord(double v, std::string& out) {
  const long long tenths = std::llround(v * 10);
  const long long whole = tenths / 10, rest = tenths % 10;
  if (tenths < 0 && whole == 0) out += '-';
  AppendInt(whole, out);
  if (rest != 0) {
    out += '.';
    out += static_cast<char>('0' + (rest < 0 ? -rest : rest));
  }
}

// The axes of a chart: up the left side of the plot and along its bottom.
void AppendAxes(double bottom, std::string& out) {
  out += "<path class=c-ax d=\"M";
  AppendCoord(kLeft, out);
  out += ' ';
  AppendCoord(kTop, out);
  out += 'V';
  AppendCoord(bottom, out);
  out += 'H';
  AppendCoord(kWidth - kRight, out);
  out += "\" />\n";
}

void AppendName(const std::string& name, std::string& out) {
  AppendPageText(name, IsUtf8(name), out);
}

bool Fits(TMark colour, TPalette palette, bool light) {
  return ContrastRatio(ColourOf(colour, palette, light), Background(light)) >= 3.0;
}

// An axis from 0 (or below it, for values below 0) to past the largest value, in steps of 1, 2
// or 5 times a power of ten: at most six of them, and as small as that allows. The ticks are
// Mantissa * 10^Exponent apart, from Low to High of them.
struct TAxis {
  std::int64_t Mantissa = 1;
  int Exponent = 0;
  std::int64_t Low = 0, High = 1;  // in steps
  double Step() const { return static_cast<double>(Mantissa) * std::pow(10.0, Exponent); }
  double Bottom() const { return static_cast<double>(Low) * Step(); }
  double Top() const { return static_cast<double>(High) * Step(); }
  // Where a value lies between 0 (the bottom) and 1 (the top).
  double Share(double v) const { return (v - Bottom()) / (Top() - Bottom()); }
};

TAxis AxisOf(double lowest, double highest) {
  lowest = std::min(lowest, 0.0);
  highest = std::max(highest, 1.0);
  TAxis axis;
  for (int exponent = 0;; ++exponent) {
    for (const std::int64_t mantissa : {1, 2, 5}) {
      const double step = static_cast<double>(mantissa) * std::pow(10.0, exponent);
      const double up = std::ceil(highest / step), down = std::ceil(-lowest / step);
      if (up + down <= 6 || exponent > 20) {
        axis.Mantissa = mantissa;
        axis.Exponent = exponent;
        axis.High = static_cast<std::int64_t>(up);
        axis.Low = -static_cast<std::int64_t>(down);
        return axis;
      }
    }
  }
}

// The label of the tick k steps from 0: its digits, or, when the axis goes to 10,000 or more, the
// thousands, millions, ... of the largest tick's order for every tick alike ("5k", "12.5k").
void AppendTick(const TAxis& axis, std::int64_t k, std::string& out) {
  const auto digitsOf = [&axis](std::int64_t steps) {
    std::string digits = std::to_string(steps * axis.Mantissa);
    if (digits != "0") digits.append(static_cast<std::size_t>(axis.Exponent), '0');
    return digits;
  };
  static constexpr char kSuffix[] = "kMGTPEZY";
  const std::size_t largest = digitsOf(std::max(axis.High, -axis.Low)).size();
  const std::size_t groups =
      largest < 5 ? 0 : std::min<std::size_t>((largest - 1) / 3, sizeof kSuffix - 1);
  if (k < 0) out += '-';
  std::string digits = digitsOf(k < 0 ? -k : k);
  if (groups == 0 || digits == "0") {
    out += digits;
    return;
  }
  if (digits.size() <= 3 * groups) digits.insert(0, 3 * groups + 1 - digits.size(), '0');
  const std::size_t whole = digits.size() - 3 * groups;
  out.append(digits, 0, whole);
  std::string_view fraction = std::string_view(digits).substr(whole);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (!fraction.empty()) {
    out += '.';
    out += fraction;
  }
  out += kSuffix[groups - 1];
}

// The horizontal lines of the ticks and their labels at the left, of a plot whose zero line is at
// kBase.
void AppendValueAxis(const TAxis& axis, std::string& out) {
  out += "<path class=c-gr d=\"";
  for (std::int64_t k = axis.Low; k <= axis.High; ++k) {
    out += 'M';
    AppendCoord(kLeft, out);
    out += ' ';
    AppendCoord(kBase - axis.Share(static_cast<double>(k) * axis.Step()) * kPlot, out);
    out += 'H';
    AppendCoord(kWidth - kRight, out);
  }
  out += "\" />\n<g class=c-yl>";
  for (std::int64_t k = axis.Low; k <= axis.High; ++k) {
    out += "<text x=";
    AppendCoord(kLeft - 6, out);
    out += " y=";
    AppendCoord(kBase - axis.Share(static_cast<double>(k) * axis.Step()) * kPlot, out);
    out += " dy=.32em>";
    AppendTick(axis, k, out);
    out += "</text>";
  }
  out += "</g>\n";
}

const char* EndText(TFightEnd end) {
  switch (end) {
    case TFightEnd::CombatOff:
      return "Combat Off";
    case TFightEnd::CombatEngaged:
      return "next fight";
    case TFightEnd::EndOfCapture:
      break;
  }
  return "end of capture";
}

std::size_t Digits(std::uint64_t n) { return std::to_string(n).size(); }

// The damage chart: a bar per fight shown, in capture order, made of a piece per player (or the
// players past the colours, together). Nothing when no fight has any damage.
class TDamageChart {
 public:
  TDamageChart(const TSessionView& view, std::size_t series) : view_(view) {
    series_ = std::min(series, kMostSeries);
    const std::size_t n = view.Fights.size();
    pieces_.assign(n, std::vector<double>(series_ + 1, 0.0));
    totals_.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      for (const auto& [player, damage] : view.Fights[i].Damage) {
        if (damage <= 0) continue;  // a bar shows what was dealt
        const std::size_t colour = player < series_ ? player : series_;
        pieces_[i][colour] += static_cast<double>(damage);
        totals_[i] += static_cast<double>(damage);
      }
    }
    shown_.resize(n);
    std::iota(shown_.begin(), shown_.end(), std::size_t{0});
    if (n > kMostBars) {
      std::partial_sort(shown_.begin(), shown_.begin() + kMostBars, shown_.end(),
                        [this](std::size_t a, std::size_t b) {
                          return totals_[a] != totals_[b] ? totals_[a] > totals_[b] : a < b;
                        });
      shown_.resize(kMostBars);
      std::sort(shown_.begin(), shown_.end());
    }
    used_.assign(series_ + 1, false);
    for (std::size_t i : shown_) {
      most_ = std::max(most_, totals_[i]);
      for (std::size_t c = 0; c <= series_; ++c) used_[c] = used_[c] || pieces_[i][c] > 0;
    }
  }

  bool Drawn() const { return most_ > 0; }
  std::size_t Series() const {
    std::size_t used = 0;
    for (std::size_t c = 0; c < series_; ++c) used = used_[c] ? c + 1 : used;
    return used;
  }
  bool Others() const { return used_[series_]; }
  void Append(std::string& out) const;

 private:
  void AppendLegend(std::string& out) const;
  void AppendTable(std::string& out) const;
  // The players of a colour, for the legend and the table.
  void AppendColourName(std::size_t colour, std::string& out) const {
    if (colour < series_) {
      AppendName(view_.Players[colour], out);
    } else {
      out += "other players";
    }
  }

  const TSessionView& view_;
  std::size_t series_;
  std::vector<std::vector<double>> pieces_;  // by fight, by colour (the last: the others)
  std::vector<double> totals_;
  std::vector<std::size_t> shown_;
  std::vector<bool> used_;
  double most_ = 0;
};

void TDamageChart::Append(std::string& out) const {
  const TAxis axis = AxisOf(0, most_);
  const double slot = kPlotWidth / static_cast<double>(shown_.size());
  const double bar = std::min(slot * 0.72, 48.0);
  // Labels far enough apart not to overlap: every step-th bar's, and on a narrow screen every
  // narrow-th bar's.
  const auto every = [slot](double font) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil((font + 3) / slot)));
  };
  const std::size_t step = every(kFont);
  const std::size_t narrow = step * ((every(kNarrowFont) + step - 1) / step);
  // Below the plot: the labels, turned to run upwards ("12 · L345"; only "12" when narrow).
  double below = 0;
  for (std::size_t k = 0; k < shown_.size(); k += step) {
    const std::size_t i = shown_[k];
    const std::uint64_t number = i + 1;
    const double wide = static_cast<double>(Digits(number) + 4 + Digits(view_.Fights[i].FirstLine));
    below = std::max(below, wide * kCharWidth * kFont);
    below = std::max(below, static_cast<double>(Digits(number)) * kCharWidth * kNarrowFont);
  }
  const double height = kBase + 8 + below + 4;

  std::uint64_t mostFight = 0;
  for (std::size_t i : shown_) {
    if (totals_[i] == most_) {
      mostFight = i + 1;
      break;
    }
  }
  out += "<figure class=c-fig>\n<svg viewBox=\"0 0 ";
  AppendCoord(kWidth, out);
  out += ' ';
  AppendCoord(std::ceil(height), out);
  out +=
      "\" aria-labelledby=\"fights-t fights-d\">\n<title id=fights-t>Damage per fight</title>\n"
      "<desc id=fights-d>";
  if (shown_.size() < view_.Fights.size()) {
    out += "The damage each player dealt in the ";
    AppendUint(shown_.size(), out);
    out += " fights of the most damage, of ";
    AppendGrouped(view_.Fights.size(), out);
    out += ": ";
  } else {
    out += "The damage each player dealt in each of the ";
    AppendGrouped(view_.Fights.size(), out);
    out += view_.Fights.size() == 1 ? " fight: " : " fights: ";
  }
  out +=
      "a bar per fight in the order they were fought, made of a piece per player, each "
      "bar a link to the fight's first line. The most in one fight: ";
  AppendCoord(most_, out);
  out += ", in fight ";
  AppendUint(mostFight, out);
  out += ".</desc>\n";
  AppendValueAxis(axis, out);
  out += "<g class=c-bars>\n";
  for (std::size_t k = 0; k < shown_.size(); ++k) {
    const std::size_t i = shown_[k];
    const TFightView& fight = view_.Fights[i];
    const double x = kLeft + slot * static_cast<double>(k) + (slot - bar) / 2;
    out += "<a href=#L";
    AppendUint(fight.FirstLine, out);
    // The name holds the label as it is shown ("12 · L345").
    out += " aria-label=\"Fight ";
    AppendUint(i + 1, out);
    out += " \xC2\xB7 L";
    AppendUint(fight.FirstLine, out);
    out += ": ";
    AppendCoord(totals_[i], out);
    out += " damage\">";
    // The pieces from the zero line up, each from the sum of those below it to the sum with it.
    double below = 0;
    for (std::size_t c = 0; c <= series_; ++c) {
      const double piece = pieces_[i][c];
      if (piece <= 0) continue;
      const double bottom = kBase - axis.Share(below) * kPlot;
      const double top = kBase - axis.Share(below + piece) * kPlot;
      below += piece;
      // A rectangle from its top left corner, its height the difference of the rounded ends, so
      // that the pieces meet exactly.
      out += "<path class=k";
      AppendUint(c, out);
      out += " d=\"M";
      AppendCoord(x, out);
      out += ' ';
      AppendCoord(top, out);
      out += 'h';
      AppendCoord(bar, out);
      out += 'v';
      AppendCoord((std::llround(bottom * 10) - std::llround(top * 10)) / 10.0, out);
      out += 'h';
      AppendCoord(-bar, out);
      out += "z\" />";
    }
    if (k % step == 0) {
      const double cx = x + bar / 2, ly = kBase + 8;
      out += "<text";
      if (k % narrow != 0) out += " class=c-w";
      out += " transform=\"translate(";
      AppendCoord(cx, out);
      out += ' ';
      AppendCoord(ly, out);
      out += ")rotate(-90)\" dy=.32em>";
      AppendUint(i + 1, out);
      out += "<tspan class=c-w> \xC2\xB7 L";
      AppendUint(fight.FirstLine, out);
      out += "</tspan></text>";
    }
    out += "</a>\n";
  }
  out += "</g>\n";
  AppendAxes(kBase, out);
  out += "</svg>\n<figcaption>";
  AppendLegend(out);
  if (shown_.size() < view_.Fights.size()) {
    out += "<p>The ";
    AppendUint(shown_.size(), out);
    out += " fights of the most damage, of ";
    AppendGrouped(view_.Fights.size(), out);
    out += ", in the order they were fought; the table of the fights lists them all.</p>";
  }
  out += "</figcaption>\n</figure>\n";
  AppendTable(out);
}

void TDamageChart::AppendLegend(std::string& out) const {
  out += "<ul class=c-key>";
  for (std::size_t c = 0; c <= series_; ++c) {
    if (!used_[c]) continue;
    out += "<li><span class=\"c-sw k";
    AppendUint(c, out);
    out += "\"></span>";
    AppendColourName(c, out);
  }
  out += "</ul>";
}

void TDamageChart::AppendTable(std::string& out) const {
  out +=
      "<details><summary>The chart's numbers</summary>\n<div class=wide tabindex=0>"
      "<table class=sum>\n<thead><tr><th scope=col>Fight<th scope=col>First line";
  for (std::size_t c = 0; c <= series_; ++c) {
    if (!used_[c]) continue;
    out += "<th scope=col>";
    AppendColourName(c, out);
  }
  out += "<th scope=col>All\n<tbody>\n";
  for (std::size_t i : shown_) {
    out += "<tr><th>";
    AppendUint(i + 1, out);
    out += "<td><a href=#L";
    AppendUint(view_.Fights[i].FirstLine, out);
    out += '>';
    AppendUint(view_.Fights[i].FirstLine, out);
    out += "</a>";
    for (std::size_t c = 0; c <= series_; ++c) {
      if (!used_[c]) continue;
      out += "<td>";
      AppendCoord(pieces_[i][c], out);
    }
    out += "<td>";
    AppendCoord(totals_[i], out);
    out += '\n';
  }
  out += "</table></div>\n</details>\n";
}

void AppendFightsTable(const TSessionView& view, std::string& out) {
  out +=
      "<div class=wide tabindex=0><table class=sum>\n<thead><tr><th scope=col>Fight"
      "<th scope=col>First line<th scope=col>Last line<th scope=col>Ended by";
  if (view.DamageCounted) out += "<th scope=col>Players' damage";
  out += "<th scope=col>Experience<th scope=col>Kills\n<tbody>\n";
  std::uint64_t number = 0;
  for (const TFightView& fight : view.Fights) {
    out += "<tr><th scope=row>";
    AppendUint(++number, out);
    out += "<td><a href=#L";
    AppendUint(fight.FirstLine, out);
    out += '>';
    AppendUint(fight.FirstLine, out);
    out += "</a><td>";
    AppendUint(fight.LastLine, out);
    out += "<td>";
    out += EndText(fight.End);
    if (view.DamageCounted) {
      std::int64_t damage = 0;
      for (const auto& player : fight.Damage) {
        if (__builtin_add_overflow(damage, player.second, &damage)) break;
      }
      out += "<td>";
      AppendInt(damage, out);
    }
    out += "<td>";
    AppendInt(fight.Experience, out);
    out += "<td>";
    AppendUint(fight.Kills, out);
    out += '\n';
  }
  out += "</table></div>\n";
}

// The hit points chart: a line through the prompts' hit points over the capture's lines, another
// through their mana, the fights shaded behind them and the lowest point marked.
class THitPointsChart {
 public:
  explicit THitPointsChart(const TSessionView& view) : view_(view) {
    const std::vector<TPromptPoint>& all = view.Prompts;
    if (all.size() <= 2 * kPromptColumns) {
      points_ = all;
    } else {
      // Of each stretch of lines, the lowest and the highest (the first of equal ones).
      struct TColumn {
        const TPromptPoint* Low = nullptr;
        const TPromptPoint* High = nullptr;
      };
      std::vector<TColumn> columns(kPromptColumns);
      const double lines = static_cast<double>(std::max<std::uint64_t>(view.Lines, 1));
      for (const TPromptPoint& p : all) {
        auto c = static_cast<std::size_t>(static_cast<double>(p.Line - 1) / lines *
                                          static_cast<double>(kPromptColumns));
        TColumn& column = columns[std::min(c, kPromptColumns - 1)];
        if (!column.Low || p.Hp < column.Low->Hp) column.Low = &p;
        if (!column.High || p.Hp > column.High->Hp) column.High = &p;
      }
      for (const TColumn& column : columns) {
        if (!column.Low) continue;
        const TPromptPoint* first =
            column.Low->Line <= column.High->Line ? column.Low : column.High;
        const TPromptPoint* second = first == column.Low ? column.High : column.Low;
        points_.push_back(*first);
        if (second != first) points_.push_back(*second);
      }
    }
    for (const TPromptPoint& p : points_) {
      lowest_ = std::min(lowest_, static_cast<double>(p.Hp));
      highest_ = std::max(highest_, static_cast<double>(p.Hp));
      if (p.Ma) highest_ = std::max(highest_, static_cast<double>(*p.Ma));
    }
  }

  bool Drawn() const { return !points_.empty(); }
  bool Mana() const { return view_.Mana; }
  void Append(std::string& out) const;

 private:
  double X(std::uint64_t line) const {
    if (view_.Lines <= 1) return kLeft + kPlotWidth / 2;
    return kLeft +
           static_cast<double>(line - 1) / static_cast<double>(view_.Lines - 1) * kPlotWidth;
  }
  void AppendPoint(std::uint64_t line, double value, const TAxis& axis, std::string& out) const {
    AppendCoord(X(line), out);
    out += ',';
    AppendCoord(kBase - axis.Share(value) * kPlot, out);
  }
  void AppendTable(std::string& out) const;

  const TSessionView& view_;
  std::vector<TPromptPoint> points_;  // those drawn
  double lowest_ = 0, highest_ = 0;
};

void THitPointsChart::Append(std::string& out) const {
  const TAxis axis = AxisOf(lowest_, highest_);
  // The zero line is where the axis has its 0; the plot's bottom may lie below it.
  const double bottom = kTop + kPlot;
  const double height = bottom + 4 + kNarrowFont * 1.35;
  out += "<figure class=c-fig>\n<svg viewBox=\"0 0 ";
  AppendCoord(kWidth, out);
  out += ' ';
  AppendCoord(std::ceil(height), out);
  out +=
      "\" aria-labelledby=\"hp-t hp-d\">\n<title id=hp-t>Hit points over the capture</title>\n"
      "<desc id=hp-d>";
  out += "The hit points";
  if (Mana()) out += " and the mana";
  out += " of ";
  if (points_.size() < view_.PromptCount) {
    out += "the lowest and the highest of each stretch of lines, of the capture's ";
  } else {
    out += "each of the capture's ";
  }
  AppendGrouped(view_.PromptCount, out);
  out += view_.PromptCount == 1 ? " prompt" : " prompts";
  out += ", by line, from line 1 to line ";
  AppendUint(view_.Lines, out);
  if (!view_.Fights.empty()) out += ", with the fights shaded";
  if (view_.Lowest) {
    out += ". The lowest: ";
    AppendInt(view_.Lowest->Hp, out);
    out += " hit points at line ";
    AppendUint(view_.Lowest->Line, out);
  }
  out += ".</desc>\n";
  // The fights behind everything, those less than a unit apart run together.
  if (!view_.Fights.empty()) {
    out += "<path class=c-fz d=\"";
    double from = -1, to = -1;
    auto flush = [&] {
      if (from < 0) return;
      out += 'M';
      AppendCoord(from, out);
      out += ' ';
      AppendCoord(kTop, out);
      out += 'h';
      AppendCoord(to - from, out);
      out += 'v';
      AppendCoord(kPlot, out);
      out += 'h';
      AppendCoord(from - to, out);
      out += 'z';
    };
    for (const TFightView& fight : view_.Fights) {
      double a = X(fight.FirstLine), b = X(fight.LastLine);
      if (b - a < 1) {
        a = std::max(kLeft, (a + b) / 2 - 0.5);
        b = std::min(kWidth - kRight, a + 1);
      }
      if (from >= 0 && a <= to + 1) {
        to = std::max(to, b);
        continue;
      }
      flush();
      from = a;
      to = b;
    }
    flush();
    out += "\" />\n";
  }
  AppendValueAxis(axis, out);
  // The lines' ticks: round numbers of lines, at most about six.
  const TAxis lines = AxisOf(0, static_cast<double>(std::max<std::uint64_t>(view_.Lines, 1)));
  out += "<g class=c-xl>";
  for (std::int64_t k = 1; k <= lines.High; ++k) {
    const double line = static_cast<double>(k) * lines.Step();
    if (line > static_cast<double>(view_.Lines)) break;
    out += "<text x=";
    AppendCoord(X(static_cast<std::uint64_t>(line)), out);
    out += " y=";
    AppendCoord(bottom + 4, out);
    out += " dy=1em>";
    AppendTick(lines, k, out);
    out += "</text>";
  }
  out += "</g>\n";
  AppendAxes(bottom, out);
  out += "<polyline class=c-hp points=\"";
  bool first = true;
  for (const TPromptPoint& p : points_) {
    if (!first) out += ' ';
    first = false;
    AppendPoint(p.Line, static_cast<double>(p.Hp), axis, out);
  }
  out += "\" />\n";
  if (Mana()) {
    out += "<polyline class=c-ma points=\"";
    first = true;
    for (const TPromptPoint& p : points_) {
      if (!p.Ma) continue;
      if (!first) out += ' ';
      first = false;
      AppendPoint(p.Line, static_cast<double>(*p.Ma), axis, out);
    }
    out += "\" />\n";
  }
  if (view_.Lowest) {
    const TPromptPoint& low = *view_.Lowest;
    const double x = X(low.Line), y = kBase - axis.Share(static_cast<double>(low.Hp)) * kPlot;
    out += "<a href=#L";
    AppendUint(low.Line, out);
    std::string label;
    AppendInt(low.Hp, label);
    label += " \xC2\xB7 L";
    AppendUint(low.Line, label);
    out += " aria-label=\"The lowest hit points: ";
    out += label;
    out += "\"><circle class=c-lo cx=";
    AppendCoord(x, out);
    out += " cy=";
    AppendCoord(y, out);
    out += " r=5 />";
    // The label above the point, unless that leaves the box; on the side with more room.
    const bool left = x > kLeft + kPlotWidth / 2;
    const bool under = y - 8 - kNarrowFont < 0;
    // Its rim drawn first, in the page's colour, keeps it readable over the lines it crosses.
    out += "<text class=c-lo paint-order=stroke x=";
    AppendCoord(left ? x - 8 : x + 8, out);
    out += " y=";
    AppendCoord(under ? y + 8 : y - 8, out);
    out += under ? " dy=.8em" : "";
    out += left ? " text-anchor=end>" : ">";
    out += label;
    out += "</text>";
    out += "</a>\n";
  }
  out += "</svg>\n<figcaption><ul class=c-key><li><span class=\"c-sw c-ln c-hp\"></span>hit points";
  if (Mana()) out += "<li><span class=\"c-sw c-ln c-ma\"></span>mana";
  if (!view_.Fights.empty()) out += "<li><span class=\"c-sw c-fz\"></span>fights";
  if (view_.Lowest) out += "<li><span class=\"c-sw c-dot c-lo\"></span>the lowest";
  out += "</ul></figcaption>\n</figure>\n";
  AppendTable(out);
}

void THitPointsChart::AppendTable(std::string& out) const {
  out += "<details><summary>The chart's numbers</summary>\n";
  if (points_.size() < view_.PromptCount) {
    out += "<p>Of the ";
    AppendGrouped(view_.PromptCount, out);
    out += " prompts, the lowest and the highest of each of ";
    AppendUint(kPromptColumns, out);
    out += " stretches of lines.</p>\n";
  }
  out +=
      "<div class=wide tabindex=0><table class=sum>\n<thead><tr><th scope=col>Line"
      "<th scope=col>Hit points";
  if (Mana()) out += "<th scope=col>Mana";
  out += "\n<tbody>\n";
  for (const TPromptPoint& p : points_) {
    out += "<tr><th>";
    AppendUint(p.Line, out);
    out += "<td>";
    AppendInt(p.Hp, out);
    if (Mana()) {
      out += "<td>";
      if (p.Ma) AppendInt(*p.Ma, out);
    }
    out += '\n';
  }
  out += "</table></div>\n</details>\n";
}

}  // namespace

std::vector<TMark> SeriesColours(TPalette palette) {
  std::vector<TMark> colours;
  for (const TMark colour : kSeriesOrder) {
    if (colours.size() == kMostSeries) break;
    if (!Fits(colour, palette, false)) continue;
    if (palette == TPalette::Readable && !Fits(colour, palette, true)) continue;
    colours.push_back(colour);
  }
  return colours;
}

TSections AppendSessionSections(const TSessionView& view, bool charts, std::size_t series,
                                std::string& out) {
  TSections sections;
  if (!view.Fights.empty()) {
    sections.Fights = true;
    out += "<section class=c-sec aria-labelledby=fights>\n<h2 id=fights>Fights</h2>\n<p>";
    AppendGrouped(view.Fights.size(), out);
    out += view.Fights.size() == 1 ? " fight" : " fights";
    if (view.Experience != 0 || view.Kills != 0) {
      out += view.Fights.size() == 1 ? "; in it " : "; in them ";
      AppendInt(view.FightExperience, out);
      out += " experience and ";
      AppendUint(view.FightKills, out);
      out += view.FightKills == 1 ? " kill" : " kills";
      out += ", of ";
      AppendInt(view.Experience, out);
      out += " and ";
      AppendUint(view.Kills, out);
      out += " in the whole capture";
    }
    out += ".</p>\n";
    if (charts && view.DamageCounted) {
      const TDamageChart chart(view, series);
      if (chart.Drawn()) {
        chart.Append(out);
        sections.Charts = true;
        sections.Series = chart.Series();
        sections.Others = chart.Others();
      }
    }
    AppendFightsTable(view, out);
    out += "</section>\n";
  }
  if (charts) {
    const THitPointsChart chart(view);
    if (chart.Drawn()) {
      sections.HitPoints = true;
      sections.Charts = true;
      sections.Mana = chart.Mana();
      out += "<section class=c-sec aria-labelledby=hp>\n<h2 id=hp>Hit points</h2>\n";
      chart.Append(out);
      out += "</section>\n";
    }
  }
  return sections;
}

void AppendSectionLinks(const TSections& sections, std::string& out) {
  if (!sections.Fights && !sections.HitPoints) return;
  out += "<nav aria-label=Sections>";
  if (sections.Fights) out += "<a href=#fights>Fights</a>";
  if (sections.HitPoints) out += "<a href=#hp>Hit points</a>";
  out += "</nav>";
}

void AppendSectionLayout(const TSections& sections, std::string& css) {
  if (!sections.Fights && !sections.HitPoints) return;
  css +=
      "nav a{margin-right:1.25rem}\n"
      ".c-sec h2{font-size:1.1rem;margin:1rem 0 .5rem}\n"
      ".sum a{color:inherit}\n";
  if (!sections.Charts) return;
  css +=
      ".c-fig{margin:.5rem 0;max-width:48rem}\n"
      ".c-fig svg{display:block;width:100%;height:auto;"
      "font:12px system-ui,sans-serif}\n"
      ".c-fig text{fill:currentColor}\n"
      ".c-yl{text-anchor:end}\n"
      ".c-xl{text-anchor:middle}\n"
      ".c-bars text{text-anchor:end}\n"
      ".c-gr{fill:none;stroke:currentColor;stroke-opacity:.3}\n"
      ".c-ax{fill:none;stroke:currentColor}\n"
      ".c-bars path{fill:currentColor}\n"
      ".c-hp,.c-ma{fill:none;stroke:currentColor;stroke-width:2;stroke-linejoin:round}\n"
      ".c-ma{stroke-dasharray:6 4}\n"
      ".c-fz{fill:currentColor;opacity:.3}\n"
      "circle.c-lo{fill:currentColor}\n"
      "text.c-lo{stroke-width:4px;stroke-linejoin:round}\n"
      ".c-key{list-style:none;margin:.25rem 0;padding:0}\n"
      ".c-key li{display:inline-block;margin-right:1.25rem}\n"
      ".c-sw{display:inline-block;width:1em;height:.8em;margin-right:.4em;"
      "background:currentColor;vertical-align:-.05em}\n"
      ".c-sw.c-ln{height:0;background:none;border-top:.2em solid;vertical-align:.3em}\n"
      ".c-sw.c-ma{border-top-style:dashed}\n"
      ".c-sw.c-dot{width:.7em;height:.7em;border-radius:50%}\n"
      ".c-fig p,details p{margin:.25rem 0}\n"
      "details{margin:.25rem 0 .75rem}\n"
      "@media (max-width:30rem){.c-fig svg{font-size:22px}.c-w{display:none}}\n";
}

void AppendSectionColours(const TSections& sections, TPalette palette, bool light,
                          std::string& css) {
  if (!sections.Charts) return;
  const std::vector<TMark> series = SeriesColours(palette);
  auto rule = [&](std::string_view selector, TMark colour) {
    css += selector;
    css += "{color:";
    css += Hex(ColourOf(colour, palette, light));
    css += "}\n";
  };
  for (std::size_t c = 0; c < sections.Series && c < series.size(); ++c) {
    rule(".k" + std::to_string(c), series[c]);
  }
  // The players past the colours are drawn in the class after the last colour's.
  if (sections.Others) rule(".k" + std::to_string(series.size()), TMark::Silver);
  if (sections.HitPoints) {
    rule(".c-hp", TMark::Green);
    if (sections.Mana) rule(".c-ma", Fits(TMark::Blue, palette, false) ? TMark::Blue : TMark::Cyan);
    rule(".c-fz", TMark::Olive);
    rule(".c-lo", TMark::Red);
  }
  // Between the pieces of a bar, a line of the page's colour, and the same around a label.
  css += ".c-bars path,text.c-lo{stroke:";
  css += Hex(Background(light));
  css += "}\n";
}

}  // namespace tavrix
