/*
 * Runs Pruning in place on small rasters drawn as text and compares the result with an expected
 * picture. Each case goes from TPruneCase through MakeRaster into a bitmap, and RasterToArt turns
 * the changed bitmap back into rows, so a failure prints as rows of text. The expected pictures
 * cover shortened ends, removed isolated pixels, kept rings and blocks, and object pixels cleared
 * from the outermost rows and columns.
 */
#include <gtest/gtest.h>

#include "MorphologyProcsUnit.h"
#include "RasterArt.h"

namespace {

// Before and After must have the same size, since whole pictures are compared. Name becomes part
// of the test's name, so it has to be unique within the suite and hold just letters, digits and
// underscores.
struct TPruneCase {
  const char* Name;
  TRasterArt Before;
  TRasterArt After;
};

class PruningTest : public ::testing::TestWithParam<TPruneCase> {};

TEST_P(PruningTest, Prunes) {
  TBitmap Bitmap = MakeRaster(GetParam().Before);
  Pruning(&Bitmap);
  EXPECT_EQ(RasterToArt(Bitmap), GetParam().After);
}

// The border counts too: FullFiveByFive loses its 16 outer pixels and keeps the inner 3 by 3,
// while TwoByFive has no inner column and ends empty. In SpurUpLosesItsTop the spur gives up (5,
// 2), and the bar gives up its border pixels at columns 0 and 10.
INSTANTIATE_TEST_SUITE_P(
    Rasters, PruningTest,
    ::testing::Values(
        TPruneCase{"SpurUpLosesItsTop",
                   {"...........", "...........", ".....#.....", ".....#.....", ".....#.....",
                    "###########", "...........", "..........."},
                   {"...........", "...........", "...........", ".....#.....", ".....#.....",
                    ".#########.", "...........", "..........."}},
        TPruneCase{"SpurDownLosesItsBottom",
                   {"...........", "...........", "###########", ".....#.....", ".....#.....",
                    ".....#.....", "...........", "..........."},
                   {"...........", "...........", ".#########.", ".....#.....", ".....#.....",
                    "...........", "...........", "..........."}},
        // Iterations 1 and 2 take one pixel from each end; iteration 3 the isolated rest.
        TPruneCase{"HorizontalSegmentVanishes",
                   {"...........", "...........", "...#####...", "...........", "..........."},
                   {"...........", "...........", "...........", "...........", "..........."}},
        TPruneCase{"VerticalSegmentLosesBothEnds",
                   {".......", ".......", "...#...", "...#...", "...#...", "...#...", ".......",
                    "......."},
                   {".......", ".......", ".......", "...#...", "...#...", ".......", ".......",
                    "......."}},
        TPruneCase{"DiagonalDownVanishes",
                   {".........", ".........", "..#......", "...#.....", "....#....", ".....#...",
                    ".........", "........."},
                   {".........", ".........", ".........", ".........", ".........", ".........",
                    ".........", "........."}},
        TPruneCase{"DiagonalUpLosesBothEnds",
                   {".........", ".........", ".....#...", "....#....", "...#.....", "..#......",
                    ".........", "........."},
                   {".........", ".........", ".........", "....#....", "...#.....", ".........",
                    ".........", "........."}},
        TPruneCase{"RingAndBlockKeptIsolatedPixelRemoved",
                   {"...........", ".####......", ".#..#...##.", ".#..#...##.", ".####......",
                    "...........", "........#..", "..........."},
                   {"...........", ".####......", ".#..#...##.", ".#..#...##.", ".####......",
                    "...........", "...........", "..........."}},
        TPruneCase{"BentEndLosesTwoPixelsInOneIteration",
                   {".........", ".........", ".........", "####.....", "....#....", "....#....",
                    ".........", "........."},
                   {".........", ".........", ".........", ".###.....", ".........", ".........",
                    ".........", "........."}},
        TPruneCase{"EndWithNeighboursAboveAndUpperLeftKept",
                   {".........", ".........", ".........", "#####....", "....#....", ".........",
                    ".........", "........."},
                   {".........", ".........", ".........", ".####....", "....#....", ".........",
                    ".........", "........."}},
        TPruneCase{"FullFiveByFive",
                   {"#####", "#####", "#####", "#####", "#####"},
                   {".....", ".###.", ".###.", ".###.", "....."}},
        TPruneCase{"TwoByFive", {"##", "##", "##", "##", "##"}, {"..", "..", "..", "..", ".."}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PruningMissingTest, MissingOrEmptyBitmapChangesNothing) {
  Pruning(nullptr);
  // Width 5 with height 0 is a bitmap that has a size in one direction but no pixels; it must come
  // back equal to the copy taken beforehand. For the null pointer, returning without a crash is
  // the whole check.
  TBitmap Empty(5, 0, TPixelFormat::pf8bit);
  const TBitmap Before = Empty;
  Pruning(&Empty);
  EXPECT_EQ(Empty, Before);
}

}  // namespace
