#include "SampleMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kWidth = 2400;
constexpr int32_t kHeight = 1800;
constexpr double kPitch = 300;    // pixels between grid lines
constexpr double kMetres = 1000;  // map distance between grid lines
constexpr double kTurn = 1.5 * M_PI / 180;
// Grid line k lies at kFirst + k * kPitch from the sheet's centre before the turn.
constexpr double kFirst = -1050;
constexpr int32_t kColumns = 8;  // grid lines across
constexpr int32_t kRows = 6;     // grid lines down
constexpr double kEastingOfFirst = 431000;
constexpr double kNorthingOfFirst = 5212000;
constexpr const char* kCrs = "EPSG:32633";

// Where the grid position (U, V) (pixels from the centre, before the turn) lies on the sheet.
TPointF Turned(double U, double V) {
  return {kWidth / 2.0 + U * std::cos(kTurn) - V * std::sin(kTurn),
          kHeight / 2.0 + U * std::sin(kTurn) + V * std::cos(kTurn)};
}

void SetPixel(TBitmap& Bitmap, int32_t X, int32_t Y) {
  if (X >= 0 && Y >= 0 && X < Bitmap.Width() && Y < Bitmap.Height()) Bitmap.ScanLine(Y)[X] = 1;
}

// Every pixel whose centre lies within half of Thickness of the segment A-B.
void DrawLine(TBitmap& Bitmap, TPointF A, TPointF B, double Thickness) {
  const double Dx = B.X - A.X;
  const double Dy = B.Y - A.Y;
  const double Length2 = Dx * Dx + Dy * Dy;
  const int32_t Reach = static_cast<int32_t>(Thickness) + 1;
  const int32_t X0 = std::max(0, static_cast<int32_t>(std::min(A.X, B.X)) - Reach);
  const int32_t X1 = std::min(kWidth - 1, static_cast<int32_t>(std::max(A.X, B.X)) + Reach);
  const int32_t Y0 = std::max(0, static_cast<int32_t>(std::min(A.Y, B.Y)) - Reach);
  const int32_t Y1 = std::min(kHeight - 1, static_cast<int32_t>(std::max(A.Y, B.Y)) + Reach);
  for (int32_t Y = Y0; Y <= Y1; ++Y)
    for (int32_t X = X0; X <= X1; ++X) {
      double T = Length2 > 0 ? ((X - A.X) * Dx + (Y - A.Y) * Dy) / Length2 : 0;
      T = std::clamp(T, 0.0, 1.0);
      if (std::hypot(X - (A.X + T * Dx), Y - (A.Y + T * Dy)) < Thickness / 2)
        SetPixel(Bitmap, X, Y);
    }
}

// A wavy curve across the sheet from left to right, drawn as short straight pieces.
void DrawCurve(TBitmap& Bitmap, double Y, double Amplitude, double Period, double Thickness) {
  TPointF Last{0, Y};
  for (double X = 8; X <= kWidth + 8; X += 8) {
    const TPointF Next{X, Y + Amplitude * std::sin(X * 2 * M_PI / Period) + 0.05 * X};
    DrawLine(Bitmap, Last, Next, Thickness);
    Last = Next;
  }
}

void FillEllipse(TBitmap& Bitmap, TPointF Centre, double Rx, double Ry) {
  for (int32_t Y = static_cast<int32_t>(Centre.Y - Ry); Y <= Centre.Y + Ry; ++Y)
    for (int32_t X = static_cast<int32_t>(Centre.X - Rx); X <= Centre.X + Rx; ++X) {
      const double Nx = (X - Centre.X) / Rx;
      const double Ny = (Y - Centre.Y) / Ry;
      if (Nx * Nx + Ny * Ny <= 1) SetPixel(Bitmap, X, Y);
    }
}

// A small linear congruential generator, so that the sheet is the same on every platform.
class TRandom {
 public:
  uint32_t Next(uint32_t Bound) {
    FState = FState * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(FState >> 33) % Bound;
  }

