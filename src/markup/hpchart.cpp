// The hit points chart.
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

// Writes the whole figure in paint order, since SVG lays later shapes over earlier ones: shaded
// fights, value axis, line ticks, the hit points, the mana, then the mark of the lowest. The
// legend and the table of the same points follow outside the drawing.
void THitPointsChart::Append(std::string& out) const {
  // One axis serves both lines, so hit points and mana are read on the same scale.
  const TAxis axis = AxisOf(lowest_, highest_);
  // The zero line is where the axis has its 0; the plot's bottom may lie below it.
  const double bottom = kTop + kPlot;
  // Below the lines' labels, their title, two lines and a third below the plot.
  const double height = bottom + 4 + kNarrowFont * 2.7;
  // The Markdown writer finds this drawing by its aria-labelledby starting with hp-t and cuts it
  // out up to the closing svg tag, so that id has to change in both places.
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
  // Fewer points than prompts means that points_ holds a selection, and the description then says
  // so.
  if (points_.size() < view_.PromptCount) {
    out += Mana() ? "the lowest and the highest hit points and mana of each stretch of lines, of "
                    "the capture's "
                  : "the lowest and the highest of each stretch of lines, of the capture's ";
  } else {
    out += "each of the capture's ";
  }
  AppendGrouped(view_.PromptCount, out);
  out += " prompts, by line, from line ";
  AppendUint(view_.FirstLine, out);
  out += " to line ";
  AppendUint(view_.Last(), out);
  if (!view_.Fights.empty()) out += ", with the fights shaded";
  if (view_.Lowest) {
    out += ". The lowest: ";
    AppendGroupedInt(view_.Lowest->Hp, out);
    out += " hit points at line ";
    AppendUint(view_.Lowest->Line, out);
  }
  out += ".</desc>\n";
  // The fights behind everything, those less than a unit apart run together.
  if (!view_.Fights.empty()) {
    out += "<path class=c-fz d=\"";
    // A negative from means that no run is open yet.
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
    // Each fight is compared with the open run alone, so this counts on fights in line order. With
    // a run from 100 to 104, a fight from 104.8 to 110 begins within 105 and stretches the run to
    // 110; one from 106 would start a new run.
    for (const TFightView& fight : view_.Fights) {
      double a = X(fight.FirstLine), b = X(fight.LastLine);
      // A short fight would be too thin to see, so it gets a unit around its middle: 200 to 200
      // becomes 199.5 to 200.5. The limits keep it inside the plot.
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
    // The loop writes a run only when the next one starts, so the last is still open here.
    flush();
    out += "\" />\n";
  }
  AppendValueAxis(axis, out);
  // The lines' ticks: round numbers of lines, at most about six.
  const TAxis lines = AxisOf(0, static_cast<double>(std::max<std::uint64_t>(view_.Last(), 1)));
  out += "<g class=c-xl>";
  for (std::int64_t k = 1; k <= lines.High; ++k) {
    const double line = static_cast<double>(k) * lines.Step();
    if (line > static_cast<double>(view_.Last())) break;
    if (line < static_cast<double>(view_.FirstLine)) continue;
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
  AppendAxisTitles(Mana() ? "Hit points, mana" : "Hit points", "Line", bottom + 4, "2.3em", out);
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
      // A prompt without mana adds no point, so the line runs straight between its neighbours; a
      // mana of 0 is still drawn.
      if (!p.Ma) continue;
      if (!first) out += ' ';
      first = false;
      AppendPoint(p.Line, static_cast<double>(*p.Ma), axis, out);
    }
    out += "\" />\n";
  }
  if (view_.Lowest) {
    const TPromptPoint& low = *view_.Lowest;
    // SVG's y grows downwards, so a higher value is subtracted from the base.
    const double x = X(low.Line), y = kBase - axis.Share(static_cast<double>(low.Hp)) * kPlot;
    out += "<a href=#L";
    AppendUint(low.Line, out);
    // Built once for both the link's spoken name and the visible text, such as 44 · L12.
    std::string label;
    AppendGroupedInt(low.Hp, label);
    label += " \xC2\xB7 L";
    AppendUint(low.Line, label);
    out += " aria-label=\"The lowest hit points: ";
    out += label;
    // The link's area: wide enough for a finger on a narrow screen.
    out += "\"><circle class=c-tap cx=";
    AppendCoord(x, out);
    out += " cy=";
    AppendCoord(y, out);
    out += " r=";
    AppendCoord(kTapWidth / 2, out);
    out += " /><circle class=c-lo cx=";
    AppendCoord(x, out);
    out += " cy=";
    AppendCoord(y, out);
    // The blank before the slash ends the unquoted value; without it the slash would become part
    // of the radius.
    out += " r=5 />";
    // The label above the point, unless that leaves the box; on the side with more room.
    const bool left = x > kLeft + kPlotWidth / 2;
    // y is the text's baseline, so a label above needs its offset of 8 and its font's height free.
    // Below the point, the extra dy moves the baseline down so that the letters clear the mark.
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
  // The legend's entries hang on the same conditions as the shapes, so it names nothing that was
  // not drawn.
  if (Mana()) out += "<li><span class=\"c-sw c-ln c-ma\"></span>mana";
  if (!view_.Fights.empty()) out += "<li><span class=\"c-sw c-fz\"></span>fights";
  if (view_.Lowest) out += "<li><span class=\"c-sw c-dot c-lo\"></span>the lowest";
  out += "</ul></figcaption>\n</figure>\n";
  AppendTable(out);
}

void THitPointsChart::AppendSingle(std::string& out) const {
  if (points_.empty()) return;
  const TPromptPoint& p = points_.front();
  out += "<p>The one prompt, at line <a href=#L";
  AppendUint(p.Line, out);
  out += '>';
  AppendUint(p.Line, out);
  out += "</a>: ";
  AppendGroupedInt(p.Hp, out);
  out += " hit points";
  if (p.Ma) {
    out += " and ";
    AppendGroupedInt(*p.Ma, out);
    out += " mana";
  }
  out += ".</p>\n";
}

// Gives the drawn points as text, one row each, with the line number linking to that line in the
// page.
void THitPointsChart::AppendTable(std::string& out) const {
  out += "<details><summary>The chart's numbers</summary>\n";
  if (points_.size() < view_.PromptCount) {
    out += "<p>Of the ";
    AppendGrouped(view_.PromptCount, out);
    out += " prompts, the lowest and the highest hit points";
    if (Mana()) out += " and mana";
    out += " of each of ";
    AppendUint(kPromptColumns, out);
    out += " stretches of lines.</p>\n";
  }
  out +=
      "<div class=wide><table class=sum>\n<thead><tr><th scope=col>Line"
      "<th scope=col>Hit points";
  if (Mana()) out += "<th scope=col>Mana";
  out += "\n<tbody>\n";
  for (const TPromptPoint& p : points_) {
    // The row and cell end tags are left out, as HTML lets the next cell or row close them.
    out += "<tr><th scope=row><a href=#L";
    AppendUint(p.Line, out);
    out += '>';
    AppendUint(p.Line, out);
    out += "</a><td>";
    AppendGroupedInt(p.Hp, out);
    if (Mana()) {
      out += "<td>";
      // The cell is opened even without a value, which keeps the row as wide as the header.
      if (p.Ma) AppendGroupedInt(*p.Ma, out);
    }
    out += '\n';
  }
  out += "</table></div>\n</details>\n";
}

}  // namespace tavrix::chart
