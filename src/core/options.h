#pragma once

namespace tavrix {

// The four options of one run, fixed while it lasts. Each is named after the window's check box
// that supplies it.
struct TConversionOptions {
  bool Forum = false;        // forum markup: square-bracket tags, no head or end, ".mfc"
  bool chkdmg = false;       // damage accounting and the summary table
  bool chkmono = false;      // terminal font: a pre block, no line-break tags, no tables
  bool chkFontSize = false;  // colour tags carry size 2 instead of 3
};

}  // namespace tavrix
