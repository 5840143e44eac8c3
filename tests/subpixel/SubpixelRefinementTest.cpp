// Sub-pixel refinement measured on generated crossings with known intersections, and its place in
// the processing sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "ControlPointProcess.h"
#include "CrossingGenerator.h"
#include "MorphologyProcsUnit.h"
#include "RasterArt.h"
#include "SubpixelRefinement.h"

namespace {

struct TAccuracyCase {
  const char* Name;
  TCrossingKind Kind;
  double Width;
  double Angle;
  double Turn;
  double CentreX;
  double CentreY;
  bool Interpixel;
  double Margin;  // pixels
};

TCrossingShape ShapeOf(const TAccuracyCase& Case) {
  TCrossingShape Shape;
  Shape.Kind = Case.Kind;
  Shape.Width = Case.Width;
  Shape.Angle = Case.Angle;
  Shape.Turn = Case.Turn;
  Shape.CentreX = Case.CentreX;
  Shape.CentreY = Case.CentreY;
  return Shape;
}

class RefinementAccuracyTest : public testing::TestWithParam<TAccuracyCase> {};

TEST_P(RefinementAccuracyTest, RefinedPointLiesNearTheTrueCrossing) {
  const TAccuracyCase& Case = GetParam();
  const TBitmap Image = DrawCrossing(ShapeOf(Case));
  TProcessOptions Options;
  Options.Subpixel = true;
  Options.Interpixel = Case.Interpixel;
  Options.PointType =
      Case.Kind == TCrossingKind::X ? TPointType::Crossing : TPointType::AnyIntersection;
  const TFindResult Result = FindControlPointAt(Image, {25, 25}, Options, {});
  ASSERT_TRUE(Result.Point);
  ASSERT_TRUE(Result.Refined);
  ASSERT_TRUE(Result.Refined->Fitted);
  EXPECT_LE(
      std::hypot(Result.Refined->Point.X - Case.CentreX, Result.Refined->Point.Y - Case.CentreY),
      Case.Margin)
      << FormatRefinedPoint(*Result.Refined);
}

// Lines turned off the pixel grid, where the integer point misses by half a pixel or more.
INSTANTIATE_TEST_SUITE_P(
    Generated, RefinementAccuracyTest,
    testing::Values(
        TAccuracyCase{"ThinPlusTurned2", TCrossingKind::X, 1, 90, 2, 25.3, 24.6, false, 0.2},
        TAccuracyCase{"TwoPixelPlusTurned2", TCrossingKind::X, 2, 90, 2, 25.3, 24.6, false, 0.2},
        TAccuracyCase{"ThreePixelPlusTurned2", TCrossingKind::X, 3, 90, 2, 25.3, 24.6, false, 0.2},
        TAccuracyCase{"FourPixelPlusTurned2", TCrossingKind::X, 4, 90, 2, 25.3, 24.6, false, 0.2},
        TAccuracyCase{"NinePixelX60", TCrossingKind::X, 9, 60, 71, 25.1, 25.4, false, 0.2},
        TAccuracyCase{"SevenPixelX35", TCrossingKind::X, 7, 35, 100, 25.4, 24.9, false, 0.5},
        TAccuracyCase{"ThinPlusInterpixel", TCrossingKind::X, 1, 90, 2, 25.3, 24.6, true, 0.2},
        TAccuracyCase{"ThreePixelT", TCrossingKind::T, 3, 90, 10, 25.2, 25.3, false, 0.2},
        TAccuracyCase{"FivePixelY50", TCrossingKind::Y, 5, 50, 300, 25, 25, false, 0.3},
        // Lines the processing sequence's thinning leaves several pixels thick or as a blob at the
        // crossing, so that its skeleton has no branch point near it.
        TAccuracyCase{"SixPixelX60LeftThick", TCrossingKind::X, 6, 60.64, 196.32, 24.55, 24.995,
                      false, 0.3},
        TAccuracyCase{"ThreePixelX35Blob", TCrossingKind::X, 3, 35.1, 29.75, 25.083, 24.729, false,
                      0.3},
        // Junctions 30 pixels apart whose arms are clear of the other line only near the edges of
        // the region.
        TAccuracyCase{"NinePixelX32", TCrossingKind::X, 9, 32.03, 305.99, 24.651, 25.35, false,
                      0.3},
        // An acute T: the skeleton's junction lies 9 pixels along the through line.
        TAccuracyCase{"FivePixelT32", TCrossingKind::T, 5, 32.42, 198.65, 25.397, 24.623, false,
                      0.3},
        // Thicker and sharper: the skeleton's junction lies 13 pixels from the crossing, and the
        // stem is clear of the through line only for its last few pixels in the region.
        TAccuracyCase{"NinePixelT31", TCrossingKind::T, 9, 31, 289.35, 24.881, 24.566, false, 0.3},
        TAccuracyCase{"NinePixelY35", TCrossingKind::Y, 9, 35, 140, 25.2, 24.7, false, 0.3}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Thick lines meeting at a sharp angle, where a fit of all lines at once can stretch one band
// over the overlap of both and end pixels away from the crossing: the pick's refined point is
// either near the true crossing or not given at all.
struct TThickAcuteCase {
  double Width;
  double Angle;
  double Turn;
  double CentreX;
  double CentreY;
};

// About half a pixel: lines nine pixels thick at 31 degrees along the pixel rows come to 0.62.
constexpr double kThickAcuteMargin = 0.7;

std::optional<double> RefinedError(const TThickAcuteCase& Case) {
  const TBitmap Image = DrawCrossing(ShapeOf({"", TCrossingKind::X, Case.Width, Case.Angle,
                                              Case.Turn, Case.CentreX, Case.CentreY, false, 0}));
  TProcessOptions Options;
  Options.Subpixel = true;
  const TFindResult Result = FindControlPointAt(Image, {25, 25}, Options, {});
  if (!Result.Refined || !Result.Refined->Fitted) return std::nullopt;
  return std::hypot(Result.Refined->Point.X - Case.CentreX, Result.Refined->Point.Y - Case.CentreY);
}

class ThickAcuteCrossingTest : public testing::TestWithParam<TThickAcuteCase> {};

TEST_P(ThickAcuteCrossingTest, RefinedPointIsNearOrNotGiven) {
  const std::optional<double> Error = RefinedError(GetParam());
  if (Error) {
    EXPECT_LE(*Error, kThickAcuteMargin);
  }
}

// Shapes whose fit ran off by 9, 29 and 40 pixels.
INSTANTIATE_TEST_SUITE_P(RanOff, ThickAcuteCrossingTest,
                         testing::Values(TThickAcuteCase{9.157, 28.682, 340.822, 25.077, 25.375},
                                         TThickAcuteCase{9.073, 28.692, 140.657, 25.001, 25.399},
                                         TThickAcuteCase{9.31, 29.392, 105.228, 24.645, 25.152}));

// Widths of 8 to 9 pixels at 31 to 47 degrees, each at several turns.
std::vector<TThickAcuteCase> ThickAcuteSweep() {
  std::vector<TThickAcuteCase> Cases;
  for (const double Width : {8.0, 8.5, 9.0})
    for (const double Angle : {31.0, 35.0, 39.0, 43.0, 47.0})
      for (const double Turn : {0.0, 25.0, 110.0, 200.0, 305.0})
        Cases.push_back({Width, Angle, Turn, 25.3, 24.7});
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(Sweep, ThickAcuteCrossingTest, testing::ValuesIn(ThickAcuteSweep()));

// The refusal is for fits that ran off, not for thick acute crossings as such: most of the sweep
// keeps its refined point.
TEST(RefinementTest, ThickAcuteCrossingsMostlyRefine) {
  const std::vector<TThickAcuteCase> Cases = ThickAcuteSweep();
  const auto Refined = std::count_if(
      Cases.begin(), Cases.end(), [](const TThickAcuteCase& Case) { return RefinedError(Case); });
  EXPECT_GE(Refined, static_cast<std::ptrdiff_t>(Cases.size()) * 9 / 10);
}

TEST(RefinementTest, OffLeavesTheSequenceAsItWas) {
  const TBitmap Image =
      DrawCrossing(ShapeOf({"", TCrossingKind::X, 3, 90, 2, 25.3, 24.6, false, 0}));
  for (const bool Interpixel : {false, true})
    for (const bool Crossing : {false, true}) {
      TProcessOptions Options;
      Options.Interpixel = Interpixel;
      Options.PointType = Crossing ? TPointType::Crossing : TPointType::AnyIntersection;
      const TFindResult Off = FindControlPointAt(Image, {25, 25}, Options, {});
      TBitmap Work = Image;
      std::optional<TPoint> Plain = RunControlPointProcess(Work, Options, {0, 0}, {});
      EXPECT_EQ(Off.Point, Plain);
      EXPECT_EQ(Off.Work, Work);
      EXPECT_FALSE(Off.Refined);
    }
}

// Three-pixel lines turned by 2 degrees: thinning gives no exact 3 by 3 crossing shape, so the
// plain crossing search finds nothing; with refinement the four arms pair into two lines.
TEST(RefinementTest, CrossingSearchAcceptsATurnedCrossing) {
  const TBitmap Image =
      DrawCrossing(ShapeOf({"", TCrossingKind::X, 3, 90, 2, 25.3, 24.6, false, 0}));
  TProcessOptions Options;
  EXPECT_FALSE(FindControlPointAt(Image, {25, 25}, Options, {}).Point);
  Options.Subpixel = true;
  const TFindResult Result = FindControlPointAt(Image, {25, 25}, Options, {});
  ASSERT_TRUE(Result.Point);
  EXPECT_EQ(*Result.Point, (TPoint{25, 25}));
  EXPECT_NEAR(Result.Refined->Point.X, 25.3, 0.2);
  EXPECT_NEAR(Result.Refined->Point.Y, 24.6, 0.2);
}

// A scanned grid: lines every 250 pixels, turned by 2 degrees, picked two pixels off each of its
// nine crossings. The crossing search alone misses most of them; with refinement it finds every
// one, at the crossing.
class TurnedGridTest : public testing::TestWithParam<int32_t> {};

TEST_P(TurnedGridTest, CrossingSearchFindsEveryCrossing) {
  const int32_t Width = GetParam();
  constexpr double kSpacing = 250;
  constexpr double kCentre = 500;
  const double Turn = 2 * std::numbers::pi / 180;
  const double C = std::cos(Turn);
  const double S = std::sin(Turn);
  TBitmap Image(1000, 1000, TPixelFormat::pf8bit);
  Image.SetPalette({{255, 255, 255}, {0, 0, 0}});
  const auto OffLine = [&](double V) { return std::abs(V - kSpacing * std::round(V / kSpacing)); };
  for (int32_t Y = 0; Y < Image.Height(); ++Y)
    for (int32_t X = 0; X < Image.Width(); ++X) {
      const double A = C * (X - kCentre) + S * (Y - kCentre);
      const double B = -S * (X - kCentre) + C * (Y - kCentre);
      Image.ScanLine(Y)[X] = std::min(OffLine(A), OffLine(B)) <= Width / 2.0 ? 1 : 0;
    }
  int32_t FoundPlain = 0;
  for (const int32_t I : {-1, 0, 1})
    for (const int32_t J : {-1, 0, 1}) {
      const double TrueX = kCentre + C * I * kSpacing - S * J * kSpacing;
      const double TrueY = kCentre + S * I * kSpacing + C * J * kSpacing;
      const TPoint Pick{static_cast<int32_t>(TrueX) + 2, static_cast<int32_t>(TrueY) - 2};
      TProcessOptions Options;
      FoundPlain += FindControlPointAt(Image, Pick, Options, {}).Point ? 1 : 0;
      Options.Subpixel = true;
      const TFindResult Result = FindControlPointAt(Image, Pick, Options, {});
      ASSERT_TRUE(Result.Point) << I << ", " << J;
      ASSERT_TRUE(Result.Refined && Result.Refined->Fitted);
      EXPECT_LE(std::hypot(Result.Refined->Point.X - TrueX, Result.Refined->Point.Y - TrueY), 0.3)
          << I << ", " << J << ": " << FormatRefinedPoint(*Result.Refined);
    }
  EXPECT_LT(FoundPlain, 9);
}

INSTANTIATE_TEST_SUITE_P(LinesTwoToFourPixelsWide, TurnedGridTest, testing::Values(2, 3, 4));

TEST(RefinementTest, CrossingSearchStillRefusesATurnedT) {
  const TBitmap Image =
      DrawCrossing(ShapeOf({"", TCrossingKind::T, 5, 60, 200, 24.7, 25.1, false, 0}));
  TProcessOptions Options;
  Options.Subpixel = true;
  EXPECT_FALSE(FindControlPointAt(Image, {25, 25}, Options, {}).Point);
}

// A plus whose arms are two pixels long: too short to fit a line to, so the point keeps its
// integer position and says so.
TEST(RefinementTest, ShortArmsKeepTheIntegerPosition) {
  TBitmap Work =
      MakeRaster({".......", "...#...", "...#...", ".#####.", "...#...", "...#...", "......."});
  TProcessOptions Options;
  Options.PointType = TPointType::AnyIntersection;
  Options.Subpixel = true;
  std::optional<TRefinedPoint> Refined;
  const std::optional<TPoint> P = RunControlPointProcess(Work, Options, {100, 200}, {}, Refined);
  ASSERT_TRUE(P);
  ASSERT_TRUE(Refined);
  EXPECT_FALSE(Refined->Fitted);
  EXPECT_EQ(Refined->Point.X, P->X);
  EXPECT_EQ(Refined->Point.Y, P->Y);
  EXPECT_EQ(FormatRefinedPoint(*Refined), FormatRefinedPoint({double(P->X), double(P->Y), false}));
  EXPECT_EQ(FormatRefinedPoint(*Refined).find('.'), std::string::npos);
}

TEST(RefinementTest, Formats) {
  EXPECT_EQ(FormatRefinedPoint({120.371, 44.8249, true}), "(120.37, 44.82)");
  EXPECT_EQ(FormatRefinedPoint({120, 45, false}), "(120, 45)");
  EXPECT_EQ(FormatControlPointWithRefined({120, 45}, {120.371, 44.8249, true}),
            "[120, 45]  (120.37, 44.82)");
}

// Thinning splits an oblique crossing into two junctions some pixels apart (up to 30 for lines nine
// pixels thick at 32 degrees; two for lines two pixels thick, whose measured width is one); they
// form one cluster and refine as one crossing.
class SplitJunctionsTest : public testing::TestWithParam<TAccuracyCase> {};

TEST_P(SplitJunctionsTest, FormOneCluster) {
  const TBitmap Image = DrawCrossing(ShapeOf(GetParam()));
  const TBitmap Skeleton = ThinToSkeleton(Image);
  const std::vector<TPoint> Branches = FindBranchPoints(Skeleton);
  ASSERT_GE(Branches.size(), 2u);
  const auto Clusters = ClusterJunctions(Image, Skeleton, Branches);
  ASSERT_EQ(Clusters.size(), 1u);
  const TRefinedJunction Junction = RefineJunction(Image, Skeleton, Clusters[0]);
  EXPECT_TRUE(Junction.Fitted);
  EXPECT_TRUE(Junction.Crossing);
}

INSTANTIATE_TEST_SUITE_P(Generated, SplitJunctionsTest,
                         testing::Values(TAccuracyCase{"SevenPixelX35", TCrossingKind::X, 7, 35,
                                                       100, 25.4, 24.9, false, 0},
                                         TAccuracyCase{"TwoPixelX34", TCrossingKind::X, 2, 33.82,
                                                       231.1, 24.559, 25.024, false, 0},
                                         TAccuracyCase{"NinePixelX32", TCrossingKind::X, 9, 32.03,
                                                       305.99, 24.651, 25.35, false, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The crossing of Image nearest its centre, clustered and refined as a grid crossing.
TRefinedJunction RefineAsGridCrossing(const TBitmap& Image) {
  const TBitmap Skeleton = ThinToSkeleton(Image);
  const auto Clusters =
      ClusterJunctions(Image, Skeleton, FindBranchPoints(Skeleton), TRefinementMode::GridCrossing);
  const std::optional<size_t> Near =
      FindClusterNear(Image, Skeleton, Clusters, {Image.Width() / 2.0, Image.Height() / 2.0});
  if (!Near) return {};
  return RefineJunction(Image, Skeleton, Clusters[*Near], true, TRefinementMode::GridCrossing);
}

// Right-angled crossings of thick lines with ragged edges, whose spurs leave the crossing more
// than four arms or turn an arm where it leaves the ring: refused as junctions of any kind, they
// refine as grid crossings.
struct TRaggedCase {
  const char* Name;
  double Width;
  double Ragged;
  uint32_t Seed;
};

class RaggedGridCrossingTest : public testing::TestWithParam<TRaggedCase> {};

TEST_P(RaggedGridCrossingTest, RefinesNearTheTrueCrossing) {
  const TRaggedCase& Case = GetParam();
  const TBitmap Image = DrawCrossing({.Width = Case.Width,
                                      .Turn = 5.0 * Case.Seed,
                                      .CentreX = 25.3,
                                      .CentreY = 24.8,
                                      .RaggedEdge = Case.Ragged,
                                      .Seed = Case.Seed});
  const TRefinedJunction Junction = RefineAsGridCrossing(Image);
  ASSERT_TRUE(Junction.Fitted);
  EXPECT_TRUE(Junction.Crossing);
  EXPECT_LE(std::hypot(Junction.Point.X - 25.3, Junction.Point.Y - 24.8), 0.3);
}

INSTANTIATE_TEST_SUITE_P(Generated, RaggedGridCrossingTest,
                         testing::Values(TRaggedCase{"ThreePixels", 3, 1, 27},
                                         TRaggedCase{"FourPixels", 4, 1, 14},
                                         TRaggedCase{"FourPixelsRaggeder", 4, 1.5, 17}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// What forgives a ragged grid crossing does not make a T of the neatline a crossing.
class GridCrossingTTest : public testing::TestWithParam<double> {};

TEST_P(GridCrossingTTest, IsNoCrossing) {
  for (const double Angle : {60.0, 90.0}) {
    const TBitmap Image = DrawCrossing({.Kind = TCrossingKind::T,
                                        .Width = GetParam(),
                                        .Angle = Angle,
                                        .Turn = 200,
                                        .CentreX = 24.7,
                                        .CentreY = 25.1});
    EXPECT_FALSE(RefineAsGridCrossing(Image).Crossing) << Angle << " degrees";
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, GridCrossingTTest, testing::Values(1, 3, 5));

}  // namespace
