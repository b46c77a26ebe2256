// The figures of a session that a form may show beside its log: the damage summary, the fights
// with what each player dealt in them, the experience and kills, and the hit points of the
// prompts. Plain data, made by the damage accounting and the session report's builder once the
// last line is read, and handed to the writer whole.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrix {

// The damage summary: one row per player in the order they are listed, and the grand total.
struct TSummaryRow {
  std::string Name;  // game text, as the roster or the line wrote it
  std::int64_t HitPercent, CritPercent, MissPercent, HitDamage, HitAverage, CritDamage, CritAverage,
      SpellDamage, SpellAverage, AcPercent, DodgePercent, DamageTaken, TotalDamage;
  // The counts the percentages are shares of.
  std::int64_t Attacks, Defences;

  // The figures of the classic table's columns after the name, in their order.
  std::array<std::int64_t, 13> Columns() const {
    return {HitPercent,   CritPercent, MissPercent, HitDamage,    HitAverage,
            CritDamage,   CritAverage, SpellDamage, SpellAverage, AcPercent,
            DodgePercent, DamageTaken, TotalDamage};
  }
};

struct TSummaryTable {
  std::vector<TSummaryRow> Rows;
  std::int64_t GrandTotal = 0;
};

// A fight runs from a "*Combat Engaged*" line to the next "*Combat Off*", the next
// "*Combat Engaged*" or the end of the capture.
enum class TFightEnd { CombatOff, CombatEngaged, EndOfCapture };

struct TFightView {
  std::uint64_t FirstLine = 0, LastLine = 0;  // capture line numbers, from 1
  TFightEnd End = TFightEnd::EndOfCapture;
  std::int64_t Experience = 0;
  std::uint64_t Kills = 0;
  // The damage each player dealt in it: its index in the session's players, and the damage; only
  // the players with any count in the fight, the most damage first.
  std::vector<std::pair<std::uint32_t, std::int64_t>> Damage;
};

// A prompt's hit points, and its mana when it shows any.
struct TPromptPoint {
  std::uint64_t Line = 0;
  std::int64_t Hp = 0;
  std::optional<std::int64_t> Ma;
  bool operator==(const TPromptPoint&) const = default;
};

struct TSessionView {
  std::uint64_t Lines = 0;
  bool DamageCounted = false;  // without it, no players and no damage
  // The players (game text, as the roster or the lines name them), the most damage in the whole
  // capture first, with that damage.
  std::vector<std::string> Players;
  std::vector<std::int64_t> PlayerDamage;
  std::vector<TFightView> Fights;
  std::int64_t Experience = 0, FightExperience = 0;
  std::uint64_t Kills = 0, FightKills = 0;
  // The prompts' hit points, in line order: every prompt while they are few; of many, the lowest
  // and the highest of each of at most kPromptStretches stretches of lines, so that every dip
  // stays. Lowest is the first prompt of the lowest hit points of all.
  static constexpr std::size_t kPromptStretches = 2048;
  std::vector<TPromptPoint> Prompts;
  std::uint64_t PromptCount = 0;  // how many prompts were read
  std::optional<TPromptPoint> Lowest;
  bool Mana = false;  // whether any prompt shows mana
};

}  // namespace tavrix
