// The generated sheets' gray scans drawn with area coverage against those lit by pixel centres, and
// the colour topographic sheets' truth: the grid's ink at every crossing, nothing else near one,
// the same sheet for the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "SheetGenerator.h"
#include "TopoSheetGenerator.h"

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

struct TTopoCase {
  const char* Name;
  TGridInk Ink;
  double LineWidth;
  int32_t JpegQuality;  // 0: none
};

// clang-format off
const TTopoCase kTopoCases[] = {
  {"BlueThin",          TGridInk::Blue,  1.0,  0},
  {"BlueWideJpeg60",    TGridInk::Blue,  2.0, 60},
  {"BlackJpeg85",       TGridInk::Black, 1.5, 85},
  {"BlackThinJpeg70",   TGridInk::Black, 1.0, 70},
  {"GreyWide",          TGridInk::Grey,  2.0,  0},
  {"GreyMidJpeg75",     TGridInk::Grey,  1.5, 75},
};
// clang-format on

TTopoSheetShape TopoShape(const TTopoCase& Case) {
  return {.Width = 760,
          .Height = 600,
          .StepX = 130,
          .StepY = 110,
          .Turn = 3,
          .Warp = 2,
          .LineWidth = Case.LineWidth,
          .GridInk = Case.Ink,
          .JpegQuality = Case.JpegQuality,
          .Seed = 5};
}

struct TRgb {
  double R = 0, G = 0, B = 0;
};

TRgb PixelAt(const TBitmap& Image, TPointF P) {
  const TRGBColor C = Image.PixelColor(static_cast<int32_t>(std::lround(P.X)),
                                       static_cast<int32_t>(std::lround(P.Y)));
  return {double(C.R), double(C.G), double(C.B)};
}

double ColourDistance(TRgb A, TRgb B) {
  return std::hypot(A.R - B.R, A.G - B.G, A.B - B.B);
}

double Luminance(TRgb C) {
  return 0.299 * C.R + 0.587 * C.G + 0.114 * C.B;
}

TPointF Along(TPointF From, TPointF Unit, double Distance) {
  return {From.X + Unit.X * Distance, From.Y + Unit.Y * Distance};
}

// The unit vectors along the two grid lines through each crossing: east and north, from the
// crossing's neighbours.
std::map<std::pair<int32_t, int32_t>, std::pair<TPointF, TPointF>> LineDirections(
    const TSheet& Sheet) {
  std::map<std::pair<int32_t, int32_t>, TPointF> At;
  for (const TSheetCrossing& C : Sheet.Crossings) At[{C.I, C.J}] = C.Pixel;
  auto Unit = [&](int32_t I, int32_t J, int32_t Di, int32_t Dj) {
    auto Next = At.find({I + Di, J + Dj});
    TPointF A = At[{I, J}];
    TPointF B;
    if (Next != At.end()) {
      B = Next->second;
    } else {
      B = A;
      A = At[{I - Di, J - Dj}];
    }
    const double Length = std::hypot(B.X - A.X, B.Y - A.Y);
    return TPointF{(B.X - A.X) / Length, (B.Y - A.Y) / Length};
  };
  std::map<std::pair<int32_t, int32_t>, std::pair<TPointF, TPointF>> Directions;
  for (const auto& [Cell, Pixel] : At)
    Directions[Cell] = {Unit(Cell.first, Cell.second, 1, 0), Unit(Cell.first, Cell.second, 0, 1)};
  return Directions;
}

class TopoSheetTest : public testing::TestWithParam<TTopoCase> {};

