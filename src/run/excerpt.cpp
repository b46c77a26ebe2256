/*
 * Finds the fights of a capture in a first reading, and turns the fights asked for into the ranges
 * of lines to show. FightsOf takes the capture stretch by stretch: the lines of each are cut and
 * examined first, then counted into one report and one ledger, whose totals SpansOf reduces to
 * spans. PartsOfFights picks from those spans by position, so it needs them in the order of the
 * capture, numbered from 1 without gaps.
 */
#include "run/excerpt.h"

#include <algorithm>
#include <limits>
#include <string>

#include "run/stretch.h"
#include "run/threads.h"
#include "stats/ledger.h"
#include "stats/report.h"
#include "text/failure.h"

namespace tavrix {

namespace {

// The helpers' part of the first reading: the lines cut, and examined when their damage counts.
class TFightWork : public TStretchWork {
 public:
  explicit TFightWork(const TClassifier* classifier) : classifier_(classifier) {}
  void Do(TStretch& stretch) override {
    if (classifier_) ExamineStretch(*classifier_, stretch.Read, scratch_);
  }

 private:
  const TClassifier* classifier_;
  // Working space of one worker: each helper gets a TFightWork of its own, while the classifier is
  // shared and const.
  TClassifier::TScratch scratch_;
};

}  // namespace

std::vector<TFightSpan> FightsOf(TLineSource& lines, const TRuleSet& rules,
                                 const TClassifier* classifier, std::size_t bytes, bool ahead,
                                 std::uint64_t enough) {
  TDamageLedger ledger(rules.Roster());
  // Of each fight, each player's damage alone.
  TReportBuilder report(classifier ? &ledger : nullptr, std::nullopt,
                        TReportKeep{false, false, false});
  std::uint64_t number = 0;
  auto count = [&](const TReadLines& read) {
    for (std::size_t i = 0; i < read.Lines(); ++i) {
      report.Line(++number, read.Line(i));
      if (!classifier) continue;
      const TFinding& finding = read.Findings[i];
      const TRuleFacts* facts = FactsOf(rules, finding);
      if (facts && facts->Counts) {
        ledger.Count(facts->Damage, finding.Source, finding.Target, finding.Strike);
      }
    }
    // Raised only after the lines read before the failure are counted, and on the thread that
    // counts.
    if (read.Failure) std::rethrow_exception(read.Failure);
    // True ends the reading. With enough = 2 it goes on until a third fight has begun, as only
    // then is the second surely whole; 0 reads to the end.
    return enough > 0 && report.FightsBegun() > enough;
  };
  TStretch first;
  TFightWork work(classifier);
  ReadStretch(lines, bytes, first.Read);
  work.Do(first);
  TakeStretches(
      lines, bytes, ahead, first, work,
      [classifier] { return std::make_unique<TFightWork>(classifier); },
      [&count](const TStretch& stretch) { return count(stretch.Read); });
  return SpansOf(report.Finish(number).Fights);
}

std::vector<TFightSpan> SpansOf(const std::vector<TFight>& fights) {
  std::vector<TFightSpan> spans;
  spans.reserve(fights.size());
  for (const TFight& fight : fights) {
    TFightSpan span{fight.Number, {fight.FirstLine, fight.LastLine}, 0, fight.Experience};
    for (const TPlayerFigures& player : fight.Players) AddDamage(span, player.Counts.TotalDamage);
    spans.push_back(span);
  }
  return spans;
}

void AddDamage(TFightSpan& fight, std::int64_t damage) {
  // The builtin stores the wrapped sum even when it overflows, so the branch must replace it. A
  // sum overflows only when both terms have the same sign, so the sign of damage tells which end
  // was passed.
  if (__builtin_add_overflow(fight.Damage, damage, &fight.Damage)) {
    fight.Damage = damage < 0 ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
  }
}

std::vector<TLineRange> PartsOfFights(const TExcerpt& excerpt,
                                      const std::vector<TFightSpan>& fights) {
  if (fights.empty()) throw TUsageError("--fight: the capture has no fights");
  std::vector<TLineRange> parts;
  for (const std::int64_t asked : excerpt.Fights) {
    const TFightSpan* fight = nullptr;
    if (asked == TExcerpt::kLastFight) {
      fight = &fights.back();
    } else if (asked == TExcerpt::kBestFight) {
      // The first of those with the most damage.
      fight = &*std::max_element(
          fights.begin(), fights.end(),
          [](const TFightSpan& a, const TFightSpan& b) { return a.Damage < b.Damage; });
    } else if (asked >= 1 && static_cast<std::uint64_t>(asked) <= fights.size()) {
      fight = &fights[static_cast<std::size_t>(asked - 1)];
    } else {
      const std::string count = std::to_string(fights.size());
      throw TUsageError("--fight " + std::to_string(asked) + ": the capture has " + count +
                        (fights.size() == 1 ? " fight" : " fights"));
    }
    parts.push_back(fight->Lines);
  }
  std::sort(parts.begin(), parts.end(),
            [](const TLineRange& a, const TLineRange& b) { return a.First < b.First; });
  std::vector<TLineRange> merged;
  for (const TLineRange& part : parts) {
    // Ranges include both ends, so {2, 6} and {7, 9} touch and become {2, 9}, while {2, 6} and
    // {16, 18} stay apart. A fight asked for twice is merged here too.
    if (!merged.empty() && part.First <= merged.back().Last + 1) {
      merged.back().Last = std::max(merged.back().Last, part.Last);
    } else {
      merged.push_back(part);
    }
  }
  return merged;
}

}  // namespace tavrix
