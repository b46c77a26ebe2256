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

namespace {

// A cell's label, shown when the table is laid out as cards on a narrow screen.
void AppendLabel(const char* label, std::string& out) {
  out += "<span class=c-lb>";
  out += label;
  out += " </span>";
}

}  // namespace

// Settles the measures first, as the box's height depends on the longest label, then writes the
// description, the axis, the bars and the legend. The width of a slot is divided by the number of
// bars, so there has to be at least one.
void TDamageChart::Append(std::string& out, const char* id, bool narrow) const {
  const TAxis axis = AxisOf(0, most_);
  const double font = narrow ? kNarrowFont : kFont;
  const double slot = kPlotWidth / static_cast<double>(shown_.size());
  // The bar takes 72% of its slot but at most 48 units, so a few fights do not turn into blocks: a
  // slot of 10 has a bar of 7.2, one of 100 a bar of 48.
  const double bar = std::min(slot * 0.72, 48.0);
  // Labels far enough apart not to overlap: every step-th bar's.
  const auto step =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil((font + 3) / slot)));
  // Below the plot: the labels, turned to run upwards ("12 · L345"; only "12" when narrow), then
  // the axis's title.
  double below = 0;
  // Visits just the bars that get a label, the same ones as k % step == 0 below. With a slot of 10
  // and a font of 12, step is ceil(15 / 10) = 2, and each second bar is labelled.
  for (std::size_t k = 0; k < shown_.size(); k += step) {
    const std::size_t i = shown_[k];
    const std::uint64_t number = view_.Fights[i].Number;
    // The 4 are the characters of " · L", so "12 · L345" counts 2 + 4 + 3 = 9. The text is turned,
    // so its length becomes height below the plot.
    const double chars = static_cast<double>(
        narrow ? Digits(number) : Digits(number) + 4 + Digits(view_.Fights[i].FirstLine));
    below = std::max(below, chars * kCharWidth * font);
  }
  // Leaves 8 units between the plot and the labels and 4 between the labels and the title. The
  // same 8 is used for the link's area and the labels' position, and the three have to change
  // together.
  const double titleY = kBase + 8 + below + 4;
  const double height = titleY + font * 1.4;

  std::uint64_t mostFight = 0;
  for (std::size_t i : shown_) {
    // Of several fights with the same highest total, the first one shown is named.
    if (totals_[i] == most_) {
      mostFight = view_.Fights[i].Number;
      break;
    }
  }
  out += "<figure class=\"c-fig";
  out += narrow ? " c-nar" : " c-wid";
  out += "\">\n<svg viewBox=\"0 0 ";
  AppendCoord(kWidth, out);
  out += ' ';
  AppendCoord(std::ceil(height), out);
  // Points to the ids of the title and desc written next, both made from id. Two charts on a page
  // therefore need different ids, or one would be read out with the other's text.
  out += "\" aria-labelledby=\"";
  out += id;
  out += "-t ";
  out += id;
  out += "-d\">\n<title id=";
  out += id;
  out += "-t>Damage per fight</title>\n<desc id=";
  out += id;
  out += "-d>";
  if (Chosen()) {
    out += "The damage each player dealt in the ";
    AppendGrouped(shown_.size(), out);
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
      "bar a link to the fight in the table of the fights. The most in one fight: ";
  AppendFigure(most_, out);
  out += ", in fight ";
  AppendGrouped(mostFight, out);
  out += ".</desc>\n";
  AppendValueAxis(axis, out);
  out += "<g class=c-bars>\n";
  for (std::size_t k = 0; k < shown_.size(); ++k) {
    const std::size_t i = shown_[k];
    const TFightView& fight = view_.Fights[i];
    // Half of what the bar leaves of its slot goes on each side: with a slot of 20 and a bar of
    // 14.4, it starts 2.8 in.
    const double x = kLeft + slot * static_cast<double>(k) + (slot - bar) / 2;
    // The target is the row that AppendFightsTable gives the id F and the fight's number.
    out += "<a href=#F";
    AppendUint(fight.Number, out);
    // The name holds the label as it is shown ("12 · L345").
    out += " aria-label=\"Fight ";
    AppendUint(fight.Number, out);
    out += " \xC2\xB7 L";
    AppendUint(fight.FirstLine, out);
    out += ": ";
    AppendFigure(totals_[i], out);
    out += " damage\">";
    // The link's area: the whole of its slot, from the top of the plot down through its label.
    out += "<rect class=c-tap x=";
    AppendCoord(kLeft + slot * static_cast<double>(k), out);
    out += " y=";
    AppendCoord(kTop, out);
    out += " width=";
    AppendCoord(slot, out);
    out += " height=";
    AppendCoord(kPlot + 8 + below, out);
    out += " />";
    // The pieces from the zero line up, each from the sum of those below it to the sum with it.
    double under = 0;
    // The index runs to series_ itself: that last piece belongs to the players past the colours,
    // so pieces_ and used_ need series_ + 1 entries.
    for (std::size_t c = 0; c <= series_; ++c) {
      const double piece = pieces_[i][c];
      // A piece of nothing is not drawn and does not move the sum, so the next one starts where
      // the last drawn piece ended.
      if (piece <= 0) continue;
      // SVG's y grows downwards, so the top is the smaller value. If the shares are 0.5 below the
      // piece and 0.75 with it, the piece covers the third quarter of the plot.
      const double bottom = kBase - axis.Share(under) * kPlot;
      const double top = kBase - axis.Share(under + piece) * kPlot;
      under += piece;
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
      // For a bottom of 100.04 and a top of 50.06 this is (1000 - 501) / 10 = 49.9, which from a
      // top of 50.1 ends at 100.0. Rounding the difference 49.98 would give 50.0 and end at 100.1,
      // over the piece below. The tenths have to match the rounding of AppendCoord.
      AppendCoord((std::llround(bottom * 10) - std::llround(top * 10)) / 10.0, out);
      out += 'h';
      AppendCoord(-bar, out);
      out += "z\" />";
    }
    // Bars between the labelled ones lose only the visible text; their link still names the fight.
    if (k % step == 0) {
      const double cx = x + bar / 2, ly = kBase + 8;
      out += "<text transform=\"translate(";
      AppendCoord(cx, out);
      out += ' ';
      AppendCoord(ly, out);
      // Moved to its place first and then turned about that point. The stylesheet anchors the text
      // at its end, so it ends just below the axis and reaches down from there.
      out += ")rotate(-90)\" dy=.32em>";
      AppendUint(fight.Number, out);
      if (!narrow) {
        out += " \xC2\xB7 L";
        AppendUint(fight.FirstLine, out);
      }
      out += "</text>";
    }
    out += "</a>\n";
  }
  out += "</g>\n";
  AppendAxes(kBase, out);
  AppendAxisTitles("Damage", narrow ? "Fight" : "Fight \xC2\xB7 its first line", titleY, "1em",
                   out);
  out += "</svg>\n<figcaption>";
  AppendLegend(out);
  if (Chosen()) {
    out += "<p>The ";
    AppendGrouped(shown_.size(), out);
    out += " fights of the most damage, of ";
    AppendGrouped(view_.Fights.size(), out);
    out += ", in the order they were fought; the table of the fights lists them all.</p>";
  }
  out += "</figcaption>\n</figure>\n";
}

