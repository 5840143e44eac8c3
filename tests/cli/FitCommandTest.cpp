// End-to-end runs of findcp fit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "ControlPointFiles.h"
#include "FindcpRun.h"
#include "TempDir.h"

namespace {

std::string SamplePoints() {
  return SourceDir() + "/resources/sample-map.points";
}

// Heading is the name printed after "transform: ", Parameters the number of lines expected for the
// fitted values, and RmsNote the text that follows the RMS error on the same line, empty by
// default.
struct TFitCase {
  const char* Name;
  const char* Transform;
  const char* Heading;
  int32_t Parameters;
  const char* RmsNote = "";
};

class FitCommandTest : public testing::TestWithParam<TFitCase> {};

// The parameters, one line per point with its residual, and the RMS error, as the core fits
// them; a transform through every point says so after its RMS error of 0.
TEST_P(FitCommandTest, PrintsParametersResidualsAndRms) {
  const TRun Run = RunFindcp({"fit", SamplePoints(), "--transform", GetParam().Transform});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Err, "");
  // The expected values come from fitting the same file inside the test, so this checks what
  // findcp prints and not how exact the fit is.
  TControlPointTable Table = ReadQgisPoints(SamplePoints());
  Table.SetTransform(*TransformByKey(GetParam().Transform));
  const TFitResult Fit = FitTransform(Table);
  std::istringstream Lines(Run.Out);
  std::string Line;
  std::getline(Lines, Line);
  EXPECT_EQ(Line, std::string("transform: ") + GetParam().Heading + ", 12 points");
  std::getline(Lines, Line);
  EXPECT_EQ(Line, Fit.Transform->Formula());
  for (const TTransformParameter& P : Fit.Transform->Parameters()) {
    std::getline(Lines, Line);
    std::string Want = "  ";
    Want += P.Name + " = " + FormatNumber(P.Value);
    EXPECT_EQ(Line, Want);
  }
  // The loop above accepts any number of parameters, so the count is fixed here. For the
  // polynomials it is the number of terms times two axes: 6 * 2 = 12 for the second order, 10 * 2
  // = 20 for the third.
  EXPECT_EQ(static_cast<int32_t>(Fit.Transform->Parameters().size()), GetParam().Parameters);
  std::getline(Lines, Line);
  EXPECT_EQ(Line, kCsvPointsHeader);
  for (size_t I = 0; I < 12; ++I) {
    std::getline(Lines, Line);
    char Residual[32];
    // The comma belongs to the expected ending: without it a residual of 0.512 would also match a
    // line that ends in 10.512.
    std::snprintf(Residual, sizeof Residual, ",%.3f", Fit.Residuals[I]->Length);
    EXPECT_TRUE(Line.starts_with(std::to_string(I + 1) + ",")) << Line;
    EXPECT_TRUE(Line.ends_with(Residual)) << Line;
  }
  std::getline(Lines, Line);
  char Rms[64];
  std::snprintf(Rms, sizeof Rms, "RMS error: %.3f px", Fit.Rms);
  EXPECT_EQ(Line, std::string(Rms) + GetParam().RmsNote);
  // Nothing may follow the RMS line.
  EXPECT_FALSE(std::getline(Lines, Line));
}

