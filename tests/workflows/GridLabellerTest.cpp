// The grid labelling end to end on generated sheets whose crossings are known exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Binarize.h"
#include "GridLabeller.h"
#include "SheetGenerator.h"
#include "ThrownMessage.h"

namespace {

// How a gray sheet reaches the labeller: binarised with Sauvola's threshold, or as a 1-bit scan
// made with one threshold for the whole sheet (Otsu's).
enum class TScan { AsDrawn, Sauvola, OneBitOtsu };

struct TGridCase {
  const char* Name;
  TSheetShape Shape;
  double StepX;  // map units
  double StepY;
  TMapPoint South;  // map coordinates of crossing (0, 0), the south-west one
  TScan Scan;
  double MaxMeanError;
  double MaxError = 1;  // pixels, of any enabled point
};

TSheetShape Shape(double Turn, double LineWidth) {
  return {.Width = 900,
          .Height = 700,
          .StepX = 110,
          .StepY = 110,
          .Turn = Turn,
          .LineWidth = LineWidth};
}

constexpr TSheetShape kTwoSteps{.Width = 900, .Height = 700, .StepX = 150, .StepY = 100, .Turn = 2};
constexpr TSheetShape kGrayScan{.Width = 900,
                                .Height = 700,
                                .StepX = 110,
                                .StepY = 110,
                                .Turn = -3,
                                .LineWidth = 3,
                                .Gray = true};
constexpr TSheetShape kCluttered{.Width = 1100,
                                 .Height = 800,
                                 .StepX = 110,
                                 .StepY = 110,
                                 .Turn = 4,
                                 .Clutter = true,
                                 .GapRate = 0.08,
                                 .Seed = 7};
// A worn gray scan: blotchy paper, noise and JPEG, roads, contours and text, crossings erased and
// gaps cut into arms near crossings. Roads and letters that touch a grid line near a crossing, and
// the spurs of ragged edges, must not stop the crossing from being taken.
TSheetShape Worn(double Turn, double LineWidth) {
  TSheetShape Sheet = Shape(Turn, LineWidth);
  Sheet.Warp = 3;
  Sheet.Clutter = true;
  Sheet.GapRate = 0.02;
  Sheet.Gray = true;
  Sheet.Worn = true;
  Sheet.NearGapRate = 0.15;
  Sheet.Seed = 11;
  return Sheet;
}

TSheetShape WornWidth1Seed1() {
  TSheetShape Sheet = Worn(3, 1);
  Sheet.Seed = 1;
  return Sheet;
}

// A worn thin-lined sheet scanned with area coverage: a line 1 px wide shows as two half-dark
// pixels, and one threshold for the sheet leaves it ragged among specks denser than half the
// paper where the paper darkens.
TSheetShape WornWidth1AreaCoverage() {
  TSheetShape Sheet = Worn(4, 1);
  Sheet.AreaCoverage = true;
  return Sheet;
}

// The worn two-step sheet of the accuracy benchmark, where a blot beside one crossing pulled its
// refined point 0.7 px off.
TSheetShape WornTwoSteps() {
  TSheetShape Sheet = Worn(-6, 2);
  Sheet.Width = 1300;
  Sheet.Height = 1000;
  Sheet.StepX = 160;
  Sheet.StepY = 110;
  return Sheet;
}

// A graticule of 0.1 by 0.05 degrees at 47 degrees north, whose cells are about square.
const TSheetShape kGraticule{.Width = 900,
                             .Height = 700,
                             .StepX = 100 * 0.1 * std::cos(47 * M_PI / 180) / 0.05,
                             .StepY = 100,
                             .Turn = 1};

// Lines along the pixel rows and columns hold their position only to the pixel edges they
// cover: a 1-bit raster cannot tell a line centred at 10.3 from one at 10.5, so the unturned
// sheet gets a wider mean.
const TGridCase kGridCases[] = {
    {"Turned0", Shape(0, 2), 1000, 1000, {431000, 5212000}, TScan::AsDrawn, 0.35},
    {"TurnedMinus10", Shape(-10, 2), 1000, 1000, {431000, 5212000}, TScan::AsDrawn, 0.1},
    {"TurnedPlus7", Shape(7, 2), 1000, 1000, {431000, 5212000}, TScan::AsDrawn, 0.1},
    {"Width1", Shape(3, 1), 1000, 1000, {431000, 5212000}, TScan::AsDrawn, 0.1},
    {"Width3", Shape(-5, 3), 1000, 1000, {431000, 5212000}, TScan::AsDrawn, 0.1},
    {"Width5", Shape(5, 5), 1000, 1000, {431000, 5212000}, TScan::AsDrawn, 0.1},
    {"TwoSteps", kTwoSteps, 1500, 1000, {600000, 4100000}, TScan::AsDrawn, 0.1},
    {"GrayScanBinarised", kGrayScan, 1000, 1000, {431000, 5212000}, TScan::Sauvola, 0.15},
    {"ClutterAndGaps", kCluttered, 1000, 1000, {431000, 5212000}, TScan::AsDrawn, 0.15},
    {"GraticuleInDegrees", kGraticule, 0.1, 0.05, {15, 47}, TScan::AsDrawn, 0.1},
    {"WornWidth1", Worn(3, 1), 1000, 1000, {431000, 5212000}, TScan::Sauvola, 0.15},
    {"WornWidth5", Worn(2, 5), 1000, 1000, {431000, 5212000}, TScan::Sauvola, 0.15},
    // Thin lines binarised with one threshold for the whole worn sheet come out ragged among
    // specks as dense as the lines in places: the second label found no crossing.
    {"WornWidth1OneBit", WornWidth1Seed1(), 1000, 1000, {431000, 5212000}, TScan::OneBitOtsu, 0.15},
    {"WornWidth1AreaCoverageOneBit",
     WornWidth1AreaCoverage(),
     1000,
     1000,
     {431000, 5212000},
     TScan::OneBitOtsu,
     0.1},
    {"WornTwoStepsOneBit",
     WornTwoSteps(),
     1600,
     1100,
     {600000, 4100000},
     TScan::OneBitOtsu,
     0.1,
     0.5},
};

TMapPoint MapOf(const TGridCase& Case, const TSheetCrossing& C) {
  return {Case.South.X + C.I * Case.StepX, Case.South.Y + C.J * Case.StepY};
}

// A rough pick at crossing (I, J), a few pixels off, as a user would give it.
TGridLabel LabelAt(const TGridCase& Case, const TSheet& Sheet, int32_t I, int32_t J) {
  for (const TSheetCrossing& C : Sheet.Crossings)
    if (C.I == I && C.J == J && !C.Erased)
      return {{std::round(C.Pixel.X) + 3, std::round(C.Pixel.Y) - 2}, MapOf(Case, C), ""};
  ADD_FAILURE() << "no crossing (" << I << ", " << J << ") on the sheet";
  return {};
}

// Two labels on different rows and columns.
TGridInput InputFor(const TGridCase& Case, const TSheet& Sheet) {
  TGridInput Input;
  Input.Labels = {LabelAt(Case, Sheet, 1, 1), LabelAt(Case, Sheet, 3, 2)};
  Input.StepX = Case.StepX;
  Input.StepY = Case.StepY;
  Input.Crs = "EPSG:32633";
  return Input;
}

class GridLabellerTest : public testing::TestWithParam<TGridCase> {};

TEST_P(GridLabellerTest, LabelsEveryCrossingAtItsTruePosition) {
  const TGridCase& Case = GetParam();
  TSheet Sheet = DrawSheet(Case.Shape);
  if (Case.Scan != TScan::AsDrawn)
    BinarizeBitmap(Sheet.Image,
                   Case.Scan == TScan::Sauvola ? TBinarizeMethod::Sauvola : TBinarizeMethod::Otsu);
  if (Case.Scan == TScan::OneBitOtsu) Sheet.Image = CodesToOneBit(Sheet.Image);
  const TGridInput Input = InputFor(Case, Sheet);
  const std::optional<TGridLabelling> Result = LabelGridCrossings(Sheet.Image, Input, {});
  ASSERT_TRUE(Result);
  EXPECT_EQ(Result->Table.Crs(), "EPSG:32633");

  std::map<std::pair<double, double>, TPointF> Truth;
  int32_t Present = 0;
  for (const TSheetCrossing& C : Sheet.Crossings) {
    const TMapPoint Map = MapOf(Case, C);
    if (!C.Erased) {
      Truth[{Map.X, Map.Y}] = C.Pixel;
      ++Present;
    }
  }
  int32_t Labelled = 0;
  int32_t Enabled = 0;
  double ErrorSum = 0;
  for (const TTablePoint& P : Result->Table.Points()) {
    ASSERT_TRUE(P.Map);
    // Map coordinates come from whole steps: compare them after rounding to the step's grid.
    const double I = std::round((P.Map->X - Case.South.X) / Case.StepX);
    const double J = std::round((P.Map->Y - Case.South.Y) / Case.StepY);
    EXPECT_NEAR(P.Map->X, Case.South.X + I * Case.StepX, 1e-9 * std::abs(P.Map->X) + 1e-12);
    const auto Found = Truth.find({Case.South.X + I * Case.StepX, Case.South.Y + J * Case.StepY});
    ASSERT_NE(Found, Truth.end()) << "point " << P.Number << " at (" << I << ", " << J << ")";
    ++Labelled;
    if (!P.Enabled) continue;
    const double Error = std::hypot(P.Pixel.X - Found->second.X, P.Pixel.Y - Found->second.Y);
    EXPECT_LE(Error, Case.MaxError) << "crossing (" << I << ", " << J << ")";
    ErrorSum += Error;
    ++Enabled;
  }
  EXPECT_GE(Labelled, 0.99 * Present) << Labelled << " of " << Present;
  ASSERT_GT(Enabled, 0);
  EXPECT_LE(ErrorSum / Enabled, Case.MaxMeanError);
  EXPECT_EQ(Result->Disabled, Labelled - Enabled);
  EXPECT_TRUE(Result->Fit.Transform);
}

INSTANTIATE_TEST_SUITE_P(Sheets, GridLabellerTest, testing::ValuesIn(kGridCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Refusals name the label as the user wrote it.
struct TRefusalCase {
  const char* Name;
  TGridLabel Second;  // the label beside a good first one at crossing (1, 1)
  const char* Message;
};

const TRefusalCase kRefusalCases[] = {
    {"HalfAStepOff",
     {{0, 0}, {433500, 5213000}, "x=433500,5213000"},
     "label 2 (x=433500,5213000): its map coordinates lie 2.50 by 1.00 steps from label 1's, not "
     "a whole number of steps"},
    {"SameCrossingAsLabel1",
     {{0, 0}, {431000, 5212000}, "a"},
     "label 2 (a): names the same grid crossing as label 1"},
};

class GridLabellerRefusalTest : public testing::TestWithParam<TRefusalCase> {};

TEST_P(GridLabellerRefusalTest, NamesTheLabel) {
  const TSheet Sheet = DrawSheet(Shape(0, 2));
  TGridInput Input;
  Input.StepX = Input.StepY = 1000;
  Input.Labels = {{{0, 0}, {431000, 5212000}, "first"}, GetParam().Second};
  EXPECT_EQ(ThrownMessage<EGridLabelError>([&] { LabelGridCrossings(Sheet.Image, Input, {}); }),
            GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Labels, GridLabellerRefusalTest, testing::ValuesIn(kRefusalCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A third label beside the good two of a clean sheet, at crossing (4, 3) but for the pick moved
// by PickShift pixels each way and the map coordinates by MapShift steps east.
struct TThirdLabelCase {
  const char* Name;
  double PickShift;
  int32_t MapShift;
  const char* Message;  // how the message starts
};

const TThirdLabelCase kThirdLabelCases[] = {
    // Half a cell off: inside the grid, on no line.
    {"FarFromAnyCrossing", 55, 0, "label 3 (third): no grid crossing within "},
    {"OneStepOffTheGrid", 0, 1,
     "label 3 (third): the grid grown from label 1 puts its crossing 3 east and 2 north of label "
     "1's, its map coordinates 4 east and 2 north"},
};

class GridLabellerThirdLabelTest : public testing::TestWithParam<TThirdLabelCase> {};

TEST_P(GridLabellerThirdLabelTest, IsRefusedByName) {
  const TGridCase Case = kGridCases[0];
  const TSheet Sheet = DrawSheet(Case.Shape);
  TGridInput Input = InputFor(Case, Sheet);
  TGridLabel Third = LabelAt(Case, Sheet, 4, 3);
  Third.Pick.X += GetParam().PickShift;
  Third.Pick.Y += GetParam().PickShift;
  Third.Map.X += GetParam().MapShift * Case.StepX;
  Third.Text = "third";
  Input.Labels.push_back(Third);
  const std::optional<std::string> Message =
      ThrownMessage<EGridLabelError>([&] { LabelGridCrossings(Sheet.Image, Input, {}); });
  ASSERT_TRUE(Message);
  EXPECT_TRUE(Message->starts_with(GetParam().Message)) << *Message;
}

INSTANTIATE_TEST_SUITE_P(Labels, GridLabellerThirdLabelTest, testing::ValuesIn(kThirdLabelCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A crossing moved three pixels off its grid (the block around it pasted askew) stands out of the
// fit: it is kept, disabled, and the others stay enabled.
TEST(GridLabellerTest, DisablesACrossingThatStandsOutOfTheFit) {
  const TGridCase Case = kGridCases[2];
  TSheet Sheet = DrawSheet(Case.Shape);
  const TSheetCrossing Moved = Sheet.Crossings[Sheet.Crossings.size() / 2 + 2];
  constexpr int32_t kHalf = 30;
  constexpr int32_t kShift = 3;
  const int32_t Cx = static_cast<int32_t>(std::lround(Moved.Pixel.X));
  const int32_t Cy = static_cast<int32_t>(std::lround(Moved.Pixel.Y));
  for (int32_t Y = Cy - kHalf; Y <= Cy + kHalf; ++Y) {
    uint8_t* Row = Sheet.Image.ScanLine(Y);
    for (int32_t X = Cx + kHalf; X >= Cx - kHalf; --X)
      Row[X] = X - kShift >= Cx - kHalf ? Row[X - kShift] : 0;
  }
  const std::optional<TGridLabelling> Result =
      LabelGridCrossings(Sheet.Image, InputFor(Case, Sheet), {});
  ASSERT_TRUE(Result);
  EXPECT_EQ(Result->Disabled, 1);
  const TMapPoint MovedMap = MapOf(Case, Moved);
  bool Found = false;
  for (const TTablePoint& P : Result->Table.Points()) {
    const bool IsMoved = P.Map == MovedMap;
    Found = Found || IsMoved;
    EXPECT_EQ(P.Enabled, !IsMoved) << P.Map->X << "," << P.Map->Y;
  }
  EXPECT_TRUE(Found);
}

TEST(GridLabellerTest, ReportsProgressThatNeverFallsAndEndsAtOne) {
  const TGridCase Case = kGridCases[0];
  const TSheet Sheet = DrawSheet(Case.Shape);
  std::vector<double> Fractions;
  ASSERT_TRUE(LabelGridCrossings(Sheet.Image, InputFor(Case, Sheet), {},
                                 {[&](double Fraction) { Fractions.push_back(Fraction); }}));
  ASSERT_FALSE(Fractions.empty());
  EXPECT_TRUE(std::is_sorted(Fractions.begin(), Fractions.end()));
  EXPECT_GE(Fractions.front(), 0);
  EXPECT_EQ(Fractions.back(), 1);
}

TEST(GridLabellerTest, ACancelledRunGivesNothing) {
  const TGridCase Case = kGridCases[0];
  const TSheet Sheet = DrawSheet(Case.Shape);
  const std::atomic<bool> Cancel = true;
  EXPECT_FALSE(LabelGridCrossings(Sheet.Image, InputFor(Case, Sheet), {}, {{}, &Cancel}));
}

// The mean and the largest error of the crossings of Result against Sheet's.
std::pair<double, double> Errors(const TGridCase& Case, const TSheet& Sheet,
                                 const TGridLabelling& Result) {
  double Sum = 0;
  double Largest = 0;
  for (const TTablePoint& P : Result.Table.Points()) {
    double Error = 1e9;
    for (const TSheetCrossing& C : Sheet.Crossings)
      if (MapOf(Case, C) == *P.Map)
        Error = std::hypot(P.Pixel.X - C.Pixel.X, P.Pixel.Y - C.Pixel.Y);
    Sum += Error;
    Largest = std::max(Largest, Error);
  }
  return {Sum / std::max<size_t>(1, Result.Table.Size()), Largest};
}

// A gray scan of an unturned grid whose pixels are as dark as the share of them the ink covers:
// binarised, the lines' edges fall on whole pixels and say nothing of where within them the
// lines lie; the gray beside the raster does.
TEST(GridLabellerGrayTest, PlacesUnturnedCrossingsFromTheGrayScan) {
  const TGridCase Case{"Unturned",
                       {.Width = 700,
                        .Height = 600,
                        .StepX = 110,
                        .StepY = 110,
                        .Warp = 2,
                        .Gray = true,
                        .AreaCoverage = true,
                        .Seed = 3},
                       1000,
                       1000,
                       {431000, 5212000},
                       TScan::Sauvola,
                       0.1};
  const TSheet Sheet = DrawSheet(Case.Shape);
  TBitmap Raster = Sheet.Image;
  BinarizeBitmap(Raster, TBinarizeMethod::Sauvola);
  const TGridInput Input = InputFor(Case, Sheet);
  const std::optional<TGridLabelling> WithGray = LabelGridCrossings(Raster, Sheet.Image, Input, {});
  const std::optional<TGridLabelling> RasterOnly = LabelGridCrossings(Raster, Input, {});
  ASSERT_TRUE(WithGray && RasterOnly);
  ASSERT_EQ(WithGray->Table.Size(), Sheet.Crossings.size());
  const auto [GrayMean, GrayLargest] = Errors(Case, Sheet, *WithGray);
  const auto [RasterMean, RasterLargest] = Errors(Case, Sheet, *RasterOnly);
  EXPECT_LE(GrayMean, Case.MaxMeanError);
  EXPECT_LE(GrayLargest, 0.15);
  EXPECT_GT(RasterLargest, 0.15);
}

TEST(GridLabellerGrayTest, RefusesAGrayScanOfAnotherSize) {
  const TSheet Sheet = DrawSheet(Shape(0, 2));
  const TBitmap Other(Sheet.Image.Width() - 1, Sheet.Image.Height(), TPixelFormat::pf8bit);
  const TGridCase Case{"Plain", Shape(0, 2), 1000, 1000, {431000, 5212000}, TScan::AsDrawn, 0.1};
  EXPECT_EQ(ThrownMessage<std::invalid_argument>(
                [&] { LabelGridCrossings(Sheet.Image, Other, InputFor(Case, Sheet), {}); }),
            "grid: the gray scan is not the size of the image");
}

}  // namespace