// Along each of the four arms of every crossing, 3 to 8 pixels from it, the line's pixels are
// the grid's ink laid over the paper beside them: nearer the ink than the paper is, and changed
// from the paper towards the ink, not towards another feature's colour.
TEST_P(TopoSheetTest, GridInkDominatesBothLinesAtEveryCrossing) {
  const TSheet Sheet = DrawTopoSheet(TopoShape(GetParam()));
  ASSERT_EQ(Sheet.Image.PixelFormat(), TPixelFormat::pf24bit);
  const TRGBColor InkColour = GridInkColour(GetParam().Ink);
  const TRgb Ink{double(InkColour.R), double(InkColour.G), double(InkColour.B)};
  const auto Directions = LineDirections(Sheet);
  for (const TSheetCrossing& C : Sheet.Crossings) {
    const auto& [East, North] = Directions.at({C.I, C.J});
    for (const TPointF Arm :
         {East, North, TPointF{-East.X, -East.Y}, TPointF{-North.X, -North.Y}}) {
      const TPointF Across{-Arm.Y, Arm.X};
      double LineToInk = 0;
      double PaperToInk = 0;
      double Towards = 0;  // the cosine between line - paper and ink - paper, averaged
      for (double D = 3; D <= 8; ++D) {
        const TPointF OnLine = Along(C.Pixel, Arm, D);
        TRgb Line = PixelAt(Sheet.Image, OnLine);
        for (const double Offset : {-1.0, 1.0})
          if (const TRgb P = PixelAt(Sheet.Image, Along(OnLine, Across, Offset));
              ColourDistance(P, Ink) < ColourDistance(Line, Ink))
            Line = P;
        const TRgb A = PixelAt(Sheet.Image, Along(OnLine, Across, 5));
        const TRgb B = PixelAt(Sheet.Image, Along(OnLine, Across, -5));
        const TRgb Paper{(A.R + B.R) / 2, (A.G + B.G) / 2, (A.B + B.B) / 2};
        LineToInk += ColourDistance(Line, Ink) / 6;
        PaperToInk += ColourDistance(Paper, Ink) / 6;
        const TRgb Shift{Line.R - Paper.R, Line.G - Paper.G, Line.B - Paper.B};
        const TRgb Want{Ink.R - Paper.R, Ink.G - Paper.G, Ink.B - Paper.B};
        Towards += (Shift.R * Want.R + Shift.G * Want.G + Shift.B * Want.B) /
                   (ColourDistance(Shift, {}) * ColourDistance(Want, {}) + 1e-9) / 6;
      }
      EXPECT_LT(LineToInk, 0.8 * PaperToInk) << C.I << "," << C.J;
      EXPECT_GT(Towards, 0.9) << C.I << "," << C.J;
    }
  }
}

// Within kTopoClearRadius of every crossing, the pixels off the grid lines (and the blur's reach
// of them) carry no ink: as light as the paper under hillshade and area tints gets.
TEST_P(TopoSheetTest, NoOtherInkNearAnyCrossing) {
  const TTopoSheetShape Shape = TopoShape(GetParam());
  const TSheet Sheet = DrawTopoSheet(Shape);
  const auto Directions = LineDirections(Sheet);
  const double OffLine = Shape.LineWidth / 2 + 1.5;
  for (const TSheetCrossing& C : Sheet.Crossings) {
    const auto& [East, North] = Directions.at({C.I, C.J});
    const double Reach = kTopoClearRadius - 1;  // the blur spreads ink by a pixel
    for (double Dy = -Reach; Dy <= Reach; ++Dy)
      for (double Dx = -Reach; Dx <= Reach; ++Dx) {
        const TPointF P{std::round(C.Pixel.X) + Dx, std::round(C.Pixel.Y) + Dy};
        const TPointF Offset{P.X - C.Pixel.X, P.Y - C.Pixel.Y};
        if (std::hypot(Offset.X, Offset.Y) > Reach) continue;
        if (std::abs(Offset.X * East.Y - Offset.Y * East.X) < OffLine ||
            std::abs(Offset.X * North.Y - Offset.Y * North.X) < OffLine)
          continue;
        EXPECT_GT(Luminance(PixelAt(Sheet.Image, P)), 160)
            << "crossing " << C.I << "," << C.J << " pixel " << P.X << "," << P.Y;
      }
  }
}

TEST_P(TopoSheetTest, SameSeedSameSheetAnotherSeedAnotherSheetSameGrid) {
  TTopoSheetShape Shape = TopoShape(GetParam());
  const TSheet First = DrawTopoSheet(Shape);
  const TSheet Again = DrawTopoSheet(Shape);
  Shape.Seed = 6;
  const TSheet Other = DrawTopoSheet(Shape);
  EXPECT_TRUE(First.Image == Again.Image);
  EXPECT_FALSE(First.Image == Other.Image);
  ASSERT_EQ(First.Crossings.size(), Other.Crossings.size());
  for (size_t K = 0; K < First.Crossings.size(); ++K) {
    EXPECT_EQ(First.Crossings[K].Pixel, Again.Crossings[K].Pixel);
    EXPECT_EQ(First.Crossings[K].Pixel, Other.Crossings[K].Pixel);
  }
}

// The scan's compression changes the pixels, never where the crossings are.
TEST_P(TopoSheetTest, JpegQualityChangesThePixelsNotTheCrossings) {
  TTopoSheetShape Shape = TopoShape(GetParam());
  const TSheet Sheet = DrawTopoSheet(Shape);
  Shape.JpegQuality = Shape.JpegQuality == 60 ? 85 : 60;
  const TSheet Recompressed = DrawTopoSheet(Shape);
  EXPECT_FALSE(Sheet.Image == Recompressed.Image);
  ASSERT_EQ(Sheet.Crossings.size(), Recompressed.Crossings.size());
  for (size_t K = 0; K < Sheet.Crossings.size(); ++K)
    EXPECT_EQ(Sheet.Crossings[K].Pixel, Recompressed.Crossings[K].Pixel);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TopoSheetTest, testing::ValuesIn(kTopoCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
