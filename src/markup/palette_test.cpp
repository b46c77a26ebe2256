/*
 * Checks the contrast formula against known ratios, then uses it to hold the readable palette to
 * its minimum on both pages. The classic palette is compared with exact hex values, and both
 * palettes are searched for colours that two marks share.
 */
#include "markup/palette.h"

#include <gtest/gtest.h>

namespace tavrix {
namespace {

// The loops below cover just the marks listed here, so a new colour mark must be added.
constexpr TMark kColours[] = {TMark::Cyan,    TMark::Red,    TMark::DarkRed, TMark::Teal,
                              TMark::Silver,  TMark::Purple, TMark::Olive,   TMark::Green,
                              TMark::Magenta, TMark::Blue,   TMark::White,   TMark::Yellow};

TEST(Palette, ContrastRatioAsWcagDefinesIt) {
  EXPECT_NEAR(ContrastRatio({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio({255, 255, 255}, {255, 255, 255}), 1.0, 1e-9);
  // The classic blue on black, known to be hard to read.
  EXPECT_NEAR(ContrastRatio({0, 0, 255}, {0, 0, 0}), 2.44, 0.01);
  // Exact equality holds because both calls divide the same two numbers once the lighter is on
  // top.
  EXPECT_EQ(ContrastRatio({0, 0, 255}, {0, 0, 0}), ContrastRatio({0, 0, 0}, {0, 0, 255}));
}

TEST(Palette, EveryReadableColourHasContrastOnBothThemes) {
  for (bool light : {false, true}) {
    for (TMark colour : kColours) {
      const double ratio =
          ContrastRatio(ColourOf(colour, TPalette::Readable, light), Background(light));
      // On failure the message names the colour and the page, since the loops hide which pair
      // failed.
      EXPECT_GE(ratio, 4.5) << Hex(ColourOf(colour, TPalette::Readable, light))
                            << (light ? " on white" : " on black");
    }
  }
}

TEST(Palette, ClassicIsTheClassicDocumentsColours) {
  EXPECT_EQ(Hex(ColourOf(TMark::Blue, TPalette::Classic, false)), "#0000FF");
  EXPECT_EQ(Hex(ColourOf(TMark::Purple, TPalette::Classic, false)), "#840084");
  EXPECT_EQ(Hex(ColourOf(TMark::Yellow, TPalette::Classic, false)), "#FFFF00");
  // No two marks share a colour: every mark keeps a hue of its own.
  for (TPalette palette : {TPalette::Readable, TPalette::Classic}) {
    for (TMark a : kColours) {
      for (TMark b : kColours) {
        // A mark always equals itself, so only different marks are compared, on the dark page.
        if (a != b) {
          EXPECT_NE(ColourOf(a, palette, false), ColourOf(b, palette, false));
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrix
