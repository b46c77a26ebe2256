// The run's helpers beside the conversion of the lines: the excerpt's parts found in a first
// reading, the players learned beforehand, and the figures renamed.
#include "run/runhelpers.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rules/classifier.h"
#include "run/document.h"
#include "run/excerpt.h"
#include "run/stages.h"
#include "run/stretch.h"
#include "run/threads.h"
#include "text/failure.h"
#include "text/textfile.h"

namespace tavrix {

// Prepares a run's excerpt and its privacy: turns the requested excerpt into line ranges, learns
// pseudonyms from a file capture, and writes them into finished tables and reports. The first two
// jobs each open the capture on an input of their own, read through a terminal layer when
// ReadsAsTerminal says so, apart from the reading that converts it. Renaming comes last, as it
// relies on names already learned.
std::vector<TLineRange> PartsOf(const TRequest& request, const TRuleSet& rules,
                                const TMarkupWriter& writer, TFileSystem& fs) {
  const TExcerpt& excerpt = request.Excerpt;
  switch (excerpt.Kind) {
    case TExcerpt::TKind::Whole:
    case TExcerpt::TKind::SummaryOnly:
      return {};
    case TExcerpt::TKind::Lines:
      // Lines count from 1, and a last line of 0 leaves the end open: 10 to 0 becomes 10 to
      // UINT64_MAX, 10 to 10 is one line, and 10 to 9 is refused.
      if (excerpt.FirstLine == 0 ||
          (excerpt.LastLine != 0 && excerpt.LastLine < excerpt.FirstLine)) {
        throw TUsageError("--lines " + excerpt.NameTag().substr(1) +
                          ": no lines from the first to the last");
      }
      return {{excerpt.FirstLine, excerpt.LastLine == 0 ? UINT64_MAX : excerpt.LastLine}};
    case TExcerpt::TKind::Fights:
      break;
  }
  TTextInput input(fs);
  input.Open(request.Capture);
  if (!input.IsRegular())
    throw TUsageError("--fight: the capture must be a file, to be read twice");
  std::optional<TTerminalLines> terminal;
  if (ReadsAsTerminal(request, input)) terminal.emplace(input);
  std::optional<TClassifier> classifier;
  // Of fights asked for by their numbers alone, the first reading ends after the last of them.
  bool numbers = true;
  std::uint64_t last = 0;
  for (const std::int64_t fight : excerpt.Fights) {
    // One classifier serves the whole reading, however often the best fight is listed; without
    // such an entry FightsOf gets a null pointer.
    if (fight == TExcerpt::kBestFight && !classifier) {
      classifier.emplace(rules, writer.LineForm().Escaping, true, false);
    }
    if (fight < 0) {
      numbers = false;
    } else {
      last = std::max(last, static_cast<std::uint64_t>(fight));
    }
  }
  // Fights 2 and 5 give 5, but 2 beside a negative entry gives 0, which sets no early end.
  const std::uint64_t enough = numbers ? last : 0;
  const std::vector<TFightSpan> fights = FightsOf(
      terminal ? static_cast<TLineSource&>(*terminal) : input, rules,
      classifier ? &*classifier : nullptr, request.ReadAheadBytes, request.ReadAhead, enough);
  input.Close();
  return PartsOfFights(excerpt, fights);
}

void LearnPlayers(const TRequest& request, TFileSystem& fs, TPseudonyms& names) {
  TTextInput input(fs);
  input.Open(request.Capture, false);
  // Leaves without MarkLearned, so that TRun::ConvertCapture learns the names as the lines come.
  if (!input.IsRegular()) return;
  std::optional<TTerminalLines> terminal;
  if (ReadsAsTerminal(request, input)) terminal.emplace(input);
  TLineSource& lines = terminal ? static_cast<TLineSource&>(*terminal) : input;
  const std::size_t bytes = request.ReadAheadBytes;
  TStretch first;
  ReadStretch(lines, bytes, first.Read);
  std::vector<std::string_view> head;
  for (std::size_t i = 0; i < first.Read.Lines(); ++i) head.push_back(first.Read.Line(i));
  // The own name is set before any line is spotted. The head holds only views of the first
  // stretch's lines, so it is used before TakeStretches gets that stretch.
  if (const std::optional<TLoginScreen> login = FindLoginScreen(head)) {
    names.SetOwnName(login->Player);
  }
  TSpotWork spot(names);
  spot.Do(first);
  TakeStretches(
      lines, bytes, request.ReadAhead, first, spot,
      [&names] { return std::make_unique<TSpotWork>(names); },
      [&names](const TStretch& stretch) {
        // Players seen before a failed read are still taken; the rethrow then skips MarkLearned,
        // so a partly read capture is not marked as learned.
        names.Take(stretch.Seen);
        if (stretch.Read.Failure) std::rethrow_exception(stretch.Read.Failure);
        return false;
      });
  input.Close();
  names.MarkLearned();
}

void Rename(TSummaryTable& table, const TPseudonyms& names) {
  for (TSummaryRow& row : table.Rows) row.Name = names.Rename(row.Name);
}
// Names are replaced in place, so a second call would pass pseudonyms to names.Rename as if they
// were real names. The lambdas are shared because the same figures occur inside fights and outside
// them.
void Rename(TSessionReport& report, const TPseudonyms& names) {
  auto players = [&names](std::vector<TPlayerFigures>& figures) {
    for (TPlayerFigures& player : figures) player.Counts.Name = names.Rename(player.Counts.Name);
  };
  // The name is optional: a party without one stays without one.
  auto party = [&names](TParty& party) {
    if (party.Name) party.Name = names.Rename(*party.Name);
  };
  auto heals = [&party](std::vector<THealFigures>& heals) {
    for (THealFigures& heal : heals) {
      party(heal.Healer);
      party(heal.Target);
    }
  };
  auto deaths = [&party](std::vector<TDeathFigures>& deaths) {
    for (TDeathFigures& death : deaths) {
      party(death.Dead);
      party(death.Killer);
    }
  };
  players(report.Players);
  players(report.OutsideFights);
  for (TFight& fight : report.Fights) {
    players(fight.Players);
    for (TTargetFigures& target : fight.Targets) target.Name = names.Rename(target.Name);
    for (TMonsterFigures& monster : fight.Monsters) monster.Name = names.Rename(monster.Name);
    heals(fight.Heals);
    deaths(fight.Deaths);
  }
  for (TPlayerBreakdown& breakdown : report.Breakdowns) {
    for (TShareFigures& share : breakdown.Targets) party(share.Other);
    for (TShareFigures& share : breakdown.TakenFrom) party(share.Other);
  }
  heals(report.Heals);
  deaths(report.OutsideDeaths);
  for (TKillerFigures& killer : report.Killers) party(killer.Killer);
}

}  // namespace tavrix