 private:
  uint64_t FState = 20240601;
};

void DrawGrid(TBitmap& Bitmap) {
  const double Reach = 1400;  // beyond every edge of the sheet
  for (int32_t K = 0; K < kColumns; ++K) {
    const double U = kFirst + K * kPitch;
    DrawLine(Bitmap, Turned(U, -Reach), Turned(U, Reach), 2 + K % 3);
  }
  for (int32_t K = 0; K < kRows; ++K) {
    const double V = kFirst + 300 + K * kPitch;
    DrawLine(Bitmap, Turned(-Reach, V), Turned(Reach, V), 2 + (K + 1) % 3);
  }
}

// Labels: filled blobs in the middle of some grid cells, well away from the lines.
void DrawBlobs(TBitmap& Bitmap) {
  // clang-format off
  constexpr struct { int32_t Column, Row; double Rx, Ry; } kBlobs[] = {
    {0, 0, 40, 14}, {2, 1, 25, 25}, {4, 0, 60, 18}, {5, 3, 30, 12},
    {1, 3, 45, 20}, {6, 2, 20, 35}, {3, 4, 50, 15},
  };
  // clang-format on
  for (const auto& Blob : kBlobs)
    FillEllipse(
        Bitmap,
        Turned(kFirst + (Blob.Column + 0.5) * kPitch, kFirst + 300 + (Blob.Row + 0.5) * kPitch),
        Blob.Rx, Blob.Ry);
}

void DrawSpeckle(TBitmap& Bitmap) {
  TRandom Random;
  for (int32_t I = 0; I < 4000; ++I) {
    const int32_t X = static_cast<int32_t>(Random.Next(kWidth));
    const int32_t Y = static_cast<int32_t>(Random.Next(kHeight));
    SetPixel(Bitmap, X, Y);
    if (Random.Next(4) == 0) {
      SetPixel(Bitmap, X + 1, Y);
      SetPixel(Bitmap, X, Y + 1);
      SetPixel(Bitmap, X + 1, Y + 1);
    }
  }
}

// Twelve crossings (grid column, grid row) and how far off each pick lies.
void AddPicks(TControlPointTable& Picks) {
  // clang-format off
  constexpr struct { int32_t Column, Row, Dx, Dy; } kPicks[] = {
    {0, 0,  5, -3}, {3, 0, -7,  2}, {7, 0,  2,  6},
    {1, 1, -4, -4}, {5, 1,  8,  0}, {2, 2,  3,  5},
    {6, 2, -2, -7}, {0, 3,  6,  4}, {4, 3, -5,  1},
    {7, 3,  0, -8}, {2, 4,  4, -6}, {5, 4, -6,  5},
  };
  // clang-format on
  Picks.SetCrs(kCrs);
  for (const auto& Pick : kPicks) {
    const TPointF At = Turned(kFirst + Pick.Column * kPitch, kFirst + 300 + Pick.Row * kPitch);
    const TPointF Rough{std::round(At.X) + Pick.Dx, std::round(At.Y) + Pick.Dy};
    const TMapPoint Map{kEastingOfFirst + Pick.Column * kMetres,
                        kNorthingOfFirst - Pick.Row * kMetres};
    Picks.Add(TTablePoint{0, Rough, Map, true});
  }
}

}  // namespace

TSampleMap MakeSampleMap() {
  TSampleMap Map;
  Map.Image = TBitmap(kWidth, kHeight, TPixelFormat::pf8bit);
  Map.Image.SetPalette({{255, 255, 255}, {0, 0, 0}});
  DrawGrid(Map.Image);
  DrawCurve(Map.Image, 330, 60, 1000, 2);
  DrawCurve(Map.Image, 1200, 45, 700, 3);
  DrawBlobs(Map.Image);
  DrawSpeckle(Map.Image);
  AddPicks(Map.Picks);
  return Map;
}
