/*
 * Tests the mask match and the searches for crossings and intersections on rasters drawn as text,
 * with points as (column, row) from zero. MatchMaskCount is checked on single 3 by 3 blocks;
 * FindCrossingPoints and FindIntersectionPoints fill a list in scan order, top row first and left
 * to right; the Nearest functions return one point of that kind and mark all of them in the
 * bitmap. Because marking changes later results, a test that needs an unmarked raster builds its
 * bitmap anew from the text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MorphologyMasks.h"
#include "MorphologyProcsUnit.h"
#include "RasterArt.h"

namespace {

std::vector<TPoint> ListPoints(const TPointList& List) {
  std::vector<TPoint> Points;
  for (int32_t I = 0; I < List.Count(); ++I) Points.push_back(List.GetPoint(I));
  return Points;
}

std::vector<TPoint> Crossings(const TRasterArt& Art) {
  const TBitmap Bitmap = MakeRaster(Art);
  TPointList List;
  FindCrossingPoints(&Bitmap, List, pxObject);
  return ListPoints(List);
}

std::vector<TPoint> Intersections(const TRasterArt& Art) {
  const TBitmap Bitmap = MakeRaster(Art);
  TPointList List;
  FindIntersectionPoints(&Bitmap, List, pxObject);
  return ListPoints(List);
}

// Sum adds up the values of the cells equal to the mask's centre value, in reading order up to the
// cell that fails. CentreValueTwoCountsTwos has three boundary cells of value 2, giving 6;
// MarkedCentreFailsObjectCentre counts four object cells and then stops at the marked centre.
struct TCountCase {
  const char* Name;
  TRasterArt Block;
  TMaskValues Mask;
  bool Matches;
  int32_t Sum;
};

class MatchMaskCountTest : public ::testing::TestWithParam<TCountCase> {};

TEST_P(MatchMaskCountTest, MatchesExactlyAndCountsTheCentreValue) {
  const TCountCase& C = GetParam();
  TMask3x3 Mask;
  SetMask(Mask, C.Mask);
  // The odd start value shows that the function sets Sum and does not add to it: FullBlock has to
  // give 9, not 2.
  int32_t Sum = -7;
  EXPECT_EQ(MatchMaskCount(MakeRaster(C.Block), Mask, 1, 1, Sum), C.Matches);
  EXPECT_EQ(Sum, C.Sum);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, MatchMaskCountTest,
    ::testing::Values(
        TCountCase{"FullBlock", {"###", "###", "###"}, kIntersectionMask, true, 9},
        TCountCase{"DiagonalCross", {"#.#", ".#.", "#.#"}, kCrossingMaskB, true, 5},
        // The failing first cell is counted before the stop.
        TCountCase{"StopsAtFirstFailingCell", {"#..", ".#.", "..."}, kCrossingMaskA, false, 1},
        // Unlike mask passes, boundary is not background here.
        TCountCase{"BoundaryFailsZeroCell", {"#b#", ".#.", "#.#"}, kCrossingMaskB, false, 1},
        TCountCase{"MarkedIsNotObject", {"mb.", "b#.", "..."}, kIntersectionMask, true, 1},
        TCountCase{
            "MarkedCentreFailsObjectCentre", {"###", "#m#", "###"}, kIntersectionMask, false, 4},
        TCountCase{"CentreValueTwoCountsTwos",
                   {"b.b", ".b.", "..."},
                   WithCentre(kIntersectionMask, pxBoundary),
                   true,
                   6}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The lists are compared as they stand, so their points must be written in scan order; an empty
// list means that the search finds nothing in the shape.
struct TShapeCase {
  const char* Name;
  TRasterArt Art;
  std::vector<TPoint> Crossings;
  std::vector<TPoint> Intersections;
};

class JunctionShapeTest : public ::testing::TestWithParam<TShapeCase> {};

TEST_P(JunctionShapeTest, CrossingSearch) {
  EXPECT_EQ(Crossings(GetParam().Art), GetParam().Crossings);
}

TEST_P(JunctionShapeTest, IntersectionSearch) {
  EXPECT_EQ(Intersections(GetParam().Art), GetParam().Intersections);
}

const TRasterArt kPlus{".........", "....#....", "....#....", "....#....", ".#######.",
                       "....#....", "....#....", "....#....", "........."};

const TRasterArt kT{".........", ".........", ".........", ".........", ".#######.",
                    "....#....", "....#....", "....#....", "........."};

// The expected intersections are the object pixels with at least three object pixels among their
// eight neighbours. In LCorner, (4, 3) touches (4, 2), (4, 4) and (5, 4) and is listed, but the
// corner (4, 4) itself touches just two. A crossing also needs an exact pattern of the block:
// TwoDiagonalArmsUpOneDown has an intersection and no crossing.
INSTANTIATE_TEST_SUITE_P(
    Shapes, JunctionShapeTest,
    ::testing::Values(
        TShapeCase{"Plus", kPlus, {{4, 4}}, {{4, 3}, {3, 4}, {4, 4}, {5, 4}, {4, 5}}},
        TShapeCase{"X",
                   {".........", ".#.....#.", "..#...#..", "...#.#...", "....#....", "...#.#...",
                    "..#...#..", ".#.....#.", "........."},
                   {{4, 4}},
                   {{4, 4}}},
        TShapeCase{"T", kT, {{4, 4}}, {{3, 4}, {4, 4}, {5, 4}, {4, 5}}},
        TShapeCase{"ThreeDiagonalArms",
                   {".........", ".#.....#.", "..#...#..", "...#.#...", "....#....", ".....#...",
                    "......#..", ".......#.", "........."},
                   {{4, 4}},
                   {{4, 4}}},
        TShapeCase{"TwoDiagonalArmsUpOneDown",
                   {".........", ".#.....#.", "..#...#..", "...#.#...", "....#....", "....#....",
                    "....#....", "....#....", "........."},
                   {},
                   {{4, 4}}},
        TShapeCase{"StraightLineAndIsolatedPixel",
                   {".......", ".#####.", ".......", "...#...", "......."},
                   {},
                   {}},
        TShapeCase{"LCorner",
                   {".........", "....#....", "....#....", "....#....", "....####.", ".........",
                    "........."},
                   {},
                   {{4, 3}, {5, 4}}},
        TShapeCase{
            "Staircase",
            {"........", ".##.....", "..##....", "...##...", "....##..", ".....##.", "........"},
            {},
            {{2, 1}, {2, 2}, {3, 2}, {3, 3}, {4, 3}, {4, 4}, {5, 4}, {5, 5}}},
        TShapeCase{
            "Block2x2", {"....", ".##.", ".##.", "...."}, {}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(JunctionSearchTest, PlusWithBoundaryDiagonalIsNoCrossing) {
  TRasterArt Art = kPlus;
  // Row 3, column 3 is a diagonal neighbour of the centre (4, 4). A crossing mask wants background
  // there and boundary is not background, whereas the intersection search counts object pixels and
  // so is unaffected.
  Art[3][3] = 'b';
  EXPECT_EQ(Crossings(Art), std::vector<TPoint>{});
  EXPECT_EQ(Intersections(Art), (std::vector<TPoint>{{4, 3}, {3, 4}, {4, 4}, {5, 4}, {4, 5}}));
}

TEST(JunctionSearchTest, BorderPixelsAreNeighboursButNeverCandidates) {
  const TRasterArt Bar{"...###...", "....#....", "....#....", "....#....", "....#....",
                       "....#....", "....#....", "....#....", "...###..."};
  // (4, 1) counts the three pixels of row 0 and (4, 2) below it. (4, 0) also has three object
  // neighbours but lies on the border, so it is not listed.
  EXPECT_EQ(Intersections(Bar), (std::vector<TPoint>{{4, 1}, {4, 7}}));
  TBitmap Cleared = MakeRaster(Bar);
  ClearBorder(&Cleared);
  EXPECT_EQ(Intersections(RasterToArt(Cleared)), std::vector<TPoint>{});
}

TEST(JunctionSearchTest, MissingOrEmptyBitmapLeavesTheListAlone) {
  TPointList List;
  List.AddPoint({7, 8});
  // With no pixels to search the old contents stay, so a caller can't read a filled list as proof
  // that junctions were found.
  FindCrossingPoints(nullptr, List, pxObject);
  const TBitmap Empty;
  FindIntersectionPoints(&Empty, List, pxObject);
  EXPECT_EQ(ListPoints(List), (std::vector<TPoint>{{7, 8}}));
}

TEST(JunctionSearchTest, SearchClearsTheListFirst) {
  const TBitmap Bitmap = MakeRaster(kPlus);
  TPointList List;
  List.AddPoint({7, 8});
  FindCrossingPoints(&Bitmap, List, pxObject);
  EXPECT_EQ(ListPoints(List), (std::vector<TPoint>{{4, 4}}));
}

using TNearestFunction = TPoint (*)(TBitmap*, TPoint, int32_t);

TEST(NearestJunctionTest, PlusCrossingMarksOnlyTheCrossing) {
  TBitmap Bitmap = MakeRaster(kPlus);
  EXPECT_EQ(NearestCrossingPoint(&Bitmap, {4, 4}, pxObject), (TPoint{4, 4}));
  TRasterArt Marked = kPlus;
  Marked[4][4] = 'm';
  EXPECT_EQ(RasterToArt(Bitmap), Marked);
}

TEST(NearestJunctionTest, PlusIntersectionMarksAllFive) {
  TBitmap Bitmap = MakeRaster(kPlus);
  // All five have to be found before the first is marked. Marking during the scan would turn (4,
  // 3) and (3, 4) into non-object pixels, leaving (4, 4) with two object neighbours and no longer
  // an intersection.
  EXPECT_EQ(NearestIntersectionPoint(&Bitmap, {4, 4}, pxObject), (TPoint{4, 4}));
  EXPECT_EQ(RasterToArt(Bitmap),
            (TRasterArt{".........", "....#....", "....#....", "....m....", ".##mmm##.",
                        "....m....", "....#....", "....#....", "........."}));
}

TEST(NearestJunctionTest, TIntersectionMarksFour) {
  TBitmap Bitmap = MakeRaster(kT);
  EXPECT_EQ(NearestIntersectionPoint(&Bitmap, {4, 4}, pxObject), (TPoint{4, 4}));
  EXPECT_EQ(RasterToArt(Bitmap),
            (TRasterArt{".........", ".........", ".........", ".........", ".##mmm##.",
                        "....m....", "....#....", "....#....", "........."}));
}

// Two X crossings at (6, 2) and (5, 8).
const TRasterArt kTwoCrossings{"....#...#..", ".....#.#...", "......#....", ".....#.#...",
                               "....#...#..", "...........", "...#...#...", "....#.#....",
                               ".....#.....", "....#.#....", "...#...#..."};

struct TNearestCase {
  const char* Name;
  TPoint Centre;
  TPoint Nearest;
};

class NearestByRoundedDistanceTest : public ::testing::TestWithParam<TNearestCase> {};

TEST_P(NearestByRoundedDistanceTest, ChoosesAndMarksAll) {
  TBitmap Bitmap = MakeRaster(kTwoCrossings);
  EXPECT_EQ(NearestCrossingPoint(&Bitmap, GetParam().Centre, pxObject), GetParam().Nearest);
  // ScanLine takes the row first, so these are (6, 2) and (5, 8). Both are marked, whichever one
  // was returned.
  EXPECT_EQ(Bitmap.ScanLine(2)[6], pxMarked);
  EXPECT_EQ(Bitmap.ScanLine(8)[5], pxMarked);
}

INSTANTIATE_TEST_SUITE_P(Centres, NearestByRoundedDistanceTest,
                         ::testing::Values(
                             // 3.16 and 3 both round to 3: the first in scan order wins.
                             TNearestCase{"EqualRoundedDistancesKeepTheFirst", {5, 5}, {6, 2}},
                             // 3.61 rounds up to 4, 3.16 down to 3.
                             TNearestCase{"RoundedToNearestNotTruncated", {4, 5}, {5, 8}},
                             TNearestCase{"ClearlyNearer", {5, 7}, {5, 8}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Squared distances beyond the 32-bit range still compare correctly.
TEST(NearestJunctionTest, FarReferencePoint) {
  // The squared distances are near 20,000,000,000, while the distances themselves, about 141415.7
  // to (6, 2) and 141412.2 to (5, 8), still differ after rounding.
  TBitmap Bitmap = MakeRaster(kTwoCrossings);
  EXPECT_EQ(NearestCrossingPoint(&Bitmap, {100000, 100000}, pxObject), (TPoint{5, 8}));
}

TEST(NearestJunctionTest, MarkedJunctionsAreNotFoundAgain) {
  TBitmap Bitmap = MakeRaster(kPlus);
  NearestIntersectionPoint(&Bitmap, {4, 4}, pxObject);
  const TBitmap AfterFirst = Bitmap;
  // No junction is left: (4, 2), for example, has (4, 1) as its one object neighbour, since (4, 3)
  // is now marked. The result is then (-1, -1), and the bitmap stays as it was.
  EXPECT_EQ(NearestCrossingPoint(&Bitmap, {4, 4}, pxObject), (TPoint{-1, -1}));
  EXPECT_EQ(NearestIntersectionPoint(&Bitmap, {4, 4}, pxObject), (TPoint{-1, -1}));
  EXPECT_EQ(Bitmap, AfterFirst);
}

TEST(NearestJunctionTest, AfterTheCrossingMarkTheSideNeighboursAreIntersections) {
  TBitmap Bitmap = MakeRaster(kPlus);
  NearestCrossingPoint(&Bitmap, {4, 4}, pxObject);
  EXPECT_EQ(NearestCrossingPoint(&Bitmap, {4, 4}, pxObject), (TPoint{-1, -1}));
  // (4, 3) still touches (4, 2), (3, 4) and (5, 4), which makes it an intersection. The four side
  // neighbours are all at distance 1 from the centre, so the first in scan order is returned.
  EXPECT_EQ(NearestIntersectionPoint(&Bitmap, {4, 4}, pxObject), (TPoint{4, 3}));
}

struct TNoJunctionCase {
  const char* Name;
  TRasterArt Art;
};

class NoJunctionTest : public ::testing::TestWithParam<TNoJunctionCase> {};

TEST_P(NoJunctionTest, BothFunctionsReturnNoPointAndChangeNothing) {
  for (TNearestFunction Nearest : {&NearestCrossingPoint, &NearestIntersectionPoint}) {
    // A new bitmap for each function keeps marks that the first might leave from affecting the
    // second.
    TBitmap Bitmap = MakeRaster(GetParam().Art);
    const TBitmap Before = Bitmap;
    EXPECT_EQ(Nearest(&Bitmap, {Bitmap.Width() / 2, Bitmap.Height() / 2}, pxObject),
              (TPoint{-1, -1}));
    EXPECT_EQ(Bitmap, Before);
  }
}

// In TwoByTwo every pixel has three object neighbours, yet all lie on the border and none is a
// candidate. The empty raster gives the reference point (0, 0).
INSTANTIATE_TEST_SUITE_P(Rasters, NoJunctionTest,
                         ::testing::Values(TNoJunctionCase{"Line", {".....", ".###.", "....."}},
                                           TNoJunctionCase{"TwoByTwo", {"##", "##"}},
                                           TNoJunctionCase{"Empty", {}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(NearestJunctionTest, MissingBitmapGivesNoPoint) {
  EXPECT_EQ(NearestCrossingPoint(nullptr, {0, 0}, pxObject), (TPoint{-1, -1}));
  EXPECT_EQ(NearestIntersectionPoint(nullptr, {0, 0}, pxObject), (TPoint{-1, -1}));
}

}  // namespace
