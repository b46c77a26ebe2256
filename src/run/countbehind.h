// The damage accounting of a run on a thread of its own, for a run that reads nothing back from
// the ledger while it converts (no report, no session on the page): the run's thread collects the
// counted lines of a stretch and hands them over, in order (see TWorkBehind), and goes on to the
// next stretch while they are counted. A failure of the counting (running out of room) is raised
// by the next Hand or by Finish. The ledger is the thread's from the first Hand to Finish.
#pragma once

#include <vector>

#include "rules/classifier.h"
#include "stats/ledger.h"
#include "text/behind.h"

namespace tavrix {

class TCountBehind {
 public:
  struct TCount {
    TDamageKind Kind;
    TNameId Source, Target;
    TStrike Strike;
  };

  // Raises std::system_error when no thread is to be had.
  explicit TCountBehind(TDamageLedger& ledger);

  void Add(const TCount& count) { filling_.push_back(count); }
  // Hands the list over once it holds enough lines that waking the thread for them pays.
  void HandWhenFull() {
    if (filling_.size() >= kEnough) Hand();
  }
  void Hand();
  // Hands over the last list and waits until it is counted.
  void Finish();

 private:
  static constexpr std::size_t kEnough = 4096;

  std::vector<TCount> filling_;
  TWorkBehind<std::vector<TCount>> behind_;
};

}  // namespace tavrix
