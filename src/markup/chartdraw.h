// What the page's charts share (see charts.h): the box they are drawn in, its axes, numbers and
// names, and the two charts. For the files that draw them alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "markup/charts.h"
#include "markup/marks.h"
#include "markup/palette.h"
#include "markup/session.h"

namespace tavrix::chart {

// The box of both charts, in its own units: the plot between the margins, the value axis's title
// in the left one.
inline constexpr double kWidth = 720, kLeft = 84, kRight = 10, kTop = 14, kPlot = 180;
inline constexpr double kPlotWidth = kWidth - kLeft - kRight;
inline constexpr double kBase = kTop + kPlot;  // the zero line
// The text, in the box's units: on a wide screen, and on a narrow one (see the stylesheet).
inline constexpr double kFont = 12, kNarrowFont = 22;
// Of a line of digits, the width per character, in ems: enough for any sans-serif font.
inline constexpr double kCharWidth = 0.62;
// A link's area in a chart, in the box's units: wide enough for a finger on a narrow screen
// (24 px or more from 320 px wide, where the box is drawn at 0.41 of its size).
inline constexpr double kTapWidth = 60;

// A player's colour, and the fixed ones of the hit points chart.
inline constexpr TMark kSeriesOrder[] = {
    TMark::Blue,   TMark::Yellow,  TMark::Red,  TMark::Green, TMark::Magenta, TMark::Cyan,
    TMark::Purple, TMark::DarkRed, TMark::Teal, TMark::Olive, TMark::White};
inline constexpr std::size_t kMostSeries = 8;

// A number, as digits.
void AppendInt(std::int64_t n, std::string& out);
void AppendUint(std::uint64_t n, std::string& out);
// A figure shown to the reader: groups of three digits ("155,980").
void AppendGrouped(std::uint64_t n, std::string& out);
void AppendGroupedInt(std::int64_t n, std::string& out);
// A coordinate of the box, to a tenth of a unit.
void AppendCoord(double v, std::string& out);
// A figure the charts hold as a double: whole, grouped.
void AppendFigure(double v, std::string& out);
// The axes of a chart: up the left side of the plot and along its bottom.
void AppendAxes(double bottom, std::string& out);
// The titles of the axes: the value axis's up the left margin, the other's centred at y, dy
// below it (in ems, so as far below labels of the chart's text as their size asks).
void AppendAxisTitles(const char* values, const char* along, double y, const char* dy,
                      std::string& out);
// A player's name, as page text.
void AppendName(const std::string& name, std::string& out);
// Whether a colour stands out from the page (3:1) in a theme of the palette.
bool Fits(TMark colour, TPalette palette, bool light);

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

TAxis AxisOf(double lowest, double highest);
// The label of the tick k steps from 0: its digits, or, when the axis goes to 10,000 or more, the
// thousands, millions, ... of the largest tick's order for every tick alike ("5k", "12.5k").
void AppendTick(const TAxis& axis, std::int64_t k, std::string& out);
// The horizontal lines of the ticks and their labels at the left, of a plot whose zero line is at
// kBase.
void AppendValueAxis(const TAxis& axis, std::string& out);
// How a fight ended, in words.
const char* EndText(TFightEnd end);
std::size_t Digits(std::uint64_t n);

// The damage chart: a bar per fight shown, in capture order, made of a piece per player (or the
// players past the colours, together), each bar a link to the fight's row in the table of the
// fights. Nothing when no fight has any damage. Of more fights than it has bars, those of the
// most damage.
class TDamageChart {
 public:
  TDamageChart(const TSessionView& view, std::size_t series, std::size_t bars = kMostBars)
      : view_(view) {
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
    if (n > bars) {
      std::partial_sort(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(bars),
                        shown_.end(), [this](std::size_t a, std::size_t b) {
                          return totals_[a] != totals_[b] ? totals_[a] > totals_[b] : a < b;
                        });
      shown_.resize(bars);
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
  // Whether it shows fewer bars than there are fights.
  bool Chosen() const { return shown_.size() < view_.Fights.size(); }
  // The chart, its ids starting with id; narrow: the chart of a narrow screen, whose text is
  // larger and whose labels are the fights' numbers alone.
  void Append(std::string& out, const char* id, bool narrow) const;
  // The table of the numbers it draws.
  void AppendTable(std::string& out) const;

 private:
  void AppendLegend(std::string& out) const;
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

// The table of the fights: each one's number (its anchor, F and the number), lines, how it ended,
// the monsters struck, each player's damage, its experience and kills, and who died in it when
// deaths are counted.
void AppendFightsTable(const TSessionView& view, std::string& out);

// How many lines the figures are of, from the first to the last; 1 at the least.
inline std::uint64_t Span(const TSessionView& view) {
  return view.Last() >= view.FirstLine ? view.Last() - view.FirstLine + 1 : 1;
}

// The hit points chart: a line through the prompts' hit points over the capture's lines, another
// through their mana, the fights shaded behind them and the lowest point marked. Of more prompts
// than twice kPromptColumns, of each of kPromptColumns stretches of lines the prompts of the
// lowest and the highest hit points and of the lowest and the highest mana, so that the extremes
// drawn are those of all the prompts. Drawn of two prompts or more.
class THitPointsChart {
 public:
  explicit THitPointsChart(const TSessionView& view) : view_(view) {
    const std::vector<TPromptPoint>& all = view.Prompts;
    if (all.size() <= 2 * kPromptColumns) {
      points_ = all;
    } else {
      // Of each stretch of lines, the extremes (the first of equal ones).
      struct TColumn {
        const TPromptPoint* Low = nullptr;
        const TPromptPoint* High = nullptr;
        const TPromptPoint* LowMana = nullptr;
        const TPromptPoint* HighMana = nullptr;
      };
      std::vector<TColumn> columns(kPromptColumns);
      const double lines = static_cast<double>(Span(view));
      for (const TPromptPoint& p : all) {
        auto c = static_cast<std::size_t>(static_cast<double>(p.Line - view.FirstLine) / lines *
                                          static_cast<double>(kPromptColumns));
        TColumn& column = columns[std::min(c, kPromptColumns - 1)];
        if (!column.Low || p.Hp < column.Low->Hp) column.Low = &p;
        if (!column.High || p.Hp > column.High->Hp) column.High = &p;
        if (p.Ma && (!column.LowMana || *p.Ma < *column.LowMana->Ma)) column.LowMana = &p;
        if (p.Ma && (!column.HighMana || *p.Ma > *column.HighMana->Ma)) column.HighMana = &p;
      }
      for (const TColumn& column : columns) {
        std::vector<const TPromptPoint*> kept;
        for (const TPromptPoint* p : {column.Low, column.High, column.LowMana, column.HighMana}) {
          if (p && std::find(kept.begin(), kept.end(), p) == kept.end()) kept.push_back(p);
        }
        std::sort(kept.begin(), kept.end(),
                  [](const TPromptPoint* a, const TPromptPoint* b) { return a->Line < b->Line; });
        for (const TPromptPoint* p : kept) points_.push_back(*p);
      }
    }
    for (const TPromptPoint& p : points_) {
      lowest_ = std::min(lowest_, static_cast<double>(p.Hp));
      highest_ = std::max(highest_, static_cast<double>(p.Hp));
      if (p.Ma) {
        ++manaPoints_;
        lowest_ = std::min(lowest_, static_cast<double>(*p.Ma));
        highest_ = std::max(highest_, static_cast<double>(*p.Ma));
      }
    }
  }

  bool Drawn() const { return points_.size() >= 2; }
  // Whether it draws a line of mana: two prompts or more show it.
  bool Mana() const { return manaPoints_ >= 2; }
  void Append(std::string& out) const;
  // In place of the chart of a single prompt: what it shows, in words.
  void AppendSingle(std::string& out) const;

 private:
  double X(std::uint64_t line) const {
    if (Span(view_) <= 1) return kLeft + kPlotWidth / 2;
    return kLeft + static_cast<double>(line - view_.FirstLine) /
                       static_cast<double>(Span(view_) - 1) * kPlotWidth;
  }
  void AppendPoint(std::uint64_t line, double value, const TAxis& axis, std::string& out) const {
    AppendCoord(X(line), out);
    out += ',';
    AppendCoord(kBase - axis.Share(value) * kPlot, out);
  }
  void AppendTable(std::string& out) const;

  const TSessionView& view_;
  std::vector<TPromptPoint> points_;  // those drawn
  std::size_t manaPoints_ = 0;        // of them, those that show mana
  double lowest_ = 0, highest_ = 0;
};

}  // namespace tavrix::chart
