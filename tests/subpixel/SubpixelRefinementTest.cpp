// Sub-pixel refinement measured on generated crossings with known intersections, and its place in
// the processing sequence.
#include <gtest/gtest.h>

#include <cmath>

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

TCrossingSpec SpecOf(const TAccuracyCase& Case) {
  TCrossingSpec Spec;
  Spec.Kind = Case.Kind;
  Spec.Width = Case.Width;
  Spec.Angle = Case.Angle;
  Spec.Turn = Case.Turn;
  Spec.CentreX = Case.CentreX;
  Spec.CentreY = Case.CentreY;
  return Spec;
}

class RefinementAccuracyTest : public testing::TestWithParam<TAccuracyCase> {};

TEST_P(RefinementAccuracyTest, RefinedPointLiesNearTheTrueCrossing) {
  const TAccuracyCase& Case = GetParam();
  const TBitmap Image = DrawCrossing(SpecOf(Case));
  TProcessOptions Options;
  Options.Subpixel = true;
  Options.Interpixel = Case.Interpixel;
  Options.Crossing = Case.Kind == TCrossingKind::X;
  const TControlPointResult Result = FindControlPointAt(Image, {25, 25}, Options, {});
  ASSERT_TRUE(Result.Point);
  ASSERT_TRUE(Result.Refined);
  ASSERT_TRUE(Result.Refined->Refined);
  EXPECT_LE(std::hypot(Result.Refined->X - Case.CentreX, Result.Refined->Y - Case.CentreY),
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
        TAccuracyCase{"FivePixelY50", TCrossingKind::Y, 5, 50, 300, 25, 25, false, 0.3}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(RefinementTest, OffLeavesTheSequenceAsItWas) {
  const TBitmap Image =
      DrawCrossing(SpecOf({"", TCrossingKind::X, 3, 90, 2, 25.3, 24.6, false, 0}));
  for (const bool Interpixel : {false, true})
    for (const bool Crossing : {false, true}) {
      TProcessOptions Options;
      Options.Interpixel = Interpixel;
      Options.Crossing = Crossing;
      const TControlPointResult Off = FindControlPointAt(Image, {25, 25}, Options, {});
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
      DrawCrossing(SpecOf({"", TCrossingKind::X, 3, 90, 2, 25.3, 24.6, false, 0}));
  TProcessOptions Options;
  EXPECT_FALSE(FindControlPointAt(Image, {25, 25}, Options, {}).Point);
  Options.Subpixel = true;
  const TControlPointResult Result = FindControlPointAt(Image, {25, 25}, Options, {});
  ASSERT_TRUE(Result.Point);
  EXPECT_EQ(*Result.Point, (TPoint{25, 25}));
  EXPECT_NEAR(Result.Refined->X, 25.3, 0.2);
  EXPECT_NEAR(Result.Refined->Y, 24.6, 0.2);
}

TEST(RefinementTest, CrossingSearchStillRefusesATurnedT) {
  const TBitmap Image =
      DrawCrossing(SpecOf({"", TCrossingKind::T, 5, 60, 200, 24.7, 25.1, false, 0}));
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
  Options.Crossing = false;
  Options.Subpixel = true;
  std::optional<TRefinedPoint> Refined;
  const std::optional<TPoint> P = RunControlPointProcess(Work, Options, {100, 200}, {}, Refined);
  ASSERT_TRUE(P);
  ASSERT_TRUE(Refined);
  EXPECT_FALSE(Refined->Refined);
  EXPECT_EQ(Refined->X, P->X);
  EXPECT_EQ(Refined->Y, P->Y);
  EXPECT_EQ(FormatRefinedPoint(*Refined), FormatRefinedPoint({double(P->X), double(P->Y), false}));
  EXPECT_EQ(FormatRefinedPoint(*Refined).find('.'), std::string::npos);
}

TEST(RefinementTest, Formats) {
  EXPECT_EQ(FormatRefinedPoint({120.371, 44.8249, true}), "(120.37, 44.82)");
  EXPECT_EQ(FormatRefinedPoint({120, 45, false}), "(120, 45)");
  EXPECT_EQ(FormatControlPointWithRefined({120, 45}, {120.371, 44.8249, true}),
            "[120, 45]  (120.37, 44.82)");
}

// Thinning splits an oblique crossing of thick lines into two junctions some pixels apart; they
// form one cluster and refine as one crossing.
TEST(RefinementTest, SplitJunctionsFormOneCluster) {
  const TBitmap Image =
      DrawCrossing(SpecOf({"", TCrossingKind::X, 7, 35, 100, 25.4, 24.9, false, 0}));
  TBitmap Skeleton = Image;
  Thinning(&Skeleton);
  const std::vector<TPoint> Branches = FindBranchPoints(Skeleton);
  ASSERT_GE(Branches.size(), 2u);
  const auto Clusters = ClusterJunctions(Image, Skeleton, 1, Branches);
  ASSERT_EQ(Clusters.size(), 1u);
  const TRefinedJunction Junction = RefineJunction(Image, Skeleton, 1, Clusters[0]);
  EXPECT_TRUE(Junction.Refined);
  EXPECT_TRUE(Junction.Crossing);
}

}  // namespace
