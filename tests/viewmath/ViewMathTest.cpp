/*
 * Pins down the arithmetic behind zooming, scrolling, window sizing, cursor mapping, line
 * measuring and preview placement. Most of it is table-driven: a struct holds the inputs and the
 * expected result, a fixture without state receives one row, and the test body makes the call.
 * Rounding halves to even runs through many of the expected values, so a change to that rule shows
 * up in several suites at once.
 */
#include <gtest/gtest.h>

#include <climits>

#include "ViewMath.h"
#include "ViewTexts.h"

namespace {

struct TRoundCase {
  const char* Name;
  double Value;
  int64_t Expected;
};

class RoundHalfEvenTest : public testing::TestWithParam<TRoundCase> {};

TEST_P(RoundHalfEvenTest, RoundsHalvesToEven) {
  EXPECT_EQ(RoundHalfEven(GetParam().Value), GetParam().Expected);
}

// Rows on both sides of an even number tell this rule from its neighbours: rounding halves upwards
// would turn 2.5 into 3, and rounding them away from zero would turn -0.5 into -1.
INSTANTIATE_TEST_SUITE_P(
    Values, RoundHalfEvenTest,
    testing::Values(TRoundCase{"TwoAndAHalf", 2.5, 2}, TRoundCase{"ThreeAndAHalf", 3.5, 4},
                    TRoundCase{"OneAndAHalf", 1.5, 2}, TRoundCase{"Half", 0.5, 0},
                    TRoundCase{"MinusHalf", -0.5, 0}, TRoundCase{"MinusOneAndAHalf", -1.5, -2},
                    TRoundCase{"BelowHalf", 2.4, 2}, TRoundCase{"AboveHalf", 2.6, 3},
                    TRoundCase{"Whole", 7.0, 7}, TRoundCase{"TwoThirds", 682.6666, 683}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TScaledCase {
  const char* Name;
  int64_t Size;
  int32_t Zoom;
  int64_t Expected;
};

class ScaledSizeTest : public testing::TestWithParam<TScaledCase> {};

TEST_P(ScaledSizeTest, ScalesByPowerOfTwoAndRounds) {
  EXPECT_EQ(ScaledSize(GetParam().Size, GetParam().Zoom), GetParam().Expected);
}

// The result is Size times 2^Zoom, with halves going to even: 5 at -1 is 2.5 and gives 2, while 3
// at -1 is 1.5 and also gives 2. A non-empty size can shrink to 0, as 1/32 does, so callers must
// not take a positive result for granted.
INSTANTIATE_TEST_SUITE_P(Sizes, ScaledSizeTest,
                         testing::Values(TScaledCase{"FiveAtMinusOne", 5, -1, 2},
                                         TScaledCase{"ThreeAtMinusOne", 3, -1, 2},
                                         TScaledCase{"FiveAtMinusTwo", 5, -2, 1},
                                         TScaledCase{"ThreeAtMinusTwo", 3, -2, 1},
                                         TScaledCase{"OneAtMinusFive", 1, -5, 0},
                                         TScaledCase{"Unscaled", 100, 0, 100},
                                         TScaledCase{"PastSixteenBits", 2048, 5, 65536},
                                         TScaledCase{"LargeAtMost", 10000, 5, 320000}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Exact comparison is sound because powers of two have exact binary floating-point values.
TEST(ZoomScaleTest, IsExactPowerOfTwo) {
  EXPECT_EQ(ZoomScale(-5), 1.0 / 32.0);
  EXPECT_EQ(ZoomScale(0), 1.0);
  EXPECT_EQ(ZoomScale(5), 32.0);
}

struct TZoomCase {
  const char* Name;
  int32_t Current;
  int32_t Requested;
  int32_t Expected;
};

class NextZoomRatioTest : public testing::TestWithParam<TZoomCase> {};

TEST_P(NextZoomRatioTest, IgnoresRequestsOutsideTheRange) {
  EXPECT_EQ(NextZoomRatio(GetParam().Current, GetParam().Requested), GetParam().Expected);
}

// Requests from -5 to 5 are taken; others leave the current zoom as it is instead of being
// clamped. HundredAtTwo shows the difference, since clamping would give 5 and not 2. INT_MIN has
// no positive counterpart in an int, so a range check that negates the request would overflow.
INSTANTIATE_TEST_SUITE_P(
    Requests, NextZoomRatioTest,
    testing::Values(TZoomCase{"SixAtFive", 5, 6, 5}, TZoomCase{"HundredAtTwo", 2, 100, 2},
                    TZoomCase{"LowestFromZero", 0, -5, -5}, TZoomCase{"HighestFromZero", 0, 5, 5},
                    TZoomCase{"MinusSixAtThree", 3, -6, 3},
                    TZoomCase{"MinIntAtZero", 0, INT_MIN, 0}, TZoomCase{"SameValue", 1, 1, 1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The integer arguments are divided as floating point, and the sign is kept. A zero divisor yields
// 0 rather than infinity.
TEST(SafeRatioTest, IsZeroForZeroDivisor) {
  EXPECT_EQ(SafeRatio(5, 0), 0.0);
  EXPECT_EQ(SafeRatio(100, 200), 0.5);
  EXPECT_EQ(SafeRatio(-1, 4), -0.25);
}

// Halves go to even here too: 5 * 0.5 = 2.5 gives 2, and 3 * 0.5 = 1.5 gives 2.
TEST(ScrollPositionTest, RoundsRangeTimesFraction) {
  EXPECT_EQ(ScrollPosition(400, 0.5), 200);
  EXPECT_EQ(ScrollPosition(5, 0.5), 2);
  EXPECT_EQ(ScrollPosition(3, 0.5), 2);
  EXPECT_EQ(ScrollPosition(400, 0.0), 0);
}

struct TCentredScrollCase {
  const char* Name;
  double Position;
  int64_t ImageSize;
  int64_t ShownSize;
  int64_t Viewport;
  int64_t Expected;
};

class CentredScrollTest : public testing::TestWithParam<TCentredScrollCase> {};

// The expected values follow from adding half a pixel to reach the centre, scaling, and taking off
// half the viewport. For ZoomedInTwice that is 100.5 * 4 - 150 = 252; for FractionalPick 10.75 - 5
// = 5.75, rounded to 6. An empty image expects 0, not the -50 that the viewport term alone would
// give.
TEST_P(CentredScrollTest, PutsThePixelCentreMidViewport) {
  const TCentredScrollCase& C = GetParam();
  EXPECT_EQ(CentredScrollPosition(C.Position, C.ImageSize, C.ShownSize, C.Viewport), C.Expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CentredScrollTest, testing::Values(
  TCentredScrollCase{"OneToOne",       99.5, 1000, 1000, 200,   0},
  TCentredScrollCase{"ZoomedInTwice",  100,  1000, 4000, 300, 252},
  TCentredScrollCase{"ZoomedOut",      100,  1000,  500, 100,   0},
  TCentredScrollCase{"FractionalPick", 10.25, 100,  100,  10,   6},
  TCentredScrollCase{"EmptyImage",     5,       0,    0, 100,   0}),
  [](const testing::TestParamInfo<TCentredScrollCase>& Info) { return Info.param.Name; });
// clang-format on

struct TCursorCase {
  const char* Name;
  int32_t X;
  int32_t Y;
  int32_t Zoom;
  TPoint Expected;
};

class CursorPointTest : public testing::TestWithParam<TCursorCase> {};

// Because the quotient is rounded and not cut off, a screen column can map to the next image
// pixel: at zoom 1, column 3 gives 1.5 and so 2. In OnePastTheImage, 7 / 4 = 1.75 gives 2, which
// lies outside an image two pixels wide, so the point needs a bounds check before it serves as a
// pixel index.
TEST_P(CursorPointTest, DividesByScaleAndRounds) {
  const TCursorCase& C = GetParam();
  EXPECT_EQ(CursorPointAt(C.X, C.Y, C.Zoom), C.Expected);
}

INSTANTIATE_TEST_SUITE_P(Positions, CursorPointTest,
                         testing::Values(TCursorCase{"HalvesToEvenAtZoomOne", 5, 3, 1, {2, 2}},
                                         TCursorCase{"DoubledAtZoomMinusOne", 7, 4, -1, {14, 8}},
                                         TCursorCase{"OneToOne", 12, 34, 0, {12, 34}},
                                         TCursorCase{"ColumnZeroAtZoomOne", 0, 0, 1, {0, 0}},
                                         TCursorCase{"ColumnOneAtZoomOne", 1, 1, 1, {0, 0}},
                                         TCursorCase{"ColumnTwoAtZoomOne", 2, 2, 1, {1, 1}},
                                         TCursorCase{"ColumnThreeAtZoomOne", 3, 3, 1, {2, 2}},
                                         TCursorCase{"OnePastTheImage", 7, 7, 2, {2, 2}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// One Screen, Position and Scaled triple serves both the width and the height check; Bars enters
// the height only.
struct TFitCase {
  const char* Name;
  int64_t Screen;
  int64_t Position;
  int64_t Scaled;
  int64_t Bars;
  int64_t ExpectedWidth;
  int64_t ExpectedHeight;
};

class FitWindowTest : public testing::TestWithParam<TFitCase> {};

TEST_P(FitWindowTest, FitsTheScaledImageWithinTheScreen) {
  const TFitCase& C = GetParam();
  EXPECT_EQ(FitClientWidth(C.Screen, C.Position, C.Scaled), C.ExpectedWidth);
  EXPECT_EQ(FitClientHeight(C.Screen, C.Position, C.Scaled, C.Bars), C.ExpectedHeight);
}

// While Position + Scaled stays within Screen, the client size is the scaled size, with Bars added
// to the height. Past that, the space left is used less a margin of 40 in width and 100 in height:
// 1024 - 100 = 924 gives 884 and 824, and Bars no longer matters. Bars is not part of the
// comparison either, so EndsAtTheEdge still expects 924 + 19 = 943.
INSTANTIATE_TEST_SUITE_P(
    Windows, FitWindowTest,
    testing::Values(TFitCase{"PastTheEdge", 1024, 100, 1000, 19, 884, 824},
                    TFitCase{"EndsAtTheEdge", 1024, 100, 924, 19, 924, 943},
                    TFitCase{"FitsWithStatusBar", 768, 133, 300, 19, 300, 319},
                    TFitCase{"FitsWithoutStatusBar", 768, 133, 300, 0, 300, 300},
                    TFitCase{"TooTallWithStatusBar", 768, 133, 700, 19, 595, 535},
                    TFitCase{"TooTallWithoutStatusBar", 768, 133, 700, 0, 595, 535},
                    TFitCase{"NothingShown", 768, 133, 0, 19, 0, 19}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TFittingZoomCase {
  const char* Name;
  int64_t Width;
  int64_t Height;
  int64_t AvailableWidth;
  int64_t AvailableHeight;
  int32_t Expected;
};

class FittingZoomTest : public testing::TestWithParam<TFittingZoomCase> {};

TEST_P(FittingZoomTest, StartsNewImagesAtAZoomThatFitsTheScreen) {
  const TFittingZoomCase& C = GetParam();
  EXPECT_EQ(FittingZoom(C.Width, C.Height, C.AvailableWidth, C.AvailableHeight), C.Expected);
}

// The expected zoom is the largest one, not above 0, at which both scaled sides fit. For TallScan,
// 7000 / 4 = 1750 exceeds 950 but 7000 / 8 = 875 fits, hence -3. HalvesRoundToEven relies on 1801
// / 2 = 900.5 becoming 900; rounded up, it would need -2. kMinZoom is the floor even when the
// image is still too large there.
INSTANTIATE_TEST_SUITE_P(
    Images, FittingZoomTest,
    testing::Values(TFittingZoomCase{"SmallIsNotEnlarged", 60, 40, 1800, 950, 0},
                    TFittingZoomCase{"ExactlyFits", 1800, 950, 1800, 950, 0},
                    TFittingZoomCase{"OnePixelTooWide", 1801, 950, 1800, 950, -1},
                    TFittingZoomCase{"TallScan", 4000, 7000, 1800, 950, -3},
                    TFittingZoomCase{"WideStrip", 9000, 100, 1800, 950, -3},
                    TFittingZoomCase{"HalvesRoundToEven", 1801, 10, 900, 950, -1},
                    TFittingZoomCase{"TooLargeForAnyZoom", 200000, 100, 1800, 950, kMinZoom},
                    TFittingZoomCase{"NoRoomAtAll", 10, 10, 0, 0, kMinZoom}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Clicks alternate between setting the start and setting the end, and the length changes only with
// the end. After the third click the text therefore pairs the new start (0,0) with the old end and
// the old length of 5.00, until the fourth click completes the line.
TEST(LineLengthMeeterTest, CyclesBetweenStartAndEnd) {
  TLineLengthMeeter Meter;
  EXPECT_FALSE(Meter.Started);
  Meter.ClickPoint(10, 20);
  EXPECT_TRUE(Meter.Started);
  EXPECT_EQ(FormatLineLength(Meter), "(10,20) -> (0,0) = 0.00 pixels");
  Meter.ClickPoint(13, 24);
  EXPECT_FALSE(Meter.Started);
  EXPECT_EQ(FormatLineLength(Meter), "(10,20) -> (13,24) = 5.00 pixels");
  Meter.ClickPoint(0, 0);
  EXPECT_EQ(FormatLineLength(Meter), "(0,0) -> (13,24) = 5.00 pixels");
  Meter.ClickPoint(0, 0);
  EXPECT_EQ(FormatLineLength(Meter), "(0,0) -> (0,0) = 0.00 pixels");
}

// The same meter measures a second line without a reset, since a completed pair leaves it ready
// for a new start.
TEST(LineLengthMeeterTest, MeasuresDiagonalsInPixels) {
  TLineLengthMeeter Meter;
  Meter.ClickPoint(0, 0);
  Meter.ClickPoint(1, 1);
  EXPECT_EQ(FormatLineLength(Meter), "(0,0) -> (1,1) = 1.41 pixels");
  Meter.ClickPoint(0, 0);
  Meter.ClickPoint(1000, 0);
  EXPECT_EQ(FormatLineLength(Meter), "(0,0) -> (1000,0) = 1000.00 pixels");
}

struct TPlacementCase {
  const char* Name;
  int64_t Width;
  int64_t Height;
  int64_t ScreenWidth;
  int64_t ScreenHeight;
  TRect64 Expected;
};

class PreviewPlacementTest : public testing::TestWithParam<TPlacementCase> {};

TEST_P(PreviewPlacementTest, FitsAndCentresThePicture) {
  const TPlacementCase& C = GetParam();
  // Comparing field by field makes a failure name the side that differs.
  const TRect64 P = PreviewPlacement(C.Width, C.Height, C.ScreenWidth, C.ScreenHeight);
  EXPECT_EQ(P.Left, C.Expected.Left);
  EXPECT_EQ(P.Top, C.Expected.Top);
  EXPECT_EQ(P.Width, C.Expected.Width);
  EXPECT_EQ(P.Height, C.Expected.Height);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PreviewPlacementTest,
    testing::Values(TPlacementCase{"SquareOnWide", 50, 50, 1024, 768, {128, 0, 768, 768}},
                    TPlacementCase{"TwoByOneOnWide", 200, 100, 1024, 768, {0, 128, 1024, 512}},
                    TPlacementCase{"SameRatio", 640, 480, 1024, 768, {0, 0, 1024, 768}},
                    TPlacementCase{"ThreeByTwo", 3, 2, 1024, 768, {0, 42, 1024, 683}},
                    TPlacementCase{"ThinStrip", 4096, 10, 1024, 768, {0, 383, 1024, 2}},
                    TPlacementCase{"TallOnWide", 100, 400, 1024, 768, {416, 0, 192, 768}},
                    TPlacementCase{"SquareOnTall", 50, 50, 768, 1024, {-128, 0, 1024, 1024}},
                    TPlacementCase{"TallOnTall", 100, 400, 768, 1024, {0, -1024, 768, 3072}},
                    TPlacementCase{
                        "WiderThanSixteenBits", 70000, 7, 1000, 1000, {0, 500, 1000, 0}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
