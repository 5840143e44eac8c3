/*
 * Paints a synthetic scan by stamping small squares of pxObject into an 8-bit bitmap: grid lines,
 * roads and curves become segments, and segments become rows of stamps. One painter holds the
 * bitmap and a single random engine, so each draw shifts those after it, and moving a painting
 * step changes what follows it. The grid comes first, and its recorded positions and thicknesses
 * later place the spurs. A dirty scan goes on after the speckle with spurs, holes and isolated
 * specks, in that order.
 */
#include "MapScan.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Grid lines every this many pixels; the other features scale with the area.
constexpr int32_t kGridSpacing = 500;
constexpr int64_t kPixelsPerRoad = 4'000'000;
constexpr int64_t kPixelsPerCurve = 2'000'000;
constexpr int64_t kPixelsPerSpeck = 2'000;
// The dirt of a dirty scan.
constexpr int32_t kDirtyGridSpacing = 250;
constexpr int32_t kDiagonalSpacing = 2'500;
constexpr int32_t kDiagonalThickness = 3;
constexpr int64_t kPixelsPerSpur = 5'000;
constexpr int64_t kPixelsPerIsolatedSpeck = 5'000;
constexpr int64_t kLinePixelsPerHole = 500;

class TMapPainter {
 public:
  TMapPainter(TBitmap& Bitmap, uint32_t Seed) : FBitmap(Bitmap), FRandom(Seed) {}

  int32_t Thickness() { return Uniform(1, 5); }
  int32_t Uniform(int32_t Low, int32_t High) {
    return std::uniform_int_distribution<int32_t>(Low, High)(FRandom);
  }
  double Real(double Low, double High) {
    return std::uniform_real_distribution<double>(Low, High)(FRandom);
  }

  // A square of Thickness pixels whose top-left corner is (X, Y) rounded, clipped.
  void Stamp(double X, double Y, int32_t Thickness) {
    // The integer half makes even sizes lean left and up: at X = 10 a thickness of 3 covers
    // columns 9 to 11, one of 4 covers 8 to 11.
    const int32_t Left = static_cast<int32_t>(std::lround(X)) - Thickness / 2;
    const int32_t Top = static_cast<int32_t>(std::lround(Y)) - Thickness / 2;
    for (int32_t Row = std::max(Top, 0); Row < std::min(Top + Thickness, FBitmap.Height()); ++Row)
      for (int32_t Column = std::max(Left, 0); Column < std::min(Left + Thickness, FBitmap.Width());
           ++Column)
        FBitmap.ScanLine(Row)[Column] = pxObject;
  }

  // Stamps every half pixel from A to B.
  void Segment(TPointF A, TPointF B, int32_t Thickness) {
    const double Length = std::hypot(B.X - A.X, B.Y - A.Y);
    // Length 10 gives 20 steps and 21 stamps, close enough to leave no gap in a one-pixel line.
    // The minimum of 1 keeps the division below defined when A and B coincide.
    const int64_t Steps = std::max<int64_t>(1, static_cast<int64_t>(2 * Length));
    for (int64_t I = 0; I <= Steps; ++I) {
      const double T = static_cast<double>(I) / static_cast<double>(Steps);
      Stamp(A.X + T * (B.X - A.X), A.Y + T * (B.Y - A.Y), Thickness);
    }
  }

  TPointF RandomPoint() { return {Real(0, FBitmap.Width() - 1), Real(0, FBitmap.Height() - 1)}; }
  TPoint RandomPixel() {
    return {Uniform(0, FBitmap.Width() - 1), Uniform(0, FBitmap.Height() - 1)};
  }

 private:
  TBitmap& FBitmap;
  std::mt19937 FRandom;
};

// Diagonals at 45 degrees both ways, kDiagonalSpacing apart along the top edge.
void PaintDiagonals(TMapPainter& Paint, int32_t Width, int32_t Height) {
  const double Rise = Height - 1;
  // Starts a full height left of the sheet and ends as far right of it, so that diagonals entering
  // through the side edges are drawn too; Stamp clips the rest.
  for (int32_t X = -Height; X < Width + Height; X += kDiagonalSpacing) {
    Paint.Segment({double(X), 0}, {X + Rise, Rise}, kDiagonalThickness);
    Paint.Segment({double(X), 0}, {X - Rise, Rise}, kDiagonalThickness);
  }
}

struct TGridLine {
  int32_t Position;  // the column or row of its centre
  int32_t Thickness;
};

// One-pixel spurs leaving a random grid line at a random place, to either side, 3 to 8 pixels
// beyond the line.
void PaintSpurs(TMapPainter& Paint, const std::vector<TGridLine>& Columns,
                const std::vector<TGridLine>& Rows, int64_t Count) {
  for (int64_t I = 0; I < Count; ++I) {
    const bool Vertical = Paint.Uniform(0, 1) == 0;
    const std::vector<TGridLine>& Lines = Vertical ? Columns : Rows;
    // A dirty sheet at most 83 pixels wide has no columns, and Uniform would then get an upper
    // bound of -1. The spur is dropped, not replaced.
    if (Lines.empty()) continue;
    const TGridLine Line = Lines[Paint.Uniform(0, static_cast<int32_t>(Lines.size()) - 1)];
    const double Across = Line.Position;
    const TPoint Pixel = Paint.RandomPixel();
    const double Along = Vertical ? Pixel.Y : Pixel.X;
    const double Length =
        (Paint.Uniform(0, 1) == 0 ? -1 : 1) * (Line.Thickness / 2 + Paint.Uniform(3, 8));
    if (Vertical)
      Paint.Segment({Across, Along}, {Across + Length, Along}, 1);
    else
      Paint.Segment({Along, Across}, {Along, Across + Length}, 1);
  }
}

