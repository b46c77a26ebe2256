// The sections of a session's figures and their charts. A chart is drawn in a box of fixed units
// (its viewBox) that the stylesheet scales to the page's width; its text is set in units of that
// box too, larger on narrow screens. The damage chart is drawn twice, the second time with fewer
// and wider bars for a narrow screen, and the stylesheet shows the one that fits.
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

namespace {

// What the top of the page names at most: the characters of a name, the players and the kinds of
// coin listed, the deaths named, the characters of the description, the bytes of the summary.
constexpr std::size_t kNameChars = 40, kMostPlayers = 8, kMostCoins = 6, kMostDeaths = 3;
// A full summary longer than kMostSummary bytes gives way to the short one, and TPageTop::Most
// keeps exactly that many blanks, so both have to go on using this one constant.
constexpr std::size_t kDescriptionChars = 300, kMostSummary = 16000;
// Of a character of page text: the most bytes it takes ("&quot;").
constexpr std::size_t kMostCharBytes = 6;
// The UTF-8 bytes of one character: it counts for three bytes where room is reckoned by size().
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
// The title's figures after the heading: ": N fights, N experience", N of 26 characters at most.
constexpr std::size_t kMostTitleFigures = 80;

// Page text cut to at most chars characters (an entity or a UTF-8 sequence is one), an ellipsis
// in place of the rest.
void AppendCut(std::string_view text, std::size_t chars, std::string& out) {
  // at is a byte offset and n the characters passed so far. With chars 2, "a&amp;b" stops at byte
  // 6 and gives "a&amp;" and the ellipsis, never half an entity.
  std::size_t at = 0, n = 0;
  while (at < text.size() && n < chars) {
    if (text[at] == '&') {
      // An ampersand with no semicolon after it takes the rest of the text as one character, which
      // also keeps at from passing the end.
      const std::size_t end = text.find(';', at);
      at = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      // Continuation bytes (10xxxxxx) go with the byte before them, so the cut cannot fall inside
      // a UTF-8 sequence.
      ++at;
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    ++n;
  }
  out.append(text.substr(0, at));
  // A text of exactly chars characters has been passed whole and stays as it is. The ellipsis
  // comes on top of chars, which is why Most adds its size separately.
  if (at < text.size()) out += kEllipsis;
}

// The cut is made on the written page text, since AppendCut counts an entity as one character. At
// six bytes a character the result is at most 40 * 6 + 3 = 243 bytes, the bound Most reckons with.
std::string ShortName(const std::string& name) {
  std::string text, cut;
  AppendName(name, text);
  AppendCut(text, kNameChars, cut);
  return cut;
}

// An empty name becomes "capture", so that a heading or title made from it is not blank.
std::string FileText(std::string_view fileName) {
  std::string file;
  AppendPageText(fileName, IsUtf8(fileName), file);
  return file.empty() ? "capture" : file;
}

// The players' damage of the whole session, of those who dealt any.
std::int64_t AllDamage(const TSessionView& view) {
  std::int64_t all = 0;
  for (const std::int64_t damage : view.PlayerDamage) {
    // A sum past 64 bits gives 0, the same as no damage at all. The callers test for more than 0,
    // so they then leave out the damage figures instead of showing shares of a wrapped total.
    if (damage > 0 && __builtin_add_overflow(all, damage, &all)) return 0;
  }
  return all;
}

// A fact of the summary: its term and what goes after it.
void OpenFact(const char* term, std::string& out, bool list = false) {
  // The div is left open for the caller, who adds the value and then "</div>". The dt and dd need
  // no end tags in HTML.
  out += list ? "<div class=c-list><dt>" : "<div><dt>";
  out += term;
  out += "<dd>";
}

// The summary section: a fact a tile, numbers first, then the lists; names only when full is
// set (the short form is for a summary that would be too long, which names cannot make it).
std::string SummaryOf(const TSessionView& view, bool full) {
  std::string facts;
  if (!view.Fights.empty()) {
    OpenFact("Fights", facts);
    facts += "<a href=#fights>";
    AppendGrouped(view.Fights.size(), facts);
    facts += "</a></div>\n";
  }
  // Either figure brings both tiles, so a session with kills but no experience shows an experience
  // of 0.
  if (view.Experience != 0 || view.Kills != 0) {
    OpenFact("Experience", facts);
    AppendGroupedInt(view.Experience, facts);
    facts += "</div>\n";
    // The rate is shown with the minutes it was reckoned over, so both values have to be there
    // before either is read.
    if (view.ExperiencePerHour && view.DurationMinutes) {
      OpenFact("Experience per hour", facts);
      AppendGroupedInt(*view.ExperiencePerHour, facts);
      facts += "<small>over ";
      AppendGroupedInt(*view.DurationMinutes, facts);
      facts += *view.DurationMinutes == 1 ? " minute" : " minutes";
      facts += "</small></div>\n";
    }
    OpenFact("Kills", facts);
    AppendGrouped(view.Kills, facts);
    facts += "</div>\n";
  }
  if (view.Lowest) {
    OpenFact("Lowest hit points", facts);
    facts += "<a href=#L";
    AppendUint(view.Lowest->Line, facts);
    facts += '>';
    AppendGroupedInt(view.Lowest->Hp, facts);
    facts += "</a><small>at line ";
    AppendUint(view.Lowest->Line, facts);
    facts += "</small></div>\n";
  }
  if (view.DeathsCounted) {
    // The tile takes the wide list form only when names follow the count; the same condition is
    // tested again below and the two have to agree. Counted deaths with none found still show a 0.
    OpenFact("Deaths", facts, full && !view.Deaths.empty());
    AppendGrouped(view.Deaths.size(), facts);
    if (full && !view.Deaths.empty()) {
      facts += "<small>";
      // Of five deaths the count says 5, the first three are linked to their lines, and an
      // ellipsis stands for the other two.
      for (std::size_t d = 0; d < view.Deaths.size() && d < kMostDeaths; ++d) {
        facts += d > 0 ? ", " : "";
        facts += "<a href=#L";
        AppendUint(view.Deaths[d].Line, facts);
        facts += '>';
        facts += ShortName(view.Deaths[d].Name);
        facts += "</a>";
      }
      if (view.Deaths.size() > kMostDeaths) facts += ", \xE2\x80\xA6";
      facts += "</small>";
    }
    facts += "</div>\n";
  }
  // Besides deciding whether the list is shown, all is the divisor of the percentages below, so
  // the test for more than 0 also rules out dividing by zero.
  const std::int64_t all = AllDamage(view);
  if (full && all > 0) {
    OpenFact("Most damage", facts, true);
    facts += "<ol>";
    for (std::size_t p = 0; p < view.Players.size() && p < 3; ++p) {
      const std::int64_t damage = view.PlayerDamage[p];
      // Players are taken in the view's order and the list ends at the first without damage, so it
      // names the most damage only if the view has them sorted by it. PlayerDamage is read by the
      // same index as Players.
      if (damage <= 0) break;
      facts += "<li>";
      facts += ShortName(view.Players[p]);
      facts += " <b>";
      AppendGroupedInt(damage, facts);
      facts += "</b> ";
      // Reckoned in double, so that damage times 100 cannot overflow an integer. Each share is
      // rounded by itself: 1 of 8 is 12.5 and shows as 13%, and three equal shares show 33% each,
      // not adding up to 100.
      AppendInt(static_cast<std::int64_t>(
                    std::llround(static_cast<double>(damage) * 100 / static_cast<double>(all))),
                facts);
      facts += '%';
    }
    facts += "</ol></div>\n";
  }
  if (full && !view.Coins.empty()) {
    OpenFact("Coins", facts, true);
    facts += "<ul>";
    for (std::size_t c = 0; c < view.Coins.size() && c < kMostCoins; ++c) {
      facts += "<li>";
      AppendGroupedInt(view.Coins[c].second, facts);
      facts += ' ';
      facts += ShortName(view.Coins[c].first);
    }
    if (view.Coins.size() > kMostCoins) {
      facts += "<li>and ";
      AppendGrouped(view.Coins.size() - kMostCoins, facts);
      facts += " more kinds";
    }
    facts += "</ul></div>\n";
  }
  if (full && !view.Players.empty()) {
    OpenFact(view.Players.size() == 1 ? "Player" : "Players", facts, true);
    for (std::size_t p = 0; p < view.Players.size() && p < kMostPlayers; ++p) {
      // Three players read "a, b and c". With more than kMostPlayers the last one is not reached
      // here, so commas join all eight names and the count below brings the "and": of ten players,
      // "and 2 more".
      if (p > 0) facts += p + 1 == view.Players.size() ? " and " : ", ";
      facts += ShortName(view.Players[p]);
    }
    if (view.Players.size() > kMostPlayers) {
      facts += " and ";
      AppendGrouped(view.Players.size() - kMostPlayers, facts);
      facts += " more";
    }
    facts += "</div>\n";
  }
  // With no fact gathered there is no section either, not an empty frame; that is why the facts
  // are collected before the opening tags are written.
  if (facts.empty()) return facts;
  return "<section id=summary class=c-top aria-label=Summary>\n<dl class=c-facts>\n" + facts +
         "</dl>\n</section>\n";
}

}  // namespace

// Takes the colours greedily in the order of kSeriesOrder, up to kMostSeries. A colour's place in
// the result is the number of its class (k0, k1, ...), so a change of order recolours the players,
// and the result may hold fewer than kMostSeries.
std::vector<TMark> SeriesColours(TPalette palette) {
  std::vector<TMark> colours;
  for (const TMark colour : kSeriesOrder) {
    if (colours.size() == kMostSeries) break;
    if (!Fits(colour, palette, false)) continue;
    // Only the Readable palette has to pass this second test; a colour of another palette goes on
    // after the first.
    if (palette == TPalette::Readable && !Fits(colour, palette, true)) continue;
    // Two players whose colours read as one are told apart by nothing else.
    bool apart = true;
    // Compared with each colour already kept, in the dark theme and the light one: a distance
    // under 10 in either drops it. The first colour that fits has nothing to be compared with and
    // is kept.
    for (const TMark chosen : colours) {
      for (const bool light : {false, true}) {
        apart = apart && ColourDistance(PageColourOf(colour, palette, light),
                                        PageColourOf(chosen, palette, light)) >= 10;
      }
    }
    if (apart) colours.push_back(colour);
  }
  return colours;
}

// The lengths are upper bounds for what PageTopOf builds from a view, so a longer wording there
// needs more room here. For the heading of a named player that is 240 + 3 + 10 = 253 bytes, or the
// file's text if it is longer.
TPageTop TPageTop::Most(std::string_view fileName) {
  TPageTop most;
  const std::size_t heading =
      std::max(FileText(fileName).size(), kNameChars * kMostCharBytes + kEllipsis.size() +
                                              std::string_view("'s session").size());
  most.Heading.assign(heading, ' ');
  // The 40 cover ", ", a grouped count and " lines": 2 + 26 + 6 = 34 at most.
  most.Source.assign(FileText(fileName).size() + 40, ' ');
  // The title is the heading and its figures, at most 2 + 26 + 7 for the fights and 2 + 26 + 11
  // for the experience, 74 of the 80.
  most.Title.assign(heading + kMostTitleFigures, ' ');
  most.Description.assign(kDescriptionChars * kMostCharBytes + kEllipsis.size(), ' ');
  most.Summary.assign(kMostSummary, ' ');
  return most;
}

// Source and Summary stay empty here. The file's text is already page text, so it goes into the
// description as it is.
TPageTop PageTopOf(std::string_view fileName) {
  TPageTop top;
  top.Heading = top.Title = FileText(fileName);
  top.Description = "The capture " + top.Heading + ", converted by tavrix2html.";
  return top;
}

TPageTop PageTopOf(const TSessionView& view, std::string_view fileName) {
  TPageTop top;
  const std::string file = FileText(fileName);
  top.Heading = view.Player.empty() ? file : ShortName(view.Player) + "'s session";
  std::string figures;
  if (!view.Fights.empty()) {
    AppendGrouped(view.Fights.size(), figures);
    figures += view.Fights.size() == 1 ? " fight" : " fights";
  }
  if (view.Experience != 0) {
    if (!figures.empty()) figures += ", ";
    AppendGroupedInt(view.Experience, figures);
    figures += " experience";
  }
  // With neither fights nor experience there are no figures, and the title is the heading without
  // a colon.
  top.Title = figures.empty() ? top.Heading : top.Heading + ": " + figures;
  // Without a player the heading is the file's name already, so the source line gives it only
  // under a player's heading.
  if (!view.Player.empty()) top.Source = file + ", ";
  AppendGrouped(view.Lines, top.Source);
  top.Source += view.Lines == 1 ? " line" : " lines";

  // The description: the figures in a sentence or two, then the capture.
  std::string text = figures;
  // The rate has to follow the experience directly, as in "12 fights, 4,210 experience (2,105 an
  // hour)". Experience comes last in figures when it is not 0, and the test makes sure it is
  // there.
  if (view.ExperiencePerHour && view.Experience != 0) {
    text += " (";
    AppendGroupedInt(*view.ExperiencePerHour, text);
    text += " an hour)";
  }
  if (view.Kills != 0) {
    text += text.empty() ? "" : ", ";
    AppendGrouped(view.Kills, text);
    text += view.Kills == 1 ? " kill" : " kills";
  }
  if (!text.empty()) text += ". ";
  if (!view.Coins.empty()) {
    text += "Coins: ";
    // All kinds of coin are listed here, unlike in the summary; the cut of the finished text is
    // what bounds the length.
    for (std::size_t c = 0; c < view.Coins.size(); ++c) {
      text += c > 0 ? ", " : "";
      AppendGroupedInt(view.Coins[c].second, text);
      text += ' ';
      text += ShortName(view.Coins[c].first);
    }
    text += ". ";
  }
  if (AllDamage(view) > 0) {
    text += "Most damage: ";
    for (std::size_t p = 0; p < view.Players.size() && p < 3 && view.PlayerDamage[p] > 0; ++p) {
      text += p > 0 ? ", " : "";
      text += ShortName(view.Players[p]);
      text += ' ';
      AppendGroupedInt(view.PlayerDamage[p], text);
    }
    text += ". ";
  }
  text += "From " + file + ", ";
  AppendGrouped(view.Lines, text);
  text += view.Lines == 1 ? " line." : " lines.";
  // The cut comes last, over the whole text, so in a long description the file and its line count
  // are the first to go.
  AppendCut(text, kDescriptionChars, top.Description);

  // The full form is built first and measured in bytes; one of exactly kMostSummary still fits.
  top.Summary = SummaryOf(view, true);
  if (top.Summary.size() > kMostSummary) top.Summary = SummaryOf(view, false);
  return top;
}

// The flags returned tell the links, the layout and the colours what was written, so they have to
// come from this same call. Summary and Damage keep their default here and are left for the caller
// to set.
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
      AppendGroupedInt(view.FightExperience, out);
      out += " experience and ";
      AppendGrouped(view.FightKills, out);
      out += view.FightKills == 1 ? " kill" : " kills";
      out += ", of ";
      AppendGroupedInt(view.Experience, out);
      out += " and ";
      AppendGrouped(view.Kills, out);
      out += " in the whole capture";
    }
    out += ".</p>\n";
    if (charts && view.DamageCounted) {
      const TDamageChart chart(view, series);
      if (chart.Drawn()) {
        chart.Append(out, "fights", false);
        // The two drawings need different ids, because the title and description of each take
        // theirs from it: "fights-t" and "fights-n-t". The table of numbers, the series and the
        // others are taken from the wide chart alone.
        TDamageChart(view, series, kMostNarrowBars).Append(out, "fights-n", true);
        chart.AppendTable(out);
        sections.Charts = true;
        sections.Series = chart.Series();
        sections.Others = chart.Others();
      }
    }
    // Written whether or not there is a chart. The bars link to the rows of this table by fight
    // number, so a chart without it would have dead links.
    AppendFightsTable(view, out);
    out += "</section>\n";
  }
  // The section needs only one prompt, but a chart may still not be drawn from it. Then
  // AppendSingle writes the section's content, and Charts is not set, so that no chart rules are
  // written on its account.
  if (charts && !view.Prompts.empty()) {
    const THitPointsChart chart(view);
    sections.HitPoints = true;
    out += "<section class=c-sec aria-labelledby=hp>\n<h2 id=hp>Hit points</h2>\n";
    if (chart.Drawn()) {
      sections.Charts = true;
      sections.Mana = chart.Mana();
      chart.Append(out);
    } else {
      chart.AppendSingle(out);
    }
    out += "</section>\n";
  }
  return sections;
}

