// The party display and the statistics screen, laid out as tables when the output is set in a
// proportional font.
#include <vector>

#include "colorize/colorizer.h"
#include "text/bytes.h"

namespace tavrix {

namespace {

// What a statistics row inserts at an anchor.
enum class TPiece { Value, RightValue, LabelCell, WideCell, WideCell2, Spacer };

struct TInsertion {
  std::string_view Anchor;
  int Offset;
  TPiece Piece;
};

struct TStatsBlock {
  std::string_view Keyword;  // one of the recognized words
  std::vector<TInsertion> Insertions;
  std::uint64_t Word = TWordSet::BitOf(Keyword);
};

using P = TPiece;

// Each anchor is the last two letters and the colon of a label; "+ 3" lands right after the
// colon, "- k" right in front of the label's first letter.
const TStatsBlock kLivesBlock = {
    "Lives/CP:", {{"me:", 3, P::Value}, {"CP:", -6, P::Spacer}, {"CP:", 3, P::RightValue}}};
const TStatsBlock kLeadingBlocks[] = {
    {"Perception:",
     {{"ce:", 3, P::Value},
      {"xp:", -1, P::WideCell},
      {"xp:", 3, P::Value},
      {"on:", -8, P::LabelCell},
      {"on:", 3, P::RightValue}}},
    {"Stealth:",
     {{"ss:", 3, P::Value},
      {"el:", -3, P::WideCell},
      {"el:", 3, P::Value},
      {"th:", -5, P::LabelCell},
      {"th:", 3, P::RightValue}}},
    {"Thievery:",
     {{"ts:", 3, P::Value},
      {"ss:", -10, P::WideCell},
      {"ss:", 3, P::Value},
      {"ry:", -6, P::LabelCell},
      {"ry:", 3, P::RightValue}}},
};
const std::vector<TInsertion> kTrapsWithMana = {
    {"na:", 3, P::Value}, {"ng:", -10, P::WideCell2}, {"ng:", 3, P::Value}};
const std::vector<TInsertion> kTrapsWithKai = {{"ai:", 3, P::Value}, {"ps:", -5, P::WideCell}};
const std::vector<TInsertion> kTrapsAlone = {{"ps:", -3, P::WideCell2}};
const std::vector<TInsertion> kTrapsCommon = {{"ps:", -3, P::LabelCell}, {"ps:", 3, P::RightValue}};
const TStatsBlock kTrailingBlocks[] = {
    {"Picklocks:",
     {{"ks:", -7, P::WideCell}, {"ks:", -7, P::LabelCell}, {"ks:", 3, P::RightValue}}},
    {"Tracking:",
     {{"th:", 3, P::RightValue},
      {"ty:", -5, P::Spacer},
      {"ty:", 3, P::RightValue},
      {"ng:", -6, P::LabelCell},
      {"ng:", 3, P::RightValue}}},
    {"Martial Arts:",
     {{"ct:", 3, P::RightValue},
      {"th:", -4, P::LabelCell},
      {"th:", 3, P::RightValue},
      {"ts:", -10, P::LabelCell},
      {"ts:", 3, P::RightValue}}},
    {"MagicRes:",
     {{"er:", 3, P::RightValue},
      {"rm:", -3, P::LabelCell},
      {"rm:", 3, P::RightValue},
      {"es:", -6, P::LabelCell},
      {"es:", 3, P::RightValue}}},
};

constexpr std::string_view kStatsKeywords[] = {
    "Lives/CP:",  "Perception:", "Stealth:",      "Thievery:", "Traps:",
    "Picklocks:", "Tracking:",   "Martial Arts:", "MagicRes:"};

bool HasRank(const TWordSet& words) {
  return words.Has("- Frontrank") || words.Has("- Backrank") || words.Has("- Midrank");
}

constexpr std::uint64_t kStatsWords = [] {
  std::uint64_t bits = 0;
  for (std::string_view keyword : kStatsKeywords) bits |= TWordSet::BitOf(keyword);
  return bits;
}();

}  // namespace

void TColorizer::ColorizeTables() {
  TOutLine& out = out_;
  const std::string_view work = work_;
  const TWordSet& words = words_;

  // 15: a rank line of the party display becomes a row of five cells.
  if (HasRank(words)) {
    out.Clear();
    if (partyTableClosed_) {
      out.Append(TMark::PartyTable);
      partyTableClosed_ = false;
    }
    out.Append(TMark::Cell);
    out.Append(TMark::Silver);
    out.AppendWork();
    out.Insert({TMark::Cell, TMark::Silver}, "(", -1);
    out.Insert({TMark::RightCell, TMark::Silver}, ")", 1);
    out.Insert({TMark::Cell, TMark::Silver}, " - ", -1);
    out.Insert({TMark::Cell, TMark::Silver}, " - ", 1);
    out.Append(TMark::Row);
    curColor_ = TMark::Silver;
    recognition_ = TRecognition::PartyRow;
  }

  // 16: a line of the statistics screen becomes a row of the grid. A line from the middle of a
  // screen whose start was not seen is left as the rules above made it.
  if (!words.HasAny(kStatsWords)) return;
  const bool opening = words.Has("Lives/CP:");
  if (statsTableClosed_ && !opening) return;

  out.Clear();
  if (statsTableClosed_) {
    out.Append(TMark::StatsTable);
    out.Append(TMark::FiveWideCell);
    statsTableClosed_ = false;
  } else {
    out.Append(TMark::Cell);
  }
  out.Append(TMark::Green);
  out.AppendWork();
  recognition_ = TRecognition::StatsRow;

  auto run = [&out](const std::vector<TInsertion>& insertions) {
    for (const TInsertion& i : insertions) {
      switch (i.Piece) {
        case P::Value:
          out.Insert({TMark::Teal}, i.Anchor, i.Offset);
          break;
        case P::RightValue:
          out.Insert({TMark::RightCell, TMark::Teal}, i.Anchor, i.Offset);
          break;
        case P::LabelCell:
          out.Insert({TMark::Cell, TMark::Cell, TMark::Green}, i.Anchor, i.Offset);
          break;
        case P::WideCell:
          out.Insert({TMark::FourWideCell, TMark::Green}, i.Anchor, i.Offset);
          break;
        case P::WideCell2:
          out.Insert({TMark::FourWideCell2, TMark::Green}, i.Anchor, i.Offset);
          break;
        case P::Spacer:
          out.Insert({TMark::Cell, TMark::Spacer, TMark::Cell, TMark::Green}, i.Anchor, i.Offset);
          break;
      }
    }
  };
  auto block = [&](const TStatsBlock& b) {
    if (words.HasAny(b.Word)) run(b.Insertions);
  };

  block(kLivesBlock);
  for (const TStatsBlock& b : kLeadingBlocks) block(b);
  if (words.Has("Traps:")) {
    if (Contains(work, "Mana:")) {
      run(kTrapsWithMana);
    } else if (Contains(work, "Kai:")) {
      run(kTrapsWithKai);
    } else {
      run(kTrapsAlone);
    }
    run(kTrapsCommon);
  }
  for (const TStatsBlock& b : kTrailingBlocks) block(b);
  if (words.Has("MagicRes:")) {
    out.Append(TMark::EndTable);
    statsTableClosed_ = true;
  }
  if (!out.Contains("/table")) out.Append(TMark::Row);
  curColor_ = TMark::Teal;
}

}  // namespace tavrix
