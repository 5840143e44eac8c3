/*
 * Exercises the readers and writers of control point files and the number formatting they use.
 * Tests that write do so in a temporary directory of their own: they put bytes there or fill a
 * table, call a reader or writer, then compare the table, the bytes or the error text. Two pixel
 * conventions run through the expected values. Tables and CSV files hold the same pixel numbers,
 * while .points and VRT files hold values half a pixel greater, and .points also negates Y.
 * Parameterized suites cover the file variants, the bad input and the choice of writer by
 * extension.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "ControlPointFiles.h"
#include "KavroGraph.h"
#include "TempDir.h"

namespace {

// The adjacent literals join into one line without breaks, which the single #CRS line of a points
// file needs.
constexpr const char* kUtm33Wkt =
    "PROJCS[\"WGS 84 / UTM zone 33N\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS "
    "84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER["
    "\"central_meridian\",15],PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\","
    "500000],PARAMETER[\"false_northing\",0],UNIT[\"metre\",1],AUTHORITY[\"EPSG\",\"32633\"]]";

// Written the way QGIS's Georeferencer writes a points file: the CRS line, 17 decimals with
// trailing zeros dropped, corner-based pixel positions with Y negative down the image, and
// residuals of 0 while there are too few enabled points for the transform.
const std::string kQgisFile = std::string("#CRS: ") + kUtm33Wkt +
                              "\n"
                              "mapX,mapY,pixelX,pixelY,enable,dX,dY,residual\n"
                              "412000,5436000,300.75,-296,1,0,0,0\n"
                              "412987.65432099997997284,5434123.45669999998062849,"
                              "1234.56789000000003398,-907.12345600000003287,1,0,0,0\n"
                              "413000,5435000,777.25,-1500.75,0,0,0,0\n";

// Byte equality guards the number format, the CRS line and the half-pixel shift in both
// directions. Pixel 300.75,-296 is read as 300.75 - 0.5 = 300.25 and 296 - 0.5 = 295.5, and
// writing has to undo exactly that.
TEST(QgisPointsTest, AQgisFileReadsAndWritesBackUnchanged) {
  TTempDir Dir;
  WriteFileBytes(Dir.File("in.points"), kQgisFile);
  const TControlPointTable Table = ReadQgisPoints(Dir.File("in.points"));
  EXPECT_EQ(Table.Crs(), kUtm33Wkt);
  ASSERT_EQ(Table.Size(), 3u);
  EXPECT_EQ(Table.At(0), (TTablePoint{1, {300.25, 295.5}, TMapPoint{412000, 5436000}, true}));
  EXPECT_EQ(Table.At(2), (TTablePoint{3, {776.75, 1500.25}, TMapPoint{413000, 5435000}, false}));
  WriteQgisPoints(Dir.File("out.points"), Table);
  EXPECT_EQ(ReadFileBytes(Dir.File("out.points")), kQgisFile);
}

struct TLoadCase {
  const char* Name;
  std::string Text;
};

// Each variant must give the same table, so a new one needs only its text, holding the two points
// that the test expects.
class QgisPointsLoadTest : public testing::TestWithParam<TLoadCase> {};

// The same two points however QGIS wrote them.
TEST_P(QgisPointsLoadTest, LoadsEveryQgisVariant) {
  TTempDir Dir;
  WriteFileBytes(Dir.File("in.points"), GetParam().Text);
  const TControlPointTable Table = ReadQgisPoints(Dir.File("in.points"));
  ASSERT_EQ(Table.Size(), 2u);
  // 10.5,-20.5 in the text becomes 10,20 here, and the numbers 1 and 2 follow the row order, as
  // the format has no number column.
  EXPECT_EQ(Table.At(0), (TTablePoint{1, {10, 20}, TMapPoint{1000, 2000}, true}));
  EXPECT_EQ(Table.At(1), (TTablePoint{2, {30.25, 40}, TMapPoint{-3.5, 4.25}, false}));
}

// Between them the variants leave out the residual columns and the CRS line, name the pixel
// columns sourceX and sourceY, end lines with CRLF, start with a byte order mark, leave the CRS
// empty and put a blank line between rows.
INSTANTIATE_TEST_SUITE_P(
    Variants, QgisPointsLoadTest,
    testing::Values(
        TLoadCase{
            "NoResidualsNoCrs",
            "mapX,mapY,pixelX,pixelY,enable\n1000,2000,10.5,-20.5,1\n-3.5,4.25,30.75,-40.5,0\n"},
        TLoadCase{"SourceColumnsAndCrlf",
                  "#CRS: EPSG:32633\r\nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual\r\n"
                  "1000,2000,10.5,-20.5,1,0.1,0.2,0.3\r\n-3.5,4.25,30.75,-40.5,0,0,0,0\r\n"},
        TLoadCase{"EmptyCrsAndBom",
                  "\xEF\xBB\xBF#CRS: \nmapX,mapY,pixelX,pixelY,enable,dX,dY,residual\n"
                  "1000,2000,10.5,-20.5,1,0,0,0\n\n-3.5,4.25,30.75,-40.5,0,0,0,0\n"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The first three points fit exactly at one map unit per pixel with Y reversed, which would put
// pixel 5,5 at 105,195. The fourth is given 193 instead, so the fit cannot be exact and the
// residuals written for it are not 0.
TEST(QgisPointsTest, ResidualsComeFromTheTablesFit) {
  TTempDir Dir;
  TControlPointTable Table;
  Table.SetTransform(TTransformType::ttHelmert);
  // Number 0 asks the table for its next free number.
  Table.Add(TTablePoint{0, {0, 0}, TMapPoint{100, 200}, true});
  Table.Add(TTablePoint{0, {10, 0}, TMapPoint{110, 200}, true});
  Table.Add(TTablePoint{0, {0, 10}, TMapPoint{100, 190}, true});
  Table.Add(TTablePoint{0, {5, 5}, TMapPoint{105, 195 - 2}, true});
  WriteQgisPoints(Dir.File("out.points"), Table);
  const TFitResult Fit = FitTransform(Table);
  const std::string Text = ReadFileBytes(Dir.File("out.points"));
  // The expected row is built from a separate fit of the same table, so the writer must use the
  // table's own transform and the QGIS number format.
  const std::string Last = "105,193,5.5,-5.5,1," + FormatQgisNumber(Fit.Residuals[3]->Dx) + "," +
                           FormatQgisNumber(Fit.Residuals[3]->Dy) + "," +
                           FormatQgisNumber(Fit.Residuals[3]->Length) + "\n";
  EXPECT_TRUE(Text.ends_with(Last)) << Text;
  EXPECT_GT(Fit.Residuals[3]->Dy, 0.5);  // the map puts it lower than it is
}

// The refusal must come without harm to an existing file: the old bytes are still there after the
// error.
TEST(QgisPointsTest, APointWithoutMapCoordinatesIsRefusedAndTheOldFileKept) {
  TTempDir Dir;
  WriteFileBytes(Dir.File("out.points"), "old");
  TControlPointTable Table;
  Table.Add(TPointF{1, 2});
  try {
    WriteQgisPoints(Dir.File("out.points"), Table);
    // FAIL returns from the test, so the check of the old bytes is reached only after the expected
    // error.
    FAIL() << "no error";
  } catch (const EControlPointFileError& Error) {
    EXPECT_NE(std::string(Error.what()).find("point 1 has no map coordinates"), std::string::npos);
  }
  EXPECT_EQ(ReadFileBytes(Dir.File("out.points")), "old");
}

TEST(CsvPointsTest, WritesAndReadsBack) {
  TTempDir Dir;
  TControlPointTable Table;
  Table.SetTransform(TTransformType::ttHelmert);
  Table.Add(TTablePoint{0, {0, 0}, TMapPoint{100, 200}, true});
  Table.Add(TPointF{7, 8});
  Table.Add(TTablePoint{0, {10, 0}, TMapPoint{110, 200}, true});
  Table.Add(TTablePoint{0, {0.1, 1e-7}, TMapPoint{412000.123456789, 5436000.000001}, false});
  // Takes a row index, not a point number: row 1 is point 2, which leaves the numbers 1, 3 and 4.
  // The file must keep that gap instead of counting rows.
  Table.Remove(1);
  WriteCsvPoints(Dir.File("out.csv"), Table);
  const std::string Text = ReadFileBytes(Dir.File("out.csv"));
  EXPECT_TRUE(
      Text.starts_with("number,pixelX,pixelY,mapX,mapY,enabled,dX,dY,residual\n1,0,0,100,200,1,"))
      << Text;
  // 1e-7 is written out as 0.0000001, without an exponent, and the pixel position is not shifted
  // by half a pixel as it is in .points.
  EXPECT_NE(Text.find("\n4,0.1,0.0000001,412000.123456789,5436000.000001,0,"), std::string::npos);
  const TControlPointTable Back = ReadCsvPoints(Dir.File("out.csv"));
  EXPECT_EQ(Back.Points(), Table.Points());
  // The next number is not a column of the file; after reading it is one more than the highest
  // number there, 4 + 1.
  EXPECT_EQ(Back.NextNumber(), 5);

  Table.Add(TPointF{7, 8});
  Table.SetTransform(TTransformType::ttAffine);  // two enabled points: no fit, no residuals
  WriteCsvPoints(Dir.File("out.csv"), Table);
  // Unknown map coordinates and residuals are empty fields in CSV, where a .points file has
  // residuals of 0.
  EXPECT_TRUE(ReadFileBytes(Dir.File("out.csv")).ends_with("\n5,7,8,,,1,,,\n"));
}

// Columns are found by their header names. The unknown column note is ignored, spaces around 10
// are dropped, and without an enabled column the points count as enabled. Empty mapX and mapY,
// quoted or not, mean a point without map coordinates.
TEST(CsvPointsTest, ReadsQuotedFieldsAndColumnsInAnyOrder) {
  TTempDir Dir;
  WriteFileBytes(Dir.File("in.csv"),
                 "\"pixelY\",\"pixelX\",\"number\",\"mapX\",\"mapY\",\"note\"\n"
                 "\"20\", 10 ,\"3\",\"\",\"\",\"a \"\"quoted\"\", text\"\n"
                 "40,30,9,1.5,-2.5,\n");
  const TControlPointTable Table = ReadCsvPoints(Dir.File("in.csv"));
  ASSERT_EQ(Table.Size(), 2u);
  EXPECT_EQ(Table.At(0), (TTablePoint{3, {10, 20}, std::nullopt, true}));
  EXPECT_EQ(Table.At(1), (TTablePoint{9, {30, 40}, TMapPoint{1.5, -2.5}, true}));
}

struct TBadCase {
  const char* Name;
  const char* FileName;
  std::string Text;
  const char* Message;  // after "FILE"
};

// Goes through ReadControlPoints, so the extension in FileName also picks the reader that has to
// complain.
class BadPointsFileTest : public testing::TestWithParam<TBadCase> {};

TEST_P(BadPointsFileTest, NamesTheFileAndLine) {
  TTempDir Dir;
  const std::string File = Dir.File(GetParam().FileName);
  WriteFileBytes(File, GetParam().Text);
  try {
    ReadControlPoints(File);
    FAIL() << "no error";
  } catch (const EControlPointFileError& Error) {
    // The whole text is compared, so a change of wording in a reader has to be made in the cases
    // too.
    EXPECT_EQ(std::string(Error.what()), File + GetParam().Message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadPointsFileTest,
    testing::Values(
        TBadCase{"Empty", "a.csv", "",
                 ": no header line (number,pixelX,pixelY,mapX,mapY,enabled,dX,dY,residual)"},
        TBadCase{"OnlyCrs", "a.points", "#CRS: EPSG:4326\n",
                 ": no header line (mapX,mapY,pixelX,pixelY,enable,dX,dY,residual)"},
        TBadCase{"MissingColumn", "a.points", "mapX,mapY,pixelX,enable\n",
                 ":1: the header has no column pixelY"},
        TBadCase{"BadNumber", "a.csv", "number,pixelX,pixelY,mapX,mapY\n1,2,3,4,5\n2,x7,3,4,5\n",
                 ":3: bad pixelX \"x7\""},
        TBadCase{"NotANumber", "a.points", "mapX,mapY,pixelX,pixelY\n1,nan,2,3\n",
                 ":2: bad mapY \"nan\""},
        TBadCase{"MissingPixel", "a.csv", "pixelX,pixelY,mapX,mapY\n,3,4,5\n",
                 ":2: missing pixelX"},
        TBadCase{"FieldCount", "a.csv", "pixelX,pixelY,mapX,mapY\n\n1,2,3\n",
                 ":3: 3 fields where the header has 4"},
        TBadCase{"OpenQuote", "a.csv", "pixelX,pixelY,mapX,mapY\n\"1,2,3,4\n",
                 ":2: unterminated or misplaced quote"},
        TBadCase{"HalfMap", "a.csv", "pixelX,pixelY,mapX,mapY\n1,2,3,\n",
                 ":2: mapX and mapY must both be given or both empty"},
        TBadCase{"BadFlag", "a.points", "mapX,mapY,pixelX,pixelY,enable\n1,2,3,4,yes\n",
                 ":2: bad enable \"yes\" (1 or 0)"},
        TBadCase{"RepeatedNumber", "a.csv", "number,pixelX,pixelY,mapX,mapY\n4,1,1,,\n4,2,2,,\n",
                 ":3: control point number 4 is used twice"},
        TBadCase{"BadNumberColumn", "a.csv", "number,pixelX,pixelY,mapX,mapY\n0,1,1,,\n",
                 ":2: bad number \"0\""},
        TBadCase{"Binary", "a.csv", std::string("pixelX\0", 7), ": not a text file"},
        TBadCase{"WrongExtension", "a.txt", "pixelX,pixelY,mapX,mapY\n",
                 ": control points are read from .points or .csv files"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A file that cannot be opened gives the same exception type as one with bad content, so callers
// need a single handler.
TEST(PointsFileTest, MissingFile) {
  EXPECT_THROW(ReadQgisPoints("/nonexistent/a.points"), EControlPointFileError);
}

struct TWorldNameCase {
  const char* Image;
  const char* World;
};

// Compares names only; none of the images has to exist.
class WorldFileNameTest : public testing::TestWithParam<TWorldNameCase> {};

TEST_P(WorldFileNameTest, FollowsTheImageExtension) {
  EXPECT_EQ(WorldFileName(GetParam().Image), GetParam().World);
}

// Known extensions give their first and last letters plus w, so jpg and jpeg both end in jgw; the
// rest, and a name without extension, get wld. The directory and base name are kept, and JPG in
// capitals still gives a lower-case jgw.
INSTANTIATE_TEST_SUITE_P(
    Names, WorldFileNameTest,
    testing::Values(TWorldNameCase{"map.bmp", "map.bpw"},
                    TWorldNameCase{"dir/map.JPG", "dir/map.jgw"},
                    TWorldNameCase{"map.jpeg", "map.jgw"}, TWorldNameCase{"map.gif", "map.gfw"},
                    TWorldNameCase{"map.tif", "map.tfw"}, TWorldNameCase{"map.tiff", "map.tfw"},
                    TWorldNameCase{"map.png", "map.pgw"}, TWorldNameCase{"map.dat", "map.wld"},
                    TWorldNameCase{"map.jp2", "map.wld"}, TWorldNameCase{"map", "map.wld"}));

// Three points fix an affine transform exactly, so the file must return the coefficients used to
// make them.
TEST(WorldFileTest, SixLinesOfTheAffineFit) {
  TTempDir Dir;
  TControlPointTable Table;
  for (const TPointF P : {TPointF{0, 0}, TPointF{100, 0}, TPointF{0, 100}})
    Table.Add(TTablePoint{0, P, TMapPoint{1000 + 2 * P.X + 0.5 * P.Y, 5000 + 0.25 * P.X - 2 * P.Y},
                          true});
  const TFitResult Fit = FitTransform(Table);
  ASSERT_TRUE(Fit.Transform);
  WriteWorldFile(Dir.File("map.bpw"), *Fit.Transform);
  std::istringstream Lines(ReadFileBytes(Dir.File("map.bpw")));
  // World file order: the change of X and Y per column, then of X and Y per row, then the map
  // position of the centre of the top-left pixel. That is pixel 0,0 of the table, so 1000 and 5000
  // appear unshifted.
  const double Want[] = {2, 0.25, 0.5, -2, 1000, 5000};
  for (const double W : Want) {
    double Value = 0;
    ASSERT_TRUE(Lines >> Value);
    EXPECT_NEAR(Value, W, 1e-9);
  }
  Table.SetTransform(TTransformType::ttProjective);
  // This point lies on the same affine map, 1000 + 200 + 50 = 1250 and 5000 + 25 - 200 = 4825. The
  // refusal therefore depends on the kind of transform, not on how well the points fit, and it
  // leaves no file behind.
  Table.Add(TTablePoint{0, {100, 100}, TMapPoint{1250, 4825}, true});
  EXPECT_THROW(WriteWorldFile(Dir.File("p.wld"), *FitTransform(Table).Transform),
               EControlPointFileError);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("p.wld")));
}

struct TByExtensionCase {
  const char* Name;
  const char* FileName;
  const char* TableStart;   // of the file the table of one point gives
  const char* PixelsStart;  // of the file the position of that point gives
  bool AsksImage;
};

// GoogleTest builds a new fixture for each test, so ImageAsked starts at 0 every time.
class WriteByExtensionTest : public testing::TestWithParam<TByExtensionCase> {
 protected:
  TTempDir Dir;
  TBitmap Image{8, 6, TPixelFormat::pf24bit};
  int ImageAsked = 0;
  // Counts the calls: only a .vrt asks for the image.
  TVrtImageSource VrtImage() {
    return [this] {
      ++ImageAsked;
      return DescribeVrtImage(Dir.File("scan.bmp"), Image);
    };
  }
};

TEST_P(WriteByExtensionTest, TableGoesToTheWriterOfItsExtension) {
  TControlPointTable Table;
  Table.Add(TTablePoint{0, {1, 2}, TMapPoint{1000, 2000}, true});
  const std::string File = Dir.File(GetParam().FileName);
  WriteControlPoints(File, Table, VrtImage());
  // Only the start is compared, as a VRT goes on with the description of the image.
  EXPECT_TRUE(ReadFileBytes(File).starts_with(GetParam().TableStart)) << ReadFileBytes(File);
  EXPECT_EQ(ImageAsked, GetParam().AsksImage ? 1 : 0);
}

// Bare pixel positions have no map side: .points leaves mapX and mapY empty and disables the row,
// CSV shrinks to x,y, and a VRT GCP has no X and Y.
TEST_P(WriteByExtensionTest, PixelPointsGoToTheWriterOfTheirExtension) {
  const std::string File = Dir.File(GetParam().FileName);
  WritePixelPoints(File, {{1, 2}}, VrtImage());
  EXPECT_TRUE(ReadFileBytes(File).starts_with(GetParam().PixelsStart)) << ReadFileBytes(File);
  EXPECT_EQ(ImageAsked, GetParam().AsksImage ? 1 : 0);
}

// Pixel 1,2 shifted to the corner and with Y negated; a single point gives no fit, hence the
// zeros.
constexpr const char* kQgisTable =
    "mapX,mapY,pixelX,pixelY,enable,dX,dY,residual\n1000,2000,1.5,-2.5,1,0,0,0\n";
constexpr const char* kQgisPixels =
    "mapX,mapY,pixelX,pixelY,enable,dX,dY,residual\n,,1.5,-2.5,0,0,0,0\n";

// A VRT shifts by half a pixel but keeps Line positive, so 1,2 becomes 1.5 and 2.5. Capitals shows
// that the case of the extension does not matter.
INSTANTIATE_TEST_SUITE_P(
    Extensions, WriteByExtensionTest,
    testing::Values(TByExtensionCase{"Points", "out.points", kQgisTable, kQgisPixels, false},
                    TByExtensionCase{"Csv", "out.csv",
                                     "number,pixelX,pixelY,mapX,mapY,enabled,dX,dY,residual\n"
                                     "1,1,2,1000,2000,1,,,\n",
                                     "x,y\n1,2\n", false},
                    TByExtensionCase{
                        "Vrt", "out.vrt",
                        "<VRTDataset rasterXSize=\"8\" rasterYSize=\"6\">\n  <GCPList>\n"
                        "    <GCP Id=\"1\" Pixel=\"1.5\" Line=\"2.5\" X=\"1000\" Y=\"2000\"/>\n",
                        "<VRTDataset rasterXSize=\"8\" rasterYSize=\"6\">\n  <GCPList>\n"
                        "    <GCP Id=\"1\" Pixel=\"1.5\" Line=\"2.5\"/>\n",
                        true},
                    TByExtensionCase{"Capitals", "OUT.Points", kQgisTable, kQgisPixels, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TUnknownFormatCase {
  const char* Name;
  const char* FileName;
};

class UnknownPointsFormatTest : public testing::TestWithParam<TUnknownFormatCase> {};

// One message for every writer, nothing written and no image asked for.
TEST_P(UnknownPointsFormatTest, IsRefusedBeforeAnythingIsWritten) {
  TTempDir Dir;
  const std::string File = Dir.File(GetParam().FileName);
  const std::string Message = File + ": unknown point file format (.csv, .points or .vrt)";
  // A logic_error is not caught below, so asking for the image would fail the test instead of
  // passing as a refusal.
  const TVrtImageSource NoImage = []() -> TVrtImage { throw std::logic_error("image asked"); };
  const auto ExpectRefused = [&](const std::function<void()>& Write) {
    try {
      Write();
      // Unlike FAIL, this does not return, so the check for a stray file still runs.
      ADD_FAILURE() << "no error";
    } catch (const EControlPointFileError& Error) {
      EXPECT_EQ(std::string(Error.what()), Message);
    }
    EXPECT_FALSE(std::filesystem::exists(File));
  };
  ExpectRefused([&] { RequirePointsFileFormat(File); });
  ExpectRefused([&] { WriteControlPoints(File, TControlPointTable(), NoImage); });
  ExpectRefused([&] { WritePixelPoints(File, {{1, 2}}, NoImage); });
}

// Only the last extension counts, which is why points.vrt.bak is refused.
INSTANTIATE_TEST_SUITE_P(Names, UnknownPointsFormatTest,
                         testing::Values(TUnknownFormatCase{"Text", "points.txt"},
                                         TUnknownFormatCase{"NoExtension", "points"},
                                         TUnknownFormatCase{"VrtNotLast", "points.vrt.bak"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// FormatNumber gives 0.1 in its short form, while FormatQgisNumber goes to 17 decimals and shows
// the binary value's tail. At 17 decimals -1e-30 rounds to zero and must lose its sign.
TEST(NumberFormatTest, FullPrecisionWithoutExponents) {
  EXPECT_EQ(FormatNumber(0.1), "0.1");
  EXPECT_EQ(FormatNumber(-0.0), "0");
  EXPECT_EQ(FormatNumber(1e21), "1000000000000000000000");
  EXPECT_EQ(FormatQgisNumber(0.1), "0.10000000000000001");
  EXPECT_EQ(FormatQgisNumber(-1e-30), "0");
  EXPECT_EQ(FormatQgisNumber(-296), "-296");
}

// The sign depends on the rounded digits: -0.0004 to 3 decimals is 0.000, but -0.0006 rounds to
// -0.001 and keeps it, as does -100.0004.
TEST(NumberFormatTest, FixedDecimalsShowNoNegativeZero) {
  struct TCase {
    double Value;
    int Decimals;
    const char* Text;
  };
  for (const TCase& C : {TCase{-0.0004, 3, "0.000"}, TCase{-0.0, 2, "0.00"},
                         TCase{-0.0006, 3, "-0.001"}, TCase{-0.4, 0, "0"}, TCase{-12.5, 1, "-12.5"},
                         TCase{1.2345, 2, "1.23"}, TCase{-100.0004, 3, "-100.000"}})
    EXPECT_EQ(FormatFixed(C.Value, C.Decimals), C.Text) << C.Value << " to " << C.Decimals;
}

}  // namespace
