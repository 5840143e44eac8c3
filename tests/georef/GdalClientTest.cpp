// The written VRT files read by GDAL's own programs, an independent client: gdalinfo lists the
// GCPs, gdaltransform's polynomial fits agree with ours, gdalwarp georeferences the image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "CommandCapture.h"
#include "ControlPointFiles.h"
#include "KavroGraph.h"
#include "TempDir.h"

namespace {

bool HaveGdal() {
  return std::system(
             "{ command -v gdalinfo && command -v gdaltransform && command -v gdalwarp;"
             " } >/dev/null 2>&1") == 0;
}

#define SKIP_WITHOUT_GDAL()                                                                   \
  if (!HaveGdal())                                                                            \
  GTEST_SKIP() << "gdalinfo, gdaltransform or gdalwarp not found: install gdal-bin to check " \
                  "the written files with GDAL"

std::string Quote(const std::string& Text) {
  return "'" + Text + "'";
}

// Standard output and error of Command, which must succeed.
std::string CheckedOutput(const std::string& Command) {
  const TCommandCapture Run = Capture(Command + " 2>&1");
  EXPECT_EQ(Run.Status, 0) << Command << "\n" << Run.Out;
  return Run.Out;
}

// Picks scattered over a 240 by 180 image, off a rotated grid by up to a pixel, with map
// coordinates in metres.
TControlPointTable ScatteredTable() {
  TControlPointTable Table;
  Table.SetCrs("EPSG:32633");
  const double Angle = 1.5 * M_PI / 180;
  for (int I = 0; I < 9; ++I) {
    const double Col = 20 + 100 * (I % 3) + 0.37 * I;
    const double Row = 15 + 70 * (I / 3) - 0.21 * I;
    const double X = 412000 + 3.3 * (std::cos(Angle) * Col + std::sin(Angle) * Row);
    const double Y = 5436000 + 3.3 * (std::sin(Angle) * Col - std::cos(Angle) * Row);
    Table.Add(TControlPoint{0,
                            {Col + std::sin(I * 1.7), Row + std::cos(I * 2.3)},
                            TMapPoint{std::round(X), std::round(Y)},
                            true});
  }
  Table.SetEnabled(4, false);
  Table.Add(TPointF{120, 90});  // no map coordinates: no GCP
  return Table;
}

// Writes a 240 by 180 image in Dir/img and the table's VRT in Dir/out.
std::string WriteScatteredVrt(const TTempDir& Dir, const TControlPointTable& Table) {
  std::filesystem::create_directories(Dir.File("img"));
  std::filesystem::create_directories(Dir.File("out"));
  TBitmap Image(240, 180, TPixelFormat::pf8bit);
  Image.SetPalette({{255, 255, 255}, {0, 0, 0}});
  for (int32_t Y = 0; Y < 180; ++Y) Image.ScanLine(Y)[Y] = 1;
  SaveImageFile(Image, Dir.File("img/scan.bmp"));
  const std::string Vrt = Dir.File("out/scan.vrt");
  WriteVrt(Vrt, Table, DescribeVrtImage(Dir.File("img/scan.bmp"), Image));
  return Vrt;
}

TEST(GdalClientTest, GdalinfoListsEveryEnabledPoint) {
  SKIP_WITHOUT_GDAL();
  TTempDir Dir;
  const TControlPointTable Table = ScatteredTable();
  const std::string Vrt = WriteScatteredVrt(Dir, Table);
  EXPECT_NE(ReadFileBytes(Vrt).find("relativeToVRT=\"1\">../img/scan.bmp<"), std::string::npos);

  const std::string Info = CheckedOutput("gdalinfo -checksum " + Quote(Vrt));
  EXPECT_NE(Info.find("Size is 240, 180"), std::string::npos) << Info;
  EXPECT_NE(Info.find("ColorInterp=Palette"), std::string::npos);
  EXPECT_NE(Info.find("ID[\"EPSG\",32633]"), std::string::npos);
  // The VRT shows the image's own pixels.
  const std::string Direct = CheckedOutput("gdalinfo -checksum " + Quote(Dir.File("img/scan.bmp")));
  const size_t At = Info.find("Checksum=");
  ASSERT_NE(At, std::string::npos) << Info;
  EXPECT_NE(Direct.find(Info.substr(At, Info.find('\n', At) - At)), std::string::npos);

  std::istringstream Lines(Info);
  std::string Line;
  size_t Index = 0;
  while (std::getline(Lines, Line)) {
    int Gcp = 0;
    int Id = 0;
    if (std::sscanf(Line.c_str(), "GCP[%d]: Id=%d", &Gcp, &Id) != 2) continue;
    ASSERT_TRUE(std::getline(Lines, Line));
    double Pixel = 0, LineY = 0, X = 0, Y = 0;
    ASSERT_EQ(std::sscanf(Line.c_str(), " (%lf,%lf) -> (%lf,%lf", &Pixel, &LineY, &X, &Y), 4);
    while (!Table.At(Index).Enabled || !Table.At(Index).Map) ++Index;
    const TControlPoint& P = Table.At(Index++);
    EXPECT_EQ(Id, P.Number);
    EXPECT_NEAR(Pixel, P.Pixel.X + 0.5, 1e-9);
    EXPECT_NEAR(LineY, P.Pixel.Y + 0.5, 1e-9);
    EXPECT_EQ(X, P.Map->X);
    EXPECT_EQ(Y, P.Map->Y);
  }
  EXPECT_EQ(Index, 9u);  // the eight enabled points with map coordinates, the ninth skipped
}

struct TOrderCase {
  const char* Name;
  int Order;
  TTransformType Type;
};

class GdaltransformTest : public testing::TestWithParam<TOrderCase> {};

TEST_P(GdaltransformTest, AgreesWithOurPolynomialFit) {
  SKIP_WITHOUT_GDAL();
  TTempDir Dir;
  TControlPointTable Table = ScatteredTable();
  Table.SetTransform(GetParam().Type);
  const std::string Vrt = WriteScatteredVrt(Dir, Table);
  const TFitResult Fit = FitTransform(Table);
  ASSERT_TRUE(Fit.Transform) << Fit.NoFitReason;
  ASSERT_GT(Fit.Rms, 0.1);  // the points are not on the transform: a real least-squares fit

  std::vector<TPointF> Pixels;
  for (const TControlPoint& P : Table.Points()) Pixels.push_back(P.Pixel);
  Pixels.insert(Pixels.end(), {{0, 0}, {239, 179}, {-0.5, -0.5}, {1000, -300}});
  std::string Input;
  for (const TPointF P : Pixels)
    Input += FormatNumber(P.X + 0.5) + " " + FormatNumber(P.Y + 0.5) + "\n";
  WriteFileBytes(Dir.File("in.txt"), Input);
  std::istringstream Output(CheckedOutput("gdaltransform -order " +
                                          std::to_string(GetParam().Order) + " " + Quote(Vrt) +
                                          " < " + Quote(Dir.File("in.txt"))));
  for (const TPointF P : Pixels) {
    double X = 0, Y = 0, Z = 0;
    ASSERT_TRUE(Output >> X >> Y >> Z);
    const TMapPoint Ours = Fit.Transform->PixelToMap(P);
    EXPECT_NEAR(Ours.X, X, 1e-6 * std::abs(X)) << P.X << "," << P.Y;
    EXPECT_NEAR(Ours.Y, Y, 1e-6 * std::abs(Y)) << P.X << "," << P.Y;
    // Closer than the tolerance asks: to a millimetre on coordinates in the millions.
    EXPECT_NEAR(Ours.X, X, 1e-3);
    EXPECT_NEAR(Ours.Y, Y, 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, GdaltransformTest,
                         testing::Values(TOrderCase{"Affine", 1, TTransformType::ttAffine},
                                         TOrderCase{"Polynomial2", 2,
                                                    TTransformType::ttPolynomial2}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// gdalwarp -order 1 makes a north-up GeoTIFF: its origin is the top-left of the box around the
// image's corners under the affine fit, its pixel size the map length of the image's diagonal
// over its length in pixels.
TEST(GdalClientTest, GdalwarpGeoreferencesTheSampleMap) {
  SKIP_WITHOUT_GDAL();
  TTempDir Dir;
  const std::string Image = SourceDir() + "/resources/sample-map.bmp";
  const TControlPointTable Table = ReadQgisPoints(SourceDir() + "/resources/sample-map.points");
  TBitmap Bitmap;
  ASSERT_TRUE(LoadImageFile(Image, Bitmap));
  WriteVrt(Dir.File("map.vrt"), Table, DescribeVrtImage(Image, Bitmap));
  CheckedOutput("gdalwarp -q -order 1 " + Quote(Dir.File("map.vrt")) + " " +
                Quote(Dir.File("map.tif")));
  const std::string Info = CheckedOutput("gdalinfo " + Quote(Dir.File("map.tif")));
  double OriginX = 0, OriginY = 0, SizeX = 0, SizeY = 0;
  const size_t Origin = Info.find("Origin = ");
  const size_t Size = Info.find("Pixel Size = ");
  ASSERT_NE(Origin, std::string::npos) << Info;
  ASSERT_NE(Size, std::string::npos) << Info;
  ASSERT_EQ(std::sscanf(Info.c_str() + Origin, "Origin = (%lf,%lf)", &OriginX, &OriginY), 2);
  ASSERT_EQ(std::sscanf(Info.c_str() + Size, "Pixel Size = (%lf,%lf)", &SizeX, &SizeY), 2);

  const TFitResult Fit = FitTransform(Table, TTransformType::ttAffine);
  ASSERT_TRUE(Fit.Transform) << Fit.NoFitReason;
  const double W = Bitmap.Width();
  const double H = Bitmap.Height();
  std::vector<TMapPoint> Corners;
  for (const TPointF Corner : {TPointF{0, 0}, TPointF{W, 0}, TPointF{0, H}, TPointF{W, H}})
    Corners.push_back(Fit.Transform->PixelToMap({Corner.X - 0.5, Corner.Y - 0.5}));
  double MinX = Corners[0].X;
  double MaxY = Corners[0].Y;
  for (const TMapPoint& C : Corners) {
    MinX = std::min(MinX, C.X);
    MaxY = std::max(MaxY, C.Y);
  }
  const double Pixel =
      std::hypot(Corners[3].X - Corners[0].X, Corners[3].Y - Corners[0].Y) / std::hypot(W, H);
  EXPECT_NEAR(OriginX, MinX, 1e-3);
  EXPECT_NEAR(OriginY, MaxY, 1e-3);
  EXPECT_NEAR(SizeX, Pixel, 1e-9 * Pixel);
  EXPECT_NEAR(SizeY, -Pixel, 1e-9 * Pixel);
}

}  // namespace
