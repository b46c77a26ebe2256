// The colour tags of one run. They depend only on the delimiters, the size attribute and the
// options, none of which change while a run lasts, so they are built once at its start.
#pragma once

#include <string>

namespace tavrix {

struct TPalette {
  std::string CyanTag, RedTag, DarkRedTag, TealTag, SilverTag, PurpleTag, OliveTag, GreenTag,
      MagentaTag, BlueTag, WhiteTag, YellowTag;
  std::string BreakTag;    // empty in HTML with the terminal font: the file's line ends break
  std::string EndFontTag;  // "/font"
  // Table tags of the party display and the statistics grid.
  std::string PartyTableTag, StatsTableTag, TdTag, TdRightTag, TdSpan5Tag, TdSpan4Tag,
      TdSpan4WideTag, TrTag, EndTableTag;
  // The cells the tables insert, put together once: a silver cell, a right-aligned silver cell,
  // a right-aligned teal value, an empty cell before a green label, four-wide green cells in the
  // two spellings, and a spacer cell before a green label.
  std::string SilverCell, RightSilverCell, RightValueCell, LabelCell, WideCell, WideCell2,
      SpacerCell;
};

}  // namespace tavrix
