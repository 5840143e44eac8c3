/*
 * Pins down mask matching from a single cell up to whole passes, then the clearing of the frame.
 * SetMask lays nine row-by-row values into a mask, MatchMask tests it around one source pixel and
 * on a match writes background into a second raster, and ApplyMask does this across a raster and
 * leaves both rasters equal. The tests start the destination as a copy of the source, so unmatched
 * pixels hold the same value in both.
 */
#include <gtest/gtest.h>

#include "MorphologyProcsUnit.h"
#include "RasterArt.h"

namespace {

constexpr int32_t A = -1;  // any

TMask3x3 MakeMask(const TMaskValues& Values) {
  TMask3x3 Mask;
  SetMask(Mask, Values);
  return Mask;
}

TEST(SetMaskTest, ValueKGoesToColumnKMod3RowKDiv3) {
  const TMask3x3 Mask = MakeMask({10, 11, 12, 13, 14, 15, 16, 17, 18});
  // The first index of Cells is the column and the second the row: value 5, which is 15 here, has
  // to be in Cells[2][1]. Swapping the indexes would transpose the mask.
  for (int K = 0; K < 9; ++K) EXPECT_EQ(Mask.Cells[K % 3][K / 3], 10 + K) << "value " << K;
}

// A mask whose only fixed cell is value K faces neighbour (x + K mod 3 - 1, y + K div 3 - 1).
class SingleCellMaskTest : public ::testing::TestWithParam<int> {};

TEST_P(SingleCellMaskTest, MatchesExactlyWhenItsNeighbourIsObject) {
  const int K = GetParam();
  TMaskValues Values;
  Values.fill(A);
  Values[K] = 1;
  const TMask3x3 Mask = MakeMask(Values);
  for (int Lit = 0; Lit < 9; ++Lit) {
    TBitmap Src = MakeRaster({".....", ".....", ".....", ".....", "....."});
    // Lit 5 gives row 2 and column 3, the pixel to the right of the centre (2, 2); Lit 4 is the
    // centre itself.
    Src.ScanLine(1 + Lit / 3)[1 + Lit % 3] = pxObject;
    // A match writes to Dst, so each round begins with a fresh copy.
    TBitmap Dst = Src;
    EXPECT_EQ(MatchMask(Src, Dst, Mask, 2, 2), Lit == K) << "object at neighbour " << Lit;
  }
}

INSTANTIATE_TEST_SUITE_P(AllCells, SingleCellMaskTest, ::testing::Range(0, 9));

// One cell value against one centre pixel. A 0 cell accepts background and boundary, a 1 cell
// accepts object and marked, and an any cell also accepts 255, which neither 0 nor 1 does.
struct TCellCase {
  const char* Name;
  int32_t Cell;
  uint8_t Pixel;
  bool Matches;
};

class CellMatchTest : public ::testing::TestWithParam<TCellCase> {};

// The cell under test is the centre of an otherwise any mask, over a 3 by 3 raster.
TEST_P(CellMatchTest, MatchesAndRemovesIntoDstOnly) {
  const TCellCase& C = GetParam();
  const TMask3x3 Mask = MakeMask({A, A, A, A, C.Cell, A, A, A, A});
  TBitmap Src = MakeRaster({"###", "###", "###"});
  Src.ScanLine(1)[1] = C.Pixel;
  const TBitmap Before = Src;
  TBitmap Dst = Src;
  EXPECT_EQ(MatchMask(Src, Dst, Mask, 1, 1), C.Matches);
  EXPECT_EQ(Src, Before);
  // A match puts background into the centre of Dst even when the pixel was boundary, as in
  // ZeroBoundary, where 2 becomes 0. Without a match the pixel keeps its value.
  EXPECT_EQ(Dst.ScanLine(1)[1], C.Matches ? uint8_t{pxBackground} : C.Pixel);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CellMatchTest,
    ::testing::Values(TCellCase{"ZeroBackground", 0, 0, true},
                      TCellCase{"ZeroBoundary", 0, 2, true}, TCellCase{"ZeroObject", 0, 1, false},
                      TCellCase{"ZeroMarked", 0, 3, false}, TCellCase{"Zero4", 0, 4, false},
                      TCellCase{"Zero255", 0, 255, false}, TCellCase{"OneObject", 1, 1, true},
                      TCellCase{"OneMarked", 1, 3, true}, TCellCase{"OneBackground", 1, 0, false},
                      TCellCase{"OneBoundary", 1, 2, false}, TCellCase{"One255", 1, 255, false},
                      TCellCase{"AnyBackground", A, 0, true}, TCellCase{"AnyBoundary", A, 2, true},
                      TCellCase{"Any255", A, 255, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TPassCase {
  const char* Name;
  TMaskValues Mask;
  TRasterArt Before;
  TRasterArt After;
  bool Matched;
};

class ApplyMaskTest : public ::testing::TestWithParam<TPassCase> {};

TEST_P(ApplyMaskTest, OnePass) {
  const TPassCase& C = GetParam();
  TBitmap Src = MakeRaster(C.Before);
  TBitmap Dst = Src;
  EXPECT_EQ(ApplyMask(Src, Dst, MakeMask(C.Mask)), C.Matched);
  EXPECT_EQ(RasterToArt(Src), C.After);
  // The pass ends with its removals in both rasters, so another pass can start from two equal
  // ones.
  EXPECT_EQ(Src, Dst);
}

// Matches an object or marked pixel whatever surrounds it, so it shows which pixels a pass tests
// at all.
constexpr TMaskValues kCentreOnly{A, A, A, A, 1, A, A, A, A};
constexpr TMaskValues kIsolated{0, 0, 0, 0, 1, 0, 0, 0, 0};
// Value 1 is column 1, row 0, the neighbour directly above.
constexpr TMaskValues kObjectAbove{A, 1, A, A, 1, A, A, A, A};

// A pass tests just the pixels that have all eight neighbours. On 5 by 5 these are rows and
// columns 1 to 3, so the line keeps its ends in rows 0 and 4; a side of 1 or 2 leaves nothing to
// test and the result is false. Pixels two columns apart do not see each other, while adjacent
// ones break each other's match.
INSTANTIATE_TEST_SUITE_P(
    Passes, ApplyMaskTest,
    ::testing::Values(TPassCase{"VerticalLineInteriorRemoved",
                                kCentreOnly,
                                {"..#..", "..#..", "..#..", "..#..", "..#.."},
                                {"..#..", ".....", ".....", ".....", "..#.."},
                                true},
                      // Every test sees the raster as it was before the pass: removing row 1 does
                      // not stop row 2 from matching its object neighbour above.
                      TPassCase{"TestsReadTheRasterBeforeThePass",
                                kObjectAbove,
                                {"..#..", "..#..", "..#..", "..#..", "..#.."},
                                {"..#..", ".....", ".....", ".....", "..#.."},
                                true},
                      TPassCase{"IsolatedPixelsTwoColumnsApart",
                                kIsolated,
                                {".....", ".....", ".#.#.", ".....", "....."},
                                {".....", ".....", ".....", ".....", "....."},
                                true},
                      TPassCase{"AdjacentPixelsKept",
                                kIsolated,
                                {".....", ".....", ".##..", ".....", "....."},
                                {".....", ".....", ".##..", ".....", "....."},
                                false},
                      TPassCase{"BoundaryNeighboursCountAsBackground",
                                kIsolated,
                                {".....", ".bbb.", ".b#b.", ".bbb.", "....."},
                                {".....", ".bbb.", ".b.b.", ".bbb.", "....."},
                                true},
                      TPassCase{"MarkedPixelCountsAsObject",
                                kIsolated,
                                {".....", ".....", "..m..", ".....", "....."},
                                {".....", ".....", ".....", ".....", "....."},
                                true},
                      TPassCase{"TwoByFive",
                                kCentreOnly,
                                {"##", "##", "##", "##", "##"},
                                {"##", "##", "##", "##", "##"},
                                false},
                      TPassCase{
                          "FiveByTwo", kCentreOnly, {"#####", "#####"}, {"#####", "#####"}, false},
                      TPassCase{"OneByOne", kCentreOnly, {"#"}, {"#"}, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A pass reads w bytes of each row, more than a row under 8 bits per pixel holds, so the
// procedures that run passes leave such a raster alone, even when its bytes read as object pixels.
TEST(ApplyMaskTest, CallersLeaveARasterWithLessThanAByteAPixelAlone) {
  for (TPixelFormat Format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit}) {
    TBitmap Bitmap(40, 5, Format);
    // Forty pixels need 5 bytes at 1 bit and 20 at 4 bits, where a pass would read 40. The fill
    // covers the full stride, so each byte reads as an object pixel.
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
      for (size_t I = 0; I < Bitmap.Stride(); ++I) Bitmap.ScanLine(Y)[I] = pxObject;
    const TBitmap Before = Bitmap;
    Thinning(&Bitmap);
    EXPECT_EQ(Bitmap, Before);
    Pruning(&Bitmap);
    EXPECT_EQ(Bitmap, Before);
  }
}

struct TBorderCase {
  const char* Name;
  TRasterArt Before;
  TRasterArt After;
};

class ClearBorderTest : public ::testing::TestWithParam<TBorderCase> {};

TEST_P(ClearBorderTest, ClearsTheFrameOnly) {
  TBitmap Bitmap = MakeRaster(GetParam().Before);
  ClearBorder(&Bitmap);
  EXPECT_EQ(RasterToArt(Bitmap), GetParam().After);
}

// In FourByFour the inner 2 by 2 keeps its marked and boundary values, so clearing depends on
// position and not on value. In a single row or column each pixel belongs to the frame, so nothing
// survives.
INSTANTIATE_TEST_SUITE_P(
    Rasters, ClearBorderTest,
    ::testing::Values(TBorderCase{"ThreeByThree", {"###", "###", "###"}, {"...", ".#.", "..."}},
                      TBorderCase{"FourByFour",
                                  {"mm#b", "#mb#", "#bm#", "####"},
                                  {"....", ".mb.", ".bm.", "...."}},
                      TBorderCase{"OneByOne", {"#"}, {"."}},
                      TBorderCase{"OneRow", {"#b#m#"}, {"....."}},
                      TBorderCase{"OneColumn", {"#", "#", "#"}, {".", ".", "."}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ClearBorderTest, MissingOrEmptyBitmapIsLeftAlone) {
  ClearBorder(nullptr);
  TBitmap Empty;
  ClearBorder(&Empty);
  EXPECT_TRUE(Empty.Empty());
}

// Rows of a 4-bit raster are shorter than its width in bytes; the procedures leave it alone
// rather than run past its rows.
TEST(ClearBorderTest, RasterWithLessThanAByteAPixelIsLeftAlone) {
  TBitmap Bitmap(9, 3, TPixelFormat::pf4bit);
  // Nine pixels at 4 bits fill 4.5 bytes, so a row needs 5, while clearing it one byte per pixel
  // would reach index 8. Non-zero bytes make a cleared one visible.
  for (int32_t Y = 0; Y < 3; ++Y)
    for (size_t I = 0; I < Bitmap.Stride(); ++I) Bitmap.ScanLine(Y)[I] = 0x11;
  const TBitmap Before = Bitmap;
  EXPECT_FALSE(HasPixelBytes(&Bitmap));
  ClearBorder(&Bitmap);
  EXPECT_EQ(Bitmap, Before);
}

}  // namespace
