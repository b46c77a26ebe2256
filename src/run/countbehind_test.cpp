#include "run/countbehind.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "stats/reportfile.h"

namespace tavrix {
namespace {

auto Figures(const player_rec& r) {
  return std::tie(r.Name, r.Listed, r.Kind, r.Crits, r.Hits, r.Misses, r.SpellHits, r.CritDamage,
                  r.HitDamage, r.SpellDamage, r.SpecialDamage, r.SurpriseDamage, r.TimesStruck,
                  r.TimesMissed, r.TimesDodged, r.DamageTaken, r.TotalDamage, r.GlancingHits,
                  r.DodgedMisses, r.Surprises, r.Specials);
}

// Counted on the thread, lists handed over at any size and the last one by Finish, the ledger
// ends as it does counted line by line: the same players in the same slots, with the same
// figures.
TEST(CountBehind, CountsAsTheRunsThreadWould) {
  const TRoster roster{{"player=Bob", "player=Al", "monster=orc", "player=Cyn", "monster=rat"}};
  TDamageLedger direct(roster), behind(roster);
  constexpr TDamageKind kKinds[] = {TDamageKind::None,      TDamageKind::Hit,
                                    TDamageKind::Miss,      TDamageKind::Spell,
                                    TDamageKind::RoomSpell, TDamageKind::Special};
  {
    TCountBehind counting(behind, nullptr);
    std::uint32_t random = 11;
    auto next = [&random](std::uint32_t n) {
      random = random * 1103515245u + 12345u;
      return (random >> 8) % n;
    };
    for (int i = 0; i < 30000; ++i) {
      TStrike strike;
      strike.Damage = static_cast<std::int32_t>(next(50));
      strike.Critical = next(5) == 0;
      strike.Surprise = !strike.Critical && next(7) == 0;
      strike.Dodged = next(4) == 0;
      strike.Deflected = !strike.Dodged && next(6) == 0;
      // Roster names, "You" and nobody.
      const auto party = [&] { return static_cast<TNameId>(next(7)) - 2; };
      const TCountBehind::TCount count{kKinds[next(std::size(kKinds))], party(), party(), strike};
      direct.Count(count.Kind, count.Source, count.Target, count.Strike);
      counting.Add(count);
      if (next(100) == 0) counting.Hand();
      counting.HandWhenFull();
    }
    counting.Finish();
  }
  ASSERT_GT(direct.Combatants().Size(), 3);
  ASSERT_EQ(behind.Combatants().Size(), direct.Combatants().Size());
  for (int slot = 1; slot <= direct.Combatants().Size(); ++slot) {
    EXPECT_EQ(Figures(behind.Combatants()[slot]), Figures(direct.Combatants()[slot]))
        << "slot " << slot;
  }
  EXPECT_GT(direct.Combatants()[1].TotalDamage, 0);
}

std::string JsonOf(const TSessionReport& report) {
  std::string json;
  WriteReportJson(report, [&json](std::string_view text) { json += text; });
  return json;
}

// The report built on the thread from the lines it may read (and the line after each) is the one
// built from every line on the run's thread: the fights, their ends (a "*Combat Off*" is felt by
// the line after it), the experience, the coins and the prompts, with the strikes counted between.
TEST(CountBehind, ReportsAsTheRunsThreadWould) {
  const TRoster roster{{"player=Bob", "monster=orc"}};
  const std::string longOff = std::string(70000, ' ') + "*Combat Off*";
  const std::vector<std::string> lines = {"*Combat Engaged*",
                                          "*Combat Off*",
                                          "  *Combat Off* ",
                                          longOff,
                                          "You gain 20 experience.",
                                          "You picked up 3 gold coins.",
                                          "[HP=48/MA=20]:",
                                          "[HX=1]",
                                          "",
                                          "   ",
                                          "Bob hits the orc for 5 damage!",
                                          "Yo gain"};
  TDamageLedger directLedger(roster), behindLedger(roster);
  TReportBuilder direct(&directLedger, std::nullopt), behind(&behindLedger, std::nullopt);
  std::uint32_t random = 5;
  auto next = [&random](std::uint32_t n) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % n;
  };
  std::uint64_t n = 0;
  {
    TCountBehind counting(behindLedger, &behind);
    for (int i = 0; i < 20000; ++i) {
      const std::string& line = lines[next(static_cast<std::uint32_t>(lines.size()))];
      ++n;
      direct.Line(n, line);
      counting.Line(n, line);
      if (next(3) == 0) {
        TStrike strike;
        strike.Damage = static_cast<std::int32_t>(next(30));
        const TCountBehind::TCount count{TDamageKind::Hit, 0, 1, strike};
        directLedger.Count(count.Kind, count.Source, count.Target, count.Strike);
        counting.Add(count);
      }
      if (next(50) == 0) counting.HandWhenFull();
      if (next(500) == 0) counting.Hand();
    }
    counting.Finish();
  }
  const TSessionReport want = direct.Finish(n), got = behind.Finish(n);
  ASSERT_GT(want.Fights.size(), 100u);
  ASSERT_GT(want.PromptCount, 100u);
  EXPECT_EQ(JsonOf(got), JsonOf(want));
}

}  // namespace
}  // namespace tavrix
