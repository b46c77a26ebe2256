// The markup the colourizer puts into a line, by what it means; each output form writes a mark
// its own way. In the classic forms every mark is one tag (or the spacer's text).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrix {

enum class TMark : std::uint8_t {
  Text,  // not a mark: a piece of the working line
  // The palette: a colour that holds until the next one.
  Cyan,
  Red,
  DarkRed,
  Teal,
  Silver,
  Purple,
  Olive,
  Green,
  Magenta,
  Blue,
  White,
  Yellow,
  EndFont,  // ends the colour of a short heading on its own line
  Break,    // ends an output line visibly
  // Tables: the party display and the statistics grid.
  PartyTable,
  StatsTable,
  Cell,
  RightCell,      // a right-aligned cell
  FiveWideCell,   // the grid's first cell
  FourWideCell,   // a cell four columns wide
  FourWideCell2,  // the same, in the grid's second spelling of it
  Row,            // ends a row, which opens the next
  EndTable,
  Spacer,  // the content of a spacer cell
};

inline constexpr std::size_t kMarks = static_cast<std::size_t>(TMark::Spacer) + 1;

inline constexpr bool IsColour(TMark mark) { return mark >= TMark::Cyan && mark <= TMark::Yellow; }
// The palette's colours numbered from 0 (Cyan) in their order: for tables of one entry a colour.
inline constexpr std::size_t kColours =
    static_cast<std::size_t>(TMark::Yellow) - static_cast<std::size_t>(TMark::Cyan) + 1;
inline constexpr std::size_t ColourIndex(TMark colour) {
  return static_cast<std::size_t>(colour) - static_cast<std::size_t>(TMark::Cyan);
}
inline constexpr TMark ColourMark(std::size_t index) {
  return static_cast<TMark>(static_cast<std::size_t>(TMark::Cyan) + index);
}

// The texts of the marks in a classic form: tags between its delimiters, colour tags with the
// size attribute. The colourizer places its insertions by positions in these texts, so every
// form's lines are cut in the same places as the classic document's.
class TMarkTexts {
 public:
  // open and close: "<" ">" or "[" "]"; fontSize 2 or 3; lineBreak: whether the break mark is a
  // tag (it is empty in HTML set in the terminal font, whose line ends break the lines).
  TMarkTexts(char open, char close, int fontSize, bool lineBreak);

  const std::string& Text(TMark mark) const { return texts_[static_cast<std::size_t>(mark)]; }
  // A tag text between the delimiters.
  std::string Tag(std::string_view text) const;

 private:
  char open_, close_;
  std::array<std::string, kMarks> texts_;
};

}  // namespace tavrix
