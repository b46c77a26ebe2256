// What the session report's two forms, JSON and CSV, share: the players' figures in the order both
// give them, the names of fight ends and kinds, numbers and times as text, the players' names made
// once, and the size of the pieces handed on.
#pragma once

#include <charconv>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/report.h"
#include "stats/summary.h"

namespace tavrix::reportfile {

// A player's figures, in the order both files give them.
struct TField {
  const char* Name;
  std::int64_t (*Get)(const player_rec&, const TSummaryRow&);
};

constexpr TField kFields[] = {
    {"hits", [](const player_rec& c, const TSummaryRow&) { return c.Hits; }},
    {"hits_glanced", [](const player_rec& c, const TSummaryRow&) { return c.GlancingHits; }},
    {"crits", [](const player_rec& c, const TSummaryRow&) { return c.Crits; }},
    {"misses", [](const player_rec& c, const TSummaryRow&) { return c.Misses; }},
    {"misses_dodged", [](const player_rec& c, const TSummaryRow&) { return c.DodgedMisses; }},
    {"surprise_attacks", [](const player_rec& c, const TSummaryRow&) { return c.Surprises; }},
    {"spell_hits", [](const player_rec& c, const TSummaryRow&) { return c.SpellHits; }},
    {"specials", [](const player_rec& c, const TSummaryRow&) { return c.Specials; }},
    {"hit_damage", [](const player_rec& c, const TSummaryRow&) { return c.HitDamage; }},
    {"crit_damage", [](const player_rec& c, const TSummaryRow&) { return c.CritDamage; }},
    {"surprise_damage", [](const player_rec& c, const TSummaryRow&) { return c.SurpriseDamage; }},
    {"spell_damage", [](const player_rec& c, const TSummaryRow&) { return c.SpellDamage; }},
    {"special_damage", [](const player_rec& c, const TSummaryRow&) { return c.SpecialDamage; }},
    {"total_damage", [](const player_rec& c, const TSummaryRow&) { return c.TotalDamage; }},
    {"damage_taken", [](const player_rec& c, const TSummaryRow&) { return c.DamageTaken; }},
    {"times_struck", [](const player_rec& c, const TSummaryRow&) { return c.TimesStruck; }},
    {"times_missed", [](const player_rec& c, const TSummaryRow&) { return c.TimesMissed; }},
    {"times_dodged", [](const player_rec& c, const TSummaryRow&) { return c.TimesDodged; }},
    {"attacks", [](const player_rec&, const TSummaryRow& f) { return f.Attacks; }},
    {"hit_percent", [](const player_rec&, const TSummaryRow& f) { return f.HitPercent; }},
    {"crit_percent", [](const player_rec&, const TSummaryRow& f) { return f.CritPercent; }},
    {"miss_percent", [](const player_rec&, const TSummaryRow& f) { return f.MissPercent; }},
    {"hit_average", [](const player_rec&, const TSummaryRow& f) { return f.HitAverage; }},
    {"crit_average", [](const player_rec&, const TSummaryRow& f) { return f.CritAverage; }},
    {"spell_average", [](const player_rec&, const TSummaryRow& f) { return f.SpellAverage; }},
    {"defences", [](const player_rec&, const TSummaryRow& f) { return f.Defences; }},
    {"ac_percent", [](const player_rec&, const TSummaryRow& f) { return f.AcPercent; }},
    {"dodge_percent", [](const player_rec&, const TSummaryRow& f) { return f.DodgePercent; }},
};

inline const char* EndName(TFightEnd end) {
  switch (end) {
    case TFightEnd::CombatOff:
      return "combat_off";
    case TFightEnd::CombatEngaged:
      return "combat_engaged";
    case TFightEnd::EndOfCapture:
      break;
  }
  return "end_of_capture";
}

inline const char* KindName(TKind kind) {
  switch (kind) {
    case TKind::Player:
      return "player";
    case TKind::Monster:
      return "monster";
    case TKind::Neither:
      break;
  }
  return "neither";
}

// Seconds since 1970 as the time of day in UTC: "2026-01-03T21:20:05Z".
inline std::string UtcTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  char text[32] = "";
  if (gmtime_r(&t, &parts)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The heal and death counts of a player, in the order both files give them.
struct TCombatField {
  const char* Name;
  std::int64_t (*Get)(const TCombatCounts&);
};

constexpr TCombatField kCombatFields[] = {
    {"healing_done", [](const TCombatCounts& c) { return c.HealingDone; }},
    {"heals_cast", [](const TCombatCounts& c) { return static_cast<std::int64_t>(c.HealsCast); }},
    {"healing_received", [](const TCombatCounts& c) { return c.HealingReceived; }},
    {"heals_received",
     [](const TCombatCounts& c) { return static_cast<std::int64_t>(c.HealsReceived); }},
    {"killing_blows",
     [](const TCombatCounts& c) { return static_cast<std::int64_t>(c.KillingBlows); }},
    {"deaths", [](const TCombatCounts& c) { return static_cast<std::int64_t>(c.Deaths); }},
};

// An ability's damage per blow that did damage, rounded; 0 without one.
inline std::int64_t AverageOf(const TAbilityFigures& a) {
  return a.Hits > 0 ? RoundedQuotient(a.Damage, static_cast<std::int64_t>(a.Hits)) : 0;
}

inline void AppendNumber(std::string& out, std::int64_t n) {
  // Most figures of a fight are single digits, 0 above all.
  if (n >= 0 && n < 10) {
    out += static_cast<char>('0' + n);
    return;
  }
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

inline void AppendNumber(std::string& out, std::uint64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// The players' names as a form writes them, made once for each slot: every fight repeats them.
class TNames {
 public:
  explicit TNames(void (*append)(std::string&, std::string_view)) : append_(append) {}
  const std::string& Of(const TPlayerFigures& player) {
    if (player.Slot < 1) {
      scratch_.clear();
      append_(scratch_, player.Counts.Name);
      return scratch_;
    }
    const auto i = static_cast<std::size_t>(player.Slot);
    if (made_.size() <= i) made_.resize(i + 1);
    if (!made_[i]) {
      made_[i].emplace();
      append_(*made_[i], player.Counts.Name);
    }
    return *made_[i];
  }

 private:
  void (*append_)(std::string&, std::string_view);
  std::vector<std::optional<std::string>> made_;
  std::string scratch_;
};

// Text is handed on in pieces of about this size.
constexpr std::size_t kPiece = std::size_t{64} * 1024;

}  // namespace tavrix::reportfile
