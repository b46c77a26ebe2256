// What a form shows of the session report beside its log, and the times of its fights.
#include <algorithm>
#include <optional>

#include "stats/report.h"
#include "stats/reportread.h"
#include "stats/summary.h"

namespace tavrix {

using namespace reportread;

// None unless both ends carry a time and the end is not before the start. Equal times give 0
// rather than none, and PerMinute counts on that difference.
std::optional<std::int64_t> FightSeconds(const TFight& fight) {
  if (!fight.StartTime || !fight.EndTime || *fight.EndTime < *fight.StartTime) return std::nullopt;
  return *fight.EndTime - *fight.StartTime;
}

// Scales the amount to a minute and rounds: 50 over 7 seconds is 3000 / 7 = 428.57, so 429. A
// fight of 0 seconds counts as one second, so 50 gives 3000. None without usable times or for a
// negative amount.
std::optional<std::int64_t> PerMinute(const TFight& fight, std::int64_t amount) {
  const std::optional<std::int64_t> seconds = FightSeconds(fight);
  if (!seconds || amount < 0) return std::nullopt;
  // Widened before the multiplication, so that amount * 60 cannot overflow. The lower bound of 1
  // keeps the divisor above 0, as Rounded requires.
  return Rounded(static_cast<unsigned __int128>(amount) * 60,
                 static_cast<unsigned __int128>(std::max<std::int64_t>(*seconds, 1)));
}

// The session's players go first, because that pass fills the slot index the fights look their
// players up in. Deaths are gathered from the fights and then from outside them, and sorted only
// once both are in.
TSessionView SessionViewOf(const TSessionReport& report) {
  TSessionView view;
  view.Lines = report.Lines;
  view.FirstLine = report.Parts.empty() ? 1 : report.Parts.front().First;
  view.LastLine = report.Parts.empty() ? report.Lines : report.Parts.back().Last;
  view.DamageCounted = report.DamageCounted;
  // A player's place in the view, by its slot in the ledger.
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  // Grows to the highest slot seen, with kNone in the gaps: players of slots 3 and 1, in that
  // order, leave {kNone, 1, kNone, 0}.
  std::vector<std::uint32_t> index;
  for (std::size_t p = 0; p < report.Players.size(); ++p) {
    const TPlayerFigures& player = report.Players[p];
    // Healers and the dead are taken before the damage test below, or a player who only healed or
    // died would be missing from both lists.
    if (player.Combat.HealingDone > 0) {
      view.Healers.emplace_back(player.Counts.Name, player.Combat.HealingDone);
    }
    if (player.Combat.Deaths > 0) view.Dead.emplace_back(player.Counts.Name, player.Combat.Deaths);
    // Those only heals or deaths name have no damage to show.
    if (!player.Damage || player.Slot < 1) continue;
    // Slots below 1 were skipped above, so the cast cannot wrap to a huge index.
    const auto slot = static_cast<std::size_t>(player.Slot);
    if (index.size() <= slot) index.resize(slot + 1, kNone);
    // Must be set before the name is added, while the size is still the place the name will get.
    index[slot] = static_cast<std::uint32_t>(view.Players.size());
    view.Players.push_back(player.Counts.Name);
    view.PlayerDamage.push_back(player.Counts.TotalDamage);
    // Breakdowns run parallel to the report's players, by p and not by slot. If there are fewer of
    // them, only the last players go without, so a breakdown keeps the same place as its player in
    // the view.
    if (p < report.Breakdowns.size()) {
      const TPlayerBreakdown& b = report.Breakdowns[p];
      TSessionView::TBreakdown& into = view.Breakdowns.emplace_back();
      for (const TAbilityFigures& a : b.Abilities) {
        // An ability that never hit shows 0, as there is nothing to divide by. Halves go to the
        // even number: 25 damage in 2 hits averages 12.
        const std::int64_t average =
            a.Hits > 0 ? RoundedQuotient(a.Damage, static_cast<std::int64_t>(a.Hits)) : 0;
        into.Abilities.push_back(
            {a.Name, a.Uses, a.Hits, a.Crits, a.Misses, a.Damage, a.Best, average});
      }
      auto shares = [](const std::vector<TShareFigures>& from,
                       std::vector<TSessionView::TShare>& to) {
        // An unnamed other side keeps its share under an empty name, whereas unnamed killers below
        // are dropped.
        for (const TShareFigures& s : from)
          to.push_back({s.Other.Name.value_or(""), s.Times, s.Damage});
      };
      shares(b.Targets, into.Targets);
      shares(b.TakenFrom, into.TakenFrom);
    }
  }
  view.Analysed = report.Analysed;
  for (const THealFigures& heal : report.Heals) {
    view.Heals += heal.Casts;
    view.Healing += heal.Healing;
  }
  for (const TKillerFigures& killer : report.Killers) {
    if (killer.Killer.Name) view.Killers.emplace_back(*killer.Killer.Name, killer.KillingBlows);
  }
  // Largest first; the stable sorts leave equal figures in the report's order.
  auto most = [](const auto& a, const auto& b) { return a.second > b.second; };
  std::stable_sort(view.Healers.begin(), view.Healers.end(), most);
  std::stable_sort(view.Dead.begin(), view.Dead.end(), most);
  view.Fights.reserve(report.Fights.size());
  for (const TFight& fight : report.Fights) {
    TFightView f;
    f.Number = fight.Number;
    f.FirstLine = fight.FirstLine;
    f.LastLine = fight.LastLine;
    f.End = fight.End;
    f.Experience = fight.Experience;
    f.Kills = fight.Kills;
    // The targets come the most damage taken first, and so do the monsters the analysis found,
    // those the roster does not list among them.
    if (!fight.Targets.empty() && fight.Targets.front().DamageTaken > 0) {
      f.MostTaken = fight.Targets.front().Name;
      f.MostTakenDamage = fight.Targets.front().DamageTaken;
    }
    // Strictly more, so on equal damage the target found above stays.
    if (!fight.Monsters.empty() && fight.Monsters.front().DamageTaken > f.MostTakenDamage) {
      f.MostTaken = fight.Monsters.front().Name;
      f.MostTakenDamage = fight.Monsters.front().DamageTaken;
    }
    f.Damage.reserve(fight.Players.size());
    f.Monsters.reserve(fight.Monsters.size());
    f.Deaths.reserve(fight.Deaths.size());
    for (const TPlayerFigures& player : fight.Players) {
      if (!player.Damage || player.Slot < 1) continue;
      const auto slot = static_cast<std::size_t>(player.Slot);
      // Damage refers to a player by place in view.Players, so one without a place there is left
      // out of the fight's damage.
      if (slot < index.size() && index[slot] != kNone) {
        f.Damage.emplace_back(index[slot], player.Counts.TotalDamage);
      }
    }
    for (const TMonsterFigures& monster : fight.Monsters) f.Monsters.push_back(monster.Name);
    for (const TDeathFigures& death : fight.Deaths) {
      f.Deaths.push_back(
          TDeathView{death.Dead.Name.value_or(""), death.Line, death.Killer.Name.value_or("")});
      // Copied to the session's list here, before the fight itself is moved into the view.
      view.Deaths.push_back(f.Deaths.back());
    }
    for (const THealFigures& heal : fight.Heals) {
      f.Heals += heal.Casts;
      f.Healing += heal.Healing;
    }
    view.Fights.push_back(std::move(f));
  }
  view.Experience = report.Experience;
  view.FightExperience = report.FightExperience;
  view.Kills = report.Kills;
  view.FightKills = report.FightKills;
  view.DurationMinutes = report.DurationMinutes;
  view.ExperiencePerHour = report.ExperiencePerHour;
  for (const TCoinFigures& coins : report.Coins) {
    if (coins.Amount > 0) view.Coins.emplace_back(coins.Name, coins.Amount);
  }
  view.Player = report.Player;
  // Every death, in line order: those of the fights, as they came, and those outside fights.
  for (const TDeathFigures& death : report.OutsideDeaths) {
    view.Deaths.push_back(
        TDeathView{death.Dead.Name.value_or(""), death.Line, death.Killer.Name.value_or("")});
  }
  // Stable, so of deaths on the same line those from fights come before those outside.
  std::stable_sort(view.Deaths.begin(), view.Deaths.end(),
                   [](const TDeathView& a, const TDeathView& b) { return a.Line < b.Line; });
  view.DeathsCounted = !view.Deaths.empty();
  view.Prompts = report.PromptOutline;
  view.PromptCount = report.PromptCount;
  view.Lowest = report.LowestPrompt;
  view.Mana = report.Mana;
  return view;
}

}  // namespace tavrix
