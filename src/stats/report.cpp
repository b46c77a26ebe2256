// The session report's builder: every line of a run read for the fights, the experience and the
// coins, and the ledger's stretches for the players' figures.
#include "stats/report.h"

#include <algorithm>
#include <iterator>

#include "stats/reportread.h"
#include "stats/summary.h"
#include "text/failure.h"

namespace tavrix {

using namespace reportread;

namespace {

// The marker is compared with the whole trimmed line, so a line that merely contains it neither
// opens nor closes a fight.
constexpr std::string_view kEngaged = "*Combat Engaged*";
constexpr std::string_view kOff = "*Combat Off*";
constexpr std::string_view kGain = "You gain ";
constexpr std::string_view kExperience = " experience.";
constexpr std::string_view kPickedUp = "You picked up ";

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The result is a view into the caller's text and lives no longer than it. A line of blanks alone
// gives an empty view.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

// The sum, when it fits.
std::optional<std::int64_t> Plus(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  // Overflow comes back as an empty result rather than an exception, so Read can count the line as
  // unread and go on, where the ledger's CheckedAdd would raise.
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

// Players in the summary's order: the most damage first, of equal ones the later slot.
void SortPlayers(std::vector<TPlayerFigures>& players) {
  // std::sort does not keep equal elements in order, so the slot decides ties: with 50 damage
  // each, slot 5 comes before slot 2. Players from ExtraPlayer have negative slots and follow the
  // ledger's players of equal damage.
  std::sort(players.begin(), players.end(), [](const TPlayerFigures& a, const TPlayerFigures& b) {
    if (a.Counts.TotalDamage != b.Counts.TotalDamage) {
      return a.Counts.TotalDamage > b.Counts.TotalDamage;
    }
    return a.Slot > b.Slot;
  });
}

// The most damage taken first, of equal ones the first struck.
void SortTargets(std::vector<TTargetFigures>& targets) {
  // Target figures carry no slot to break a tie, so the order of equal ones rests on the order
  // StretchFigures added them in, which is that of their first change in the stretch.
  StableSort(targets, [](const TTargetFigures& a, const TTargetFigures& b) {
    return a.DamageTaken > b.DamageTaken;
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

}  // namespace

// The ledger may be null: then no damage figures and no analysis are made, and only what the lines
// themselves say is reported.
TReportBuilder::TReportBuilder(TDamageLedger* ledger, std::optional<std::int64_t> durationMinutes,
                               TReportKeep keep)
    : ledger_(ledger), keep_(keep) {
  report_.DamageCounted = ledger != nullptr;
  // The analysis needs the ledger's roster, so analysis_ is set only with a ledger; Finish relies
  // on this when it uses ledger_ without a test of its own.
  if (ledger && keep.Analysis) analysis_.emplace(ledger->Roster());
  report_.DurationMinutes = durationMinutes;
  // Opens the stretch before the first fight, so that changes made by the lines ahead of it are
  // kept as well.
  BeginStretch(false);
}

// EndStretch has to come first: it still reads inFight_ for the old stretch, and the ledger's
// BeginStretch clears the records the differences are taken from.
void TReportBuilder::BeginStretch(bool fight) {
  inFight_ = fight;
  if (ledger_) ledger_->BeginStretch();
}

void TReportBuilder::EndStretch() {
  // The ledger's figures go first, so that StretchAnalysis finds the players already in players_
  // and adds their combat counts to those rows instead of making extra ones.
  StretchFigures();
  StretchAnalysis();
  if (inFight_) {
    // The lists are made in room kept from fight to fight, and the fight takes them in just the
    // room they need: a capture of many short fights holds every one of them.
    TFight& fight = report_.Fights.back();
    fight.Players.assign(std::make_move_iterator(players_.begin()),
                         std::make_move_iterator(players_.end()));
    fight.Targets.assign(std::make_move_iterator(targets_.begin()),
                         std::make_move_iterator(targets_.end()));
    // Comes last because it may remove the fight that was just filled.
    SettleFight();
  }
  players_.clear();
  targets_.clear();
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
  auto find = [&players](std::string_view name) {
    return std::find_if(players.begin(), players.end(), [name](const TPlayerFigures& p) {
      return SameLetters(p.Counts.Name, name);
    });
  };
  // The players not there yet get their room at once: a fight's list has no more than it needs.
  std::size_t more = 0;
  for (const auto& named : counts) more += find(named.first) == players.end() ? 1 : 0;
  players.reserve(players.size() + more);
  for (const auto& [name, combat] : counts) {
    // Searched again for each name, since the rows appended in this loop count too.
    auto it = find(name);
    if (it == players.end()) {
      players.push_back(ExtraPlayer(name));
      // The append makes the old end iterator unusable, so it is taken anew.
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
    // The players go through players_, which EndStretch then moves into the fight; AddCombat
    // appends new ones at the end, hence the second sort.
    if (!part.Players.empty()) {
      AddCombat(players_, part.Players);
      SortPlayers(players_);
    }
    return;
  }
  // Outside fights, the counts of all stretches are merged into one entry per player, while each
  // death is kept as its own record.
  for (const auto& named : part.Players) {
    const std::string_view name = named.first;
    auto it = std::find_if(outsideCombat_.begin(), outsideCombat_.end(),
                           [name](const auto& p) { return SameLetters(p.first, name); });
    if (it == outsideCombat_.end()) {
      outsideCombat_.push_back(named);
    } else {
      it->second += named.second;
    }
  }
  for (TDeathFigures& death : part.Deaths) report_.OutsideDeaths.push_back(std::move(death));
}

void TReportBuilder::SettleFight() {
  if (!excerpt_) return;
  TFight& fight = report_.Fights.back();
  // In an excerpt, a fight without a counted line is dropped. The others keep their numbers, as
  // fights_ is not turned back: with the second of three dropped, 1 and 3 remain.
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
  // The short form subtracts just the fields it needs instead of taking the whole Difference.
  if (!keep_.AllFigures) {
    // Of a fight, each player's damage and the monsters struck alone; nothing of the time
    // between fights.
    if (!inFight_) return;
    for (const TDamageLedger::TBefore& before : ledger_->Changed()) {
      const player_rec& now = table[before.Slot];
      if (now.Kind == TKind::Monster && (now.TimesStruck != before.Record.TimesStruck ||
                                         now.DamageTaken != before.Record.DamageTaken)) {
        std::int64_t taken = 0;
        if (__builtin_sub_overflow(now.DamageTaken, before.Record.DamageTaken, &taken)) {
          throw TOverflowError();
        }
        targets_.push_back(TTargetFigures{now.Name, now.Kind, taken, 0});
      }
      // A slot can be in Changed() with its counters as they were: a spell of 0 damage touches its
      // caster's slot but adds only 0. Such a player gets no row.
      if (now.Kind != TKind::Player || SameCounts(now, before.Record)) continue;
      TPlayerFigures figures;
      figures.Slot = before.Slot;
      figures.Counts.Kind = now.Kind;
      if (__builtin_sub_overflow(now.TotalDamage, before.Record.TotalDamage,
                                 &figures.Counts.TotalDamage)) {
        throw TOverflowError();
      }
      players_.push_back(std::move(figures));
    }
    SortPlayers(players_);
    SortTargets(targets_);
    return;
  }
  for (const TDamageLedger::TBefore& before : ledger_->Changed()) {
    const player_rec& now = table[before.Slot];
    // With DamageTaken at 50 now and 20 when the stretch first touched the slot, the stretch added
    // 30.
    player_rec added = Difference(now, before.Record);
    if (inFight_) {
      // Players struck are listed as targets here too, so one combatant can appear in both lists.
      if (added.DamageTaken != 0 || added.TimesStruck != 0) {
        targets_.push_back(
            TTargetFigures{now.Name, now.Kind, added.DamageTaken, added.TimesStruck});
      }
      if (now.Kind == TKind::Player && !NoCounts(added)) {
        players_.push_back(FiguresOf(before.Slot, std::move(added)));
      }
    } else if (now.Kind == TKind::Player) {
      const auto i = static_cast<std::size_t>(before.Slot - 1);
      // Indexed by slot less 1; growing it leaves blank records for slots in between, which Finish
      // skips.
      if (outside_.size() <= i) outside_.resize(i + 1);
      outside_[i] = Sum(added, outside_[i]);
    }
  }
  if (inFight_) {
    SortPlayers(players_);
    SortTargets(targets_);
  }
}

void TReportBuilder::Read(std::uint64_t number, std::string_view line, bool counted) {
  // The end of a fight waits for the next line, whatever it holds, even an empty one; Finish does
  // the same work when no line follows.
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
  // Past this point only lines that can hold a marker or a "You ..." message go on; the first
  // character rules out the rest before any trimming.
  if (first != '*' && first != 'Y' && !Blank(first)) return;
  std::string_view text = Trimmed(line);
  if (text.empty()) return;
  if (text.front() == '*') {
    if (text == kEngaged) {
      if (inFight_) {
        report_.Fights.back().LastLine = number - 1;
        report_.Fights.back().End = TFightEnd::CombatEngaged;
      }
      // Must run before the new fight is appended, because it writes to the last fight in the
      // list.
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
  // Markers are followed even on lines that do not count, so the fights stay in step; gains and
  // coins are taken from counted lines only.
  if (text.front() != 'Y' || !counted) return;

  // The size test keeps the index in range. Without a digit after the prefix the line is some
  // other message and is not reported as unread.
  if (text.starts_with(kGain) && text.size() > kGain.size() && Digit(text[kGain.size()])) {
    text.remove_prefix(kGain.size());
    const std::optional<std::int64_t> n = TakeNumber(text);
    // What follows the number must be exactly the expected ending. A number that cannot be read,
    // another ending or a total past 64 bits all leave the totals as they were.
    const std::optional<std::int64_t> total =
        n && text == kExperience ? Plus(report_.Experience, *n) : std::nullopt;
    if (!total) {
      ++report_.UnreadExperienceLines;
      return;
    }
    report_.Experience = *total;
    // Each experience line that could be read counts as one kill.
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
    // "You picked up 3." leaves only "." after the number, so there is no coin name and the line
    // is unread.
    if (!n || !text.starts_with(' ') || name.empty()) {
      ++report_.UnreadCoinLines;
      return;
    }
    // One coin is named in the singular: it counts with the others of its kind.
    std::string plural(name);
    // "1 silver coin" is filed under "silver coins", the same key that "5 silver coins" gives.
    if (*n == 1 && !plural.ends_with('s')) plural += 's';
    // The size before the append is the position the new entry will take, so the append has to
    // follow at once.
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
  // Without two blanks in a row, find gives npos and the whole rest of the line is taken.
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
  // Two blanks in a row ended the name above, so each blank inside it parts two words and the
  // count is exact.
  if (words <= 2 && Letter(name.front())) report_.Player = std::string(name);
}

void TReportBuilder::Prompt(std::uint64_t number, std::string_view line) {
  std::optional<TPromptPoint> point = ReadPrompt(line);
  if (!point) return;
  point->Line = number;
  ++report_.PromptCount;
  if (point->Ma) report_.Mana = true;
  // The comparison is strict, so of several prompts with the same lowest Hp the first is kept.
  if (!report_.LowestPrompt || point->Hp < report_.LowestPrompt->Hp) report_.LowestPrompt = point;
  report_.LastPrompt = point;
  outline_.Add(*point);
  if (keep_.Prompts) report_.Prompts.push_back(*point);
}

TSessionReport TReportBuilder::Finish(std::uint64_t lines) {
  // A fight whose "*Combat Off*" was the last line already has its end and keeps it; any other
  // open fight runs to the last line.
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
      // Slots that only Pass claimed hold no counted line and are left out.
      if (table[slot].Kind == TKind::Player && ledger_->Counted(slot))
        report_.Players.push_back(FiguresOf(slot, table[slot]));
    }
    SortPlayers(report_.Players);
    for (std::size_t i = 0; i < outside_.size(); ++i) {
      // Blank for slots that were skipped over when the list grew, and for players whose counters
      // did not change outside fights.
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
        // A player healed in the first fight and first counted by the ledger in the second has -1
        // in the first fight's list; here it becomes the ledger's slot. Players the ledger has no
        // slot for stay negative.
        if (p.Slot >= 0) continue;
        const auto found = slots.find(Upper(p.Counts.Name));
        if (found != slots.end()) p.Slot = found->second;
      }
    };
    if (!extraSlots_.empty()) {
      for (TFight& fight : report_.Fights) settle(fight.Players);
      settle(report_.OutsideFights);
    }
    // Runs after the last sort, so that each breakdown stands at the same position as its player.
    for (const TPlayerFigures& player : report_.Players) {
      report_.Breakdowns.push_back(analysis_->Breakdown(player.Counts.Name));
    }
    report_.Heals = analysis_->Heals();
    report_.Killers = analysis_->Killers();
    report_.Deaths = analysis_->Deaths();
  }

  // Without a fight there is nothing to divide by, and the figure stays unset here.
  if (!report_.Fights.empty()) {
    report_.ExperiencePerFight =
        Rounded(static_cast<unsigned __int128>(report_.FightExperience), report_.Fights.size());
  }
  if (report_.DurationMinutes && *report_.DurationMinutes > 0) {
    // Widened to 128 bits before the multiplication, which could pass 64 bits. 1500 experience in
    // 45 minutes gives 1500 * 60 / 45 = 2000 an hour.
    report_.ExperiencePerHour = Rounded(static_cast<unsigned __int128>(report_.Experience) * 60,
                                        static_cast<unsigned __int128>(*report_.DurationMinutes));
  }
  // A member is not moved out by a plain return, so the move is spelled out. It empties the
  // builder's report, so Finish is to be called once, after the last Read.
  return std::move(report_);
}

}  // namespace tavrix
