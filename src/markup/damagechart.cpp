// The damage chart and the table of the fights.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string_view>

#include "markup/chartdraw.h"
#include "markup/pagetext.h"
#include "text/decode.h"

namespace tavrix::chart {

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
    const std::uint64_t number = view_.Fights[i].Number;
    const double wide = static_cast<double>(Digits(number) + 4 + Digits(view_.Fights[i].FirstLine));
    below = std::max(below, wide * kCharWidth * kFont);
    below = std::max(below, static_cast<double>(Digits(number)) * kCharWidth * kNarrowFont);
  }
  const double height = kBase + 8 + below + 4;

  std::uint64_t mostFight = 0;
  for (std::size_t i : shown_) {
    if (totals_[i] == most_) {
      mostFight = view_.Fights[i].Number;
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
    AppendUint(fight.Number, out);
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
      AppendUint(fight.Number, out);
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
    AppendUint(view_.Fights[i].Number, out);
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
  for (const TFightView& fight : view.Fights) {
    out += "<tr><th scope=row>";
    AppendUint(fight.Number, out);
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

}  // namespace tavrix::chart
