/*
 * Looks up text colours in fixed tables and measures how colours differ. ColourOf and PageColourOf
 * turn a mark into an index, so the table entries must stay in the order of the marks.
 * ContrastRatio compares luminances, while ColourDistance converts both colours to CIELAB first;
 * both start from the linear light that Channel gives. No state is kept, so calls may come in any
 * order.
 */
#include "markup/palette.h"

#include <cmath>

namespace tavrix {

namespace {

constexpr TRgb Rgb(std::uint32_t hex) {
  // The narrowing casts keep the low eight bits: 0x10695C gives 0x10, 0x69 (from 0x1069) and 0x5C.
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
// The page's: the same hues moved apart, 15 or more from each other in each theme (the closest:
// red and dark red on black, cyan and teal on white), each still 4.9:1 or more on its page.
constexpr TRgb kPageDark[kColours] = {Rgb(0x00FFFF), Rgb(0xF7475C), Rgb(0xD97A5B), Rgb(0x2EB8B8),
                                      Rgb(0xBCBCBC), Rgb(0xBF91FF), Rgb(0xB5B53A), Rgb(0x4CBB4C),
                                      Rgb(0xFF47FF), Rgb(0x7A9CFF), Rgb(0xFFFFFF), Rgb(0xFFFF00)};
constexpr TRgb kPageLight[kColours] = {Rgb(0x007B8D), Rgb(0xC8102E), Rgb(0x830002), Rgb(0x10695C),
                                       Rgb(0x4D4D4D), Rgb(0x7A2D9F), Rgb(0x5A6400), Rgb(0x166C24),
                                       Rgb(0xB71081), Rgb(0x1F45C2), Rgb(0x1A1A1A), Rgb(0x7B5B17)};

// Undoes the sRGB gamma, giving linear light from 0 to 1; a byte up to 10 takes the straight part,
// since 10/255 is about 0.0392.
double Channel(std::uint8_t c) {
  const double v = c / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(TRgb c) {
  return 0.2126 * Channel(c.R) + 0.7152 * Channel(c.G) + 0.0722 * Channel(c.B);
}

struct TLab {
  double L, A, B;
};

// CIELAB of an sRGB colour, white point D65.
TLab LabOf(TRgb c) {
  const double r = Channel(c.R), g = Channel(c.G), b = Channel(c.B);
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  // The branches meet at 6/29, so there is no jump near black, and zero gives 16/116, which makes
  // L come out as 0.
  const auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  const double fx = f(x), fy = f(y), fz = f(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

constexpr double kPi = 3.14159265358979323846;
double Radians(double degrees) { return degrees * kPi / 180; }
double Degrees(double radians) { return radians * 180 / kPi; }

}  // namespace

TRgb ColourOf(TMark colour, TPalette palette, bool light) {
  const std::size_t i = ColourIndex(colour);
  // Must come before the tables are indexed, as a mark that is no colour would read past their
  // ends.
  if (i >= kColours)
    return light ? kReadableLight[4] : kReadableDark[4];  // silver for a non-colour
  if (palette == TPalette::Classic) return kClassic[i];
  return light ? kReadableLight[i] : kReadableDark[i];
}

TRgb PageColourOf(TMark colour, TPalette palette, bool light) {
  const std::size_t i = ColourIndex(colour);
  // Classic has no page table of its own, so page and posts share its colours.
  if (palette == TPalette::Classic) return ColourOf(colour, palette, light);
  if (i >= kColours) return light ? kPageLight[4] : kPageDark[4];
  return light ? kPageLight[i] : kPageDark[i];
}

TRgb Background(bool light) { return light ? Rgb(0xFFFFFF) : Rgb(0x000000); }

std::string Hex(TRgb c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex = "#";
  for (std::uint8_t v : {c.R, c.G, c.B}) {
    hex += kDigits[v >> 4];
    hex += kDigits[v & 15];
  }
  return hex;
}

double ContrastRatio(TRgb a, TRgb b) {
  double la = Luminance(a), lb = Luminance(b);
  // The lighter goes on top, so argument order does not matter; white on black gives 1.05 / 0.05 =
  // 21.
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

double ColourDistance(TRgb first, TRgb second) {
  const TLab one = LabOf(first), two = LabOf(second);
  const double c1 = std::hypot(one.A, one.B), c2 = std::hypot(two.A, two.B);
  const double mean = (c1 + c2) / 2;
  const double pow7 = std::pow(mean, 7);
  // Near 0.5 for greys and near 0 for vivid colours, so the a axis is stretched mostly where
  // chroma is low.
  const double g = 0.5 * (1 - std::sqrt(pow7 / (pow7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * one.A, a2 = (1 + g) * two.A;
  const double c1p = std::hypot(a1, one.B), c2p = std::hypot(a2, two.B);
  const auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = Degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(one.B, a1), h2 = hue(two.B, a2);
  const double dL = two.L - one.L, dC = c2p - c1p;
  double dh = 0;
  // A grey has no hue, so its difference stays 0; otherwise the shorter way round is taken: 350 to
  // 10 gives -340, then 20.
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(Radians(dh / 2));
  const double lMean = (one.L + two.L) / 2, cMean = (c1p + c2p) / 2;
  // With a grey, whose hue is 0, the plain sum is already the other colour's hue.
  double hMean = h1 + h2;
  if (c1p * c2p != 0) {
    // The middle of the shorter arc: 300 and 40 differ by over 180 and sum to 340, giving 350, not
    // 170.
    hMean = std::abs(h1 - h2) <= 180 ? (h1 + h2) / 2
            : h1 + h2 < 360          ? (h1 + h2 + 360) / 2
                                     : (h1 + h2 - 360) / 2;
  }
  const double t = 1 - 0.17 * std::cos(Radians(hMean - 30)) + 0.24 * std::cos(Radians(2 * hMean)) +
                   0.32 * std::cos(Radians(3 * hMean + 6)) -
                   0.20 * std::cos(Radians(4 * hMean - 63));
  // Peaks at 30 degrees at hue 275, so the term joining chroma and hue matters mainly among blues.
  const double turn = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double cPow7 = std::pow(cMean, 7);
  const double rc = 2 * std::sqrt(cPow7 / (cPow7 + std::pow(25.0, 7)));
  // Lightness counts in full at a mean of 50, so black against white stays 100, and less towards
  // either end.
  const double sl = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
  const double sc = 1 + 0.045 * cMean, sh = 1 + 0.015 * cMean * t;
  const double rt = -std::sin(Radians(2 * turn)) * rc;
  const double l = dL / sl, c = dC / sc, h = dH / sh;
  return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

}  // namespace tavrix
