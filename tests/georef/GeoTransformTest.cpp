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

TMapPoint CubicTruth(TPointF P) {
  const TMapPoint Q = QuadraticTruth(P);
  return {Q.X + 2e-8 * P.X * P.X * P.X - 1e-8 * P.X * P.X * P.Y,
          Q.Y + 1.5e-8 * P.X * P.Y * P.Y + 3e-8 * P.Y * P.Y * P.Y};
}

TMapPoint ProjectiveTruth(TPointF P) {
  const double W = 1e-5 * P.X + 2e-5 * P.Y + 1;
  return {(3.3 * P.X + 0.1 * P.Y + 412000) / W, (0.08 * P.X - 3.25 * P.Y + 5436000) / W};
}

// A 4 by Rows grid of picks across a 2400 by 1800 scan, a little off the grid lines (sheared:
// the rows are still on lines, too few of them for a cubic).
TControlPointTable GridTable(const TMapping& Truth, TTransformType Type, int Rows = 3) {
  TControlPointTable Table;
  Table.SetTransform(Type);
  for (int Row = 0; Row < Rows; ++Row)
    for (int Col = 0; Col < 4; ++Col) {
      const TPointF P{150.0 + 600 * Col + 7 * Row, 200.0 + 1300 * Row / (Rows - 1) - 5 * Col};
      Table.Add(TTablePoint{0, P, Truth(P), true});
    }
  return Table;
}

struct TExactCase {
  const char* Name;
  TTransformType Type;
  TMapping Truth;
  int Rows = 3;
};

class ExactFitTest : public testing::TestWithParam<TExactCase> {};

