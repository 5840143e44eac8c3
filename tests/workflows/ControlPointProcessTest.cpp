#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "ControlPointProcess.h"
#include "MorphologyProcsUnit.h"
#include "RasterArt.h"

namespace {

// Draws a plus into an 8-bit binary raster: lines Thickness pixels thick (the extra pixels below
// and right of the axis), reaching Arm pixels each way from Centre.
void DrawPlus(TBitmap& Bitmap, TPoint Centre, int32_t Arm, int32_t Thickness = 1) {
  const int32_t Low = -(Thickness - 1) / 2;
  for (int32_t D = -Arm; D <= Arm; ++D)
    for (int32_t T = Low; T < Low + Thickness; ++T) {
      Bitmap.ScanLine(Centre.Y + T)[Centre.X + D] = pxObject;
      Bitmap.ScanLine(Centre.Y + D)[Centre.X + T] = pxObject;
    }
}

TBitmap BlankRegion(int32_t Width, int32_t Height) {
  TBitmap Bitmap(Width, Height, TPixelFormat::pf8bit);
  Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}});
  return Bitmap;
}

// A full 50 by 50 region with a plus through its centre.
TBitmap PlusRegion(int32_t Thickness) {
  TBitmap Bitmap = BlankRegion(50, 50);
  DrawPlus(Bitmap, {25, 25}, 10, Thickness);
  return Bitmap;
}

std::optional<TPoint> RunQuietly(TBitmap& Work, const TProcessOptions& Options, TPoint Origin) {
  return RunControlPointProcess(Work, Options, Origin, {});
}

struct TStatusCase {
  const char* Name;
  TProcessOptions Options;
};

class StatusTextTest : public ::testing::TestWithParam<TStatusCase> {};

TEST_P(StatusTextTest, AllFourTextsInOrderWhicheverStagesRun) {
  TBitmap Work = PlusRegion(2);
  std::vector<std::string> Texts;
  RunControlPointProcess(Work, GetParam().Options, {0, 0},
                         [&Texts](const std::string& Text) { Texts.push_back(Text); });
  EXPECT_EQ(Texts, (std::vector<std::string>{"Processing : Interpixel", "Processing : Thinning",
                                             "Processing : Pruning", "Processing : Find Point"}));
}

