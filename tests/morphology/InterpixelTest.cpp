/*
 * Checks the expansion of a raster into interpixel sites. A non-empty w by h input becomes 2w - 1
 * by 2h - 1: pixel (x, y) lands on site (2x, 2y), and a site between two equal values takes that
 * value, otherwise it becomes boundary. One table of cases drives both the call that fills a
 * separate target and the call that replaces its argument, so the two must agree.
 */
#include <gtest/gtest.h>

#include "MorphologyProcsUnit.h"
#include "RasterArt.h"

namespace {

struct TExpandCase {
  const char* Name;
  TRasterArt Input;
  TRasterArt Expanded;
};

class InterpixelTest : public ::testing::TestWithParam<TExpandCase> {};

TEST_P(InterpixelTest, InterpixelExpandLeavesSourceAlone) {
  const TBitmap Source = MakeRaster(GetParam().Input);
  // Starts with a size and contents that together match no expected result, so leftovers show up
  // in the comparison.
  TBitmap Target = MakeRaster({"###"});
  InterpixelExpand(&Source, Target);
  EXPECT_EQ(RasterToArt(Target), GetParam().Expanded);
  EXPECT_EQ(Source, MakeRaster(GetParam().Input));
  EXPECT_EQ(Target.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(Target.Palette(), Source.Palette());
}

TEST_P(InterpixelTest, MakeInterpixelInPlace) {
  TBitmap Bitmap = MakeRaster(GetParam().Input);
  MakeInterpixel(&Bitmap);
  EXPECT_EQ(RasterToArt(Bitmap), GetParam().Expanded);
}

INSTANTIATE_TEST_SUITE_P(
    Rasters, InterpixelTest,
    ::testing::Values(
        TExpandCase{"OneByOne", {"#"}, {"#"}}, TExpandCase{"OneRow", {"#."}, {"#b."}},
        TExpandCase{"OneColumn", {"#", "."}, {"#", "b", "."}},
        TExpandCase{"TwoByTwoSolid", {"##", "##"}, {"###", "###", "###"}},
        TExpandCase{"TwoByTwoUpperHalf", {"##", ".."}, {"###", "bbb", "..."}},
        // The centre site of a diagonal pair compares the two boundary sites above and below it.
        TExpandCase{"TwoByTwoDiagonal", {"#.", ".#"}, {"#b.", "bbb", ".b#"}},
        TExpandCase{
            "ThreeByThree", {"##.", "#..", "###"}, {"###b.", "#bbb.", "#b...", "#bbbb", "#####"}},
        TExpandCase{"MarkedIsCarriedOver", {"m#", "##"}, {"mb#", "bb#", "###"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(InterpixelSitesTest, FullRegionCentreSiteLiesAmongFourPixels) {
  TBitmap Region(50, 50, TPixelFormat::pf8bit);
  // These pixels land on sites 48 and 50 in each direction, which leaves site (49, 49) in the
  // middle of them.
  for (const auto& [X, Y] : {std::pair{24, 24}, {25, 24}, {24, 25}, {25, 25}})
    Region.ScanLine(Y)[X] = pxObject;
  TBitmap Expanded = Region;
  MakeInterpixel(&Expanded);
  ASSERT_EQ(Expanded.Width(), 99);
  ASSERT_EQ(Expanded.Height(), 99);
  EXPECT_EQ(Expanded.ScanLine(48)[48], pxObject);
  EXPECT_EQ(Expanded.ScanLine(49)[49], pxObject);

  // Site (49, 48) stays object, while (49, 50) now lies between object and background and turns
  // boundary. The centre between them sees two different values and becomes boundary.
  Region.ScanLine(25)[25] = pxBackground;
  MakeInterpixel(&Region);
  EXPECT_EQ(Region.ScanLine(49)[49], pxBoundary);
}

TEST(InterpixelMissingTest, MissingOrEmptyBitmapChangesNothing) {
  const TBitmap Kept = MakeRaster({"#.", ".#"});
  TBitmap Target = Kept;
  InterpixelExpand(nullptr, Target);
  EXPECT_EQ(Target, Kept);
  const TBitmap Empty(0, 0, TPixelFormat::pf8bit);
  InterpixelExpand(&Empty, Target);
  EXPECT_EQ(Target, Kept);

  MakeInterpixel(nullptr);
  TBitmap StillEmpty(0, 0, TPixelFormat::pf8bit);
  MakeInterpixel(&StillEmpty);
  EXPECT_EQ(StillEmpty, Empty);
}

}  // namespace
