// The damage accounting and the session report of a run on a thread of their own, for a run whose
// writer reads nothing of them while it converts: the run's thread collects what the lines of a
// stretch add to them (the counted strikes, and the lines the report may read) and hands it over,
// in order (see TWorkBehind), and goes on to the next stretch while it is counted. A failure of
// the counting (running out of room, a figure past its range) is raised by the next Hand or by
// Finish. The ledger and the report are the thread's from the first Hand to Finish.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/classifier.h"
#include "stats/ledger.h"
#include "stats/report.h"
#include "text/behind.h"

namespace tavrix {

class TCountBehind {
 public:
  struct TCount {
    TDamageKind Kind;
    TNameId Source, Target;
    TStrike Strike;
  };
  // In the order of the lines: a count (Line 0), or a line for the report, whose text is the Size
  // bytes of Text after the one before.
  struct TEntry {
    TCount Count;
    std::uint64_t Line;
    std::size_t Size;
  };
  // What lines add to the counting, in their order: made here line by line (Line, Add), or of a
  // whole stretch on a helper (see TLineBatch::Counts) and taken over at once (Merge). Of the
  // latter, whether the report may read its first line, and whether the line after its last is
  // to be read whatever it holds.
  struct TPiece {
    std::vector<TEntry> Entries;
    std::string Text;
    bool FirstRead = false, AfterLast = false;
  };

  // report: the run's, or null when it makes none. Raises std::system_error when no thread is to
  // be had.
  TCountBehind(TDamageLedger& ledger, TReportBuilder* report);

  void Add(const TCount& count) { filling_.Entries.push_back({count, 0, 0}); }
  // Whether a line goes over to the report: the lines it may read, and the one after each that
  // may say a fight is over (which that one ends). readLast says whether the line is such a one
  // after, and is set for the next line.
  static bool ForReport(std::string_view line, bool& readLast) {
    const bool read = TReportBuilder::MayRead(line);
    const bool over = read || readLast;
    readLast = read && TReportBuilder::MayEndFight(line);
    return over;
  }
  // Each line, numbered from 1, for the report (before its count), as ForReport says; a very
  // long one is read here, once the thread is through, rather than copied.
  void Line(std::uint64_t number, std::string_view line) {
    if (ForReport(line, readLast_)) Take(number, line);
  }
  // The piece of a stretch whose first line, numbered first, is firstLine, in the place of its
  // lines' Line and Add: the stretch's helper could not know whether the line before its first
  // was one the report may read.
  void Merge(const TPiece& piece, std::uint64_t first, std::string_view firstLine);
  // Hands the lists over once they hold enough lines that waking the thread for them pays.
  void HandWhenFull() {
    if (filling_.Entries.size() >= kEnough || filling_.Text.size() >= kEnoughText) Hand();
  }
  void Hand();
  // Hands over the last lists and waits until they are counted.
  void Finish();

 private:
  static constexpr std::size_t kEnough = 4096, kEnoughText = std::size_t{256} * 1024;
  static constexpr std::size_t kLongLine = std::size_t{64} * 1024;

  void Take(std::uint64_t number, std::string_view line);

  TReportBuilder* report_;
  bool readLast_ = false;  // whether the line is to be read whatever it holds
  TPiece filling_;
  TWorkBehind<TPiece> behind_;
};

}  // namespace tavrix
