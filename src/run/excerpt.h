// An excerpt of a capture: the parts of it a run shows and counts, found before the run from what
// the excerpt asks for. Fights are found in a first reading of the capture, as the session report
// finds them; a range of lines needs none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "markup/session.h"
#include "rules/classifier.h"
#include "rules/ruleset.h"
#include "stats/report.h"
#include "text/textfile.h"

namespace tavrix {

// A fight of a capture: its number from 1, its lines, the damage its players dealt and the
// experience it gave.
struct TFightSpan {
  std::uint64_t Number = 0;
  TLineRange Lines;
  std::int64_t Damage = 0;
  std::int64_t Experience = 0;
};

// The fights of a session report, as spans.
std::vector<TFightSpan> SpansOf(const std::vector<TFight>& fights);
// Adds a player's damage to the fight's: each is in range, and their sum, only shown, stops at the
// end of the range rather than failing the run.
void AddDamage(TFightSpan& fight, std::int64_t damage);

// The fights of the capture whose lines the source gives, read to its end in stretches of about
// `bytes` (cut and examined by the helpers when `ahead`), or with `enough`, no further than the
// stretch where the fight after that many begins (the fights up to it are whole then); their
// damage only when a classifier is given (else 0).
std::vector<TFightSpan> FightsOf(TLineSource& lines, const TRuleSet& rules,
                                 const TClassifier* classifier, std::size_t bytes = 64 * 1024,
                                 bool ahead = false, std::uint64_t enough = 0);

// The parts of a capture an excerpt of fights shows, in order, those that touch made one: raises
// TUsageError for a fight the capture does not have, and for a capture of no fights.
std::vector<TLineRange> PartsOfFights(const TExcerpt& excerpt,
                                      const std::vector<TFightSpan>& fights);

// Where a run is in the parts of an excerpt, as its lines come in order: whether a line is shown
// (rendered and written) and counted (in the figures), and how far that stays so.
class TExcerptCursor {
 public:
  TExcerptCursor(const TExcerpt& excerpt, std::vector<TLineRange> parts)
      : kind_(excerpt.Kind), parts_(std::move(parts)) {}

  // Leaves the first lines out (a login screen), of the whole capture as of any excerpt.
  void LeaveOutTo(std::uint64_t last) {
    if (ShowsNothing() || last == 0) return;
    if (Whole()) {
      kind_ = TExcerpt::TKind::Lines;
      parts_ = {{1, UINT64_MAX}};
    }
    std::vector<TLineRange> kept;
    for (TLineRange part : parts_) {
      if (part.Last <= last) continue;
      part.First = std::max(part.First, last + 1);
      kept.push_back(part);
    }
    parts_ = std::move(kept);
  }

  bool Whole() const { return kind_ == TExcerpt::TKind::Whole; }
  bool ShowsNothing() const { return kind_ == TExcerpt::TKind::SummaryOnly; }
  // For line after line, never going back.
  bool Shown(std::uint64_t line) {
    if (Whole()) return true;
    if (ShowsNothing()) return false;
    while (at_ < parts_.size() && parts_[at_].Last < line) ++at_;
    return at_ < parts_.size() && parts_[at_].First <= line;
  }
  bool Counted(std::uint64_t line) { return ShowsNothing() || Shown(line); }
  // Of a line Shown was last asked about: the first line after it that is shown when it is not,
  // or not shown when it is; UINT64_MAX for none.
  std::uint64_t Change(std::uint64_t line) const {
    if (Whole() || ShowsNothing() || at_ == parts_.size()) return UINT64_MAX;
    const TLineRange& part = parts_[at_];
    if (line < part.First) return part.First;
    return part.Last == UINT64_MAX ? UINT64_MAX : part.Last + 1;
  }
  // Whether the line starts a part.
  bool Starts(std::uint64_t line) const {
    return !Whole() && at_ < parts_.size() && parts_[at_].First == line;
  }
  const std::vector<TLineRange>& Parts() const { return parts_; }

 private:
  TExcerpt::TKind kind_;
  std::vector<TLineRange> parts_;
  std::size_t at_ = 0;
};

}  // namespace tavrix
