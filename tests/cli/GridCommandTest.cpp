// End-to-end runs of findcp grid on a generated sheet, with GDAL as the judge of the VRT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "Binarize.h"
#include "CommandCapture.h"
#include "ControlPointFiles.h"
#include "FindcpRun.h"
#include "KavroGraph.h"
#include "SheetGenerator.h"
#include "TempDir.h"

namespace {

constexpr double kStep = 1000;  // metres between grid lines
constexpr double kSouthWestX = 431000;
constexpr double kSouthWestY = 5212000;

TSheetShape GridSheetShape() {
  return {.Width = 900, .Height = 700, .StepX = 110, .StepY = 110, .Turn = 3, .Warp = 1};
}

// The sheet, saved as sheet.png in Dir, and its crossings.
std::vector<TSheetCrossing> SaveSheet(const TTempDir& Dir) {
  TSheet Sheet = DrawSheet(GridSheetShape());
  SaveImageFile(Sheet.Image, Dir.File("sheet.png"));
  return Sheet.Crossings;
}

// "X,Y=E,N" for crossing (I, J), the pick a few pixels off.
std::string LabelAt(const std::vector<TSheetCrossing>& Crossings, int32_t I, int32_t J) {
  for (const TSheetCrossing& C : Crossings)
    if (C.I == I && C.J == J)
      return std::to_string(std::lround(C.Pixel.X) - 2) + "," +
             std::to_string(std::lround(C.Pixel.Y) + 3) + "=" +
             FormatNumber(kSouthWestX + I * kStep) + "," + FormatNumber(kSouthWestY + J * kStep);
  ADD_FAILURE() << "no crossing (" << I << ", " << J << ")";
  return {};
}

std::vector<std::string> GridArgs(const TTempDir& Dir, const std::vector<TSheetCrossing>& Crossings,
                                  const std::string& Out) {
  return {"grid",      Dir.File("sheet.png"),    Dir.File(Out), "--label", LabelAt(Crossings, 1, 1),
          "--label",   LabelAt(Crossings, 4, 2), "--step",      "1000",    "--crs",
          "EPSG:32633"};
}

struct TFormatCase {
  const char* Name;
  const char* Out;
};

class GridCommandFormatTest : public testing::TestWithParam<TFormatCase> {};

TEST_P(GridCommandFormatTest, WritesEveryCrossingAndOneSummaryLine) {
  TTempDir Dir;
  const std::vector<TSheetCrossing> Crossings = SaveSheet(Dir);
  const TRun Run = RunFindcp(GridArgs(Dir, Crossings, GetParam().Out));
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "");
  const std::string Summary =
      "labelled " + std::to_string(Crossings.size()) + " crossings, 0 disabled, poly2 RMS 0.";
  EXPECT_TRUE(Run.Err.starts_with(Summary)) << Run.Err;
  EXPECT_TRUE(Run.Err.ends_with(" px\n")) << Run.Err;
  EXPECT_EQ(std::count(Run.Err.begin(), Run.Err.end(), '\n'), 1);

  const std::string Out = Dir.File(GetParam().Out);
  if (*PointsFileFormatOf(Out) == TPointsFileFormat::pfVrt) {
    const std::string Vrt = ReadFileBytes(Out);
    EXPECT_NE(Vrt.find("<GCPList Projection=\"EPSG:32633\">"), std::string::npos);
    EXPECT_NE(Vrt.find(">sheet.png</SourceFilename>"), std::string::npos) << Vrt;
    size_t Gcps = 0;
    for (size_t At = Vrt.find("<GCP "); At != std::string::npos; At = Vrt.find("<GCP ", At + 1))
      ++Gcps;
    EXPECT_EQ(Gcps, Crossings.size());
    return;
  }
  const TControlPointTable Table = ReadControlPoints(Out);
  ASSERT_EQ(Table.Size(), Crossings.size());
  // North row first: the first point is the north-west crossing, the last the south-east one.
  const TSheetCrossing& NorthEast = Crossings.back();
  EXPECT_EQ(Table.At(0).Map, (TMapPoint{kSouthWestX, kSouthWestY + NorthEast.J * kStep}));
  EXPECT_EQ(Table.Points().back().Map, (TMapPoint{kSouthWestX + NorthEast.I * kStep, kSouthWestY}));
  for (const TTablePoint& P : Table.Points()) EXPECT_TRUE(P.Enabled);
}