// Clears one line pixel in every kLinePixelsPerHole, at random.
void PunchHoles(TMapPainter& Paint, TBitmap& Bitmap) {
  int64_t LinePixels = 0;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    LinePixels += std::count(Bitmap.ScanLine(Y), Bitmap.ScanLine(Y) + Bitmap.Width(), pxObject);
  // The number is fixed before the first hole: 100,000 line pixels give 200 holes. Being at most a
  // 500th of the ink, it can't use up the line pixels, so the random search ends.
  for (int64_t Holes = LinePixels / kLinePixelsPerHole; Holes > 0;) {
    const TPoint P = Paint.RandomPixel();
    uint8_t& Pixel = Bitmap.ScanLine(P.Y)[P.X];
    if (Pixel != pxObject) continue;
    Pixel = pxBackground;
    --Holes;
  }
}

}  // namespace

TBitmap MakeMapScan(int32_t Width, int32_t Height, uint32_t Seed, TScanDirt Dirt) {
  TBitmap Bitmap(Width, Height, TPixelFormat::pf8bit);
  Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}});
  // Must come before the painter draws: with a side of 0, the random ranges ending at Width - 1 or
  // Height - 1 would be upside down.
  if (Bitmap.Empty()) return Bitmap;
  TMapPainter Paint(Bitmap, Seed);
  const double Right = Width - 1;
  const double Bottom = Height - 1;
  // Widened before multiplying, since 50,000 by 50,000 already exceeds int32_t.
  const int64_t Area = int64_t{Width} * Height;

  const bool Dirty = Dirt == TScanDirt::Dirty;

  // The grid, slightly off the image edges.
  const int32_t Spacing = Dirty ? kDirtyGridSpacing : kGridSpacing;
  std::vector<TGridLine> Columns, Rows;
  for (int32_t X = Spacing / 3; X < Width; X += Spacing) {
    Columns.push_back({X, Paint.Thickness()});
    Paint.Segment({double(X), 0}, {double(X), Bottom}, Columns.back().Thickness);
  }
  for (int32_t Y = Spacing / 4; Y < Height; Y += Spacing) {
    Rows.push_back({Y, Paint.Thickness()});
    Paint.Segment({0, double(Y)}, {Right, double(Y)}, Rows.back().Thickness);
  }
  if (Dirty) PaintDiagonals(Paint, Width, Height);

  // Oblique roads between two random points.
  for (int64_t I = 0; I < std::max<int64_t>(2, Area / kPixelsPerRoad); ++I)
    Paint.Segment(Paint.RandomPoint(), Paint.RandomPoint(), Paint.Thickness());

  // Contour-like curves: wavy closed loops and sine-shaped open lines.
  for (int64_t I = 0; I < std::max<int64_t>(2, Area / kPixelsPerCurve); ++I) {
    const TPointF Centre = Paint.RandomPoint();
    // The floor of 40 keeps the upper bound above 20 on small sheets, where a sixth of the shorter
    // side may be less.
    const double Radius = Paint.Real(20, std::max(40.0, std::min(Width, Height) / 6.0));
    const double Wobble = Paint.Real(0, 0.25);
    const int32_t Waves = Paint.Uniform(2, 7);
    const int32_t Thickness = Paint.Uniform(1, 3);
    const bool Closed = I % 2 == 0;
    const int32_t Steps = std::max(16, static_cast<int32_t>(Radius));
    TPointF Previous{};
    for (int32_t Step = 0; Step <= Steps; ++Step) {
      const double T = static_cast<double>(Step) / Steps;
      TPointF P;
      if (Closed) {
        const double Angle = 2 * std::numbers::pi * T;
        // Waves is whole, so R is the same at both ends of the turn and the loop closes. Radius
        // 100 and Wobble 0.25 let R run from 75 to 125.
        const double R = Radius * (1 + Wobble * std::sin(Waves * Angle));
        P = {Centre.X + R * std::cos(Angle), Centre.Y + R * std::sin(Angle)};
      } else {
        P = {Centre.X + (T - 0.5) * 4 * Radius,
             Centre.Y + Radius * Wobble * 2 * std::sin(Waves * std::numbers::pi * T)};
      }
      if (Step > 0) Paint.Segment(Previous, P, Thickness);
      Previous = P;
    }
  }

  // Speckle: single pixels and small blots.
  for (int64_t I = 0; I < Area / kPixelsPerSpeck; ++I) {
    const TPointF P = Paint.RandomPoint();
    Paint.Stamp(P.X, P.Y, I % 4 == 0 ? 2 : 1);
  }
  if (!Dirty) return Bitmap;

  PaintSpurs(Paint, Columns, Rows, Area / kPixelsPerSpur);
  // After the spurs, so that these count as line pixels and can be holed, and before the specks,
  // which would otherwise be counted and cleared too.
  PunchHoles(Paint, Bitmap);
  for (int64_t I = 0; I < Area / kPixelsPerIsolatedSpeck; ++I) {
    const TPoint P = Paint.RandomPixel();
    Bitmap.ScanLine(P.Y)[P.X] = pxObject;
  }
  return Bitmap;
}
