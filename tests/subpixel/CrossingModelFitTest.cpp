// The model fit of a crossing, from a start a pixel or two and a few degrees off.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "CrossingGenerator.h"
#include "CrossingModelFit.h"

namespace {

TPointF Direction(double Degrees) {
  const double Radians = Degrees * std::numbers::pi / 180;
  return {std::cos(Radians), std::sin(Radians)};
}

struct TModelCase {
  const char* Name;
  TCrossingKind Kind;
  double Width;
  double Angle;
  double Turn;
};

class CrossingModelFitTest : public testing::TestWithParam<TModelCase> {};

TEST_P(CrossingModelFitTest, SettlesOnTheDrawnCrossing) {
  const TModelCase& Case = GetParam();
  TCrossingShape Shape;
  Shape.Kind = Case.Kind;
  Shape.Width = Case.Width;
  Shape.Angle = Case.Angle;
  Shape.Turn = Case.Turn;
  Shape.CentreX = 25.3;
  Shape.CentreY = 24.8;
  const TBitmap Image = DrawCrossing(Shape);
  // The generator's lines, turned a little, narrower, and crossing 1.7 pixels away.
  const double Half = Case.Width / 2;
  // A T's stem is a half-line.
  std::vector<TModelLine> Lines{
      {Direction(Case.Turn + 3), Half - 0.5, false},
      {Direction(Case.Turn + Case.Angle - 2), Half - 0.5, Case.Kind == TCrossingKind::T}};
  TPointF Crossing{26.5, 23.6};
  ASSERT_TRUE(FitCrossingModel(Image, Crossing, Lines, 40));
  EXPECT_LE(std::hypot(Crossing.X - Shape.CentreX, Crossing.Y - Shape.CentreY), 0.15);
  for (const TModelLine& Line : Lines) EXPECT_NEAR(Line.HalfWidth, Half, 0.25);
  EXPECT_NEAR(
      std::abs(Lines[0].U.X * Direction(Case.Turn).Y - Lines[0].U.Y * Direction(Case.Turn).X), 0,
      std::sin(0.5 * std::numbers::pi / 180));
}

INSTANTIATE_TEST_SUITE_P(Generated, CrossingModelFitTest,
                         testing::Values(TModelCase{"FivePixelX60", TCrossingKind::X, 5, 60, 20},
                                         TModelCase{"ThreePixelPlus", TCrossingKind::X, 3, 90, 7},
                                         TModelCase{"SevenPixelT40", TCrossingKind::T, 7, 40, 200}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Nothing to fit: the start is kept and the fit says so.
TEST(ModelFitTest, BlankRegionKeepsTheStart) {
  TBitmap Blank(50, 50, TPixelFormat::pf8bit);
  std::vector<TModelLine> Lines{{{1, 0}, 2, false}, {{0, 1}, 2, false}};
  TPointF Crossing{25, 25};
  EXPECT_FALSE(FitCrossingModel(Blank, Crossing, Lines, 40));
  EXPECT_EQ(Crossing.X, 25);
  EXPECT_EQ(Crossing.Y, 25);
  EXPECT_EQ(Lines[0].HalfWidth, 2);
}

}  // namespace
