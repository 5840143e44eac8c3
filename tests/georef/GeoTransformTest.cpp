#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "GeoTransform.h"

namespace {

using TMapping = std::function<TMapPoint(TPointF)>;

constexpr double kAngle = 1.5 * M_PI / 180;

TMapPoint HelmertTruth(TPointF P) {
  const double S = 3.3;
  return {412000 + S * (std::cos(kAngle) * P.X + std::sin(kAngle) * P.Y),
          5436000 + S * (std::sin(kAngle) * P.X - std::cos(kAngle) * P.Y)};
}

TMapPoint AffineTruth(TPointF P) {
  return {412000 + 3.3 * P.X + 0.1 * P.Y, 5436000 + 0.08 * P.X - 3.25 * P.Y};
}

TMapPoint QuadraticTruth(TPointF P) {
  const TMapPoint A = AffineTruth(P);
  return {A.X + 2e-4 * P.X * P.X - 1e-4 * P.X * P.Y, A.Y + 3e-4 * P.Y * P.Y};
}

TMapPoint ProjectiveTruth(TPointF P) {
  const double W = 1e-5 * P.X + 2e-5 * P.Y + 1;
  return {(3.3 * P.X + 0.1 * P.Y + 412000) / W, (0.08 * P.X - 3.25 * P.Y + 5436000) / W};
}

// A 4 by 3 grid of picks across a 2400 by 1800 scan, a little off the grid lines.
TControlPointTable GridTable(const TMapping& Truth, TTransformType Type) {
  TControlPointTable Table;
  Table.SetTransform(Type);
  for (int Row = 0; Row < 3; ++Row)
    for (int Col = 0; Col < 4; ++Col) {
      const TPointF P{150.0 + 600 * Col + 7 * Row, 200.0 + 650 * Row - 5 * Col};
      Table.Add(TControlPoint{0, P, Truth(P), true});
    }
  return Table;
}

struct TExactCase {
  const char* Name;
  TTransformType Type;
  TMapping Truth;
};

class ExactFitTest : public testing::TestWithParam<TExactCase> {};

// Points that follow a transform of the chosen kind exactly are fitted exactly both ways.
TEST_P(ExactFitTest, RecoversTheTransformBothWays) {
  const TControlPointTable Table = GridTable(GetParam().Truth, GetParam().Type);
  const TFitResult Fit = FitTransform(Table);
  ASSERT_TRUE(Fit.Transform) << Fit.NoFitReason;
  EXPECT_EQ(Fit.PointsUsed, 12);
  EXPECT_LT(Fit.Rms, 1e-6);
  for (const TPointF P : {TPointF{0, 0}, TPointF{2399, 1799}, TPointF{1000, 33}}) {
    const TMapPoint Want = GetParam().Truth(P);
    const TMapPoint Got = Fit.Transform->PixelToMap(P);
    EXPECT_NEAR(Got.X, Want.X, 1e-6);
    EXPECT_NEAR(Got.Y, Want.Y, 1e-6);
    const TPointF Back = Fit.Transform->MapToPixel(Want);
    EXPECT_NEAR(Back.X, P.X, 1e-6);
    EXPECT_NEAR(Back.Y, P.Y, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Transforms, ExactFitTest,
    testing::Values(TExactCase{"Helmert", TTransformType::ttHelmert, HelmertTruth},
                    TExactCase{"AffineOfHelmert", TTransformType::ttAffine, HelmertTruth},
                    TExactCase{"Affine", TTransformType::ttAffine, AffineTruth},
                    TExactCase{"Poly2OfAffine", TTransformType::ttPolynomial2, AffineTruth},
                    TExactCase{"Projective", TTransformType::ttProjective, ProjectiveTruth},
                    TExactCase{"ProjectiveOfAffine", TTransformType::ttProjective, AffineTruth}),
    [](const auto& Info) { return std::string(Info.param.Name); });

double Parameter(const TGeoTransform& Transform, const std::string& Name) {
  for (const TTransformParameter& P : Transform.Parameters())
    if (P.Name == Name) return P.Value;
  ADD_FAILURE() << "no parameter " << Name;
  return 0;
}

TEST(GeoTransformTest, ParametersInThePixelConvention) {
  TFitResult Fit = FitTransform(GridTable(HelmertTruth, TTransformType::ttHelmert));
  ASSERT_TRUE(Fit.Transform);
  EXPECT_NEAR(Parameter(*Fit.Transform, "X0"), 412000, 1e-6);
  EXPECT_NEAR(Parameter(*Fit.Transform, "Y0"), 5436000, 1e-6);
  EXPECT_NEAR(Parameter(*Fit.Transform, "scale"), 3.3, 1e-12);
  EXPECT_NEAR(Parameter(*Fit.Transform, "rotation"), 1.5, 1e-9);

  Fit = FitTransform(GridTable(QuadraticTruth, TTransformType::ttPolynomial2));
  ASSERT_TRUE(Fit.Transform);
  const std::pair<const char*, double> Want[] = {
      {"a0", 412000},  {"a1", 3.3},  {"a2", 0.1},   {"a3", 2e-4}, {"a4", -1e-4}, {"a5", 0},
      {"b0", 5436000}, {"b1", 0.08}, {"b2", -3.25}, {"b3", 0},    {"b4", 0},     {"b5", 3e-4}};
  for (const auto& [Name, Value] : Want)
    EXPECT_NEAR(Parameter(*Fit.Transform, Name), Value, 1e-7 * std::max(1.0, std::abs(Value)))
        << Name;
  // The pixel-to-map direction is exact; map to pixel is a fit of its own and is not.
  EXPECT_NEAR(Fit.Transform->PixelToMap({500, 700}).X, QuadraticTruth({500, 700}).X, 1e-6);
  EXPECT_GT(Fit.Rms, 1e-3);

  Fit = FitTransform(GridTable(AffineTruth, TTransformType::ttAffine));
  ASSERT_TRUE(Fit.Transform);
  const std::array<double, 6> Affine = *Fit.Transform->AffineCoefficients();
  const std::array<double, 6> AffineWant{412000, 3.3, 0.1, 5436000, 0.08, -3.25};
  for (size_t I = 0; I < 6; ++I) EXPECT_NEAR(Affine[I], AffineWant[I], 1e-8) << I;
  EXPECT_FALSE(FitTransform(GridTable(AffineTruth, TTransformType::ttProjective))
                   .Transform->AffineCoefficients());
}

struct TNoFitCase {
  const char* Name;
  TTransformType Type;
  std::vector<TPointF> Pixels;
  const char* Reason;
};

class NoFitTest : public testing::TestWithParam<TNoFitCase> {};

TEST_P(NoFitTest, GivesTheReasonAndNoNumbers) {
  TControlPointTable Table;
  Table.SetTransform(GetParam().Type);
  for (const TPointF P : GetParam().Pixels) Table.Add(TControlPoint{0, P, AffineTruth(P), true});
  // Points that do not count: one disabled, one without map coordinates.
  Table.Add(TControlPoint{0, {900, 40}, AffineTruth({900, 40}), false});
  Table.Add(TPointF{40, 900});
  const TFitResult Fit = FitTransform(Table);
  EXPECT_FALSE(Fit.Transform);
  EXPECT_NE(Fit.NoFitReason.find(GetParam().Reason), std::string::npos) << Fit.NoFitReason;
  EXPECT_EQ(Fit.Rms, 0);
  ASSERT_EQ(Fit.Residuals.size(), Table.Size());
  for (const auto& R : Fit.Residuals) EXPECT_FALSE(R);
}

const std::vector<TPointF> kOnALine{{0, 0},     {100, 50},  {200, 100}, {300, 150},
                                    {400, 200}, {500, 250}, {600, 300}};
const std::vector<TPointF> kNearlyOnALine{{0, 0}, {100, 50}, {200, 100.0000000001}, {300, 150}};

INSTANTIATE_TEST_SUITE_P(
    Layouts, NoFitTest,
    testing::Values(
        TNoFitCase{"NoPoints",
                   TTransformType::ttAffine,
                   {},
                   "needs at least 3 enabled points with map coordinates; the table has 0"},
        TNoFitCase{"OneForHelmert",
                   TTransformType::ttHelmert,
                   {{1, 1}},
                   "Helmert transform needs at least 2"},
        TNoFitCase{"TwoForAffine", TTransformType::ttAffine, {{1, 1}, {50, 9}}, "has 2"},
        TNoFitCase{"FiveForPoly2",
                   TTransformType::ttPolynomial2,
                   {{1, 1}, {50, 9}, {9, 50}, {70, 70}, {3, 90}},
                   "at least 6"},
        TNoFitCase{"ThreeForProjective",
                   TTransformType::ttProjective,
                   {{1, 1}, {50, 9}, {9, 50}},
                   "at least 4"},
        TNoFitCase{"HelmertSamePlace",
                   TTransformType::ttHelmert,
                   {{5, 5}, {5, 5}, {5, 5}},
                   "undetermined"},
        TNoFitCase{"AffineOnALine", TTransformType::ttAffine, kOnALine, "undetermined"},
        TNoFitCase{"AffineNearlyOnALine", TTransformType::ttAffine, kNearlyOnALine, "undetermined"},
        TNoFitCase{"Poly2OnALine", TTransformType::ttPolynomial2, kOnALine, "undetermined"},
        TNoFitCase{"ProjectiveOnALine", TTransformType::ttProjective, kOnALine, "undetermined"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(GeoTransformTest, ProjectiveWithThreeOfFourOnALineHasNoFit) {
  TControlPointTable Table;
  Table.SetTransform(TTransformType::ttProjective);
  for (const TPointF P : {TPointF{0, 0}, TPointF{100, 0}, TPointF{200, 0}, TPointF{50, 80}})
    Table.Add(TControlPoint{0, P, AffineTruth(P), true});
  EXPECT_FALSE(FitTransform(Table).Transform);
}

// A pick 4 pixels right of where the map puts it: its residual points left, the others share
// the rest, and the map-to-pixel fit of its own makes each direction's residuals sum to zero.
TEST(GeoTransformTest, ResidualIsWhereTheMapPutsThePointMinusThePoint) {
  TControlPointTable Table = GridTable(AffineTruth, TTransformType::ttAffine);
  Table.SetPixel(5, {Table.At(5).Pixel.X + 4, Table.At(5).Pixel.Y});
  // A disabled point far off and a point without map coordinates do not change the fit.
  Table.Add(TControlPoint{0, {1000, 1000}, AffineTruth({1010, 1000}), false});
  Table.Add(TPointF{3, 3});
  const TFitResult Fit = FitTransform(Table);
  ASSERT_TRUE(Fit.Transform);
  EXPECT_EQ(Fit.PointsUsed, 12);
  ASSERT_EQ(Fit.Residuals.size(), 14u);
  EXPECT_LT(Fit.Residuals[5]->Dx, -3);
  EXPECT_NEAR(Fit.Residuals[5]->Dy, 0, 1e-6);
  EXPECT_NEAR(Fit.Residuals[12]->Dx, 10, 1);
  EXPECT_FALSE(Fit.Residuals[13]);
  double SumX = 0;
  double SumY = 0;
  double SumSquares = 0;
  for (size_t I = 0; I < 12; ++I) {
    const TResidual& R = *Fit.Residuals[I];
    SumX += R.Dx;
    SumY += R.Dy;
    SumSquares += R.Dx * R.Dx + R.Dy * R.Dy;
    EXPECT_DOUBLE_EQ(R.Length, std::hypot(R.Dx, R.Dy));
  }
  EXPECT_NEAR(SumX, 0, 1e-9);
  EXPECT_NEAR(SumY, 0, 1e-9);
  EXPECT_DOUBLE_EQ(Fit.Rms, std::sqrt(SumSquares / 12));
}

}  // namespace