void TDamageChart::AppendLegend(std::string& out) const {
  out += "<ul class=c-key>";
  for (std::size_t c = 0; c <= series_; ++c) {
    // Colours with no piece in the chart are left out, as they are in the table's columns, but the
    // rest keep their class numbers.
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
      "<details><summary>The chart's numbers</summary>\n<div class=wide>"
      "<table class=\"sum c-cards\">\n<thead><tr><th scope=col>Fight<th scope=col>First line";
  for (std::size_t c = 0; c <= series_; ++c) {
    if (!used_[c]) continue;
    out += "<th scope=col>";
    AppendColourName(c, out);
  }
  out += "<th scope=col>All\n<tbody>\n";
  // The rows are the chart's own fights in the chart's order, so a chart of chosen fights has a
  // table of just those.
  for (std::size_t i : shown_) {
    out += "<tr><th scope=row><a href=#F";
    AppendUint(view_.Fights[i].Number, out);
    out += "><span class=c-lb>Fight </span>";
    AppendUint(view_.Fights[i].Number, out);
    out += "</a><td>";
    AppendLabel("First line", out);
    out += "<a href=#L";
    AppendUint(view_.Fights[i].FirstLine, out);
    out += '>';
    AppendUint(view_.Fights[i].FirstLine, out);
    out += "</a>";
    for (std::size_t c = 0; c <= series_; ++c) {
      // The same test as for the header cells; if the two differed, the figures would slip under
      // the wrong names.
      if (!used_[c]) continue;
      out += "<td><span class=c-lb>";
      AppendColourName(c, out);
      out += " </span>";
      // Written for a player without damage in this fight too, so that each row keeps its full set
      // of cells.
      AppendFigure(pieces_[i][c], out);
    }
    out += "<td>";
    AppendLabel("All", out);
    AppendFigure(totals_[i], out);
    // Cells and rows have no end tags: the next one, or the end of the table, closes them, as HTML
    // allows.
    out += '\n';
  }
  out += "</table></div>\n</details>\n";
}

void AppendFightsTable(const TSessionView& view, std::string& out) {
  bool monsters = false, deaths = view.DeathsCounted;
  // Whether there is a column of monsters is settled over all the fights before the header is
  // written. A fight without any then gets an empty cell, and the columns stay in line.
  for (const TFightView& fight : view.Fights) monsters = monsters || !fight.Monsters.empty();
  out +=
      "<div class=wide><table class=\"sum c-cards c-fights\">\n<caption>Every fight</caption>\n"
      "<thead><tr><th scope=col>Fight<th scope=col>Lines<th scope=col>Ended by";
  if (monsters) out += "<th scope=col>Monsters";
  if (view.DamageCounted) out += "<th scope=col>Players' damage<th scope=col>By player";
  out += "<th scope=col>Experience<th scope=col>Kills";
  if (deaths) out += "<th scope=col>Deaths";
  out += "\n<tbody>\n";
  for (const TFightView& fight : view.Fights) {
    // This id is what the chart's bars and the tables' fight numbers link to, so fight numbers
    // have to be unique on the page.
    out += "<tr id=F";
    AppendUint(fight.Number, out);
    out += "><th scope=row><a href=#F";
    AppendUint(fight.Number, out);
    out += "><span class=c-lb>Fight </span>";
    AppendUint(fight.Number, out);
    out += "</a><td>";
    AppendLabel("Lines", out);
    out += "<a href=#L";
    AppendUint(fight.FirstLine, out);
    out += '>';
    AppendUint(fight.FirstLine, out);
    out += "</a>\xE2\x80\x93";
    AppendUint(fight.LastLine, out);
    out += "<td class=c-t>";
    AppendLabel("Ended by", out);
    out += EndText(fight.End);
    if (monsters) {
      out += "<td class=c-t>";
      // An empty cell gets no label, so the card layout shows no heading with nothing after it.
      if (!fight.Monsters.empty()) AppendLabel("Monsters", out);
      for (std::size_t m = 0; m < fight.Monsters.size(); ++m) {
        if (m > 0) out += ", ";
        AppendName(fight.Monsters[m], out);
      }
    }
    if (view.DamageCounted) {
      std::int64_t damage = 0;
      for (const auto& player : fight.Damage) {
        if (__builtin_add_overflow(damage, player.second, &damage)) break;
      }
      out += "<td>";
      AppendLabel("Players' damage", out);
      AppendGroupedInt(damage, out);
      out += "<td class=c-t>";
      if (!fight.Damage.empty()) AppendLabel("By player", out);
      for (std::size_t p = 0; p < fight.Damage.size(); ++p) {
        const auto& [player, dealt] = fight.Damage[p];
        // Damage names a player by index into Players; an index past the end is passed over, not
        // read.
        if (player >= view.Players.size()) continue;
        // A name with its damage, on one line.
        out += p > 0 ? ", <span class=c-nw>" : "<span class=c-nw>";
        AppendName(view.Players[player], out);
        out += ' ';
        AppendGroupedInt(dealt, out);
        out += "</span>";
      }
    }
    out += "<td>";
    AppendLabel("Experience", out);
    AppendGroupedInt(fight.Experience, out);
    out += "<td>";
    AppendLabel("Kills", out);
    AppendGrouped(fight.Kills, out);
    if (deaths) {
      out += "<td class=c-t>";
      // The column is there whenever deaths were counted, even if nobody died; a fight without
      // deaths has an empty cell.
      if (!fight.Deaths.empty()) AppendLabel("Deaths", out);
      for (std::size_t d = 0; d < fight.Deaths.size(); ++d) {
        if (d > 0) out += ", ";
        out += "<a href=#L";
        AppendUint(fight.Deaths[d].Line, out);
        out += '>';
        AppendName(fight.Deaths[d].Name, out);
        out += "</a>";
      }
    }
    out += '\n';
  }
  out += "</table></div>\n";
}

}  // namespace tavrix::chart
