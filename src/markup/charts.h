// The page's sections of a session's figures: the summary at the top (who played, the fights,
// the experience, kills, coins and the most damage), the fights (a table of them and a chart of
// the damage each player dealt in each) and the hit points of the prompts over the capture (a
// chart). The charts are inline SVG drawn here, each with its title and description, a legend
// and, after it, a table of the numbers it draws, collapsed; they take the page's width and
// colours, and the stylesheet's rules for them come from here too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "markup/marks.h"
#include "markup/palette.h"
#include "markup/session.h"

namespace tavrix {

// The damage chart's bars: the fights with the most damage when there are more; on a narrow
// screen fewer, each wide enough to tap.
inline constexpr std::size_t kMostBars = 60;
inline constexpr std::size_t kMostNarrowBars = 10;
// Of more prompts than twice this, the hit points chart draws the extremes of each of this many
// stretches of lines.
inline constexpr std::size_t kPromptColumns = 60;

// What the sections written need of the rest of the page.
struct TSections {
  bool Summary = false;    // the summary at the top
  bool Fights = false;     // the fights' section
  bool HitPoints = false;  // the hit points' section
  bool Charts = false;     // any chart
  std::size_t Series = 0;  // the players' colours drawn: classes k0, k1, ...
  bool Others = false;     // the players past those colours, drawn together
  bool Mana = false;       // the hit points chart's mana line
  bool Damage = false;     // the damage summary, which the page writes itself
};

// The colours for the players' bars in a palette, in the order they are handed out: those that
// stand out from the page (3:1) in every theme of the palette, and from each other.
std::vector<TMark> SeriesColours(TPalette palette);

// What the top of the page says of the session, as page text: its heading ("Gribble's session",
// or the capture's file name) and what the capture is under it ("fight.txt, 2,185 lines"), the
// document's title and description, for a link to it posted elsewhere ("Gribble's session: 12
// fights, 4,210 experience"), and the summary section (empty when the session shows nothing to
// sum up). Each is at most as long as Most's, so that a page can keep room for them before it
// knows them.
struct TPageTop {
  std::string Heading, Source, Title, Description, Summary;
  // Blanks as long as the longest of each, for a capture of that file name.
  static TPageTop Most(std::string_view fileName);
};
TPageTop PageTopOf(const TSessionView& view, std::string_view fileName);
// Of a page that shows no session figures.
TPageTop PageTopOf(std::string_view fileName);

// Appends the sections of the view after the log. charts: whether to draw; series: how many
// colours there are for players.
TSections AppendSessionSections(const TSessionView& view, bool charts, std::size_t series,
                                std::string& out);

// Links to the sections written, for the top of the page.
void AppendSectionLinks(const TSections& sections, std::string& out);

// The stylesheet's rules of the sections: their layout, and their colours in one theme.
void AppendSectionLayout(const TSections& sections, std::string& css);
void AppendSectionColours(const TSections& sections, TPalette palette, bool light,
                          std::string& css);

}  // namespace tavrix
