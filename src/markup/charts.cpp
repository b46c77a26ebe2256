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

#include "markup/chartdraw.h"
#include "markup/pagetext.h"
#include "text/decode.h"

namespace tavrix {

using namespace chart;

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