INSTANTIATE_TEST_SUITE_P(Transforms, FitCommandTest,
                         testing::Values(TFitCase{"Helmert", "helmert", "Helmert", 4},
                                         TFitCase{"Affine", "affine", "Affine", 6},
                                         TFitCase{"Poly2", "poly2", "Polynomial 2", 12},
                                         TFitCase{"Poly3", "poly3", "Polynomial 3", 20},
                                         TFitCase{"Projective", "projective", "Projective", 9},
                                         TFitCase{"Tps", "tps", "Thin Plate Spline", 7,
                                                  " (the transform passes through every "
                                                  "enabled point)"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(FitCommandTest2, WorldFileOfTheAffineFit) {
  TTempDir Dir;
  // No --transform is given, so this also shows that the affine transform is the default.
  const TRun Run = RunFindcp({"fit", SamplePoints(), "--world", Dir.File("sample-map.bpw")});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // The coefficients stand for X = C[0] + C[1] * x + C[2] * y and Y = C[3] + C[4] * x + C[5] * y.
  // A world file wants the two steps along a row first, then the two down a column, and the origin
  // last, hence the order 1, 4, 2, 5, 0, 3 below.
  const std::array<double, 6> C =
      *FitTransform(ReadQgisPoints(SamplePoints())).Transform->AffineCoefficients();
  EXPECT_EQ(ReadFileBytes(Dir.File("sample-map.bpw")),
            FormatNumber(C[1]) + "\n" + FormatNumber(C[4]) + "\n" + FormatNumber(C[2]) + "\n" +
                FormatNumber(C[5]) + "\n" + FormatNumber(C[0]) + "\n" + FormatNumber(C[3]) + "\n");
  // About 3.33 m a pixel, north up, the grid turned clockwise on the sheet by 1.5 degrees, so
  // that the northing grows along a row.
  EXPECT_NEAR(C[1], 3.33, 0.02);
  // Negative because rows count downwards while the northing grows upwards.
  EXPECT_NEAR(C[5], -3.33, 0.02);
  // The tangent of 1.5 degrees is about 0.026, so the northing gains about 0.09 m with each pixel
  // along a row.
  EXPECT_NEAR(C[4] / C[1], std::tan(1.5 * M_PI / 180), 0.005);
}

TEST(FitCommandTest2, NoFitExitsOneWithTheReason) {
  TTempDir Dir;
  // Each point gives two equations, so two points give 4 for the affine transform's 6 unknowns.
  WriteFileBytes(Dir.File("two.csv"), "pixelX,pixelY,mapX,mapY\n1,2,3,4\n5,6,7,8\n");
  const TRun Run = RunFindcp({"fit", Dir.File("two.csv"), "--world", Dir.File("two.wld")});
  // As with a search that finds nothing, the command was valid but has no result: status 1, and
  // the world file is not created.
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Out, "");
  EXPECT_EQ(Run.Err,
            "no fit: the Affine transform needs at least 3 enabled points with map coordinates; "
            "the table has 2\n");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("two.wld")));
}

// The unnamed namespace keeps this type apart from the TErrorCase in FindcpTest.cpp; with both
// outside one, the same name would break the one-definition rule if the files are linked together.
struct TErrorCase {
  const char* Name;
  std::vector<std::string> Args;
  const char* Names;
};

class FitErrorTest : public testing::TestWithParam<TErrorCase> {};

TEST_P(FitErrorTest, OneLineAndExitTwo) {
  const TRun Run = RunFindcp(GetParam().Args);
  EXPECT_EQ(Run.Status, 2);
  EXPECT_EQ(Run.Out, "");
  EXPECT_NE(Run.Err.find(GetParam().Names), std::string::npos) << Run.Err;
}

// No test here creates x.csv, yet the expected messages name the option: the arguments have to be
// checked before the points are read. --world is refused for poly2 and tps because a world file
// holds just the six affine coefficients.
INSTANTIATE_TEST_SUITE_P(
    Errors, FitErrorTest,
    testing::Values(
        TErrorCase{"MissingPoints", {"fit"}, "fit: missing POINTS"},
        TErrorCase{"BadTransform",
                   {"fit", "x.csv", "--transform", "poly4"},
                   "--transform poly4: expected helmert, affine, poly2, poly3, projective or tps"},
        TErrorCase{"WorldOfPoly2",
                   {"fit", "x.csv", "--transform", "poly2", "--world", "x.wld"},
                   "--world"},
        TErrorCase{
            "WorldOfTps", {"fit", "x.csv", "--transform", "tps", "--world", "x.wld"}, "--world"},
        TErrorCase{"MissingFile", {"fit", "/nonexistent/x.points"}, "x.points: no such file"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
