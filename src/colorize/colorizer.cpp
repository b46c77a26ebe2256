#include "colorize/colorizer.h"

#include "text/bytes.h"

namespace tavrix {

TColorizer::TColorizer(const TMarkTexts& texts, TEscaping escaping, bool terminalFont,
                       bool keepMarks)
    : escaping_(escaping), terminalFont_(terminalFont), out_(texts, keepMarks) {}

void TColorizer::Recognized(TRecognition recognition, TMark colour) {
  out_.Set(colour);
  recognition_ = recognition;
}

const TOutLine& TColorizer::Colorize(std::string_view line, TLineKind kind, std::uint64_t words,
                                     bool safe) {
  // Most lines hold nothing to escape: then the capture line itself is the working line, which
  // spares a copy of it (of a very long line, too).
  work_ = WorkingLine(line, safe, escaping_, escaped_);
  out_.Begin(work_);
  recognition_ = TRecognition::None;

  // A colour tag that is already in force is not repeated on consecutive combat lines.
  auto combat = [this](TMark colour) {
    if (curColor_ != colour) {
      curColor_ = colour;
      out_.Set(colour);
      listingClosed_ = true;
    } else {
      out_.Set(TMark::Text);
    }
  };
  auto plain = [this](TMark colour) {
    out_.Set(colour);
    curColor_ = colour;
  };

  switch (kind) {
    case TLineKind::Miss: {
      static constexpr TNeedle kDeflects("deflects"), kGlances("glances");
      combat(TMark::Teal);
      if (Contains(work_, kDeflects) || Contains(work_, kGlances)) {
        curColor_ = TMark::DarkRed;
        out_.Set(TMark::DarkRed);
        listingClosed_ = true;
      }
      break;
    }
    case TLineKind::Hit:
      combat(TMark::Red);
      break;
    case TLineKind::Olive:
      plain(TMark::Olive);
      break;
    case TLineKind::Blue:
      plain(TMark::Blue);
      break;
    case TLineKind::Silver:
      plain(TMark::Silver);
      break;
    case TLineKind::Yellow:
      plain(TMark::Yellow);
      break;
    case TLineKind::Cyan:
      plain(TMark::Cyan);
      break;
    case TLineKind::White:
      plain(TMark::White);
      break;
    case TLineKind::Green:
      plain(TMark::Green);
      break;
    case TLineKind::Movement: {
      // The mover's name keeps the first colour; the rest of the line is green.
      auto move = [this](TMark first, std::string_view anchor) {
        out_.Set(first);
        out_.Insert({TMark::Green}, anchor, -1);
        curColor_ = TMark::Green;
      };
      if (Contains(work_, "walks")) move(TMark::Red, "walks");
      if (Contains(work_, "just left")) move(TMark::Red, "just");
      if (Contains(work_, "moves into")) move(TMark::Yellow, "moves into");
      break;
    }
    case TLineKind::Unmatched:
      words_.Assign(words);
      ColorizeUnmatched();
      break;
    case TLineKind::Other:
      break;
  }

  if (out_.Empty()) {
    plain(TMark::Silver);
    recognition_ = TRecognition::None;
  }

  // A table ends before the first line that adds no row to it; so at most one is open.
  if (!partyTableClosed_ && !terminalFont_ && !Contains(work_, "- Frontrank") &&
      !Contains(work_, "- Backrank") && !Contains(work_, "- Midrank")) {
    partyTableClosed_ = true;
    out_.Prepend(TMark::EndTable);
  }
  if (!statsTableClosed_ && recognition_ != TRecognition::StatsRow) {
    statsTableClosed_ = true;
    out_.Prepend(TMark::EndTable);
  }
  return out_;
}

const TOutLine* TColorizer::Finish() {
  if (partyTableClosed_ && statsTableClosed_) return nullptr;
  partyTableClosed_ = statsTableClosed_ = true;
  work_ = {};
  out_.Begin(work_);
  out_.Append(TMark::EndTable);
  return &out_;
}

}  // namespace tavrix