INSTANTIATE_TEST_SUITE_P(
    Options, StatusTextTest,
    ::testing::Values(TStatusCase{"AllOff", {false, false, TPointType::AnyIntersection}},
                      TStatusCase{"Default", {}},
                      TStatusCase{"InterpixelOnly", {true, false, TPointType::Crossing}},
                      TStatusCase{"PruningOnly", {false, true, TPointType::Crossing}},
                      TStatusCase{"AllOn", {true, true, TPointType::Crossing}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TMapCase {
  const char* Name;
  TPoint Junction;
  bool Interpixel;
  TPoint Origin;
  TPoint Source;
};

class MapToSourceTest : public ::testing::TestWithParam<TMapCase> {};

TEST_P(MapToSourceTest, Maps) {
  const TMapCase& C = GetParam();
  EXPECT_EQ(MapToSource(C.Junction, C.Interpixel, C.Origin), C.Source);
}

INSTANTIATE_TEST_SUITE_P(
    Points, MapToSourceTest,
    ::testing::Values(TMapCase{"PlainOffset", {25, 25}, false, {0, 0}, {25, 25}},
                      TMapCase{"PlainWithOrigin", {3, 40}, false, {100, 200}, {103, 240}},
                      TMapCase{"PixelSiteHalves", {48, 48}, true, {0, 0}, {24, 24}},
                      // A between-site maps to the later of its two region pixels.
                      TMapCase{"BetweenSiteGoesToTheLaterPixel", {49, 49}, true, {0, 0}, {25, 25}},
                      TMapCase{"MixedSitesWithOrigin", {49, 50}, true, {100, 200}, {125, 225}},
                      TMapCase{"FirstSite", {0, 1}, true, {7, 9}, {7, 10}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(MapToSourceTest, ResultOutsideTheCoordinateRangeThrows) {
  EXPECT_THROW(MapToSource({10, 0}, false, {INT32_MAX - 5, 0}), std::out_of_range);
}

TEST(ControlPointProcessTest, FullRegionPlusAtThePick) {
  TBitmap Work = PlusRegion(1);
  EXPECT_EQ(RunQuietly(Work, {}, {100, 200}), (TPoint{125, 225}));
  EXPECT_EQ(Work.ScanLine(25)[25], pxMarked);
}

TEST(ControlPointProcessTest, InterpixelResultIsHalvedBack) {
  TBitmap Work = PlusRegion(3);
  EXPECT_EQ(RunQuietly(Work, {true, false, TPointType::Crossing}, {100, 200}), (TPoint{125, 225}));
  EXPECT_EQ(Work.Width(), 99);
  EXPECT_EQ(Work.Height(), 99);
  EXPECT_EQ(Work.ScanLine(50)[50], pxMarked);
}

// A pick on the last column of an image 100 wide: the region starts at 74 and is 26 wide, so the
// search centres on (13, 25) of the region, source column 87, not on the pick.
TEST(ControlPointProcessTest, ClampedRegionCentresOnItsOwnMiddle) {
  TBitmap Work = BlankRegion(26, 50);
  DrawPlus(Work, {8, 15}, 3);   // 11 from (13, 25), 20 from (25, 25)
  DrawPlus(Work, {20, 35}, 3);  // 12 from (13, 25), 11 from (25, 25)
  EXPECT_EQ(RunQuietly(Work, {}, {74, 0}), (TPoint{82, 15}));
}

TEST(ControlPointProcessTest, CrossingOffRunsTheIntersectionSearch) {
  // Two diagonal arms up and one arm down: a junction, but no crossing.
  const TRasterArt Fork{".........", ".#.....#.", "..#...#..", "...#.#...", "....#....",
                        "....#....", "....#....", "....#....", "........."};
  TBitmap Work = MakeRaster(Fork);
  EXPECT_EQ(RunQuietly(Work, {false, false, TPointType::Crossing}, {0, 0}), std::nullopt);
  Work = MakeRaster(Fork);
  EXPECT_EQ(RunQuietly(Work, {false, false, TPointType::AnyIntersection}, {10, 20}),
            (TPoint{14, 24}));
}

TEST(ControlPointProcessTest, PruningRunsWhenAsked) {
  // What thinning leaves of a vertical bar three pixels wide: its junctions lean on the border
  // rows, which pruning clears.
  const TRasterArt Bar{"...###...", "....#....", "....#....", "....#....", "....#....",
                       "....#....", "....#....", "....#....", "...###..."};
  TBitmap Work = MakeRaster(Bar);
  EXPECT_EQ(RunQuietly(Work, {false, false, TPointType::AnyIntersection}, {0, 0}), (TPoint{4, 1}));
  Work = MakeRaster(Bar);
  EXPECT_EQ(RunQuietly(Work, {false, true, TPointType::AnyIntersection}, {0, 0}), std::nullopt);
}

struct TNoPointCase {
  const char* Name;
  TBitmap Work;
  TProcessOptions Options;
};

class NoPointTest : public ::testing::TestWithParam<TNoPointCase> {};

TEST_P(NoPointTest, GivesNothingAfterAllFourTexts) {
  TBitmap Work = GetParam().Work;
  int Texts = 0;
  EXPECT_EQ(RunControlPointProcess(Work, GetParam().Options, {0, 0},
                                   [&Texts](const std::string&) { ++Texts; }),
            std::nullopt);
  EXPECT_EQ(Texts, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Rasters, NoPointTest,
    ::testing::Values(
        TNoPointCase{"NeverPicked", TBitmap{}, {}},
        TNoPointCase{"NeverPickedInterpixel", TBitmap{}, {true, true, TPointType::AnyIntersection}},
        // The diagonal sites of an expanded one-pixel crossing are boundary sites,
        // which the crossing search does not take for background.
        TNoPointCase{"OnePixelPlusExpanded", PlusRegion(1), {true, false, TPointType::Crossing}},
        TNoPointCase{
            "TwoByTwo", MakeRaster({"##", "##"}), {false, false, TPointType::AnyIntersection}},
        TNoPointCase{"NoJunction", MakeRaster({".....", ".###.", "....."}), {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Colour rasters drawn with one letter per colour.
TBitmap MakeColourRaster(const TRasterArt& Art, const std::map<char, TRGBColor>& Colours,
                         TPixelFormat Format) {
  TBitmap Bitmap(static_cast<int32_t>(Art[0].size()), static_cast<int32_t>(Art.size()), Format);
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    for (int32_t X = 0; X < Bitmap.Width(); ++X) Bitmap.SetPixelColor(X, Y, Colours.at(Art[Y][X]));
  return Bitmap;
}

struct TConvertCase {
  const char* Name;
  TRasterArt Art;
  std::map<char, TRGBColor> Colours;
  TPixelFormat Format;
  TRasterArt Binary;
};

class ConvertToBinaryRasterTest : public ::testing::TestWithParam<TConvertCase> {};

TEST_P(ConvertToBinaryRasterTest, ThresholdsLuminanceByOtsu) {
  const TConvertCase& C = GetParam();
  TBitmap Raster = MakeColourRaster(C.Art, C.Colours, C.Format);
  ConvertToBinaryRaster(Raster);
  EXPECT_EQ(Raster.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(Raster.Palette(), (TPalette{{255, 255, 255}, {0, 0, 0}}));
  EXPECT_EQ(RasterToArt(Raster), C.Binary);
}

const std::map<char, TRGBColor> kGreys{
    {'k', {0, 0, 0}},       {'d', {10, 10, 10}}, {'g', {60, 60, 60}}, {'m', {140, 140, 140}},
    {'w', {255, 255, 255}}, {'r', {255, 0, 0}},  {'G', {0, 255, 0}}};

INSTANTIATE_TEST_SUITE_P(
    Rasters, ConvertToBinaryRasterTest,
    ::testing::Values(
        TConvertCase{"BlackOnWhite24",
                     {"wkw", "kkk", "wkw"},
                     kGreys,
                     TPixelFormat::pf24bit,
                     {".#.", "###", ".#."}},
        TConvertCase{
            "BlackOnWhite32", {"wkw", "kkk"}, kGreys, TPixelFormat::pf32bit, {".#.", "###"}},
        TConvertCase{"OneColour", {"mmm", "mmm"}, kGreys, TPixelFormat::pf24bit, {"...", "..."}},
        // A fixed mid-grey threshold would make every pixel a line pixel here.
        TConvertCase{
            "DarkOnDarkerGrey", {"gdgg", "gddg"}, kGreys, TPixelFormat::pf24bit, {".#..", ".##."}},
        // Red is darker than green by luminance although their channel means are equal.
        TConvertCase{"RedDarkerThanGreen", {"rGr"}, kGreys, TPixelFormat::pf16bit, {"#.#"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ConvertToBinaryRasterTest, EightBitRasterIsLeftAsItIs) {
  TBitmap Raster(3, 1, TPixelFormat::pf8bit);
  Raster.ScanLine(0)[0] = 7;
  Raster.ScanLine(0)[2] = 200;
  const TBitmap Before = Raster;
  ConvertToBinaryRaster(Raster);
  EXPECT_EQ(Raster, Before);
}

TEST(ControlPointProcessTest, ColourRegionIsConvertedFirst) {
  TBitmap Work = PlusRegion(1);
  ConvertTo24Bit(Work);
  EXPECT_EQ(RunQuietly(Work, {}, {0, 0}), (TPoint{25, 25}));
  EXPECT_EQ(Work.PixelFormat(), TPixelFormat::pf8bit);
}

TEST(FormatControlPointTest, WritesBothCoordinates) {
  EXPECT_EQ(FormatControlPoint({120, 45}), "[120, 45]");
  EXPECT_EQ(FormatControlPoint({-3, 0}), "[-3, 0]");
}

}  // namespace

namespace {

// The pick workflow: the region around the pick, clamped at the image's edges, processed as
// the sequence processes it; the source is left as it was.
struct TPickCase {
  const char* Name;
  TPoint Plus;  // centre of a plus 10 pixels long each way
  TPoint Pick;
  TPoint Origin;
  int32_t Width, Height;
};

class FindControlPointAtTest : public testing::TestWithParam<TPickCase> {};

TEST_P(FindControlPointAtTest, ProcessesTheClampedRegionAroundThePick) {
  const TPickCase& C = GetParam();
  TBitmap Source = BlankRegion(120, 90);
  DrawPlus(Source, C.Plus, 10);
  const TBitmap Before = Source;

  const TFindResult Result = FindControlPointAt(Source, C.Pick, {}, {});
  EXPECT_EQ(Source, Before);
  EXPECT_EQ(Result.RegionOrigin, C.Origin);
  EXPECT_EQ(Result.Work.Width(), C.Width);
  EXPECT_EQ(Result.Work.Height(), C.Height);
  ASSERT_TRUE(Result.Point.has_value());
  EXPECT_EQ(*Result.Point, C.Plus);

  TBitmap Region;
  EXPECT_EQ(CopyPickRegion(Source, C.Pick, Region), C.Origin);
  EXPECT_EQ(RunQuietly(Region, {}, C.Origin), Result.Point);
  EXPECT_EQ(Region, Result.Work);
}

INSTANTIATE_TEST_SUITE_P(
    Picks, FindControlPointAtTest,
    testing::Values(TPickCase{"Inside", {60, 45}, {58, 47}, {33, 22}, 50, 50},
                    TPickCase{"NearTopLeft", {15, 14}, {12, 12}, {0, 0}, 50, 50},
                    TPickCase{"NearBottomRight", {105, 76}, {110, 80}, {85, 55}, 35, 35}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
