#include "stats/report.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "stats/summary.h"
#include "text/failure.h"

namespace tavrix {

namespace {

constexpr std::string_view kEngaged = "*Combat Engaged*";
constexpr std::string_view kOff = "*Combat Off*";
constexpr std::string_view kGain = "You gain ";
constexpr std::string_view kExperience = " experience.";
constexpr std::string_view kPickedUp = "You picked up ";
constexpr std::string_view kPrompt = "[HP=";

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

// A name with its letters a to z upper-cased, as the ledger tells names apart.
std::string Upper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Of two prompts, the one of lower (higher) hit points; the earlier of equal ones.
const TPromptPoint& Lower(const TPromptPoint& a, const TPromptPoint& b) {
  return b.Hp < a.Hp ? b : a;
}
const TPromptPoint& Higher(const TPromptPoint& a, const TPromptPoint& b) {
  return b.Hp > a.Hp ? b : a;
}

// Of two prompts' mana, the one of lower (higher) mana; the earlier of equal ones, and the one
// with mana of one with and one without.
std::optional<TPromptPoint> LowerMana(const std::optional<TPromptPoint>& a, const TPromptPoint& b) {
  if (!b.Ma || (a && *b.Ma >= *a->Ma)) return a;
  return b;
}
std::optional<TPromptPoint> HigherMana(const std::optional<TPromptPoint>& a,
                                       const TPromptPoint& b) {
  if (!b.Ma || (a && *b.Ma <= *a->Ma)) return a;
  return b;
}

}  // namespace

std::optional<TPromptPoint> ReadPrompt(std::string_view line) {
  const char* p = line.data();
  const char* const end = p + line.size();
  if (line.size() < kPrompt.size() || std::memcmp(p, kPrompt.data(), kPrompt.size()) != 0) {
    return std::nullopt;
  }
  p += kPrompt.size();
  // A number that fits 64 bits: one that does not is no figure of a prompt. Up to 18 digits
  // always fit.
  const auto number = [&p, end](std::int64_t& value) {
    const char* const first = p;
    std::uint64_t n = 0;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10 && p - first < 18) {
      n = n * 10 + static_cast<unsigned char>(*p++ - '0');
    }
    value = static_cast<std::int64_t>(n);
    if (p == first) return false;
    if (p == end || !Digit(*p)) return true;
    std::string_view rest(first, static_cast<std::size_t>(end - first));
    const std::optional<std::int64_t> whole = TakeNumber(rest);
    p = rest.data();
    if (!whole) return false;
    value = *whole;
    return true;
  };
  TPromptPoint point;
  // Below 0 while the character is dying.
  const bool below = p < end && *p == '-';
  if (below) ++p;
  if (!number(point.Hp)) return std::nullopt;
  if (below) point.Hp = -point.Hp;
  // Further figures of the prompt: mana, and whatever else a class shows ("/KAI=28").
  while (p < end && *p == '/') {
    const char* const name = ++p;
    while (p < end && Letter(*p)) ++p;
    if (p == name || p == end || *p != '=') return std::nullopt;
    const bool mana = p - name == 2 && name[0] == 'M' && name[1] == 'A';
    ++p;
    std::int64_t value;
    if (!number(value)) return std::nullopt;
    if (mana) point.Ma = value;
  }
  while (p < end && *p == ' ') ++p;
  if (p < end && *p == '(') {
    const char* const word = ++p;
    while (p < end && Letter(*p)) ++p;
    if (p == word || p == end || *p != ')') return std::nullopt;
    ++p;
    while (p < end && *p == ' ') ++p;
  }
  if (p == end || *p != ']') return std::nullopt;
  return point;
}

void TPromptOutline::Add(const TPromptPoint& point) {
  const std::uint64_t line = point.Line == 0 ? 0 : point.Line - 1;
  while (line / width_ >= TSessionView::kPromptStretches) Coarsen();
  const std::uint64_t index = line / width_;
  if (!stretches_.empty() && stretches_.back().Index == index) {
    TStretch& last = stretches_.back();
    last.Low = Lower(last.Low, point);
    last.High = Higher(last.High, point);
    last.LowMana = LowerMana(last.LowMana, point);
    last.HighMana = HigherMana(last.HighMana, point);
    return;
  }
  stretches_.push_back(TStretch{index, point, point, LowerMana(std::nullopt, point),
                                HigherMana(std::nullopt, point)});
}

