// The written VRT files read by GDAL's own programs, an independent client: gdalinfo lists the
// GCPs, gdaltransform's polynomial fits and thin plate spline agree with ours, gdalwarp
// georeferences the image.
#include <gtest/gtest.h>

#include <array>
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

// Side by Side picks scattered over a 240 by 180 image, off a rotated grid by up to a pixel,
// with map coordinates in metres; the fifth is disabled.
TControlPointTable ScatteredTable(int Side = 3) {
  TControlPointTable Table;
  Table.SetCrs("EPSG:32633");
  const double Angle = 1.5 * M_PI / 180;
  for (int I = 0; I < Side * Side; ++I) {
    const double Col = 20 + 200.0 / (Side - 1) * (I % Side) + 0.37 * I;
    const double Row = 15 + 140.0 / (Side - 1) * (I / Side) - 0.21 * I;
    const double X = 412000 + 3.3 * (std::cos(Angle) * Col + std::sin(Angle) * Row);
    const double Y = 5436000 + 3.3 * (std::sin(Angle) * Col - std::cos(Angle) * Row);
    Table.Add(TTablePoint{0,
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
    const TTablePoint& P = Table.At(Index++);
    EXPECT_EQ(Id, P.Number);
    EXPECT_NEAR(Pixel, P.Pixel.X + 0.5, 1e-9);
    EXPECT_NEAR(LineY, P.Pixel.Y + 0.5, 1e-9);
    EXPECT_EQ(X, P.Map->X);
    EXPECT_EQ(Y, P.Map->Y);
  }
  EXPECT_EQ(Index, 9u);  // the eight enabled points with map coordinates, the ninth skipped
}

using TXY = std::array<double, 2>;

// gdaltransform's output for each of In (its first two numbers of each line).
std::vector<TXY> Gdaltransform(const TTempDir& Dir, const std::string& Options,
                               const std::vector<TXY>& In) {
  std::string Input;
  for (const TXY& P : In) Input += FormatNumber(P[0]) + " " + FormatNumber(P[1]) + "\n";
  WriteFileBytes(Dir.File("in.txt"), Input);
  std::istringstream Output(
      CheckedOutput("gdaltransform " + Options + " < " + Quote(Dir.File("in.txt"))));
  std::vector<TXY> Out;
  double X = 0, Y = 0, Z = 0;
  while (Output >> X >> Y >> Z) Out.push_back({X, Y});
  EXPECT_EQ(Out.size(), In.size()) << Output.str();
  return Out;
}

struct TGdalTransformCase {
  const char* Name;
  const char* Option;  // gdaltransform's choice of transform
  TTransformType Type;
  int Side;          // of the table
  double Tolerance;  // map units, and pixels for the way back
};

class GdaltransformTest : public testing::TestWithParam<TGdalTransformCase> {};

// Both put the points' pixel positions, the image's corners and a place far outside it at the
// same map coordinates, and the points' map coordinates at the same pixels, where the
// residuals are measured.
TEST_P(GdaltransformTest, AgreesWithOurFit) {
  SKIP_WITHOUT_GDAL();
  TTempDir Dir;
  TControlPointTable Table = ScatteredTable(GetParam().Side);
  Table.SetTransform(GetParam().Type);
  const std::string Vrt = WriteScatteredVrt(Dir, Table);
  const TFitResult Fit = FitTransform(Table);
  ASSERT_TRUE(Fit.Transform) << Fit.NoFitReason;
  // The points are not on a transform of the kind: a real least-squares fit, or a spline that
  // bends to pass through every one.
  if (TransformInfo(GetParam().Type).Interpolates)
    ASSERT_EQ(Fit.Rms, 0);
  else
    ASSERT_GT(Fit.Rms, 0.1);

  // The VRT's pixel positions are corner based.
  std::vector<TPointF> Pixels;
  for (const TTablePoint& P : Table.Points()) Pixels.push_back(P.Pixel);
  Pixels.insert(Pixels.end(), {{0, 0}, {239, 179}, {-0.5, -0.5}, {1000, -300}});
  std::vector<TXY> Corner;
  for (const TPointF P : Pixels) Corner.push_back({P.X + 0.5, P.Y + 0.5});
  const std::string Options = std::string(GetParam().Option) + " " + Quote(Vrt);
  const std::vector<TXY> Map = Gdaltransform(Dir, Options, Corner);
  for (size_t I = 0; I < Map.size(); ++I) {
    const TMapPoint Ours = Fit.Transform->PixelToMap(Pixels[I]);
    const auto [X, Y] = Map[I];
    EXPECT_NEAR(Ours.X, X, 1e-6 * std::abs(X)) << Pixels[I].X << "," << Pixels[I].Y;
    EXPECT_NEAR(Ours.Y, Y, 1e-6 * std::abs(Y)) << Pixels[I].X << "," << Pixels[I].Y;
    // Closer than that: to a millimetre, or a micrometre, on coordinates in the millions.
    EXPECT_NEAR(Ours.X, X, GetParam().Tolerance);
    EXPECT_NEAR(Ours.Y, Y, GetParam().Tolerance);
  }

  std::vector<TXY> Maps;
  for (const TTablePoint& P : Table.Points())
    if (P.Map) Maps.push_back({P.Map->X, P.Map->Y});
  const std::vector<TXY> Back = Gdaltransform(Dir, "-i " + Options, Maps);
  for (size_t I = 0; I < Back.size(); ++I) {
    const TPointF Ours = Fit.Transform->MapToPixel({Maps[I][0], Maps[I][1]});
    EXPECT_NEAR(Ours.X + 0.5, Back[I][0], GetParam().Tolerance) << Maps[I][0] << "," << Maps[I][1];
    EXPECT_NEAR(Ours.Y + 0.5, Back[I][1], GetParam().Tolerance) << Maps[I][0] << "," << Maps[I][1];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Transforms, GdaltransformTest,
    testing::Values(
        TGdalTransformCase{"Affine", "-order 1", TTransformType::ttAffine, 3, 1e-3},
        TGdalTransformCase{"Polynomial2", "-order 2", TTransformType::ttPolynomial2, 3, 1e-3},
        TGdalTransformCase{"Polynomial3", "-order 3", TTransformType::ttPolynomial3, 4, 1e-3},
        TGdalTransformCase{"ThinPlateSpline", "-tps", TTransformType::ttThinPlateSpline, 3, 1e-6},
        TGdalTransformCase{"ThinPlateSplineOf15", "-tps", TTransformType::ttThinPlateSpline, 4,
                           1e-6}),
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
