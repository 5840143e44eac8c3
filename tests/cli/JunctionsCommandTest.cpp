// End-to-end runs of findcp junctions, checked against the engine run in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "ControlPointProcess.h"
#include "FindcpRun.h"
#include "JunctionEngine.h"
#include "KavroGraph.h"
#include "TempDir.h"

namespace {

std::string Sample() {
  return SourceDir() + "/resources/sample.bmp";
}

// The CSV lines of Points as findcp junctions writes them.
std::string PointsCsv(const std::vector<TPoint>& Points) {
  std::string Csv = "x,y\n";
  for (const TPoint& P : Points) Csv += std::to_string(P.X) + "," + std::to_string(P.Y) + "\n";
  return Csv;
}

// The junctions of the sample as the engine finds them, in image coordinates.
std::vector<TPoint> SampleJunctions(const TJunctionOptions& Options) {
  TBitmap Source;
  EXPECT_TRUE(LoadImageFile(Sample(), Source));
  const std::optional<TJunctionRun> Run = FindAllJunctions(Source, Options);
  std::vector<TPoint> Points;
  for (const TPoint& P : Run->Junctions)
    Points.push_back(MapToSource(P, Options.Interpixel, {0, 0}));
  return Points;
}

struct TJunctionsCase {
  const char* Name;
  std::vector<std::string> Args;
  TJunctionOptions Options;
};

class FindcpJunctionsTest : public testing::TestWithParam<TJunctionsCase> {};

TEST_P(FindcpJunctionsTest, WritesEveryJunctionInImageCoordinates) {
  TTempDir Dir;
  std::vector<std::string> Args{"junctions", Sample(), "--out", Dir.File("points.csv")};
  Args.insert(Args.end(), GetParam().Args.begin(), GetParam().Args.end());
  const TRun Run = RunFindcp(Args);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const std::vector<TPoint> Expected = SampleJunctions(GetParam().Options);
  EXPECT_EQ(Run.Out, std::to_string(Expected.size()) + " junctions\n");
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(ReadFileBytes(Dir.File("points.csv")), PointsCsv(Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Sample, FindcpJunctionsTest,
    testing::Values(
        TJunctionsCase{"Crossing", {}, {false, false, true}},
        TJunctionsCase{"AnyOnTwoThreads", {"--any", "--threads", "2"}, {false, false, false}},
        TJunctionsCase{"InterpixelPruning", {"--interpixel", "--pruning"}, {true, true, true}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(JunctionsCommandTest, FindsTheSampleCrossingsAndMarksThem) {
  TTempDir Dir;
  const TRun Run = RunFindcp({"junctions", Sample(), "--out", Dir.File("p.csv"), "--work",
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
  ASSERT_TRUE(LoadImageFile(Sample(), Colour));
  ConvertTo24Bit(Colour);
  SaveImageFile(Colour, Dir.File("colour.bmp"));
  const TRun Run = RunFindcp({"junctions", Dir.File("colour.bmp"), "--out", Dir.File("p.csv")});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(ReadFileBytes(Dir.File("p.csv")), PointsCsv(SampleJunctions({})));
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

}  // namespace
