// The colours of the forms that choose their own: the modern page, BBCode and Discord. The
// readable palette keeps the game's hues but gives every text colour a contrast of at least 4.5:1
// (WCAG 2) against the page, on black as players know it and, for a light theme, on white; the
// classic palette is the classic document's colours exactly, on black only. The page's readable
// colours also keep apart from each other (CIEDE2000 distance of 10 or more in each theme), so
// that no two kinds of message, and no two players of a chart, read as one colour; the posts keep
// the colours their readers know.
#pragma once

#include <cstdint>
#include <string>

#include "markup/marks.h"

namespace tavrix {

enum class TPalette { Readable, Classic };

struct TRgb {
  std::uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TRgb&) const = default;
};

// The colour of a colour mark (Cyan to Yellow) in the palette, on the dark or the light page, for
// the posts; and for the page.
TRgb ColourOf(TMark colour, TPalette palette, bool light);
TRgb PageColourOf(TMark colour, TPalette palette, bool light);
// The page behind the text.
TRgb Background(bool light);

// "#RRGGBB".
std::string Hex(TRgb colour);
// The contrast ratio of two colours, from 1 to 21, as WCAG 2 defines it.
double ContrastRatio(TRgb a, TRgb b);
// How far apart two colours look: the CIEDE2000 colour difference of their CIELAB values (sRGB,
// D65); about 2 is just noticeable, 10 or more tells them apart at a glance.
double ColourDistance(TRgb a, TRgb b);

}  // namespace tavrix
