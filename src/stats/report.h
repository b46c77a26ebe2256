// The session report: the fights of a capture, the experience and coins it shows, and what each
// player did in every fight and in the whole capture. A builder is fed every line of a run, in
// order, and reads the ledger's stretches for the players' figures; the figures come out as plain
// data, for the report files and for any form that shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "markup/session.h"
#include "rules/roster.h"
#include "stats/analysis.h"
#include "stats/combatants.h"
#include "stats/ledger.h"

namespace tavrix {

// One player's figures for a part of the capture: the counts; SummaryRowOf gives the summary's
// percentages and averages of them.
struct TPlayerFigures {
  // In the ledger's table: the same player in every part of the report. Below 0 for a player the
  // ledger has not counted, whom only heals and deaths name.
  int Slot = 0;
  player_rec Counts;     // what the lines of the part added; Name is the player's
  TCombatCounts Combat;  // of the heal and death lines
  bool Damage = true;    // whether the damage lines counted it in the part, not only the others
};

// What one combatant took in a fight, from everyone.
struct TTargetFigures {
  std::string Name;
  TKind Kind = TKind::Neither;
  std::int64_t DamageTaken = 0;
  std::int64_t TimesStruck = 0;
};

struct TFight {
  std::uint64_t Number = 0;  // in the capture, from 1, whether or not an excerpt holds all of them
  // Capture line numbers, from 1; of an excerpt, of the fight's lines in it.
  std::uint64_t FirstLine = 0, LastLine = 0;
  TFightEnd End = TFightEnd::EndOfCapture;
  std::int64_t Experience = 0;
  std::uint64_t Kills = 0;              // experience lines
  std::vector<TPlayerFigures> Players;  // those with any count in the fight
  std::vector<TTargetFigures> Targets;  // those struck or damaged in the fight
  // The combat analysis: what the fight was against, its heals and deaths.
  std::vector<TMonsterFigures> Monsters;
  std::vector<THealFigures> Heals;
  std::vector<TDeathFigures> Deaths;
  // When its first and its last line arrived, in seconds since 1970 (UTC): known of a capture
  // followed while it was written (see run/times.h), none otherwise.
  std::optional<std::int64_t> StartTime, EndTime;
};

// Of a fight whose times are known: its length in seconds, and an amount of it per minute of
// that length (a second at the least), rounded (halves to even); none when they are not known.
std::optional<std::int64_t> FightSeconds(const TFight& fight);
std::optional<std::int64_t> PerMinute(const TFight& fight, std::int64_t amount);

struct TCoinFigures {
  std::string Name;  // the plural, as "You picked up N ..." names more than one
  std::int64_t Amount = 0;
  std::uint64_t Pickups = 0;
};

// A rule file of the run, as read.
struct TRuleFileFigures {
  std::string Name;
  bool Found = false;
  std::uint32_t Lines = 0;
};

struct TSessionReport {
  std::string Capture;  // the capture's file name, as the run was given it
  std::vector<TRuleFileFigures> RuleFiles;
  bool DamageCounted = false;  // without it, no figures of players or targets
  // What of the capture the figures are of: the whole of it, or an excerpt and the parts of the
  // capture that are its lines (in order, none between them).
  TExcerpt Excerpt;
  std::vector<TLineRange> Parts;
  std::uint64_t Lines = 0;  // of the capture, or of the excerpt
  std::vector<TFight> Fights;
  std::int64_t Experience = 0;       // of every experience line
  std::int64_t FightExperience = 0;  // of those inside fights
  std::uint64_t Kills = 0, FightKills = 0;
  std::optional<std::int64_t> ExperiencePerFight;  // FightExperience over the fights, rounded
  std::optional<std::int64_t> DurationMinutes;     // as the user gave it
  std::optional<std::int64_t> ExperiencePerHour;   // Experience over the duration, rounded
  // Of a capture followed while it was written: how long its lines were seen arriving (the
  // seconds from the first to the last of each time it was followed), the experience of those
  // lines, and that per hour, rounded, once they are a minute or more.
  std::optional<std::int64_t> ObservedSeconds, ObservedExperience, ObservedExperiencePerHour;
  // Lines that start as experience or coins and cannot be read: cut short, or a number past the
  // 64-bit range (of itself, or of the total it would go into).
  std::uint64_t UnreadExperienceLines = 0, UnreadCoinLines = 0;
  std::vector<TCoinFigures> Coins;  // in the order first picked up
  std::string Player;               // the capturing player's name, from the first statistics screen
  std::vector<TPlayerFigures> Players;        // the whole capture: every player in the ledger
  std::vector<TPlayerFigures> OutsideFights;  // the lines outside any fight
  // The combat analysis, when damage is counted and every figure kept: each player's breakdowns
  // (by Players' order), the heals, the killers, the deaths outside fights and the count of all.
  bool Analysed = false;
  std::vector<TPlayerBreakdown> Breakdowns;
  std::vector<THealFigures> Heals;
  std::vector<TKillerFigures> Killers;
  std::vector<TDeathFigures> OutsideDeaths;
  std::uint64_t Deaths = 0;
  // The hit points of the prompts: every prompt, when the builder was asked to keep them all; the
  // outline a chart draws (see TSessionView::Prompts), the count and the lowest in any case.
  std::vector<TPromptPoint> Prompts;
  std::vector<TPromptPoint> PromptOutline;
  std::uint64_t PromptCount = 0;
  std::optional<TPromptPoint> LowestPrompt;
  std::optional<TPromptPoint> LastPrompt;
  bool Mana = false;
};

// The hit points and mana of a prompt line: "[HP=N" (N below 0 too), then any "/NAME=N" ("/MA=M"
// gives the mana), then "(Resting)" or another word in parentheses, blanks around it, then "]"; the
// line number is left 0. None for any other line, and for a prompt cut short before its "]"
// ("[HP=45",
// "[HP=42/MA=29"), whose last number cannot be trusted.
std::optional<TPromptPoint> ReadPrompt(std::string_view line);

// The prompts of a capture in a bounded outline: the lines are cut into stretches of equal width,
// doubled whenever more than TSessionView::kPromptStretches would be needed, and of each stretch
// the prompts of the lowest and the highest hit points and of the lowest and the highest mana are
// kept.
class TPromptOutline {
 public:
  void Add(const TPromptPoint& point);
  // The kept prompts, in line order.
  std::vector<TPromptPoint> Points() const;

