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

// Lines of a capture, numbered from 1: First to Last, both included.
struct TLineRange {
  std::uint64_t First = 1, Last = 1;
  bool operator==(const TLineRange&) const = default;
};

// What of a capture a run converts: the whole of it, some of its fights, a range of its lines, or
// its figures alone. The lines of an excerpt look as in the whole document; its figures are those
// of its lines alone.
struct TExcerpt {
  enum class TKind { Whole, Fights, Lines, SummaryOnly };
  TKind Kind = TKind::Whole;
  // Of Fights: the fights asked for, in the order given, each a number from 1 (as the report and
  // the page number them), kBestFight (the most players' damage) or kLastFight.
  static constexpr std::int64_t kBestFight = -1, kLastFight = -2;
  std::vector<std::int64_t> Fights;
  // Of Lines: the capture's lines from FirstLine to LastLine; LastLine 0 for to the end.
  std::uint64_t FirstLine = 1, LastLine = 0;

  bool Whole() const { return Kind == TKind::Whole; }
  // What a document's name gains for the excerpt ("f3", "f3_7", "fbest", "L120-180", "L120-",
  // "summary"); empty for the whole capture.
  std::string NameTag() const {
    switch (Kind) {
      case TKind::Whole:
        return "";
      case TKind::SummaryOnly:
        return "summary";
      case TKind::Lines:
        return "L" + std::to_string(FirstLine) + "-" +
               (LastLine == 0 ? std::string() : std::to_string(LastLine));
      case TKind::Fights:
        break;
    }
    std::string tag = "f";
    for (std::size_t i = 0; i < Fights.size(); ++i) {
      if (i > 0) tag += '_';
      tag += Fights[i] == kBestFight   ? "best"
             : Fights[i] == kLastFight ? "last"
                                       : std::to_string(Fights[i]);
    }
    return tag;
  }
};

// A fight runs from a "*Combat Engaged*" line to the next "*Combat Off*", the next
// "*Combat Engaged*" or the end of the capture.
enum class TFightEnd { CombatOff, CombatEngaged, EndOfCapture };

// Someone who died (the rules' class "death"), and who killed them: game text, the killer empty
// when nobody is known.
struct TDeathView {
  std::string Name;
  std::uint64_t Line = 0;
  std::string Killer;
};

struct TFightView {
  std::uint64_t Number = 0;                   // in the capture, from 1
  std::uint64_t FirstLine = 0, LastLine = 0;  // capture line numbers, from 1
  TFightEnd End = TFightEnd::EndOfCapture;
  std::int64_t Experience = 0;
  std::uint64_t Kills = 0;
  // The damage each player dealt in it: its index in the session's players, and the damage; only
  // the players with any count in the fight, the most damage first.
  std::vector<std::pair<std::uint32_t, std::int64_t>> Damage;
  // Who took the most damage in it (game text), and how much; empty when the figures were not
  // kept or nobody took any.
  std::string MostTaken;
  std::int64_t MostTakenDamage = 0;
  // What it was against: the monsters struck in it or that struck (game text), the most damage
  // taken first; who died in it, when the session's deaths are counted; the healing in it.
  std::vector<std::string> Monsters;
  std::vector<TDeathView> Deaths;
  std::uint64_t Heals = 0;
  std::int64_t Healing = 0;
};

// A prompt's hit points, and its mana when it shows any.
struct TPromptPoint {
  std::uint64_t Line = 0;
  std::int64_t Hp = 0;
  std::optional<std::int64_t> Ma;
  bool operator==(const TPromptPoint&) const = default;
};

struct TSessionView {
  std::uint64_t Lines = 0;  // of the capture, or of the excerpt
  // The lines the figures are of: the capture's, or those from the excerpt's first to its last
  // (LastLine 0: to the capture's last).
  std::uint64_t FirstLine = 1, LastLine = 0;
  std::uint64_t Last() const { return LastLine != 0 ? LastLine : Lines; }
  bool DamageCounted = false;  // without it, no players and no damage
  // The players (game text, as the roster or the lines name them), the most damage in the whole
  // capture first, with that damage.
  std::vector<std::string> Players;
  std::vector<std::int64_t> PlayerDamage;
  std::vector<TFightView> Fights;
  std::int64_t Experience = 0, FightExperience = 0;
  std::uint64_t Kills = 0, FightKills = 0;
  // How long the session lasted, when the user said so, and the experience per hour of it.
  std::optional<std::int64_t> DurationMinutes, ExperiencePerHour;
  // The coins picked up, by name (the plural), in the order first picked up.
  std::vector<std::pair<std::string, std::int64_t>> Coins;
  // The capturing player's name as the statistics screen shows it; empty when it shows none.
  std::string Player;
  // Whether the figures count deaths, and who died, in line order: then the page shows them.
  bool DeathsCounted = false;
  std::vector<TDeathView> Deaths;
  // The prompts' hit points, in line order: every prompt while they are few; of many, of each of
  // at most kPromptStretches stretches of lines the lowest and the highest hit points and the
  // lowest and the highest mana, so that every dip stays. Lowest is the first prompt of the
  // lowest hit points of all.
  static constexpr std::size_t kPromptStretches = 2048;
  std::vector<TPromptPoint> Prompts;
  std::uint64_t PromptCount = 0;  // how many prompts were read
  std::optional<TPromptPoint> Lowest;
  bool Mana = false;  // whether any prompt shows mana
  // Of the combat analysis, when there is one (game text): the healers with their healing, the
  // killers with their killing blows and the players who died with their deaths, the most first;
  // and the healing of the whole.
  bool Analysed = false;
  std::vector<std::pair<std::string, std::int64_t>> Healers;
  std::vector<std::pair<std::string, std::uint64_t>> Killers, Dead;
  std::uint64_t Heals = 0;
  std::int64_t Healing = 0;
  // By player, as Players (none without the analysis): what each of its blows and spells did, whom
  // its damage went to and who dealt the damage it took (game text; a name empty for nobody named),
  // the most damage first.
  struct TAbility {
    std::string Name;
    std::uint64_t Uses = 0, Hits = 0, Crits = 0, Misses = 0;
    std::int64_t Damage = 0, Best = 0;
  };
  struct TShare {
    std::string Name;
    std::uint64_t Times = 0;
    std::int64_t Damage = 0;
  };
  struct TBreakdown {
    std::vector<TAbility> Abilities;
    std::vector<TShare> Targets, TakenFrom;
  };
  std::vector<TBreakdown> Breakdowns;
};

}  // namespace tavrix