// Points that follow a transform of the chosen kind exactly are fitted exactly both ways.
TEST_P(ExactFitTest, RecoversTheTransformBothWays) {
  const TControlPointTable Table = GridTable(GetParam().Truth, GetParam().Type, GetParam().Rows);
  const TFitResult Fit = FitTransform(Table);
  ASSERT_TRUE(Fit.Transform) << Fit.NoFitReason;
  EXPECT_EQ(Fit.PointsUsed, 4 * GetParam().Rows);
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
                    TExactCase{"Poly3OfAffine", TTransformType::ttPolynomial3, AffineTruth, 4},
                    TExactCase{"ThinPlateSplineOfAffine", TTransformType::ttThinPlateSpline,
                               AffineTruth},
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

// The raw coefficients of a cubic, each to what moves a point by at most a tenth of a
// millimetre across the scan.
TEST(GeoTransformTest, Poly3ParametersInThePixelConvention) {
  const TFitResult Fit = FitTransform(GridTable(CubicTruth, TTransformType::ttPolynomial3, 4));
  ASSERT_TRUE(Fit.Transform) << Fit.NoFitReason;
  EXPECT_EQ(Fit.Transform->Parameters().size(), 20u);
  struct TWant {
    const char* Name;
    double Value;
    int Degree;
  };
  const TWant Want[] = {{"a0", 412000, 0}, {"a1", 3.3, 1}, {"a2", 0.1, 1},     {"a3", 2e-4, 2},
                        {"a4", -1e-4, 2},  {"a5", 0, 2},   {"a6", 2e-8, 3},    {"a7", -1e-8, 3},
                        {"a8", 0, 3},      {"a9", 0, 3},   {"b0", 5436000, 0}, {"b1", 0.08, 1},
                        {"b2", -3.25, 1},  {"b3", 0, 2},   {"b4", 0, 2},       {"b5", 3e-4, 2},
                        {"b6", 0, 3},      {"b7", 0, 3},   {"b8", 1.5e-8, 3},  {"b9", 3e-8, 3}};
  for (const TWant& W : Want)
    EXPECT_NEAR(Parameter(*Fit.Transform, W.Name), W.Value, 1e-4 / std::pow(2400, W.Degree))
        << W.Name;
}

// Four points and one bump: pixels (0, 0), (1, 0), (0, 1), (2, 2) and map X = 1000 + 10 col
// + f with f 1 at the last point, 0 at the others. The weights of f are c (3, -2, -2, 1), the
// one pattern that adds nothing affine, with c = 1 / (40 ln(16/5)) from r² ln r² in pixels
// between the points; the interpolation conditions then give f's affine part
// -24 c ln 2 + (28 ln 2 - 5 ln 5) c (col + row).
TEST(GeoTransformTest, ThinPlateSplineAffinePartWithRInPixels) {
  TControlPointTable Table;
  Table.SetTransform(TTransformType::ttThinPlateSpline);
  const TPointF Pixels[] = {{0, 0}, {1, 0}, {0, 1}, {2, 2}};
  for (const TPointF P : Pixels)
    Table.Add(
        TTablePoint{0, P, TMapPoint{1000 + 10 * P.X + (P.X == 2 ? 1 : 0), 5000 - 10 * P.Y}, true});
  const TFitResult Fit = FitTransform(Table);
  ASSERT_TRUE(Fit.Transform) << Fit.NoFitReason;
  const double C = 1 / (40 * std::log(16.0 / 5));
  const double Slope = (28 * std::log(2.0) - 5 * std::log(5.0)) * C;
  const std::pair<const char*, double> Want[] = {
      {"points", 4},      {"a0", 1000 - 24 * C * std::log(2.0)},
      {"a1", 10 + Slope}, {"a2", Slope},
      {"b0", 5000},       {"b1", 0},
      {"b2", -10}};
  ASSERT_EQ(Fit.Transform->Parameters().size(), std::size(Want));
  for (const auto& [Name, Value] : Want)
    EXPECT_NEAR(Parameter(*Fit.Transform, Name), Value, 1e-9) << Name;
  // Halfway between the bump and its neighbours the spline is neither 0 nor 1.
  const double Bump = Fit.Transform->PixelToMap({1, 1}).X - 1010;
  EXPECT_GT(Bump, 0.05);
  EXPECT_LT(Bump, 0.95);
}

// The spline meets every enabled point both ways, so the residuals there and the RMS error
// are 0 (exactly: what is left is rounding); a disabled point is not on it, and its residual says
// how far off it is: here a pick of point 6 again whose map coordinates are those of 10 pixels to
// its right.
TEST(GeoTransformTest, ThinPlateSplinePassesThroughEveryEnabledPoint) {
  TControlPointTable Table = GridTable(CubicTruth, TTransformType::ttThinPlateSpline);
  const TPointF Sixth = Table.At(5).Pixel;
  Table.Add(TTablePoint{0, Sixth, CubicTruth({Sixth.X + 10, Sixth.Y}), false});
  Table.Add(TPointF{3, 3});
  const TFitResult Fit = FitTransform(Table);
  ASSERT_TRUE(Fit.Transform) << Fit.NoFitReason;
  EXPECT_EQ(Fit.PointsUsed, 12);
  EXPECT_EQ(Fit.Rms, 0);
  for (size_t I = 0; I < 12; ++I) {
    const TTablePoint& P = Table.At(I);
    const TMapPoint At = Fit.Transform->PixelToMap(P.Pixel);
    EXPECT_NEAR(At.X, P.Map->X, 1e-6) << I;
    EXPECT_NEAR(At.Y, P.Map->Y, 1e-6) << I;
    const TPointF Back = Fit.Transform->MapToPixel(*P.Map);
    EXPECT_NEAR(Back.X, P.Pixel.X, 1e-9) << I;
    EXPECT_NEAR(Back.Y, P.Pixel.Y, 1e-9) << I;
    EXPECT_EQ(Fit.Residuals[I]->Dx, 0) << I;
    EXPECT_EQ(Fit.Residuals[I]->Dy, 0) << I;
  }
  // Up to how the spline bends over those 10 pixels.
  EXPECT_NEAR(Fit.Residuals[12]->Dx, 10, 0.5);
  EXPECT_NEAR(Fit.Residuals[12]->Dy, 0, 0.5);
  EXPECT_FALSE(Fit.Residuals[13]);
  // Between the points the spline is not the truth.
  const TMapPoint Between = Fit.Transform->PixelToMap({450, 520});
  EXPECT_GT(std::hypot(Between.X - CubicTruth({450, 520}).X, Between.Y - CubicTruth({450, 520}).Y),
            1e-3);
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
  for (const TPointF P : GetParam().Pixels) Table.Add(TTablePoint{0, P, AffineTruth(P), true});
  // Points that do not count: one disabled, one without map coordinates.
  Table.Add(TTablePoint{0, {900, 40}, AffineTruth({900, 40}), false});
  Table.Add(TPointF{40, 900});
  const TFitResult Fit = FitTransform(Table);
  EXPECT_FALSE(Fit.Transform);
  EXPECT_NE(Fit.NoFitReason.find(GetParam().Reason), std::string::npos) << Fit.NoFitReason;
  EXPECT_EQ(Fit.Rms, 0);
  ASSERT_EQ(Fit.Residuals.size(), Table.Size());
  for (const auto& R : Fit.Residuals) EXPECT_FALSE(R);
}

const std::vector<TPointF> kOnALine{{0, 0},     {100, 50},  {200, 100}, {300, 150}, {400, 200},
                                    {500, 250}, {600, 300}, {700, 350}, {800, 400}, {900, 450}};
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
        TNoFitCase{
            "NineForPoly3",
            TTransformType::ttPolynomial3,
            {{1, 1}, {50, 9}, {9, 50}, {70, 70}, {3, 90}, {90, 3}, {40, 40}, {20, 80}, {80, 20}},
            "Polynomial 3 transform needs at least 10 enabled points with map coordinates; "
            "the table has 9"},
        TNoFitCase{"TwoForThinPlateSpline",
                   TTransformType::ttThinPlateSpline,
                   {{1, 1}, {50, 9}},
                   "Thin Plate Spline transform needs at least 3 enabled points with map "
                   "coordinates; the table has 2"},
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
        TNoFitCase{"ProjectiveOnALine", TTransformType::ttProjective, kOnALine, "undetermined"},
        TNoFitCase{"Poly3OnALine", TTransformType::ttPolynomial3, kOnALine, "undetermined"},
        TNoFitCase{"Poly3OnThreeLines",
                   TTransformType::ttPolynomial3,
                   {{0, 0},
                    {100, 0},
                    {200, 0},
                    {300, 0},
                    {0, 100},
                    {100, 100},
                    {200, 100},
                    {300, 100},
                    {0, 200},
                    {100, 200},
                    {200, 200},
                    {300, 200}},
                   "undetermined"},
        TNoFitCase{"ThinPlateSplineOnALine", TTransformType::ttThinPlateSpline, kOnALine,
                   "undetermined"},
        TNoFitCase{"ThinPlateSplineNearlyOnALine", TTransformType::ttThinPlateSpline,
                   kNearlyOnALine, "undetermined"},
        TNoFitCase{"ThinPlateSplineTwiceAtOnePlace",
                   TTransformType::ttThinPlateSpline,
                   {{0, 0}, {100, 0}, {0, 100}, {0, 100}},
                   "undetermined"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(GeoTransformTest, ProjectiveWithThreeOfFourOnALineHasNoFit) {
  TControlPointTable Table;
  Table.SetTransform(TTransformType::ttProjective);
  for (const TPointF P : {TPointF{0, 0}, TPointF{100, 0}, TPointF{200, 0}, TPointF{50, 80}})
    Table.Add(TTablePoint{0, P, AffineTruth(P), true});
  EXPECT_FALSE(FitTransform(Table).Transform);
}

// A pick 4 pixels right of where the map puts it: its residual points left, the others share
// the rest, and the map-to-pixel fit of its own makes each direction's residuals sum to zero.
TEST(GeoTransformTest, ResidualIsWhereTheMapPutsThePointMinusThePoint) {
  TControlPointTable Table = GridTable(AffineTruth, TTransformType::ttAffine);
  Table.SetPixel(5, {Table.At(5).Pixel.X + 4, Table.At(5).Pixel.Y});
  // A disabled point far off and a point without map coordinates do not change the fit.
  Table.Add(TTablePoint{0, {1000, 1000}, AffineTruth({1010, 1000}), false});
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