 private:
  struct TStretch {
    std::uint64_t Index;  // the first line's, less 1, over the width
    TPromptPoint Low, High;
    std::optional<TPromptPoint> LowMana, HighMana;  // of its prompts that show mana
  };
  void Coarsen();
  std::vector<TStretch> stretches_;
  std::uint64_t width_ = 1;
};

// What a form shows of the report beside its log.
TSessionView SessionViewOf(const TSessionReport& report);

// What a report's builder keeps: every figure, for a report file, or (for a form that shows the
// session alone) only what TSessionView holds of the fights, their players' damage; and whether
// every prompt, as the JSON report lists them.
struct TReportKeep {
  bool AllFigures = true;
  bool Prompts = true;
  // The combat analysis, the dearest of the figures line by line.
  bool Analysis = true;
};

class TReportBuilder {
 public:
  // ledger: the run's, or null when it counts no damage; durationMinutes: 1 or more, if given.
  TReportBuilder(TDamageLedger* ledger, std::optional<std::int64_t> durationMinutes,
                 TReportKeep keep = {});
  TReportBuilder(const TReportBuilder&) = delete;
  TReportBuilder& operator=(const TReportBuilder&) = delete;

  // Of an excerpt: only the lines counted add to the figures, the others only say where the
  // fights are; a fight none of whose lines is counted is left out, and the others keep their
  // numbers in the capture and only their counted lines.
  void ForExcerpt() { excerpt_ = true; }
  // Each capture line, numbered from 1, before the ledger counts it.
  void Line(std::uint64_t number, std::string_view line, bool counted = true) {
    if (offSeen_ || MayRead(line)) Read(number, line, counted);
    if (excerpt_ && counted) Counted(number);
  }
  // After the last line; lines: how many the capture had.
  TSessionReport Finish(std::uint64_t lines);
  // The combat analysis the lines are fed to after Line, when the report keeps every figure of
  // counted damage; else null.
  TCombatAnalysis* Analysis() { return analysis_ ? &*analysis_ : nullptr; }
  // The experience of the lines so far.
  std::int64_t Experience() const { return report_.Experience; }
  // How many fights the lines so far began.
  std::uint64_t FightsBegun() const { return fights_; }

