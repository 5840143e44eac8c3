#include "MapScan.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

// Grid lines every this many pixels; the other features scale with the area.
constexpr int32_t kGridSpacing = 500;
constexpr int64_t kPixelsPerRoad = 4'000'000;
constexpr int64_t kPixelsPerCurve = 2'000'000;
constexpr int64_t kPixelsPerSpeck = 2'000;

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
    const int64_t Steps = std::max<int64_t>(1, static_cast<int64_t>(2 * Length));
    for (int64_t I = 0; I <= Steps; ++I) {
      const double T = static_cast<double>(I) / static_cast<double>(Steps);
      Stamp(A.X + T * (B.X - A.X), A.Y + T * (B.Y - A.Y), Thickness);
    }
  }

  TPointF RandomPoint() { return {Real(0, FBitmap.Width() - 1), Real(0, FBitmap.Height() - 1)}; }

 private:
  TBitmap& FBitmap;
  std::mt19937 FRandom;
};

}  // namespace

TBitmap MakeMapScan(int32_t Width, int32_t Height, uint32_t Seed) {
  TBitmap Bitmap(Width, Height, TPixelFormat::pf8bit);
  Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}});
  if (Bitmap.Empty()) return Bitmap;
  TMapPainter Paint(Bitmap, Seed);
  const double Right = Width - 1;
  const double Bottom = Height - 1;
  const int64_t Area = int64_t{Width} * Height;

  // The grid, slightly off the image edges.
  for (int32_t X = kGridSpacing / 3; X < Width; X += kGridSpacing)
    Paint.Segment({double(X), 0}, {double(X), Bottom}, Paint.Thickness());
  for (int32_t Y = kGridSpacing / 4; Y < Height; Y += kGridSpacing)
    Paint.Segment({0, double(Y)}, {Right, double(Y)}, Paint.Thickness());

  // Oblique roads between two random points.
  for (int64_t I = 0; I < std::max<int64_t>(2, Area / kPixelsPerRoad); ++I)
    Paint.Segment(Paint.RandomPoint(), Paint.RandomPoint(), Paint.Thickness());

  // Contour-like curves: wavy closed loops and sine-shaped open lines.
  for (int64_t I = 0; I < std::max<int64_t>(2, Area / kPixelsPerCurve); ++I) {
    const TPointF Centre = Paint.RandomPoint();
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
  return Bitmap;
}
