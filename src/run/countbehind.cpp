#include "run/countbehind.h"

namespace tavrix {

TCountBehind::TCountBehind(TDamageLedger& ledger)
    : behind_([&ledger](std::vector<TCount>& counts) {
        for (const TCount& c : counts) ledger.Count(c.Kind, c.Source, c.Target, c.Strike);
      }) {}

void TCountBehind::Hand() {
  if (filling_.empty()) return;
  behind_.Hand(filling_);
  filling_.clear();
}

void TCountBehind::Finish() {
  Hand();
  behind_.Settle();
}

}  // namespace tavrix
