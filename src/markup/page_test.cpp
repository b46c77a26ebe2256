#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "markup/charts.h"
#include "markup/pagelog.h"
#include "markup/pagetext.h"
#include "text/decode.h"
#include "text/escape.h"

namespace tavrix {
namespace {

// A capture line cut where the colourizer might cut its working line, and the page's text of
// each piece.
TEST(PageText, PiecesOfTheWorkingLineMapBackToTheLine) {
  struct TCase {
    std::string raw;
    std::vector<std::size_t> cuts;  // offsets in the working line
    std::vector<std::string> pieces;
  };
  const TCase cases[] = {
      // Nothing escaped: the offsets are the line's own.
      {"Korrin (Warrior) - Frontrank", {7, 17}, {"Korrin ", "(Warrior) ", "- Frontrank"}},
      // Offsets past escaped bytes move back by what the entities added.
      {"a&b<c>d", {5, 10}, {"a&amp;", "b&lt;", "c&gt;d"}},
      // A cut inside an entity ("&am|p;"): the byte goes whole to the piece where it starts.
      {"Bob &(Gypsy)", {7, 9}, {"Bob &amp;", "", "(Gypsy)"}},
      // A cut inside a UTF-8 character: the character stays whole, in the first piece.
      {"Hp \xc3\xa9 - Backrank", {4, 5}, {"Hp \xc3\xa9", "", " - Backrank"}},
      // The same in an escaped line: the pieces after it still start where they do.
      {"\xc3\xa9<x", {1, 6}, {"\xc3\xa9", "&lt;", "x"}},
      // Not UTF-8: every byte a CP437 character, cut anywhere.
      {"\xc9\xcd\xbb box", {1, 2}, {"\xe2\x95\x94", "\xe2\x95\x90", "\xe2\x95\x97 box"}},
      // Quotes escaped, controls left out, TAB kept.
      {"say \"hi\"\x07\tnow\x1b[0m", {}, {"say &quot;hi&quot;\tnow[0m"}},
  };
  for (const TCase& c : cases) {
    std::string work;
    Escape(c.raw, TEscaping::Html, work);
    const bool utf8 = IsUtf8(c.raw);
    TRawCursor cursor(c.raw, work, utf8);
    std::vector<std::string> pieces;
    std::size_t from = cursor.RawAt(0);
    std::vector<std::size_t> ends = c.cuts;
    ends.push_back(work.size());
    for (std::size_t end : ends) {
      const std::size_t to = cursor.RawAt(end);
      std::string text;
      AppendPageText(std::string_view(c.raw).substr(from, to - from), utf8, text);
      pieces.push_back(text);
      from = to;
    }
    EXPECT_EQ(pieces, c.pieces) << c.raw;
  }
}

// What a line is besides its kind, by its text: the filters keep or hide it by that, and a screen
// of columns is set in a fixed font.
TEST(PageLines, FlagsOfTheirText) {
  TMessageKind other, fight, chat;
  fight.Combat = true;
  chat.Chat = true;
  struct TCase {
    std::string raw;
    const TMessageKind& kind;
    bool recognized;
    std::uint32_t flags;
  } cases[] = {
      {"You gain 30 experience.", other, false, kFightFlag},
      {"You gain nothing.", other, false, 0},
      {"The cave rat collapses with a gurgle.", other, false, kFightFlag},
      {"The goblin curls up and dies.", other, false, kFightFlag},
      {"You are dead!", other, false, kFightFlag},
      // A room's name or its exits are never deaths, nor a line of a fight's kind a flag more.
      {"Dead Man's Pass, where the goblin dies", other, true, 0},
      {"You gain 30 experience.", fight, false, 0},
      {"Korrin says \"well fought\"", other, true, kTalkFlag},
      {"Violet says (to you) \"{ok}\"", other, false, kTalkFlag},
      {"[HP=38/MA=10]:--- Telepath Sent to Renee ---", fight, false, kTalkFlag},
      {"[HP=49]:You say \"@do eq glo\"", fight, false, kTalkFlag},
      {"--- Telepath Sent to Renee ---", chat, false, 0},
      {"The sign says nothing of \"quotes\" here, far from its speaker and then some more words",
       other, false, 0},
      // Columns: blanks that line words up, a deep indent, a rule, box drawing.
      {"torch                         870          Free", other, false, kColumnsFlag},
      {"          Grak Stonehand   -  Grunt   ", other, false, kColumnsFlag},
      {"      ===================", other, false, kColumnsFlag},
      {"+----------+", other, false, kColumnsFlag},
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 a box", other, false, kColumnsFlag},
      {"\xC9\xCD\xBB box drawn by the BBS", other, false, kColumnsFlag},
      // Prose is not: two blanks after a sentence, a paragraph's indent, blanks at the end.
      {"He moves cautiously, and is likable.  Violet nods.", other, false, 0},
      {"    The walls here are slick with moss", other, false, 0},
      {"Lives/CP:      9/0    ", other, false, kColumnsFlag},
      {"You have the following keys:  black star key.", other, false, 0},
      {"trailing blanks   ", other, false, 0},
      {"--- Telepath Sent to Renee ---", other, false, kTalkFlag},
  };
  for (const TCase& c : cases) {
    bool plain = true;
    for (const char ch : c.raw) plain = plain && ch >= 0x20 && ch < 0x7F && ch != '"';
    EXPECT_EQ(LineFlagsOf(c.raw, c.kind, c.recognized, plain), c.flags) << c.raw;
  }
}

// A view whose figures count deaths: the summary and the table of the fights say who died, and
// link to the line; one without them has no word of deaths.
TEST(PageSessions, DeathsShownWhenTheFiguresCountThem) {
  TSessionView view;
  view.Lines = 40;
  view.DamageCounted = true;
  view.Players = {"Korrin", "Renee"};
  view.PlayerDamage = {30, 12};
  TFightView fight;
  fight.Number = 1;
  fight.FirstLine = 2;
  fight.LastLine = 9;
  fight.Damage = {{0, 30}, {1, 12}};
  fight.Monsters = {"cave rat"};
  view.Fights.push_back(fight);
  for (const bool counted : {false, true}) {
    view.DeathsCounted = counted;
    view.Deaths.clear();
    view.Fights[0].Deaths.clear();
    if (counted) {
      view.Deaths = {{"Renee", 7, ""}};
      view.Fights[0].Deaths = {{"Renee", 7, ""}};
    }
    std::string sections;
    AppendSessionSections(view, false, 8, sections);
    const TPageTop top = PageTopOf(view, "fight.txt");
    EXPECT_EQ(sections.find("<th scope=col>Deaths") != std::string::npos, counted) << sections;
    EXPECT_EQ(sections.find("<a href=#L7>Renee</a>") != std::string::npos, counted) << sections;
    EXPECT_EQ(top.Summary.find("<dt>Deaths<dd>1") != std::string::npos, counted) << top.Summary;
    // The monsters and each player's damage, in every case.
    EXPECT_NE(sections.find("Monsters </span>cave rat"), std::string::npos);
    EXPECT_NE(sections.find("By player </span><span class=c-nw>Korrin 30</span>, <span "
                            "class=c-nw>Renee 12</span>"),
              std::string::npos);
  }
}

// The top of the page names the session: the player's name when the statistics screen shows it,
// else the capture's; the figures in the title and the description, grouped; names cut short,
// every part within the room kept for it.
TEST(PageSessions, TheTopOfThePage) {
  TSessionView view;
  view.Lines = 2185;
  view.Experience = 155980;
  view.Kills = 3;
  view.DurationMinutes = 60;
  view.ExperiencePerHour = 155980;
  view.Coins = {{"gold crowns", 24}};
  for (int i = 0; i < 1920; ++i) view.Fights.push_back(TFightView{});
  TPageTop top = PageTopOf(view, "fight.txt");
  EXPECT_EQ(top.Heading, "fight.txt");
  EXPECT_EQ(top.Title, "fight.txt: 1,920 fights, 155,980 experience");
  EXPECT_EQ(top.Description,
            "1,920 fights, 155,980 experience (155,980 an hour), 3 kills. Coins: 24 gold crowns. "
            "From fight.txt, 2,185 lines.");
  EXPECT_NE(top.Summary.find("<dt>Experience per hour<dd>155,980<small>over 60 minutes"),
            std::string::npos);
  view.Player = "Gribble";
  top = PageTopOf(view, "fight.txt");
  EXPECT_EQ(top.Title, "Gribble's session: 1,920 fights, 155,980 experience");
  EXPECT_EQ(top.Source, "fight.txt, 2,185 lines");

  // The longest: names of quotes, each a character of six bytes, more of everything than shown.
  const std::string quotes(200, '"');
  view.Player = quotes;
  view.Experience = view.FightExperience = std::numeric_limits<std::int64_t>::min();
  view.Kills = std::numeric_limits<std::uint64_t>::max();
  view.ExperiencePerHour = view.DurationMinutes = std::numeric_limits<std::int64_t>::min();
  view.DamageCounted = view.DeathsCounted = true;
  for (int i = 0; i < 30; ++i) {
    view.Players.push_back(quotes + std::to_string(i));
    view.PlayerDamage.push_back(std::numeric_limits<std::int64_t>::max() / 40);
    view.Coins.emplace_back(quotes + std::to_string(i), std::numeric_limits<std::int64_t>::min());
    view.Deaths.push_back({quotes, std::numeric_limits<std::uint64_t>::max(), ""});
  }
  view.Lowest = TPromptPoint{std::numeric_limits<std::uint64_t>::max(),
                             std::numeric_limits<std::int64_t>::min(), std::nullopt};
  const std::string file(300, '&');
  top = PageTopOf(view, file);
  const TPageTop most = TPageTop::Most(file);
  EXPECT_LE(top.Heading.size(), most.Heading.size());
  EXPECT_LE(top.Source.size(), most.Source.size());
  EXPECT_LE(top.Title.size(), most.Title.size());
  EXPECT_LE(top.Description.size(), most.Description.size());
  EXPECT_LE(top.Summary.size(), most.Summary.size());
  EXPECT_NE(top.Summary.find("and 22 more"), std::string::npos);
  EXPECT_EQ(top.Heading.find(quotes), std::string::npos) << "a name cut short";
}

}  // namespace
}  // namespace tavrix
