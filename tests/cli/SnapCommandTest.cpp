// End-to-end runs of findcp snap.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ControlPointFiles.h"
#include "FindcpRun.h"
#include "ResourcePath.h"
#include "TempDir.h"

namespace {

// The rough picks and the snapped ones are compared row by row, so snap must keep the order of the
// table. It may change the pixel positions but not the map coordinates, and the CRS of the input
// file has to reach the output. The summary goes to the error stream, which leaves standard output
// empty.
TEST(SnapCommandTest, SnapsTheSampleMapsPicksAsFindDoes) {
  TTempDir Dir;
  const TRun Run =
      RunFindcp({"snap", ResourcePath("sample-map.bmp"), ResourcePath("sample-map.points"),
                 Dir.File("snapped.points"), "--any"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "");
  EXPECT_EQ(Run.Err,
            "snapped 12 of 12 points, mean shift 5.43 px, largest 7.07 px, affine RMS 1.47 px\n");
  const TControlPointTable Rough = ReadQgisPoints(ResourcePath("sample-map.points"));
  const TControlPointTable Snapped = ReadQgisPoints(Dir.File("snapped.points"));
  EXPECT_EQ(Snapped.Crs(), "EPSG:32633");
  // An ASSERT, because the loop below indexes both tables by this size.
  ASSERT_EQ(Snapped.Size(), 12u);
  for (size_t I = 0; I < Snapped.Size(); ++I) {
    const TTablePoint& P = Snapped.At(I);
    EXPECT_EQ(P.Map, Rough.At(I).Map);
    EXPECT_TRUE(P.Enabled);
    if (I % 4 != 0) continue;  // a few checked against findcp find
    // With 12 points this runs for rows 0, 4 and 8. find starts from the rough pick, not from the
    // snapped position, so both commands search from the same place with the same --any.
    const TRun Find =
        RunFindcp({"find", ResourcePath("sample-map.bmp"), "--any", "--at",
                   FormatNumber(Rough.At(I).Pixel.X) + "," + FormatNumber(Rough.At(I).Pixel.Y)});
    std::string Want = "[";
    Want += FormatNumber(P.Pixel.X);
    Want += ", ";
    Want += FormatNumber(P.Pixel.Y);
    Want += "]\n";
    EXPECT_EQ(Find.Out, Want);
  }
}

// The refined crossings of the sample's lines fit its grid to a tenth of a pixel.
TEST(SnapCommandTest, SubpixelKeepsTheRefinedPositions) {
  TTempDir Dir;
  const TRun Run =
      RunFindcp({"snap", ResourcePath("sample-map.bmp"), ResourcePath("sample-map.points"),
                 Dir.File("snapped.csv"), "--subpixel"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // Only the end of the summary is pinned; the shifts before it may change without failing this
  // test.
  EXPECT_TRUE(Run.Err.ends_with(", affine RMS 0.07 px\n")) << Run.Err;
  const TControlPointTable Snapped = ReadCsvPoints(Dir.File("snapped.csv"));
  // A position rounded to a whole pixel would equal its own rounding, so one point with a fraction
  // shows that the refinement survives the CSV file.
  EXPECT_NE(Snapped.At(0).Pixel.X, std::round(Snapped.At(0).Pixel.X));
}

// A gray scan of the sheet (black lines on white paper) snaps only once binarised, as for find.
TEST(SnapCommandTest, AGrayScanSnapsWithBinarize) {
  TTempDir Dir;
  ASSERT_EQ(RunFindcp({"convert", ResourcePath("sample-map.bmp"), Dir.File("gray.jpg")}).Status, 0);
  ASSERT_EQ(
      RunFindcp({"convert", Dir.File("gray.jpg"), Dir.File("gray.bmp"), "--jpeg-gray"}).Status, 0);
  // Element 3 is the output path; the virtual raster run below replaces just that element and
  // keeps the other arguments.
  const std::vector<std::string> Snap{"snap", Dir.File("gray.bmp"),
                                      ResourcePath("sample-map.points"), Dir.File("out.points"),
                                      "--any"};
  EXPECT_EQ(RunFindcp(Snap).Status, 1);
  std::vector<std::string> Binarized = Snap;
  Binarized.push_back("--binarize");
  const TRun Run = RunFindcp(Binarized);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_TRUE(Run.Err.starts_with("snapped 12 of 12 points")) << Run.Err;

  // A virtual raster describes the image as the file holds it (its palette of grays), not the
  // binarised raster of two colours the points were found on.
  Binarized[3] = Dir.File("out.vrt");
  ASSERT_EQ(RunFindcp(Binarized).Status, 0);
  const std::string Vrt = ReadFileBytes(Dir.File("out.vrt"));
  size_t Entries = 0;
  // Restarting one character after each match makes the search move on to the next entry and end
  // at npos.
  for (size_t At = Vrt.find("<Entry "); At != std::string::npos; At = Vrt.find("<Entry ", At + 1))
    ++Entries;
  // The binarised raster would give two entries, so a count above 200 can only come from the
  // palette of grays.
  EXPECT_GT(Entries, 200u) << Vrt;
}

// A point that moved farther than a snap usually moves it may have gone to another feature.
TEST(SnapCommandTest, NamesThePointsMovedMoreThanTenPixels) {
  TTempDir Dir;
  // The picks snap to the crossing at 60,60. Point 1 moves (-2, 2), which is 2.83 px; point 3
  // moves (-12, 2), which is 12.17 px; point 4 moves 10 px. Their mean is 8.33 px. With all three
  // on one pixel no affine transform is determined, and the summary has no RMS part.
  WriteFileBytes(Dir.File("in.csv"),
                 "number,pixelX,pixelY,mapX,mapY,enabled\n"
                 "1,62,58,1000,2000,1\n"
                 "3,72,58,1100,2000,1\n"
                 "4,50,60,1200,2000,1\n");  // exactly 10 px: not named
  const TRun Run = RunFindcp({"snap", SamplePath(), Dir.File("in.csv"), Dir.File("out.csv"),
                              "--interpixel", "--pruning", "--any"});
  // A long move is reported but is not a failure: the exit status stays 0.
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Err,
            "point 3 moved 12.17 px, from [72, 58] to [60, 60]\n"
            "snapped 3 of 3 points, mean shift 8.33 px, largest 12.17 px\n");
}

TEST(SnapCommandTest, NamesThePointsThatDidNotSnapAndExitsOne) {
  TTempDir Dir;
  // Point 1 moves 2.83 px and point 5 moves (-0.4, -1.6), which is 1.65 px. The mean of 2.24 px
  // therefore counts the two snapped points and leaves out point 2. Point 5 has no map coordinates
  // and is snapped all the same.
  WriteFileBytes(Dir.File("in.csv"),
                 "number,pixelX,pixelY,mapX,mapY,enabled\n"
                 "1,62,58,1000,2000,1\n"
                 "2,390,10,1100,2000,1\n"
                 "5,180.4,202.6,,,1\n");
  const TRun Run = RunFindcp({"snap", SamplePath(), Dir.File("in.csv"), Dir.File("out.csv"),
                              "--interpixel", "--pruning", "--any"});
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Err,
            "point 2 at [390, 10]: no control point found, kept and disabled\n"
            "snapped 2 of 3 points, mean shift 2.24 px, largest 2.83 px\n");
  // The output is written despite exit status 1. Point 2 keeps its position and map coordinates
  // and only its enabled flag drops to 0; the numbers 1, 2 and 5 are kept, not renumbered.
  EXPECT_EQ(ReadFileBytes(Dir.File("out.csv")),
            "number,pixelX,pixelY,mapX,mapY,enabled,dX,dY,residual\n"
            "1,60,60,1000,2000,1,,,\n"
            "2,390,10,1100,2000,0,,,\n"
            "5,180,201,,,1,,,\n");
}

TEST(SnapCommandTest, WritesAVrtReferringToTheImage) {
  TTempDir Dir;
  const TRun Run = RunFindcp({"snap", ResourcePath("sample-map.bmp"),
                              ResourcePath("sample-map.points"), Dir.File("map.vrt"), "--any"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const std::string Vrt = ReadFileBytes(Dir.File("map.vrt"));
  EXPECT_TRUE(
      Vrt.starts_with("<VRTDataset rasterXSize=\"2400\" rasterYSize=\"1800\">\n"
                      "  <GCPList Projection=\"EPSG:32633\">\n"
                      "    <GCP Id=\"1\""))
      << Vrt;
  size_t Count = 0;
  // The space after GCP keeps the enclosing GCPList tag out of the count.
  for (size_t At = Vrt.find("<GCP "); At != std::string::npos; At = Vrt.find("<GCP ", At + 1))
    ++Count;
  EXPECT_EQ(Count, 12u);
  // The image by its path relative to the VRT's folder.
  const std::string Relative =
      std::filesystem::relative(ResourcePath("sample-map.bmp"), Dir.Path()).generic_string();
  EXPECT_NE(Vrt.find("<SourceFilename relativeToVRT=\"1\">" + Relative + "<"), std::string::npos);
  // Joining the relative path back onto the folder must lead to a real file, which the text
  // comparison above does not show.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(Dir.Path()) / Relative));
}

struct TErrorCase {
  const char* Name;
  std::vector<std::string> Args;
  // Text that must occur somewhere in the error line.
  const char* Names;
};

class SnapErrorTest : public testing::TestWithParam<TErrorCase> {};

// One error line, exit 2, and no file written.
TEST_P(SnapErrorTest, OneLineNamingTheCauseAndNothingWritten) {
  TTempDir Dir;
  WriteFileBytes(Dir.File("bad.csv"), "pixelX,pixelY,mapX,mapY\n1,2,3,4\n5,x,7,8\n");
  // This file reads without error; it fails only when written as .points, which needs map
  // coordinates.
  WriteFileBytes(Dir.File("nomap.csv"), "pixelX,pixelY,mapX,mapY\n62,58,,\n");
  WriteFileBytes(Dir.File("broken.bmp"), "BM broken");
  std::vector<std::string> Args{"snap"};
  for (std::string A : GetParam().Args) {
    // The two fixed names must be tested before the general "@" rule, which would turn them into
    // paths in the temporary folder. That folder is known only at run time, so the cases carry
    // placeholders.
    if (A == "@sample")
      A = SamplePath();
    else if (A == "@points")
      A = ResourcePath("sample-map.points");
    else if (A.starts_with("@"))
      A = Dir.File(A.substr(1));
    Args.push_back(A);
  }
  const TRun Run = RunFindcp(Args);
  EXPECT_EQ(Run.Status, 2);
  EXPECT_EQ(std::count(Run.Err.begin(), Run.Err.end(), '\n'), 1) << Run.Err;
  EXPECT_NE(Run.Err.find(GetParam().Names), std::string::npos) << Run.Err;
  // The three files are the inputs written above. Another input file there needs this number
  // raised, since a further entry counts as output left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SnapErrorTest,
    testing::Values(
        TErrorCase{
            "MissingOutput", {"@sample", "@points"}, "expected IMAGE, POINTS_IN and POINTS_OUT"},
        TErrorCase{"UnknownFormat",
                   {"@sample", "@points", "@out.txt"},
                   "out.txt: unknown point file format (.csv, .points or .vrt)"},
        TErrorCase{"UnknownOption", {"@sample", "@points", "@out.csv", "--fast"}, "--fast"},
        TErrorCase{"MissingPoints", {"@sample", "@none.csv", "@out.csv"}, "none.csv: no such file"},
        TErrorCase{"BadPoints", {"@sample", "@bad.csv", "@out.csv"}, "bad.csv:3: bad pixelY \"x\""},
        TErrorCase{"BrokenImage", {"@broken.bmp", "@points", "@out.csv"}, "broken.bmp"},
        TErrorCase{"NoMapForQgis",
                   {"@sample", "@nomap.csv", "@out.points"},
                   "point 1 has no map coordinates"},
        TErrorCase{
            "UnwritableOutput", {"@sample", "@points", "@missing/out.csv"}, "missing/out.csv"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
