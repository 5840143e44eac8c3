// The generated sheets' gray scans drawn with area coverage against those lit by pixel centres.
#include <gtest/gtest.h>

#include <cmath>

#include "SheetGenerator.h"

namespace {

// A sheet with no turn and no warp whose vertical grid lines, 1 pixel wide, are centred on the
// boundary between two columns of pixels: half of each column's area is line, and both centres
// lie on the line's edge.
TSheetShape BoundarySheet(bool AreaCoverage) {
  return {.Width = 1001,
          .Height = 801,
          .Warp = 0,
          .LineWidth = 1,
          .Gray = true,
          .AreaCoverage = AreaCoverage};
}

// The darkness of the columns beside the vertical line through Crossing, as shares of full ink
// against the paper a few pixels off, averaged over the rows between Crossing and the next
// crossing south: From is the column left of the line.
struct TProfile {
  int32_t From = 0;
  double Darkness[2] = {};  // of columns From and From + 1
  double Total = 0;         // over the columns from From - 3 to From + 4
};

TProfile ProfileAcross(const TBitmap& Image, TPointF Crossing, double Step) {
  TProfile Profile;
  Profile.From = static_cast<int32_t>(std::floor(Crossing.X));
  int32_t Rows = 0;
  for (auto Y = static_cast<int32_t>(Crossing.Y + 10); Y < Crossing.Y + Step - 10; ++Y) {
    const uint8_t* Row = Image.ScanLine(Y);
    double Paper = 0;
    for (int32_t D = 6; D <= 9; ++D) Paper += (Row[Profile.From - D] + Row[Profile.From + 1 + D]);
    Paper /= 8;
    // The generator's ink is 35 on any paper.
    auto Darkness = [&](int32_t X) { return (Paper - Row[X]) / (Paper - 35); };
    for (int32_t K = 0; K < 2; ++K) Profile.Darkness[K] += Darkness(Profile.From + K);
    for (int32_t X = Profile.From - 3; X <= Profile.From + 4; ++X) Profile.Total += Darkness(X);
    ++Rows;
  }
  for (double& D : Profile.Darkness) D /= Rows;
  Profile.Total /= Rows;
  return Profile;
}

TEST(SheetGeneratorTest, AreaCoverageDarkensEachPixelByTheShareOfItTheLineCovers) {
  for (const bool AreaCoverage : {false, true}) {
    SCOPED_TRACE(AreaCoverage ? "area coverage" : "pixel centres");
    const TSheetShape Shape = BoundarySheet(AreaCoverage);
    const TSheet Sheet = DrawSheet(Shape);
    const TSheetCrossing& Crossing = Sheet.Crossings.back();  // the north-east one
    ASSERT_NEAR(Crossing.Pixel.X - std::floor(Crossing.Pixel.X), 0.5, 1e-9);
    const TProfile Profile = ProfileAcross(Sheet.Image, Crossing.Pixel, Shape.StepY);
    // Both columns equally dark; a one-pixel line covers one pixel's worth of ink in all, where
    // lighting the pixels by their centres makes it two.
    EXPECT_NEAR(Profile.Darkness[0], Profile.Darkness[1], 0.03);
    EXPECT_NEAR(Profile.Total, AreaCoverage ? 1 : 2, 0.05);
  }
}

TEST(SheetGeneratorTest, AreaCoverageLeavesTheCodesOfALineDrawingAlone) {
  TSheetShape Shape = BoundarySheet(false);
  Shape.Gray = false;
  const TSheet Plain = DrawSheet(Shape);
  Shape.AreaCoverage = true;
  const TSheet Covered = DrawSheet(Shape);
  for (int32_t Y = 0; Y < Plain.Image.Height(); ++Y)
    for (int32_t X = 0; X < Plain.Image.Width(); ++X)
      ASSERT_EQ(Plain.Image.ScanLine(Y)[X], Covered.Image.ScanLine(Y)[X]) << X << "," << Y;
}

}  // namespace
