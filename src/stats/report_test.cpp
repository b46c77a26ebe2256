#include "stats/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "rules/classifier.h"
#include "stats/reportfile.h"
#include "stats/summary.h"

namespace tavrix {
namespace {

TSessionReport ReportOf(const std::vector<std::string>& lines,
                        std::optional<std::int64_t> duration = std::nullopt) {
  TReportBuilder builder(nullptr, duration);
  std::uint64_t n = 0;
  for (const std::string& line : lines) builder.Line(++n, line);
  return builder.Finish(n);
}

TEST(ReportFights, FromTheMarkers) {
  using E = TFightEnd;
  struct TSpan {
    std::uint64_t First, Last;
    TFightEnd End;
    bool operator==(const TSpan&) const = default;
  };
  struct Case {
    std::vector<std::string> lines;
    std::vector<TSpan> fights;
  } cases[] = {
      {{"a", "*Combat Engaged*", "b", "*Combat Off*", "c"}, {{2, 4, E::CombatOff}}},
      // Two in a row: the first fight ends before the second.
      {{"*Combat Engaged*", "*Combat Engaged*", "b", "*Combat Off*"},
       {{1, 1, E::CombatEngaged}, {2, 4, E::CombatOff}}},
      // An end without a fight, and a second end, are no fights.
      {{"*Combat Off*", "*Combat Engaged*", "*Combat Off*", "*Combat Off*"},
       {{2, 3, E::CombatOff}}},
      {{"a", "*Combat Engaged*", "b"}, {{2, 3, E::EndOfCapture}}},
      {{"*Combat Engaged*"}, {{1, 1, E::EndOfCapture}}},
      // Blanks around a marker do not matter; anything else on its line does, and so does case.
      {{"  *Combat Engaged*\t", "*Combat O", "x *Combat Off*", "*combat off*", " *Combat Off* "},
       {{1, 5, E::CombatOff}}},
      {{"Bob says *Combat Engaged*", "", "*Combat Engaged*!"}, {}},
  };
  for (const Case& c : cases) {
    const TSessionReport report = ReportOf(c.lines);
    std::vector<TSpan> got;
    for (const TFight& f : report.Fights) got.push_back({f.FirstLine, f.LastLine, f.End});
    EXPECT_EQ(got, c.fights) << c.lines.front();
    EXPECT_EQ(report.Lines, c.lines.size());
    EXPECT_FALSE(report.DamageCounted);
  }
}

TEST(ReportExperience, KillsAndUnreadLines) {
  const TSessionReport report = ReportOf({
      "You gain 10 experience.",  // before any fight: the session's only
      "*Combat Engaged*", "You gain 100 experience.",
      "You gain 400 ex",  // cut short
      "You gain 55 ",
      "You gain 99999999999999999999 experience.",  // past 64 bits
      "You gain a level!",                          // no experience line at all
      "you gain 5 experience.", "You gain 7 experience.  ", "*Combat Off*", "*Combat Engaged*",
      "*Combat Off*",
      "You gain 9223372036854775807 experience.",  // the total would leave the range
  });
  EXPECT_EQ(report.Experience, 117);
  EXPECT_EQ(report.Kills, 3u);
  EXPECT_EQ(report.FightExperience, 107);
  EXPECT_EQ(report.FightKills, 2u);
  EXPECT_EQ(report.UnreadExperienceLines, 4u);
  ASSERT_EQ(report.Fights.size(), 2u);
  EXPECT_EQ(report.Fights[0].Experience, 107);
  EXPECT_EQ(report.Fights[0].Kills, 2u);
  EXPECT_EQ(report.Fights[1].Experience, 0);
  EXPECT_EQ(report.ExperiencePerFight, 54);  // 107 / 2, halves to the even one
  EXPECT_FALSE(report.ExperiencePerHour);    // no duration, no rate
}

TEST(ReportExperience, PerHourOnlyWithADuration) {
  struct Case {
    std::int64_t experience, minutes;
    std::optional<std::int64_t> perHour;
  } cases[] = {
      {150, 7, 1286},  // 1285.7
      {1, 120, 0},     // 0.5 goes to the even 0
      {3, 120, 2},     // 1.5 goes to 2
      {0, 30, 0},
      {9223372036854775807, 1, std::nullopt},  // past the range: not given
      {9223372036854775807, 60, 9223372036854775807},
  };
  for (const Case& c : cases) {
    const TSessionReport report =
        ReportOf({"You gain " + std::to_string(c.experience) + " experience."}, c.minutes);
    EXPECT_EQ(report.ExperiencePerHour, c.perHour) << c.experience << " in " << c.minutes;
    EXPECT_EQ(report.DurationMinutes, c.minutes);
  }
  EXPECT_FALSE(ReportOf({}).ExperiencePerFight);  // no fight, no average
}

TEST(ReportCoins, PerNameInTheOrderFirstSeen) {
  const TSessionReport report = ReportOf({
      "You picked up 15 copper farthings", "You picked up 1 gold crown",
      "You picked up 3 silver nobles.", "You picked up 2 gold crowns", "You picked up 1 runic coin",
      "You picked up 10 copper farthings",
      "You picked up a torn map.",  // no coins
      "You picked up 15",           // cut short: no name
      "You picked up 5silver", "You picked up 18446744073709551616 copper farthings",
      "You picked up 9223372036854775807 copper farthings",  // the sum would leave the range
  });
  ASSERT_EQ(report.Coins.size(), 4u);
  const std::pair<std::string, std::int64_t> want[] = {
      {"copper farthings", 25}, {"gold crowns", 3}, {"silver nobles", 3}, {"runic coins", 1}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(report.Coins[i].Name, want[i].first);
    EXPECT_EQ(report.Coins[i].Amount, want[i].second);
  }
  EXPECT_EQ(report.Coins[0].Pickups, 2u);
  EXPECT_EQ(report.UnreadCoinLines, 4u);
}

// A long run of random combat lines between random markers, counted by a ledger as a run counts
// them: each fight's figures are what the table gained over the fight's lines, and the fights
// with the part outside them give the whole capture.
TEST(ReportPlayers, FightsAndTheRestGiveTheWholeCapture) {
  const TRoster roster({"player=Bob", "player=Al", "monster=orc", "monster=rat", "player=Cyn",
                        "player=Dee", "player=You"});
  TDamageLedger ledger(roster);
  TReportBuilder builder(&ledger, std::nullopt);
  std::mt19937 random(17);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // The table after every line, with a slot for every name.
  std::vector<std::map<std::string, player_rec>> after(1);
  auto snapshot = [&] {
    std::map<std::string, player_rec> table;
    for (int s = 1; s <= ledger.Combatants().Size(); ++s) {
      table[ledger.Combatants()[s].Name] = ledger.Combatants()[s];
    }
    after.push_back(std::move(table));
  };
  const std::string lines[] = {"*Combat Engaged*",
                               "*Combat Off*",
                               "Bob critically hits",
                               "Bob surprise hits",
                               "they dodge",
                               "it glances off",
                               "a miss",
                               "a hit"};
  const TDamageKind kinds[] = {TDamageKind::Hit, TDamageKind::Miss, TDamageKind::Spell,
                               TDamageKind::RoomSpell, TDamageKind::Special};
  std::uint64_t n = 0;
  for (int i = 0; i < 3000; ++i) {
    const int roll = below(20);
    const std::string& line = roll < 2 ? lines[roll] : lines[2 + below(6)];
    builder.Line(++n, line);
    if (roll >= 2) {
      // Parties: anyone of the roster, "You" or nobody; Cyn and Dee come late into the capture.
      auto party = [&]() -> TNameId {
        const TNameId pool[] = {0, 1, 2, 3, 6, kYouName, kNoName, 4, 5};
        return pool[below(i < 1500 ? 7 : 9)];
      };
      const TDamageKind kind = kinds[below(5)];
      TStrike strike = ReadStrike(line, kind);
      strike.Damage = below(40) - 5;
      ledger.Count(kind, party(), party(), strike);
    }
    snapshot();
  }
  const TSessionReport report = builder.Finish(n);
  ASSERT_GT(report.Fights.size(), 100u);
  ASSERT_FALSE(report.OutsideFights.empty());

  auto expectSame = [](const player_rec& got, const player_rec& want, const std::string& where) {
    EXPECT_TRUE(NoCounts(Difference(got, want))) << where << " " << got.Name;
  };
  std::map<int, player_rec> sum;
  for (const TFight& fight : report.Fights) {
    const std::string where = "fight at " + std::to_string(fight.FirstLine);
    std::size_t players = 0;
    for (const auto& [name, now] : after[fight.LastLine]) {
      const auto before = after[fight.FirstLine - 1].find(name);
      const player_rec gained =
          before == after[fight.FirstLine - 1].end() ? now : Difference(now, before->second);
      if (now.Kind != TKind::Player || NoCounts(gained)) continue;
      ++players;
      const auto it = std::find_if(fight.Players.begin(), fight.Players.end(),
                                   [&](const TPlayerFigures& p) { return p.Counts.Name == name; });
      ASSERT_NE(it, fight.Players.end()) << where << " " << name;
      expectSame(it->Counts, gained, where);
    }
    EXPECT_EQ(fight.Players.size(), players) << where;
    for (const TPlayerFigures& p : fight.Players) {
      sum[p.Slot] = sum.count(p.Slot) ? Sum(sum[p.Slot], p.Counts) : p.Counts;
    }
    for (std::size_t k = 1; k < fight.Players.size(); ++k) {
      EXPECT_GE(fight.Players[k - 1].Counts.TotalDamage, fight.Players[k].Counts.TotalDamage);
    }
  }
  for (const TPlayerFigures& p : report.OutsideFights) {
    sum[p.Slot] = sum.count(p.Slot) ? Sum(sum[p.Slot], p.Counts) : p.Counts;
  }
  ASSERT_EQ(report.Players.size(), 5u);  // Bob, Al, Cyn, Dee, You
  for (const TPlayerFigures& whole : report.Players) {
    expectSame(whole.Counts, ledger.Combatants()[whole.Slot], "capture");
    expectSame(sum[whole.Slot], whole.Counts, "fights and the rest");
  }
}

TEST(ReportFile, NamesAreQuotedAndDecoded) {
  TSessionReport report;
  report.Capture = "caf\x82 \"log\".txt";  // not UTF-8: read as CP437
  report.DamageCounted = true;
  TPlayerFigures player;
  player.Counts.Name = "Bob, \"the\" bold";
  player.Counts.Hits = 3;
  report.Players.push_back(player);
  const std::string json = ReportJson(report);
  EXPECT_NE(json.find(R"("capture": "café \"log\".txt")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"name": "Bob, \"the\" bold", "hits": 3,)"), std::string::npos);
  EXPECT_NE(json.find(R"("hit_percent": 100,)"), std::string::npos);
  EXPECT_NE(json.find(R"("outside_fights": [])"), std::string::npos);
  const std::string csv = ReportCsv(report);
  EXPECT_NE(csv.find("\r\ncapture,,,,,0,0,\"Bob, \"\"the\"\" bold\",3,"), std::string::npos) << csv;
  report.DamageCounted = false;
  report.Players.clear();
  EXPECT_EQ(ReportJson(report).find("players"), std::string::npos);
}

TEST(ReportPrompts, TheFormsOfAPrompt) {
  struct Case {
    const char* line;
    std::optional<TPromptPoint> prompt;  // its line number left 0
  } cases[] = {
      {"[HP=48/MA=20]:", TPromptPoint{0, 48, 20}},
      {"[HP=55]:look west", TPromptPoint{0, 55, std::nullopt}},
      {"[HP=52 (Resting) ]:", TPromptPoint{0, 52, std::nullopt}},
      {"[HP=35/MA=22]: (Resting) par", TPromptPoint{0, 35, 22}},
      {"[HP=16/MA=43 (Resting) ]:sn", TPromptPoint{0, 16, 43}},
      {"[HP=338/KAI=28]:bs gnoll axeman", TPromptPoint{0, 338, std::nullopt}},
      {"[HP=-3/MA=0]:", TPromptPoint{0, -3, 0}},
      // Cut short: the last number may have lost digits.
      {"[HP=45", std::nullopt},
      {"[HP=42/MA=29", std::nullopt},
      {"[HP=9par", std::nullopt},
      {"[HP=52 (Resting", std::nullopt},
      {"[HP=]:", std::nullopt},
      {"[HP=12/MA=]:", std::nullopt},
      {"[HP=12/=3]:", std::nullopt},
      {"[HP=99999999999999999999]:", std::nullopt},
      // No prompt: elsewhere in the line, in other cases, another's figures.
      {" [HP=40]:", std::nullopt},
      {"[hp=40]:", std::nullopt},
      {"Borin telepaths: {HP=52/52,MA=16/18}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadPrompt(c.line), c.prompt) << c.line;

  // Through the builder: numbered, counted, the first of the lowest, whether any shows mana.
  TReportBuilder builder(nullptr, std::nullopt);
  const char* lines[] = {"[HP=40]:", "x", "[HP=9par", "[HP=12 (Resting) ]:", "[HP=12/MA=3]:"};
  std::uint64_t n = 0;
  for (const char* line : lines) builder.Line(++n, line);
  const TSessionReport report = builder.Finish(n);
  const std::vector<TPromptPoint> want = {{1, 40, std::nullopt}, {4, 12, std::nullopt}, {5, 12, 3}};
  EXPECT_EQ(report.Prompts, want);
  EXPECT_EQ(report.PromptOutline, want);
  EXPECT_EQ(report.PromptCount, 3u);
  EXPECT_EQ(report.LowestPrompt, want[1]);
  EXPECT_TRUE(report.Mana);
  // Not kept when not asked for; the outline is there all the same.
  TReportBuilder light(nullptr, std::nullopt, TReportKeep{true, false});
  n = 0;
  for (const char* line : lines) light.Line(++n, line);
  const TSessionReport brief = light.Finish(n);
  EXPECT_TRUE(brief.Prompts.empty());
  EXPECT_EQ(brief.PromptOutline, want);
}

// The outline of many prompts against the same worked out by brute force: the stretches' width is
// the least power of two that the last line needs, and of each stretch the first lowest and the
// first highest are kept.
TEST(ReportPrompts, TheOutlineKeepsEachStretchsLowestAndHighest) {
  std::mt19937_64 random(7);
  for (const std::uint64_t lines :
       {std::uint64_t{2000}, std::uint64_t{2049}, std::uint64_t{300000}}) {
    TPromptOutline outline;
    std::vector<TPromptPoint> all;
    for (std::uint64_t line = 1; line <= lines; ++line) {
      if (random() % 3 == 0) continue;  // not every line a prompt
      const TPromptPoint p{line, static_cast<std::int64_t>(random() % 50), std::nullopt};
      outline.Add(p);
      all.push_back(p);
    }
    std::uint64_t width = 1;
    while ((all.back().Line - 1) / width >= TSessionView::kPromptStretches) width *= 2;
    std::map<std::uint64_t, std::pair<TPromptPoint, TPromptPoint>> stretches;
    for (const TPromptPoint& p : all) {
      const auto [at, added] = stretches.try_emplace((p.Line - 1) / width, p, p);
      if (p.Hp < at->second.first.Hp) at->second.first = p;
      if (p.Hp > at->second.second.Hp) at->second.second = p;
    }
    std::vector<TPromptPoint> want;
    for (const auto& [index, s] : stretches) {
      const auto [a, b] =
          std::minmax(s.first, s.second,
                      [](const TPromptPoint& x, const TPromptPoint& y) { return x.Line < y.Line; });
      want.push_back(a);
      if (b.Line != a.Line) want.push_back(b);
    }
    EXPECT_EQ(outline.Points(), want) << lines;
    EXPECT_LE(want.size(), 2 * TSessionView::kPromptStretches);
    if (lines <= TSessionView::kPromptStretches) {
      EXPECT_EQ(want, all);
    }
  }
}

}  // namespace
}  // namespace tavrix
