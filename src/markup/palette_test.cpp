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

// Known distances: black and white 100, sRGB red and blue 52.88, and the teal and cyan that the
// light theme once gave misses and room names, 5.7.
TEST(Palette, ColourDistanceIsCiede2000) {
  EXPECT_NEAR(ColourDistance({0, 0, 0}, {0, 0, 0}), 0.0, 1e-9);
  EXPECT_NEAR(ColourDistance({0, 0, 0}, {255, 255, 255}), 100.0, 0.01);
  EXPECT_NEAR(ColourDistance({255, 0, 0}, {0, 0, 255}), 52.88, 0.05);
  EXPECT_NEAR(ColourDistance({0x00, 0x70, 0x7A}, {0x00, 0x66, 0x66}), 5.66, 0.01);
  EXPECT_EQ(ColourDistance({10, 200, 30}, {200, 10, 30}),
            ColourDistance({200, 10, 30}, {10, 200, 30}));
}

// The page's colours: each readable on its page, and any two far enough apart to tell the kinds
// of message and the players of a chart apart at a glance.
TEST(Palette, ThePagesColoursStandApartInEachTheme) {
  for (bool light : {false, true}) {
    for (TMark a : kColours) {
      const TRgb colour = PageColourOf(a, TPalette::Readable, light);
      EXPECT_GE(ContrastRatio(colour, Background(light)), 4.5) << Hex(colour);
      for (TMark b : kColours) {
        if (a == b) continue;
        const TRgb other = PageColourOf(b, TPalette::Readable, light);
        EXPECT_GE(ColourDistance(colour, other), 10.0)
            << Hex(colour) << " and " << Hex(other) << (light ? " on white" : " on black");
      }
    }
  }
  EXPECT_EQ(PageColourOf(TMark::Purple, TPalette::Classic, true),
            ColourOf(TMark::Purple, TPalette::Classic, false));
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
