// The damage accounting of a run on a thread of its own, for a run that reads nothing back from
// the ledger while it converts (no report, no session on the page): the run's thread collects the
// counted lines of a stretch and hands them over, in order, and goes on to the next stretch while
// they are counted.
//
// The protocol: two lists trade places. The run's thread fills one (Add) and hands it over (Hand),
// which first waits until the thread is through with the one before; Finish hands over the last
// and waits for it. A failure of the counting (running out of room) is raised by the next Hand or
// by Finish. The ledger is the thread's from the first Hand to Finish.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "rules/classifier.h"
#include "stats/ledger.h"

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
  // Ends the thread once it is through with the list in hand.
  ~TCountBehind();
  TCountBehind(const TCountBehind&) = delete;
  TCountBehind& operator=(const TCountBehind&) = delete;

  void Add(const TCount& count) { filling_.push_back(count); }
  // Hands the list over once it holds enough lines that waking the thread for them pays.
  void HandWhenFull() {
    if (filling_.size() >= kEnough) Hand();
  }
  void Hand();
  void Finish();

 private:
  static constexpr std::size_t kEnough = 4096;

  void Wait(std::unique_lock<std::mutex>& lock);
  void Work();

  TDamageLedger& ledger_;
  std::vector<TCount> filling_, counting_;
  std::mutex mutex_;
  std::condition_variable handed_, counted_;
  bool pending_ = false;  // counting_ is the thread's
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace tavrix
