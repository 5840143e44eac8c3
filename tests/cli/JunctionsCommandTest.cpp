// End-to-end runs of findcp junctions, checked against the whole-image run in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "CommandCapture.h"
#include "ControlPointFiles.h"
#include "ControlPointProcess.h"
#include "CrossingGenerator.h"
#include "FindcpRun.h"
#include "KavroGraph.h"
#include "ResourcePath.h"
#include "TempDir.h"
#include "WholeImageRun.h"

namespace {

// The CSV lines of Points as findcp junctions writes them.
std::string PointsCsv(const std::vector<TImageJunction>& Points) {
  std::string Csv = "x,y\n";
  for (const TImageJunction& P : Points)
    Csv += FormatNumber(P.Position().X) + "," + FormatNumber(P.Position().Y) + "\n";
  return Csv;
}

// The points of the whole-image run on the sample.
std::vector<TImageJunction> SamplePoints(const TProcessOptions& Options) {
  TBitmap Source;
  EXPECT_TRUE(LoadImageFile(SamplePath(), Source));
  return FindJunctionsInImage(Source, Options)->Points;
}

// The junctions of the sample as the whole-image run finds them, in image coordinates.
std::vector<TPoint> SampleJunctions(const TProcessOptions& Options) {
  std::vector<TPoint> Points;
  for (const TImageJunction& P : SamplePoints(Options)) Points.push_back(P.Point);
  return Points;
}

struct TJunctionsCase {
  const char* Name;
  std::vector<std::string> Args;
  TProcessOptions Options;
};

class FindcpJunctionsTest : public testing::TestWithParam<TJunctionsCase> {};

TEST_P(FindcpJunctionsTest, WritesEveryJunctionInImageCoordinates) {
  TTempDir Dir;
  std::vector<std::string> Args{"junctions", SamplePath(), "--out", Dir.File("points.csv")};
  Args.insert(Args.end(), GetParam().Args.begin(), GetParam().Args.end());
  const TRun Run = RunFindcp(Args);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const std::vector<TImageJunction> Expected = SamplePoints(GetParam().Options);
  EXPECT_EQ(Run.Out, std::to_string(Expected.size()) + " junctions\n");
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(ReadFileBytes(Dir.File("points.csv")), PointsCsv(Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Sample, FindcpJunctionsTest,
    testing::Values(
        TJunctionsCase{"Crossing", {}, {false, false, TPointType::Crossing}},
        TJunctionsCase{"AnyOnTwoThreads",
                       {"--any", "--threads", "2"},
                       {false, false, TPointType::AnyIntersection}},
        TJunctionsCase{"OnEveryHardwareThread", {"--threads", "0"}, {}},
        TJunctionsCase{"OnTheMostThreads", {"--threads", "256"}, {}},
        TJunctionsCase{
            "InterpixelPruning", {"--interpixel", "--pruning"}, {true, true, TPointType::Crossing}},
        TJunctionsCase{"Subpixel", {"--subpixel"}, {false, false, TPointType::Crossing, true}},
        TJunctionsCase{"SubpixelAnyPruning",
                       {"--subpixel", "--any", "--pruning", "--threads", "1"},
                       {false, true, TPointType::AnyIntersection, true}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(JunctionsCommandTest, FindsTheSampleCrossingsAndMarksThem) {
  TTempDir Dir;
  const TRun Run = RunFindcp({"junctions", SamplePath(), "--out", Dir.File("p.csv"), "--work",
                              Dir.File("work.bmp"), "--mark", Dir.File("mark.bmp")});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const std::string Csv = ReadFileBytes(Dir.File("p.csv"));
  for (const char* Crossing : {"\n60,60\n", "\n180,60\n", "\n300,60\n"})
    EXPECT_NE(Csv.find(Crossing), std::string::npos) << Crossing;

  TBitmap Work;
  ASSERT_TRUE(LoadImageFile(Dir.File("work.bmp"), Work));
  EXPECT_EQ(Work.ScanLine(60)[60], pxMarked);
  TBitmap Marked;
  ASSERT_TRUE(LoadImageFile(Dir.File("mark.bmp"), Marked));
  for (const TPoint& P : SampleJunctions({}))
    EXPECT_EQ(Marked.PixelColor(P.X, P.Y), (TRGBColor{255, 0, 0})) << P.X << "," << P.Y;
  EXPECT_EQ(Marked.PixelColor(61, 60), (TRGBColor{0, 0, 0}));
}

// A colour image is made binary first, as for find.
TEST(JunctionsCommandTest, AColourImageGivesTheJunctionsOfItsBinaryImage) {
  TTempDir Dir;
  TBitmap Colour;
  ASSERT_TRUE(LoadImageFile(SamplePath(), Colour));
  ConvertTo24Bit(Colour);
  SaveImageFile(Colour, Dir.File("colour.bmp"));
  const TRun Run = RunFindcp({"junctions", Dir.File("colour.bmp"), "--out", Dir.File("p.csv")});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(ReadFileBytes(Dir.File("p.csv")), PointsCsv(SamplePoints({})));
}

// An 8-bit gray scan: dark lines on light paper, values far above the pixel codes.
TBitmap GrayScan() {
  TBitmap Source;
  EXPECT_TRUE(LoadImageFile(SamplePath(), Source));
  TBitmap Gray(Source.Width(), Source.Height(), TPixelFormat::pf8bit);
  TPalette Palette;
  for (int V = 0; V < 256; ++V)
    Palette.push_back({static_cast<uint8_t>(V), static_cast<uint8_t>(V), static_cast<uint8_t>(V)});
  Gray.SetPalette(Palette);
  for (int32_t Y = 0; Y < Source.Height(); ++Y)
    for (int32_t X = 0; X < Source.Width(); ++X)
      Gray.ScanLine(Y)[X] = Source.ScanLine(Y)[X] == pxObject ? 30 : 220;
  return Gray;
}

// As find does: a gray scan finds nothing and the warning suggests binarising; --binarize finds
// the junctions of the binary image.
TEST(JunctionsCommandTest, AGrayScanNeedsBinarize) {
  TTempDir Dir;
  SaveImageFile(GrayScan(), Dir.File("gray.bmp"));
  const TRun Plain = RunFindcp({"junctions", Dir.File("gray.bmp")});
  EXPECT_EQ(Plain.Status, 1);
  EXPECT_EQ(Plain.Err,
            "Sorry, computer isn't a god ...\nNo Control Point can be found ...\n"
            "The image is not binary: binarize it first (Binarize...) ...\n");

  for (const char* Binarize : {"--binarize", "--binarize=sauvola"}) {
    const TRun Run =
        RunFindcp({"junctions", Dir.File("gray.bmp"), Binarize, "--out", Dir.File("p.csv")});
    ASSERT_EQ(Run.Status, 0) << Binarize << ": " << Run.Err;
    EXPECT_EQ(ReadFileBytes(Dir.File("p.csv")), PointsCsv(SamplePoints({}))) << Binarize;
  }
  EXPECT_EQ(RunFindcp({"junctions", Dir.File("gray.bmp"), "--binarize=median"}).Status, 2);
}

TEST(JunctionsCommandTest, NoneFoundExitsOneAndWritesNoPoints) {
  TTempDir Dir;
  TBitmap Blank(40, 30, TPixelFormat::pf8bit);
  Blank.SetPalette({{255, 255, 255}, {0, 0, 0}});
  SaveImageFile(Blank, Dir.File("blank.bmp"));
  const TRun Run = RunFindcp({"junctions", Dir.File("blank.bmp"), "--out", Dir.File("p.csv")});
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Err, "Sorry, computer isn't a god ...\nNo Control Point can be found ...\n");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("p.csv")));
}

// The .points file holds every junction without map coordinates, pixel centres converted to the
// QGIS convention and back by the reader.
TEST(JunctionsCommandTest, QgisPointsHoldEveryJunctionWithoutMapCoordinates) {
  TTempDir Dir;
  const TRun Run = RunFindcp({"junctions", SamplePath(), "--out", Dir.File("p.points")});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const TControlPointTable Table = ReadQgisPoints(Dir.File("p.points"));
  const std::vector<TPoint> Expected = SampleJunctions({});
  ASSERT_EQ(Table.Size(), Expected.size());
  for (size_t I = 0; I < Expected.size(); ++I) {
    EXPECT_EQ(Table.At(I).Pixel, ToPointF(Expected[I]));
    EXPECT_FALSE(Table.At(I).Map);
    EXPECT_FALSE(Table.At(I).Enabled);
  }
}

// GDAL's own reader lists one GCP per junction, at the pixel corner convention of the format.
TEST(JunctionsCommandTest, GdalListsEveryJunctionOfTheVirtualRaster) {
  if (!HaveProgram("gdalinfo"))
    GTEST_SKIP() << "gdalinfo not found: install gdal-bin to check the written file with GDAL";
  TTempDir Dir;
  const TRun Run = RunFindcp({"junctions", SamplePath(), "--out", Dir.File("p.vrt")});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const TCommandCapture Info = Capture("gdalinfo '" + Dir.File("p.vrt") + "' 2>/dev/null");
  ASSERT_EQ(Info.Status, 0);
  std::string Expected;
  const std::vector<TPoint> Junctions = SampleJunctions({});
  for (size_t I = 0; I < Junctions.size(); ++I) {
    char Line[160];
    std::snprintf(Line, sizeof Line, "GCP[%3zu]: Id=%zu, Info=\n          (%d.5,%d.5) -> (0,0,0)\n",
                  I, I + 1, Junctions[I].X, Junctions[I].Y);
    Expected += Line;
  }
  EXPECT_NE(Info.Out.find(Expected), std::string::npos) << Info.Out;
  EXPECT_NE(Info.Out.find("Size is 400, 300"), std::string::npos);
}

// Reads the "x,y" lines of a CSV written by findcp junctions.
std::vector<TPointF> ReadPlainCsv(const std::string& FileName) {
  std::istringstream Text(ReadFileBytes(FileName));
  std::string Line;
  std::getline(Text, Line);
  EXPECT_EQ(Line, "x,y");
  std::vector<TPointF> Points;
  while (std::getline(Text, Line)) {
    const size_t Comma = Line.find(',');
    Points.push_back({std::stod(Line.substr(0, Comma)), std::stod(Line.substr(Comma + 1))});
  }
  return Points;
}

// Thick oblique crossings, which thinning splits into several junctions or gives shapes the
// exact crossing search misses: with --subpixel each is one point near the true crossing, written
// with more digits than the two decimals of the status text.
class JunctionsSubpixelTest : public testing::TestWithParam<TCrossingShape> {};

TEST_P(JunctionsSubpixelTest, GivesOnePointAtTheCrossing) {
  TTempDir Dir;
  SaveImageFile(DrawCrossing(GetParam()), Dir.File("x.bmp"));
  const TRun Any = RunFindcp({"junctions", Dir.File("x.bmp"), "--any"});
  EXPECT_NE(Any.Out, "1 junctions\n");  // thinning alone does not give one junction

  const TRun Run =
      RunFindcp({"junctions", Dir.File("x.bmp"), "--subpixel", "--out", Dir.File("p.csv")});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "1 junctions\n");
  const std::vector<TPointF> Points = ReadPlainCsv(Dir.File("p.csv"));
  ASSERT_EQ(Points.size(), 1u);
  EXPECT_LT(std::hypot(Points[0].X - GetParam().CentreX, Points[0].Y - GetParam().CentreY), 0.5)
      << Points[0].X << "," << Points[0].Y;
  EXPECT_GT(ReadFileBytes(Dir.File("p.csv")).size(), std::string("x,y\n00.00,00.00\n").size());
}

// Width, angle between the lines and turn of the image vary; the crossing lies off the centre.
INSTANTIATE_TEST_SUITE_P(
    Generated, JunctionsSubpixelTest,
    testing::Values(TCrossingShape{TCrossingKind::X, 7, 40, 13, 40.3, 39.6, 80, 80, 0, 0, 1},
                    TCrossingShape{TCrossingKind::X, 5, 60, -27, 39.8, 40.45, 80, 80, 0, 0, 1},
                    TCrossingShape{TCrossingKind::X, 9, 75, 2, 40.1, 40.2, 80, 80, 0, 0, 1}));

}  // namespace