 private:
  // Whether the report may read anything in a line: most lines start with what no line read here
  // starts with, and are let go at once. Only the line after one it read ("*Combat Off*") may
  // count otherwise, as the end of a fight.
  static bool MayRead(std::string_view line) {
    const std::size_t at = PastBlanks(line);
    if (at == line.size()) return false;
    const char first = line[at];
    if (first == '[') return at == 0 && line.size() > 4 && line[1] == 'H' && line[2] == 'P';
    // The statistics screen's first line, which names the player.
    if (first == 'N') return at == 0 && line.size() > 6 && line[1] == 'a' && line[4] == ':';
    // "You gain ..." and "You picked up ...", or a fight's marker.
    if (first == 'Y') {
      return line.size() >= at + 5 && line[at + 1] == 'o' && line[at + 3] == ' ' &&
             (line[at + 4] == 'g' || line[at + 4] == 'p');
    }
    return first == '*';
  }
  // Whether a line it may read may be the "*Combat Off*" whose next line ends the fight: only
  // then need that next line be read whatever it holds.
  static bool MayEndFight(std::string_view line) {
    const std::size_t at = PastBlanks(line);
    return at < line.size() && line[at] == '*';
  }
  static std::size_t PastBlanks(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\n')) ++at;
    return at;
  }
  void EndStretch();
  // What the stretch's lines added to each slot, for its fight or the time outside fights.
  void StretchFigures();
  void BeginStretch(bool fight);
  void Read(std::uint64_t number, std::string_view line, bool counted);
  void Counted(std::uint64_t number) {
    ++counted_;
    if (!inFight_) return;
    if (fightCounted_ == 0) fightFirst_ = number;
    ++fightCounted_;
    fightLast_ = number;
  }
  // Once a fight is over: of an excerpt, the fight keeps its counted lines alone.
  void SettleFight();
  void Prompt(std::uint64_t number, std::string_view line);
  // What the analysis found in the stretch, for its fight or the time outside fights.
  void StretchAnalysis();
  // The figures of a player the ledger has not counted: a slot below 0 of its own.
  TPlayerFigures ExtraPlayer(const std::string& name);
  // Adds the heal and death counts of a part to its players, those the ledger has not counted
  // joining them.
  void AddCombat(std::vector<TPlayerFigures>& players,
                 const std::vector<std::pair<std::string, TCombatCounts>>& counts);
  void PlayerName(std::string_view line);

  TDamageLedger* ledger_;
  std::optional<TCombatAnalysis> analysis_;
  TSessionReport report_;
  bool inFight_ = false;
  bool offSeen_ = false;             // the fight ended with the line before the next
  std::vector<player_rec> outside_;  // by slot, summed over the stretches outside fights
  // The players and targets of the fight under way, until it takes them.
  std::vector<TPlayerFigures> players_;
  std::vector<TTargetFigures> targets_;
  std::vector<std::pair<std::string, TCombatCounts>> outsideCombat_;
  std::unordered_map<std::string, int> extraSlots_;         // by the name upper-cased
  std::unordered_map<std::string, std::size_t> coinIndex_;  // into the report's coins
  TReportKeep keep_;
  TPromptOutline outline_;
  std::uint64_t fights_ = 0;  // fights begun
  bool excerpt_ = false;
  // Of an excerpt: the lines counted, and of the fight under way the first and last of them.
  std::uint64_t counted_ = 0, fightCounted_ = 0, fightFirst_ = 0, fightLast_ = 0;
};

}  // namespace tavrix
