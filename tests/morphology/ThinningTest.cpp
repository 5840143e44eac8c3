/*
 * Runs Thinning in place on rasters drawn as text and compares the outcome with an expected
 * picture. Each TThinCase is used three times: as drawn, with its background turned into boundary
 * pixels, and with its object pixels turned into marked ones, so one table also shows that the
 * pixel codes fall into two classes. The expected pictures include shapes that are already thin
 * and stay unchanged, and border pixels that are kept.
 */
#include <gtest/gtest.h>

#include "MorphologyProcsUnit.h"
#include "RasterArt.h"

namespace {

// The two pictures need equal numbers of rows and columns, because the boundary test writes to
// After at positions taken from Before.
struct TThinCase {
  const char* Name;
  TRasterArt Before;
  TRasterArt After;
};

class ThinningTest : public ::testing::TestWithParam<TThinCase> {};

TEST_P(ThinningTest, Thins) {
  TBitmap Bitmap = MakeRaster(GetParam().Before);
  Thinning(&Bitmap);
  EXPECT_EQ(RasterToArt(Bitmap), GetParam().After);
}

// Boundary sites count as background and keep their code.
TEST_P(ThinningTest, BoundaryInPlaceOfBackgroundThinsTheSame) {
  const TThinCase& C = GetParam();
  TRasterArt Before = C.Before;
  TRasterArt After = C.After;
  // Just the sites that were background at the start change to 'b' in both pictures. In Block2x2
  // the pixel (2, 1) is removed by thinning, so it stays '.' in After and has to end as
  // background, not boundary.
  for (size_t Y = 0; Y < Before.size(); ++Y)
    for (size_t X = 0; X < Before[Y].size(); ++X)
      if (Before[Y][X] == '.') Before[Y][X] = After[Y][X] = 'b';
  TBitmap Bitmap = MakeRaster(Before);
  Thinning(&Bitmap);
  EXPECT_EQ(RasterToArt(Bitmap), After);
}

// Marked pixels count as object; those removed become background.
TEST_P(ThinningTest, MarkedInPlaceOfObjectThinsTheSame) {
  const TThinCase& C = GetParam();
  TRasterArt Before = C.Before;
  TRasterArt After = C.After;
  for (TRasterArt* Art : {&Before, &After})
    for (std::string& Row : *Art)
      for (char& Pixel : Row)
        if (Pixel == '#') Pixel = 'm';
  TBitmap Bitmap = MakeRaster(Before);
  Thinning(&Bitmap);
  EXPECT_EQ(RasterToArt(Bitmap), After);
}

// Border pixels are not removed: in BorderRowKept row 0 stays whole and row 1 loses columns 1 to
// 3, while every pixel of TwoByFive is on the border and the raster doesn't change.
INSTANTIATE_TEST_SUITE_P(
    Rasters, ThinningTest,
    ::testing::Values(
        TThinCase{"AllBackground", {".....", ".....", "....."}, {".....", ".....", "....."}},
        TThinCase{"SinglePixel", {".....", "..#..", "....."}, {".....", "..#..", "....."}},
        TThinCase{"HorizontalLine",
                  {".......", ".......", ".#####.", ".......", "......."},
                  {".......", ".......", ".#####.", ".......", "......."}},
        TThinCase{"VerticalLine",
                  {".....", "..#..", "..#..", "..#..", "....."},
                  {".....", "..#..", "..#..", "..#..", "....."}},
        TThinCase{"DiagonalLine",
                  {"......", ".#....", "..#...", "...#..", "....#.", "......"},
                  {"......", ".#....", "..#...", "...#..", "....#.", "......"}},
        TThinCase{"Block2x2", {"....", ".##.", ".##.", "...."}, {"....", ".#..", "..#.", "...."}},
        // Another iteration would still remove (2, 3), but the last pass matched nothing.
        TThinCase{"Block2x3StopsAfterOneIteration",
                  {"......", "......", "..##..", "..##..", "..##..", "......"},
                  {"......", "......", "..#...", "..##..", "...#..", "......"}},
        TThinCase{"Block3x3",
                  {".....", ".###.", ".###.", ".###.", "....."},
                  {".....", ".#.#.", ".###.", ".#.#.", "....."}},
        TThinCase{"Bar3x8",
                  {"............", "............", "..########..", "..########..", "..########..",
                   "............", "............"},
                  {"............", "............", "..#......#..", "..########..", "..#......#..",
                   "............", "............"}},
        TThinCase{"BorderRowKept",
                  {"#####", "#####", ".....", "....."},
                  {"#####", "#...#", ".....", "....."}},
        TThinCase{"TwoByFive", {"##", "##", "##", "##", "##"}, {"##", "##", "##", "##", "##"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ThinningMissingTest, MissingOrEmptyBitmapChangesNothing) {
  Thinning(nullptr);
  // Width 0 with height 7 has rows but no pixels.
  TBitmap Empty(0, 7, TPixelFormat::pf8bit);
  const TBitmap Before = Empty;
  Thinning(&Empty);
  EXPECT_EQ(Empty, Before);
}

}  // namespace