// The log's link comes with any other section but does not call for a list by itself. It stands
// after the summary and before the rest, the order of the page.
void AppendSectionLinks(const TSections& sections, std::string& out) {
  if (!sections.Summary && !sections.Fights && !sections.HitPoints && !sections.Damage) return;
  out += "<nav aria-label=Sections>";
  if (sections.Summary) out += "<a href=#summary>Summary</a>";
  out += "<a href=#log>Log</a>";
  if (sections.Fights) out += "<a href=#fights>Fights</a>";
  if (sections.HitPoints) out += "<a href=#hp>Hit points</a>";
  if (sections.Damage) out += "<a href=#damage>Damage summary</a>";
  out += "</nav>";
}

// Uses the same test as AppendSectionLinks, since the first rules serve those links. Further rules
// are added only for the sections that are there, which keeps the stylesheet short.
void AppendSectionLayout(const TSections& sections, std::string& css) {
  if (!sections.Summary && !sections.Fights && !sections.HitPoints && !sections.Damage) return;
  css +=
      "nav a{display:inline-block;margin-right:1.25rem;padding:.2rem 0}\n"
      ".c-sec h2{font-size:1.1rem;margin:1rem 0 .5rem}\n"
      ".sum a{color:inherit}\n";
  if (sections.Summary) {
    // A list tile spans two columns and goes back to plain text. Its ".c-list dd" rule outweighs
    // the large bold ".c-facts dd" by being the more specific.
    css +=
        ".c-facts{display:grid;grid-template-columns:repeat(auto-fill,minmax(9.5rem,1fr));"
        "gap:.5rem;margin:.5rem 0}\n"
        ".c-facts div{border:1px solid #808080;border-radius:.4rem;padding:.35rem .6rem}\n"
        ".c-facts .c-list{grid-column:span 2}\n"
        ".c-facts dt{font-size:.85rem}\n"
        ".c-facts dd{margin:0;font-size:1.4rem;font-weight:bold;overflow-wrap:anywhere}\n"
        ".c-facts a{color:inherit}\n"
        ".c-facts small{display:block;font-size:.85rem;font-weight:normal}\n"
        ".c-facts .c-list dd{font-size:1rem;font-weight:normal}\n"
        ".c-facts ol,.c-facts ul{margin:0;padding-left:1.25rem}\n";
  }
  if (sections.Fights) {
    css +=
        ".sum caption{text-align:left;font-weight:bold;padding:.25rem 0}\n"
        ".c-fights td{overflow-wrap:anywhere}\n"
        ".c-nw{white-space:nowrap}\n";
  }
  if (!sections.Charts) return;
  // Shapes are painted in currentColor, so a theme needs to set only color. The tap area is
  // transparent rather than none, because a shape without fill takes no clicks. The media query
  // has to stay after the plain ".c-nar" rule: both weigh the same, and the later one wins.
  css +=
      ".c-fig{margin:.5rem 0;max-width:48rem}\n"
      ".c-fig svg{display:block;width:100%;height:auto;"
      "font:12px system-ui,sans-serif}\n"
      ".c-fig text{fill:currentColor}\n"
      ".c-yl{text-anchor:end}\n"
      ".c-xl,.c-at{text-anchor:middle}\n"
      ".c-bars text{text-anchor:end}\n"
      ".c-gr{fill:none;stroke:currentColor;stroke-opacity:.3}\n"
      ".c-ax{fill:none;stroke:currentColor}\n"
      ".c-bars path{fill:currentColor}\n"
      ".c-tap{fill:transparent}\n"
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
      ".c-nar{display:none}\n"
      "@media (max-width:40rem){.c-fig svg{font-size:22px}.c-vt{display:none}"
      ".c-nar{display:block}.c-wid{display:none}}\n";
}

void AppendSectionColours(const TSections& sections, TPalette palette, bool light,
                          std::string& css) {
  if (!sections.Charts) return;
  // Worked out again from the palette, and so in the same order as the class numbers. The others'
  // class is k and this list's size, while the chart uses the series count it was given, so
  // AppendSessionSections has to be called with this size.
  const std::vector<TMark> series = SeriesColours(palette);
  auto rule = [&](std::string_view selector, TMark colour) {
    css += selector;
    css += "{color:";
    css += Hex(PageColourOf(colour, palette, light));
    css += "}\n";
  };
  // Only colours the chart used get a rule, and never more than the palette offers.
  for (std::size_t c = 0; c < sections.Series && c < series.size(); ++c) {
    rule(".k" + std::to_string(c), series[c]);
  }
  // The players past the colours are drawn in the class after the last colour's.
  if (sections.Others) rule(".k" + std::to_string(series.size()), TMark::Silver);
  if (sections.HitPoints) {
    rule(".c-hp", TMark::Green);
    // Cyan takes over where Blue does not fit the palette. The line is dashed as well, so it can
    // be told from the hit points without its colour.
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
