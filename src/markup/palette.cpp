/*
 * Looks up a mark's colour in one of three constant tables and measures the contrast of two
 * colours. The tables share the index from ColourIndex, so their entries must stay in the same
 * order. ContrastRatio works on luminances, which are weighted sums of linearized channels.
 */
#include "markup/palette.h"

#include <cmath>

namespace tavrix {

namespace {

// Each cast keeps the low eight bits, so 0x840084 gives 0x84, 0x00 and 0x84.
constexpr TRgb Rgb(std::uint32_t hex) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
          static_cast<std::uint8_t>(hex)};
}

// By colour mark, Cyan to Yellow.
constexpr TRgb kClassic[kColours] = {Rgb(0x00FFFF), Rgb(0xFF0000), Rgb(0x880000), Rgb(0x008080),
                                     Rgb(0xC0C0C0), Rgb(0x840084), Rgb(0x808000), Rgb(0x008000),
                                     Rgb(0xFF00FF), Rgb(0x0000FF), Rgb(0xFFFFFF), Rgb(0xFFFF00)};
constexpr TRgb kReadableDark[kColours] = {
    Rgb(0x00FFFF), Rgb(0xFF4D4D), Rgb(0xE07A5F), Rgb(0x2EB8B8), Rgb(0xC0C0C0), Rgb(0xC77DFF),
    Rgb(0xB5B53A), Rgb(0x4CBB4C), Rgb(0xFF66FF), Rgb(0x7A9CFF), Rgb(0xFFFFFF), Rgb(0xFFFF00)};
// On white the light colours of the game turn dark: white text is near-black, yellow a deep
// amber.
constexpr TRgb kReadableLight[kColours] = {
    Rgb(0x00707A), Rgb(0xC8102E), Rgb(0x8B1A1A), Rgb(0x006666), Rgb(0x4D4D4D), Rgb(0x7B2D9E),
    Rgb(0x5F5F00), Rgb(0x1E6B1E), Rgb(0xA3179E), Rgb(0x1F45C2), Rgb(0x1A1A1A), Rgb(0x7A5C00)};

// Undoes the sRGB curve: values up to 10 take the linear part (10/255 is about 0.0392), higher
// ones the power.
double Channel(std::uint8_t c) {
  const double v = c / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(TRgb c) {
  return 0.2126 * Channel(c.R) + 0.7152 * Channel(c.G) + 0.0722 * Channel(c.B);
}

}  // namespace

TRgb ColourOf(TMark colour, TPalette palette, bool light) {
  const std::size_t i = ColourIndex(colour);
  if (i >= kColours)
    return light ? kReadableLight[4] : kReadableDark[4];  // silver for a non-colour
  // The classic table has no light variant, so light is ignored here.
  if (palette == TPalette::Classic) return kClassic[i];
  return light ? kReadableLight[i] : kReadableDark[i];
}

TRgb Background(bool light) { return light ? Rgb(0xFFFFFF) : Rgb(0x000000); }

std::string Hex(TRgb c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex = "#";
  for (std::uint8_t v : {c.R, c.G, c.B}) {
    // High digit first: 0x4D gives "4", then "D".
    hex += kDigits[v >> 4];
    hex += kDigits[v & 15];
  }
  return hex;
}

double ContrastRatio(TRgb a, TRgb b) {
  double la = Luminance(a), lb = Luminance(b);
  // With the lighter colour on top the ratio is at least 1, whatever the argument order.
  if (la < lb) std::swap(la, lb);
  // The 0.05 keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
  return (la + 0.05) / (lb + 0.05);
}

}  // namespace tavrix
