// The interpixel rows that the engine packs from the source rows, without expanding them, against
// the rows of the plain expansion.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BitPlanes.h"
#include "MorphologyProcsUnit.h"

namespace {

// Bit X of a row of words.
bool BitAt(const std::vector<TWord>& Row, int32_t X) {
  return ((Row[X / kWordBits] >> (X % kWordBits)) & 1) != 0;
}

// Two rows of random 0s and 1s, and their interpixel expansion by the plain procedure.
struct TTwoRows {
  TBitmap Source;
  TBitmap Expanded;
};

TTwoRows MakeTwoRows(int32_t Width, std::mt19937& Random) {
  TTwoRows Rows{TBitmap(Width, 2, TPixelFormat::pf8bit), TBitmap()};
  std::bernoulli_distribution Ink(0.5);
  for (int32_t Y = 0; Y < 2; ++Y)
    for (int32_t X = 0; X < Width; ++X) Rows.Source.ScanLine(Y)[X] = Ink(Random) ? 1 : 0;
  InterpixelExpand(&Rows.Source, Rows.Expanded);
  return Rows;
}

// Widths around the words' ends, of the source and of its expansion.
class InterpixelRowTest : public testing::TestWithParam<int32_t> {};

TEST_P(InterpixelRowTest, MatchesThePlainExpansion) {
  const int32_t Width = GetParam();
  std::mt19937 Random(static_cast<uint32_t>(Width));
  for (int32_t Trial = 0; Trial < 50; ++Trial) {
    const TTwoRows Rows = MakeTwoRows(Width, Random);
    const int32_t ExpandedWidth = 2 * Width - 1;
    for (const int32_t Y : {0, 1}) {
      TClassifiedRow Upper;
      TClassifiedRow Below;
      ClassifyRow(Rows.Source.ScanLine(0), Width, Upper);
      ClassifyRow(Rows.Source.ScanLine(1), Width, Below);
      const TClassifiedRow* Lower = Y == 0 ? nullptr : &Below;
      std::vector<TWord> Object(WordsForWidth(ExpandedWidth));
      std::vector<TWord> Boundary(WordsForWidth(ExpandedWidth));
      PackInterpixelRow(Upper, Lower, Width, Object.data());
      InterpixelBoundaryRow(Upper, Lower, Width, Boundary.data());
      const uint8_t* Expected = Rows.Expanded.ScanLine(Y);
      for (int32_t X = 0; X < ExpandedWidth; ++X) {
        ASSERT_EQ(BitAt(Object, X), Expected[X] == pxObject) << "row " << Y << ", site " << X;
        ASSERT_EQ(BitAt(Boundary, X), Expected[X] == pxBoundary) << "row " << Y << ", site " << X;
      }
      // Nothing beyond the row.
      if (ExpandedWidth % kWordBits != 0) {
        EXPECT_EQ(Boundary.back() >> (ExpandedWidth % kWordBits), 0u) << "row " << Y;
        EXPECT_EQ(Object.back() >> (ExpandedWidth % kWordBits), 0u) << "row " << Y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, InterpixelRowTest,
                         testing::Values(1, 2, 3, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200),
                         [](const auto& Info) { return "Width" + std::to_string(Info.param); });

}  // namespace