void TPromptOutline::Coarsen() {
  width_ *= 2;
  std::size_t kept = 0;
  for (const TStretch& s : stretches_) {
    const std::uint64_t index = s.Index / 2;
    if (kept > 0 && stretches_[kept - 1].Index == index) {
      TStretch& into = stretches_[kept - 1];
      into.Low = Lower(into.Low, s.Low);
      into.High = Higher(into.High, s.High);
      if (s.LowMana) into.LowMana = LowerMana(into.LowMana, *s.LowMana);
      if (s.HighMana) into.HighMana = HigherMana(into.HighMana, *s.HighMana);
    } else {
      stretches_[kept++] = TStretch{index, s.Low, s.High, s.LowMana, s.HighMana};
    }
  }
  stretches_.resize(kept);
}

std::vector<TPromptPoint> TPromptOutline::Points() const {
  std::vector<TPromptPoint> points;
  points.reserve(4 * stretches_.size());
  for (const TStretch& s : stretches_) {
    const std::size_t from = points.size();
    for (const std::optional<TPromptPoint>& p :
         {std::optional<TPromptPoint>(s.Low), std::optional<TPromptPoint>(s.High), s.LowMana,
          s.HighMana}) {
      if (p) points.push_back(*p);
    }
    // In line order, each prompt once.
    std::sort(points.begin() + static_cast<std::ptrdiff_t>(from), points.end(),
              [](const TPromptPoint& a, const TPromptPoint& b) { return a.Line < b.Line; });
    points.erase(
        std::unique(points.begin() + static_cast<std::ptrdiff_t>(from), points.end(),
                    [](const TPromptPoint& a, const TPromptPoint& b) { return a.Line == b.Line; }),
        points.end());
  }
  return points;
}

std::optional<std::int64_t> FightSeconds(const TFight& fight) {
  if (!fight.StartTime || !fight.EndTime || *fight.EndTime < *fight.StartTime) return std::nullopt;
  return *fight.EndTime - *fight.StartTime;
}

std::optional<std::int64_t> PerMinute(const TFight& fight, std::int64_t amount) {
  const std::optional<std::int64_t> seconds = FightSeconds(fight);
  if (!seconds || amount < 0) return std::nullopt;
  return Rounded(static_cast<unsigned __int128>(amount) * 60,
                 static_cast<unsigned __int128>(std::max<std::int64_t>(*seconds, 1)));
}

