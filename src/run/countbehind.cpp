/*
 * Queues strikes and report lines in one list, in line order, and replays them on the other thread
 * into the ledger and the report.
 */
#include "run/countbehind.h"

namespace tavrix {

TCountBehind::TCountBehind(TDamageLedger& ledger, TReportBuilder* report)
    : report_(report), behind_([&ledger, report](TPiece& piece) {
        const std::string_view text = piece.Text;
        std::size_t from = 0;
        for (const TEntry& e : piece.Entries) {
          if (e.Line == 0) {
            ledger.Count(e.Count.Kind, e.Count.Source, e.Count.Target, e.Count.Strike);
          } else {
            // Sizes of 5 and 3 give bytes 0-4, then 5-7; with no offsets stored, Merge can join
            // pieces unchanged.
            report->Line(e.Line, text.substr(from, e.Size));
            from += e.Size;
          }
        }
      }) {}

void TCountBehind::Take(std::uint64_t number, std::string_view line) {
  if (line.size() > kLongLine) {
    // Earlier entries must be counted first and the thread idle, since this thread then uses the
    // report itself.
    Hand();
    behind_.Settle();
    report_->Line(number, line);
    return;
  }
  filling_.Text.append(line);
  filling_.Entries.push_back({{}, number, line.size()});
}

void TCountBehind::Merge(const TPiece& piece, std::uint64_t first, std::string_view firstLine) {
  // Goes in before the piece's entries to keep line order; with FirstRead the piece already holds
  // this line.
  if (report_ && readLast_ && !piece.FirstRead) Take(first, firstLine);
  filling_.Entries.insert(filling_.Entries.end(), piece.Entries.begin(), piece.Entries.end());
  filling_.Text += piece.Text;
  readLast_ = piece.AfterLast;
}

void TCountBehind::Hand() {
  if (filling_.Entries.empty()) return;
  behind_.Hand(filling_);
  filling_.Entries.clear();
  filling_.Text.clear();
}

void TCountBehind::Finish() {
  Hand();
  behind_.Settle();
}

}  // namespace tavrix
