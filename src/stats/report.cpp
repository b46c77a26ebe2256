#include "stats/report.h"

#include <algorithm>
#include <limits>

#include "stats/summary.h"

namespace tavrix {

namespace {

constexpr std::string_view kEngaged = "*Combat Engaged*";
constexpr std::string_view kOff = "*Combat Off*";
constexpr std::string_view kGain = "You gain ";
constexpr std::string_view kExperience = " experience.";
constexpr std::string_view kPickedUp = "You picked up ";

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

// The decimal number text starts with, taken off text; none when there is no digit or the
// number does not fit 64 bits (its digits are taken off all the same).
std::optional<std::int64_t> TakeNumber(std::string_view& text) {
  std::int64_t value = 0;
  bool fits = true;
  std::size_t n = 0;
  for (; n < text.size() && Digit(text[n]); ++n) {
    if (fits && (__builtin_mul_overflow(value, 10, &value) ||
                 __builtin_add_overflow(value, text[n] - '0', &value))) {
      fits = false;
    }
  }
  text.remove_prefix(n);
  if (n == 0 || !fits) return std::nullopt;
  return value;
}

// The sum, when it fits.
std::optional<std::int64_t> Plus(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

// x / y rounded to the nearest integer, halves to the even one, for x >= 0 and y > 0; none when
// the result does not fit 64 bits.
std::optional<std::int64_t> Rounded(unsigned __int128 x, unsigned __int128 y) {
  unsigned __int128 q = x / y;
  const unsigned __int128 r = x % y;
  if (2 * r > y || (2 * r == y && q % 2 != 0)) ++q;
  if (q > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(q);
}

// Players in the summary's order: the most damage first, of equal ones the later slot.
void SortPlayers(std::vector<TPlayerFigures>& players) {
  std::sort(players.begin(), players.end(), [](const TPlayerFigures& a, const TPlayerFigures& b) {
    if (a.Counts.TotalDamage != b.Counts.TotalDamage) {
      return a.Counts.TotalDamage > b.Counts.TotalDamage;
    }
    return a.Slot > b.Slot;
  });
}

TPlayerFigures FiguresOf(int slot, player_rec counts) {
  TPlayerFigures figures;
  figures.Slot = slot;
  figures.Counts = std::move(counts);
  return figures;
}

}  // namespace

TReportBuilder::TReportBuilder(TDamageLedger* ledger, std::optional<std::int64_t> durationMinutes)
    : ledger_(ledger) {
  report_.DamageCounted = ledger != nullptr;
  report_.DurationMinutes = durationMinutes;
  BeginStretch(false);
}

void TReportBuilder::BeginStretch(bool fight) {
  inFight_ = fight;
  if (ledger_) ledger_->BeginStretch();
}

void TReportBuilder::EndStretch() {
  if (!ledger_) return;
  const player_var& table = ledger_->Combatants();
  for (const TDamageLedger::TBefore& before : ledger_->Changed()) {
    const player_rec& now = table[before.Slot];
    player_rec added = Difference(now, before.Record);
    if (inFight_) {
      TFight& fight = report_.Fights.back();
      if (added.DamageTaken != 0 || added.TimesStruck != 0) {
        fight.Targets.push_back(
            TTargetFigures{now.Name, now.Kind, added.DamageTaken, added.TimesStruck});
      }
      if (now.Kind == TKind::Player && !NoCounts(added)) {
        fight.Players.push_back(FiguresOf(before.Slot, std::move(added)));
      }
    } else if (now.Kind == TKind::Player) {
      const auto i = static_cast<std::size_t>(before.Slot - 1);
      if (outside_.size() <= i) outside_.resize(i + 1);
      outside_[i] = Sum(added, outside_[i]);
    }
  }
  if (inFight_) {
    TFight& fight = report_.Fights.back();
    SortPlayers(fight.Players);
    std::stable_sort(fight.Targets.begin(), fight.Targets.end(),
                     [](const TTargetFigures& a, const TTargetFigures& b) {
                       return a.DamageTaken > b.DamageTaken;
                     });
  }
}

void TReportBuilder::Line(std::uint64_t number, std::string_view line) {
  if (offSeen_) {
    // What the "*Combat Off*" line itself counted belongs to its fight.
    offSeen_ = false;
    EndStretch();
    BeginStretch(false);
  }
  // Most lines start with what no line read here starts with.
  if (line.empty()) return;
  const char first = line.front();
  if (first != '*' && first != 'Y' && !Blank(first)) return;
  std::string_view text = Trimmed(line);
  if (text.empty()) return;
  if (text.front() == '*') {
    if (text == kEngaged) {
      if (inFight_) {
        report_.Fights.back().LastLine = number - 1;
        report_.Fights.back().End = TFightEnd::CombatEngaged;
      }
      EndStretch();
      TFight fight;
      fight.FirstLine = number;
      report_.Fights.push_back(std::move(fight));
      BeginStretch(true);
    } else if (text == kOff && inFight_) {
      report_.Fights.back().LastLine = number;
      report_.Fights.back().End = TFightEnd::CombatOff;
      offSeen_ = true;
    }
    return;
  }
  if (text.front() != 'Y') return;

  if (text.starts_with(kGain) && text.size() > kGain.size() && Digit(text[kGain.size()])) {
    text.remove_prefix(kGain.size());
    const std::optional<std::int64_t> n = TakeNumber(text);
    const std::optional<std::int64_t> total =
        n && text == kExperience ? Plus(report_.Experience, *n) : std::nullopt;
    if (!total) {
      ++report_.UnreadExperienceLines;
      return;
    }
    report_.Experience = *total;
    ++report_.Kills;
    if (inFight_) {
      // Within the session's total, so within range too.
      TFight& fight = report_.Fights.back();
      fight.Experience += *n;
      ++fight.Kills;
      report_.FightExperience += *n;
      ++report_.FightKills;
    }
    return;
  }

  if (text.starts_with(kPickedUp) && text.size() > kPickedUp.size() &&
      Digit(text[kPickedUp.size()])) {
    text.remove_prefix(kPickedUp.size());
    const std::optional<std::int64_t> n = TakeNumber(text);
    std::string_view name = text;
    if (name.starts_with(' ')) name.remove_prefix(1);
    if (name.ends_with('.')) name.remove_suffix(1);
    name = Trimmed(name);
    if (!n || !text.starts_with(' ') || name.empty()) {
      ++report_.UnreadCoinLines;
      return;
    }
    // One coin is named in the singular: it counts with the others of its kind.
    std::string plural(name);
    if (*n == 1 && !plural.ends_with('s')) plural += 's';
    auto [at, added] = coinIndex_.try_emplace(plural, report_.Coins.size());
    if (added) report_.Coins.push_back(TCoinFigures{plural, 0, 0});
    TCoinFigures& coins = report_.Coins[at->second];
    const std::optional<std::int64_t> amount = Plus(coins.Amount, *n);
    if (!amount) {
      ++report_.UnreadCoinLines;
      return;
    }
    coins.Amount = *amount;
    ++coins.Pickups;
  }
}

TSessionReport TReportBuilder::Finish(std::uint64_t lines) {
  if (inFight_ && !offSeen_) {
    report_.Fights.back().LastLine = lines;
    report_.Fights.back().End = TFightEnd::EndOfCapture;
  }
  offSeen_ = false;
  EndStretch();
  BeginStretch(false);
  report_.Lines = lines;

  if (ledger_) {
    const player_var& table = ledger_->Combatants();
    for (int slot = 1; slot <= table.Size(); ++slot) {
      if (table[slot].Kind == TKind::Player)
        report_.Players.push_back(FiguresOf(slot, table[slot]));
    }
    SortPlayers(report_.Players);
    for (std::size_t i = 0; i < outside_.size(); ++i) {
      if (NoCounts(outside_[i])) continue;
      const int slot = static_cast<int>(i + 1);
      player_rec counts = outside_[i];
      counts.Name = table[slot].Name;
      counts.Kind = table[slot].Kind;
      report_.OutsideFights.push_back(FiguresOf(slot, std::move(counts)));
    }
    SortPlayers(report_.OutsideFights);
  }

  if (!report_.Fights.empty()) {
    report_.ExperiencePerFight =
        Rounded(static_cast<unsigned __int128>(report_.FightExperience), report_.Fights.size());
  }
  if (report_.DurationMinutes && *report_.DurationMinutes > 0) {
    report_.ExperiencePerHour = Rounded(static_cast<unsigned __int128>(report_.Experience) * 60,
                                        static_cast<unsigned __int128>(*report_.DurationMinutes));
  }
  return std::move(report_);
}

}  // namespace tavrix