INSTANTIATE_TEST_SUITE_P(Formats, GridCommandFormatTest,
                         testing::Values(TFormatCase{"QgisPoints", "out.points"},
                                         TFormatCase{"Csv", "out.csv"},
                                         TFormatCase{"Vrt", "out.vrt"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Bad arguments and contradicting labels exit 2 with one line naming the argument or label,
// and write nothing.
struct TRefusalCase {
  const char* Name;
  std::vector<std::string> Change;  // replaces the arguments from the fourth on
  const char* Error;
};

const TRefusalCase kRefusalCases[] = {
    {"HalfAStep",
     {"--label", "100,100=431000,5212000", "--label", "300,300=432500,5212000", "--step", "1000"},
     "findcp: label 2 (300,300=432500,5212000): its map coordinates lie 1.50 by 0.00 steps from "
     "label 1's, not a whole number of steps\n"},
    {"BadLabel",
     {"--label", "100,100", "--label", "300,300=432000,5212000", "--step", "1000"},
     "findcp: --label 100,100: expected X,Y=E,N (pixel, then map coordinates)\n"},
    {"OneLabel",
     {"--label", "100,100=431000,5212000", "--step", "1000"},
     "findcp: grid: expected at least two --label X,Y=E,N\n"},
    {"NoStep",
     {"--label", "100,100=431000,5212000", "--label", "300,300=432000,5212000"},
     "findcp: grid: missing --step D\n"},
    {"BadStep",
     {"--label", "100,100=431000,5212000", "--label", "300,300=432000,5212000", "--step", "-5"},
     "findcp: --step -5: expected a positive number of map units\n"},
    {"UnknownTransform",
     {"--label", "100,100=431000,5212000", "--label", "300,300=432000,5212000", "--step", "1000",
      "--transform", "spline"},
     "findcp: --transform spline: expected helmert, affine, poly2, poly3, projective or tps\n"},
};

class GridCommandRefusalTest : public testing::TestWithParam<TRefusalCase> {};

TEST_P(GridCommandRefusalTest, ExitsTwoNamingTheCulprit) {
  TTempDir Dir;
  SaveSheet(Dir);
  std::vector<std::string> Args = {"grid", Dir.File("sheet.png"), Dir.File("out.csv")};
  Args.insert(Args.end(), GetParam().Change.begin(), GetParam().Change.end());
  const TRun Run = RunFindcp(Args);
  EXPECT_EQ(Run.Status, 2);
  EXPECT_EQ(Run.Err, GetParam().Error);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("out.csv")));
}

INSTANTIATE_TEST_SUITE_P(Arguments, GridCommandRefusalTest, testing::ValuesIn(kRefusalCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(GridCommandTest, NamesAMissingImage) {
  TTempDir Dir;
  const TRun Run = RunFindcp({"grid", Dir.File("none.png"), Dir.File("out.csv"), "--label",
                              "1,1=0,0", "--label", "9,9=10,0", "--step", "10"});
  EXPECT_EQ(Run.Status, 2);
  EXPECT_NE(Run.Err.find(Dir.File("none.png")), std::string::npos) << Run.Err;
  EXPECT_EQ(std::count(Run.Err.begin(), Run.Err.end(), '\n'), 1);
}

// The crossings of a points file against Crossings: the mean error.
double MeanError(const std::string& File, const std::vector<TSheetCrossing>& Crossings) {
  const TControlPointTable Table = ReadControlPoints(File);
  double Sum = 0;
  for (const TTablePoint& P : Table.Points())
    for (const TSheetCrossing& C : Crossings)
      if (*P.Map == TMapPoint{kSouthWestX + C.I * kStep, kSouthWestY + C.J * kStep})
        Sum += std::hypot(P.Pixel.X - C.Pixel.X, P.Pixel.Y - C.Pixel.Y);
  EXPECT_EQ(Table.Size(), Crossings.size()) << File;
  return Sum / std::max<size_t>(1, Table.Size());
}

// An unturned gray scan whose pixels are as dark as the share of them the ink covers: binarised by
// findcp, its crossings are placed from the gray, to a fraction of a pixel that the binary raster
// alone (binarised the same way beforehand) does not carry.
TEST(GridCommandTest, PlacesCrossingsOnTheGrayOfAScanItBinarises) {
  TTempDir Dir;
  TSheetShape Shape = GridSheetShape();
  Shape.Turn = 0;
  Shape.Warp = 2;
  Shape.Gray = true;
  Shape.AreaCoverage = true;
  TSheet Sheet = DrawSheet(Shape);
  SaveImageFile(Sheet.Image, Dir.File("sheet.png"));
  BinarizeBitmap(Sheet.Image, TBinarizeMethod::Sauvola);
  SaveImageFile(Sheet.Image, Dir.File("binary.png"));
  std::vector<std::string> Args = GridArgs(Dir, Sheet.Crossings, "gray.csv");
  Args.push_back("--binarize=sauvola");
  const TRun Gray = RunFindcp(Args);
  ASSERT_EQ(Gray.Status, 0) << Gray.Err;
  Args = GridArgs(Dir, Sheet.Crossings, "binary.csv");
  Args[1] = Dir.File("binary.png");
  const TRun Binary = RunFindcp(Args);
  ASSERT_EQ(Binary.Status, 0) << Binary.Err;
  const double GrayError = MeanError(Dir.File("gray.csv"), Sheet.Crossings);
  const double BinaryError = MeanError(Dir.File("binary.csv"), Sheet.Crossings);
  EXPECT_LE(GrayError, 0.05);
  EXPECT_GT(BinaryError, 2 * GrayError);
}

// Sheets for GDAL to judge: the clean one, and worn scans (noise, blotches, JPEG) with clutter,
// broken lines and gaps near crossings, as a 1-bit scan and as a gray one that findcp binarises.
struct TJudgedSheet {
  const char* Name;
  TSheetShape Shape;
  bool OneBit;  // thresholded with Otsu's and saved as a 1-bit TIFF; else saved as it is
  std::vector<std::string> Options;
};

TSheetShape WornSheetShape(double Turn, double LineWidth) {
  return {.Width = 900,
          .Height = 700,
          .StepX = 110,
          .StepY = 110,
          .Turn = Turn,
          .Warp = 1,
          .LineWidth = LineWidth,
          .Clutter = true,
          .GapRate = 0.03,
          .Gray = true,
          .Worn = true,
          .NearGapRate = 0.2,
          .Seed = 6};
}

const TJudgedSheet kJudgedSheets[] = {
    {"Clean", GridSheetShape(), false, {}},
    {"WornOneBit", WornSheetShape(-7, 3), true, {}},
    {"WornGrayBinarised", WornSheetShape(4, 2), false, {"--binarize=sauvola"}},
};

class GridCommandGdalTest : public testing::TestWithParam<TJudgedSheet> {};

// GDAL's second-order polynomial over the written GCPs maps true crossings (as GDAL counts
// pixels, from the corner: c + 0.5) to their map coordinates.
TEST_P(GridCommandGdalTest, GdaltransformMapsTrueCrossingsToTheirCoordinates) {
  if (!HaveProgram("gdaltransform")) GTEST_SKIP() << "gdaltransform not found: install gdal-bin";
  TTempDir Dir;
  const TJudgedSheet& Case = GetParam();
  TSheet Sheet = DrawSheet(Case.Shape);
  const std::string Image = Dir.File(Case.OneBit ? "sheet.tif" : "sheet.png");
  if (Case.OneBit) {
    BinarizeBitmap(Sheet.Image, TBinarizeMethod::Otsu);
    SaveImageFile(CodesToOneBit(Sheet.Image), Image);
  } else {
    SaveImageFile(Sheet.Image, Image);
  }
  std::vector<TSheetCrossing> Crossings;
  for (const TSheetCrossing& C : Sheet.Crossings)
    if (!C.Erased) Crossings.push_back(C);
  std::vector<std::string> Args = {"grid",
                                   Image,
                                   Dir.File("sheet.vrt"),
                                   "--label",
                                   LabelAt(Crossings, 1, 1),
                                   "--label",
                                   LabelAt(Crossings, 4, 2),
                                   "--step",
                                   "1000",
                                   "--crs",
                                   "EPSG:32633"};
  Args.insert(Args.end(), Case.Options.begin(), Case.Options.end());
  const TRun Run = RunFindcp(Args);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  std::string Input;
  for (const TSheetCrossing& C : Crossings)
    Input += FormatNumber(C.Pixel.X + 0.5) + " " + FormatNumber(C.Pixel.Y + 0.5) + "\n";
  WriteFileBytes(Dir.File("in.txt"), Input);
  const std::string Command =
      "gdaltransform -order 2 '" + Dir.File("sheet.vrt") + "' < '" + Dir.File("in.txt") + "' 2>&1";
  const TCommandCapture Gdal = Capture(Command);
  ASSERT_EQ(Gdal.Status, 0) << Command << "\n" << Gdal.Out;
  std::istringstream Output(Gdal.Out);
  // Under half a pixel on the sheet (110 pixels to 1000 m): the crossings' own errors and what
  // the second-order polynomial cannot follow of the sheet's warp.
  constexpr double kTolerance = 4.5;
  for (const TSheetCrossing& C : Crossings) {
    double X = 0, Y = 0, Z = 0;
    ASSERT_TRUE(Output >> X >> Y >> Z);
    EXPECT_NEAR(X, kSouthWestX + C.I * kStep, kTolerance) << C.I << "," << C.J;
    EXPECT_NEAR(Y, kSouthWestY + C.J * kStep, kTolerance) << C.I << "," << C.J;
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, GridCommandGdalTest, testing::ValuesIn(kJudgedSheets),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
