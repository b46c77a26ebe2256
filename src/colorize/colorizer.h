// The colourizer: turns a capture line into its output, in the colour of its class, with the
// built-in recognitions for lines no rule matched and the party display and the statistics screen
// laid out as tables. It keeps the state that carries from line to line: the colour last
// recorded, an open listing, an open party table or statistics grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "markup/marks.h"
#include "markup/outline.h"
#include "rules/classes.h"
#include "rules/words.h"
#include "text/escape.h"

namespace tavrix {

class TColorizer {
 public:
  // texts and escaping: those the output form places its marks by; terminalFont: no tables;
  // keepMarks: whether the form reads the marks of each line (see TOutLine).
  TColorizer(const TMarkTexts& texts, TEscaping escaping, bool terminalFont, bool keepMarks);
  TColorizer(const TColorizer&) = delete;
  TColorizer& operator=(const TColorizer&) = delete;

  // The output of a line, given its rule's branch (Unmatched when no rule matched), and as the
  // classifier found it: its recognized words and whether it holds anything to escape. The
  // output stays valid until the next call; it may refer to the line.
  const TOutLine& Colorize(std::string_view line, TLineKind kind, std::uint64_t words, bool safe);

  // After the last line: the output that closes a party table or statistics grid still open, or
  // nothing when none is.
  const TOutLine* Finish();

  // Which recognition gave the last line its form, when the built-in recognitions wrote it.
  TRecognition Recognition() const { return recognition_; }

  // The state carried from line to line.
  TMark CurColor() const { return curColor_; }  // Text: none recorded yet
  bool ListingClosed() const { return listingClosed_; }
  bool PartyTableClosed() const { return partyTableClosed_; }
  bool StatsTableClosed() const { return statsTableClosed_; }

  // All of that state at once: a line's output is a function of the line, what the classifier
  // found, and this state before it, and nothing else; so is the state after it.
  struct TState {
    TMark CurColor = TMark::Text;
    bool ListingClosed = true, PartyTableClosed = true, StatsTableClosed = true;
    bool operator==(const TState&) const = default;
  };
  TState State() const { return {curColor_, listingClosed_, partyTableClosed_, statsTableClosed_}; }
  void SetState(const TState& state) {
    curColor_ = state.CurColor;
    listingClosed_ = state.ListingClosed;
    partyTableClosed_ = state.PartyTableClosed;
    statsTableClosed_ = state.StatsTableClosed;
  }

 private:
  // The unmatched-line rules and the table rules, on the working line and its words.
  void ColorizeUnmatched();
  void ColorizeTables();
  // Sets the line to a colour, the working line and the break, and notes the recognition.
  void Recognized(TRecognition recognition, TMark colour);

  TEscaping escaping_;
  bool terminalFont_;
  TOutLine out_;
  std::string escaped_;  // the working line, when escaping changed it
  std::string_view work_;
  TWordSet words_;
  TRecognition recognition_ = TRecognition::None;
  TMark curColor_ = TMark::Text;
  bool listingClosed_ = true;
  bool partyTableClosed_ = true;
  bool statsTableClosed_ = true;
};

}  // namespace tavrix