TSessionView SessionViewOf(const TSessionReport& report) {
  TSessionView view;
  view.Lines = report.Lines;
  view.FirstLine = report.Parts.empty() ? 1 : report.Parts.front().First;
  view.LastLine = report.Parts.empty() ? report.Lines : report.Parts.back().Last;
  view.DamageCounted = report.DamageCounted;
  // A player's place in the view, by its slot in the ledger.
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> index;
  for (std::size_t p = 0; p < report.Players.size(); ++p) {
    const TPlayerFigures& player = report.Players[p];
    if (player.Combat.HealingDone > 0) {
      view.Healers.emplace_back(player.Counts.Name, player.Combat.HealingDone);
    }
    if (player.Combat.Deaths > 0) view.Dead.emplace_back(player.Counts.Name, player.Combat.Deaths);
    // Those only heals or deaths name have no damage to show.
    if (!player.Damage || player.Slot < 1) continue;
    const auto slot = static_cast<std::size_t>(player.Slot);
    if (index.size() <= slot) index.resize(slot + 1, kNone);
    index[slot] = static_cast<std::uint32_t>(view.Players.size());
    view.Players.push_back(player.Counts.Name);
    view.PlayerDamage.push_back(player.Counts.TotalDamage);
    if (p < report.Breakdowns.size()) {
      const TPlayerBreakdown& b = report.Breakdowns[p];
      TSessionView::TBreakdown& into = view.Breakdowns.emplace_back();
      for (const TAbilityFigures& a : b.Abilities) {
        const std::int64_t average =
            a.Hits > 0 ? RoundedQuotient(a.Damage, static_cast<std::int64_t>(a.Hits)) : 0;
        into.Abilities.push_back(
            {a.Name, a.Uses, a.Hits, a.Crits, a.Misses, a.Damage, a.Best, average});
      }
      auto shares = [](const std::vector<TShareFigures>& from,
                       std::vector<TSessionView::TShare>& to) {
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
    if (!fight.Monsters.empty() && fight.Monsters.front().DamageTaken > f.MostTakenDamage) {
      f.MostTaken = fight.Monsters.front().Name;
      f.MostTakenDamage = fight.Monsters.front().DamageTaken;
    }
    for (const TPlayerFigures& player : fight.Players) {
      if (!player.Damage || player.Slot < 1) continue;
      const auto slot = static_cast<std::size_t>(player.Slot);
      if (slot < index.size() && index[slot] != kNone) {
        f.Damage.emplace_back(index[slot], player.Counts.TotalDamage);
      }
    }
    for (const TMonsterFigures& monster : fight.Monsters) f.Monsters.push_back(monster.Name);
    for (const TDeathFigures& death : fight.Deaths) {
      f.Deaths.push_back(
          TDeathView{death.Dead.Name.value_or(""), death.Line, death.Killer.Name.value_or("")});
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
  std::stable_sort(view.Deaths.begin(), view.Deaths.end(),
                   [](const TDeathView& a, const TDeathView& b) { return a.Line < b.Line; });
  view.DeathsCounted = !view.Deaths.empty();
  view.Prompts = report.PromptOutline;
  view.PromptCount = report.PromptCount;
  view.Lowest = report.LowestPrompt;
  view.Mana = report.Mana;
  return view;
}

TReportBuilder::TReportBuilder(TDamageLedger* ledger, std::optional<std::int64_t> durationMinutes,
                               TReportKeep keep)
    : ledger_(ledger), keep_(keep) {
  report_.DamageCounted = ledger != nullptr;
  if (ledger && keep.Analysis) analysis_.emplace(ledger->Roster());
  report_.DurationMinutes = durationMinutes;
  BeginStretch(false);
}

void TReportBuilder::BeginStretch(bool fight) {
  inFight_ = fight;
  if (ledger_) ledger_->BeginStretch();
}

void TReportBuilder::EndStretch() {
  StretchFigures();
  StretchAnalysis();
  if (inFight_) SettleFight();
}

TPlayerFigures TReportBuilder::ExtraPlayer(const std::string& name) {
  const auto [at, added] =
      extraSlots_.try_emplace(Upper(name), -static_cast<int>(extraSlots_.size()) - 1);
  TPlayerFigures figures;
  figures.Slot = at->second;
  figures.Counts.Name = name;
  figures.Counts.Kind = TKind::Player;
  figures.Damage = false;
  return figures;
}

void TReportBuilder::AddCombat(std::vector<TPlayerFigures>& players,
                               const std::vector<std::pair<std::string, TCombatCounts>>& counts) {
  for (const auto& [name, combat] : counts) {
    const std::string upper = Upper(name);
    auto it = std::find_if(players.begin(), players.end(),
                           [&](const TPlayerFigures& p) { return Upper(p.Counts.Name) == upper; });
    if (it == players.end()) {
      players.push_back(ExtraPlayer(name));
      it = players.end() - 1;
    }
    it->Combat += combat;
  }
}

void TReportBuilder::StretchAnalysis() {
  if (!analysis_) return;
  TPartAnalysis part = analysis_->EndPart();
  if (inFight_) {
    TFight& fight = report_.Fights.back();
    fight.Monsters = std::move(part.Monsters);
    fight.Heals = std::move(part.Heals);
    fight.Deaths = std::move(part.Deaths);
    if (!part.Players.empty()) {
      AddCombat(fight.Players, part.Players);
      SortPlayers(fight.Players);
    }
    return;
  }
  for (const auto& [name, combat] : part.Players) {
    const std::string upper = Upper(name);
    auto it = std::find_if(outsideCombat_.begin(), outsideCombat_.end(),
                           [&upper](const auto& p) { return Upper(p.first) == upper; });
    if (it == outsideCombat_.end()) {
      outsideCombat_.emplace_back(name, combat);
    } else {
      it->second += combat;
    }
  }
  for (TDeathFigures& death : part.Deaths) report_.OutsideDeaths.push_back(std::move(death));
}

void TReportBuilder::SettleFight() {
  if (!excerpt_) return;
  TFight& fight = report_.Fights.back();
  if (fightCounted_ == 0) {
    report_.Fights.pop_back();
  } else {
    fight.FirstLine = fightFirst_;
    fight.LastLine = fightLast_;
  }
  fightCounted_ = 0;
}

void TReportBuilder::StretchFigures() {
  if (!ledger_) return;
  const player_var& table = ledger_->Combatants();
  if (!keep_.AllFigures) {
    // Of a fight, each player's damage and the monsters struck alone; nothing of the time
    // between fights.
    if (!inFight_) return;
    TFight& fight = report_.Fights.back();
    for (const TDamageLedger::TBefore& before : ledger_->Changed()) {
      const player_rec& now = table[before.Slot];
      if (now.Kind == TKind::Monster && (now.TimesStruck != before.Record.TimesStruck ||
                                         now.DamageTaken != before.Record.DamageTaken)) {
        std::int64_t taken = 0;
        if (__builtin_sub_overflow(now.DamageTaken, before.Record.DamageTaken, &taken)) {
          throw TOverflowError();
        }
        fight.Targets.push_back(TTargetFigures{now.Name, now.Kind, taken, 0});
      }
      if (now.Kind != TKind::Player || SameCounts(now, before.Record)) continue;
      TPlayerFigures figures;
      figures.Slot = before.Slot;
      figures.Counts.Kind = now.Kind;
      if (__builtin_sub_overflow(now.TotalDamage, before.Record.TotalDamage,
                                 &figures.Counts.TotalDamage)) {
        throw TOverflowError();
      }
      fight.Players.push_back(std::move(figures));
    }
    SortPlayers(fight.Players);
    std::stable_sort(fight.Targets.begin(), fight.Targets.end(),
                     [](const TTargetFigures& a, const TTargetFigures& b) {
                       return a.DamageTaken > b.DamageTaken;
                     });
    return;
  }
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

void TReportBuilder::Read(std::uint64_t number, std::string_view line, bool counted) {
  if (offSeen_) {
    // What the "*Combat Off*" line itself counted belongs to its fight.
    offSeen_ = false;
    EndStretch();
    BeginStretch(false);
  }
  if (line.empty()) return;
  const char first = line.front();
  if (first == '[') {
    if (counted) Prompt(number, line);
    return;
  }
  if (first == 'N') {
    if (report_.Player.empty()) PlayerName(line);
    return;
  }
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
      fight.Number = ++fights_;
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
  if (text.front() != 'Y' || !counted) return;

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

// "Name: Korrin Ashvale                 Lives/CP:      9/0": the name up to the blanks that set
// the next column, one or two words of letters (and apostrophes or hyphens).
void TReportBuilder::PlayerName(std::string_view line) {
  constexpr std::string_view kName = "Name: ";
  if (!line.starts_with(kName)) return;
  std::string_view name = line.substr(kName.size());
  name = Trimmed(name.substr(0, name.find("  ")));
  if (name.empty() || name.size() > 40) return;
  int words = 1;
  for (const char c : name) {
    if (c == ' ') {
      ++words;
    } else if (!Letter(c) && c != '\'' && c != '-') {
      return;
    }
  }
  if (words <= 2 && Letter(name.front())) report_.Player = std::string(name);
}

void TReportBuilder::Prompt(std::uint64_t number, std::string_view line) {
  std::optional<TPromptPoint> point = ReadPrompt(line);
  if (!point) return;
  point->Line = number;
  ++report_.PromptCount;
  if (point->Ma) report_.Mana = true;
  if (!report_.LowestPrompt || point->Hp < report_.LowestPrompt->Hp) report_.LowestPrompt = point;
  report_.LastPrompt = point;
  outline_.Add(*point);
  if (keep_.Prompts) report_.Prompts.push_back(*point);
}

TSessionReport TReportBuilder::Finish(std::uint64_t lines) {
  if (inFight_ && !offSeen_) {
    report_.Fights.back().LastLine = lines;
    report_.Fights.back().End = TFightEnd::EndOfCapture;
  }
  offSeen_ = false;
  EndStretch();
  BeginStretch(false);
  report_.Lines = excerpt_ ? counted_ : lines;
  report_.PromptOutline = outline_.Points();

  if (ledger_) {
    const player_var& table = ledger_->Combatants();
    for (int slot = 1; slot <= table.Size(); ++slot) {
      if (table[slot].Kind == TKind::Player && ledger_->Counted(slot))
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
  if (analysis_) {
    report_.Analysed = true;
    AddCombat(report_.Players, analysis_->Players());
    AddCombat(report_.OutsideFights, outsideCombat_);
    SortPlayers(report_.Players);
    SortPlayers(report_.OutsideFights);
    // A player first named by a heal or a death and counted by the ledger later has its slot.
    std::unordered_map<std::string, int> slots;
    const player_var& table = ledger_->Combatants();
    for (int slot = 1; slot <= table.Size(); ++slot) {
      if (table[slot].Kind == TKind::Player) slots.emplace(Upper(table[slot].Name), slot);
    }
    auto settle = [&](std::vector<TPlayerFigures>& players) {
      for (TPlayerFigures& p : players) {
        if (p.Slot >= 0) continue;
        const auto found = slots.find(Upper(p.Counts.Name));
        if (found != slots.end()) p.Slot = found->second;
      }
    };
    if (!extraSlots_.empty()) {
      for (TFight& fight : report_.Fights) settle(fight.Players);
      settle(report_.OutsideFights);
    }
    for (const TPlayerFigures& player : report_.Players) {
      report_.Breakdowns.push_back(analysis_->Breakdown(player.Counts.Name));
    }
    report_.Heals = analysis_->Heals();
    report_.Killers = analysis_->Killers();
    report_.Deaths = analysis_->Deaths();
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
