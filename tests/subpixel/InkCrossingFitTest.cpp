// The crossing of two lines placed from their ink, on drawn crossings with and without specks,
// and the places that hold no crossing to find.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>

#include "CrossingGenerator.h"
#include "InkCrossingFit.h"

namespace {

constexpr int32_t kSize = 121;
constexpr double kSearch = 10;
constexpr double kReach = 40;

TPointF Direction(double Degrees) {
  const double Radians = Degrees * std::numbers::pi / 180;
  return {std::cos(Radians), std::sin(Radians)};
}

TCrossingShape Crossing(TCrossingKind Kind, double Width, double Turn, double SpeckleRate = 0) {
  return {.Kind = Kind,
          .Width = Width,
          .Angle = 90,
          .Turn = Turn,
          .CentreX = 60.3,
          .CentreY = 59.6,
          .ImageWidth = kSize,
          .ImageHeight = kSize,
          .SpeckleRate = SpeckleRate,
          .Seed = 5};
}

// The search the grid labelling makes: a prediction a few pixels off, the lattice's directions.
TInkCrossingSearch SearchNear(const TCrossingShape& Shape) {
  return {{Shape.CentreX + 4, Shape.CentreY - 3},
          Direction(Shape.Turn),
          Direction(Shape.Turn + 90),
          kSearch,
          kReach};
}

struct TFoundCase {
  const char* Name;
  TCrossingShape Shape;
  double MaxError;
};

const TFoundCase kFoundCases[] = {
    {"ThinPlus", Crossing(TCrossingKind::X, 1, 4), 0.1},
    {"TwoPixelPlus", Crossing(TCrossingKind::X, 2, -7), 0.1},
    {"ThickPlus", Crossing(TCrossingKind::X, 5, 9), 0.1},
    // A fifth of the pixels flipped: lines holed, the paper as dark as a worn 1-bit scan.
    {"SpeckledPlus", Crossing(TCrossingKind::X, 2, 3, 0.2), 0.25},
};

class InkCrossingFitTest : public testing::TestWithParam<TFoundCase> {};

TEST_P(InkCrossingFitTest, FindsTheDrawnCrossing) {
  const TFoundCase& Case = GetParam();
  const TBitmap Image = DrawCrossing(Case.Shape);
  const std::optional<TPointF> Found = FitCrossingToInk(Image, SearchNear(Case.Shape));
  ASSERT_TRUE(Found);
  EXPECT_LE(std::hypot(Found->X - Case.Shape.CentreX, Found->Y - Case.Shape.CentreY), Case.MaxError)
      << Found->X << ", " << Found->Y;
}

INSTANTIATE_TEST_SUITE_P(Drawn, InkCrossingFitTest, testing::ValuesIn(kFoundCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Pixels within Radius of (X, Y) set to background.
void CutOut(TBitmap& Image, double X, double Y, double Radius) {
  for (int32_t Row = 0; Row < Image.Height(); ++Row)
    for (int32_t Column = 0; Column < Image.Width(); ++Column)
      if (std::hypot(Column - X, Row - Y) <= Radius) Image.ScanLine(Row)[Column] = 0;
}

// Specks alone: a third of the pixels ink.
TBitmap Specks() {
  TBitmap Image(kSize, kSize, TPixelFormat::pf8bit);
  std::mt19937 Random(3);
  for (int32_t Row = 0; Row < kSize; ++Row)
    for (int32_t Column = 0; Column < kSize; ++Column)
      Image.ScanLine(Row)[Column] = Random() % 3 == 0 ? 1 : 0;
  return Image;
}

TEST(InkCrossingFitNothingTest, BlankPaper) {
  const TBitmap Blank(kSize, kSize, TPixelFormat::pf8bit);
  EXPECT_FALSE(FitCrossingToInk(Blank, SearchNear(Crossing(TCrossingKind::X, 2, 0))));
}

TEST(InkCrossingFitNothingTest, SpecksAlone) {
  EXPECT_FALSE(FitCrossingToInk(Specks(), SearchNear(Crossing(TCrossingKind::X, 2, 0))));
}

// A T-junction, as a neatline makes with a grid line: the stem has one arm.
TEST(InkCrossingFitNothingTest, TJunction) {
  const TCrossingShape Shape = Crossing(TCrossingKind::T, 2, 3);
  EXPECT_FALSE(FitCrossingToInk(DrawCrossing(Shape), SearchNear(Shape)));
}

// A crossing cut out of the sheet with the ends of its arms: the lines stand out on all four
// arms, but there is no ink where they would cross.
TEST(InkCrossingFitNothingTest, CrossingCutOut) {
  const TCrossingShape Shape = Crossing(TCrossingKind::X, 2, 3);
  TBitmap Image = DrawCrossing(Shape);
  CutOut(Image, Shape.CentreX, Shape.CentreY, 9);
  EXPECT_FALSE(FitCrossingToInk(Image, SearchNear(Shape)));
}

// A crossing farther from the prediction than the search reaches.
TEST(InkCrossingFitNothingTest, CrossingBeyondTheSearch) {
  const TCrossingShape Shape = Crossing(TCrossingKind::X, 2, 3);
  TInkCrossingSearch Search = SearchNear(Shape);
  Search.Guess = {Shape.CentreX + 14, Shape.CentreY + 12};
  EXPECT_FALSE(FitCrossingToInk(DrawCrossing(Shape), Search));
}

}  // namespace
