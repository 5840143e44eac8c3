// Draws the bundled sample image: a 400 by 300 line drawing in an 8-bit palette bitmap whose
// bytes are 0 (background, white) and 1 (line, black), with plus and X crossings, T and Y
// junctions, lines one to four pixels thick and a curve crossed by a straight line.
//
// Usage: make_sample OUT.bmp
//        make_sample --map MAP.bmp MAP.points   (the map-sheet sample, see SampleMap.h)
//        make_sample --sheet SHEET.png          (the grid sheet sample, see kSampleSheet)
//        make_sample --topo TOPO.png [SEED]     (a colour topographic sheet, see SampleTopoShape)
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Bitmap.h"
#include "ControlPointFiles.h"
#include "KavroGraph.h"
#include "SampleMap.h"
#include "SheetGenerator.h"
#include "TopoSheetGenerator.h"

namespace {

void SetPixel(TBitmap& Bitmap, int X, int Y) {
  if (X >= 0 && Y >= 0 && X < Bitmap.Width() && Y < Bitmap.Height()) Bitmap.ScanLine(Y)[X] = 1;
}

// A one-pixel line, 8-connected (Bresenham).
void DrawThinLine(TBitmap& Bitmap, int X0, int Y0, int X1, int Y1) {
  const int Dx = std::abs(X1 - X0);
  const int Dy = -std::abs(Y1 - Y0);
  const int Sx = X0 < X1 ? 1 : -1;
  const int Sy = Y0 < Y1 ? 1 : -1;
  int Error = Dx + Dy;
  while (true) {
    SetPixel(Bitmap, X0, Y0);
    if (X0 == X1 && Y0 == Y1) return;
    const int E2 = 2 * Error;
    if (E2 >= Dy) {
      Error += Dy;
      X0 += Sx;
    }
    if (E2 <= Dx) {
      Error += Dx;
      Y0 += Sy;
    }
  }
}

double DistanceToSegment(TPointF P, TPointF A, TPointF B) {
  const double Dx = B.X - A.X;
  const double Dy = B.Y - A.Y;
  const double Length2 = Dx * Dx + Dy * Dy;
  double T = Length2 > 0 ? ((P.X - A.X) * Dx + (P.Y - A.Y) * Dy) / Length2 : 0;
  T = std::fmax(0, std::fmin(1, T));
  return std::hypot(P.X - (A.X + T * Dx), P.Y - (A.Y + T * Dy));
}

// A line Thickness pixels wide: one pixel through Bresenham, wider ones as every pixel whose
// centre lies within half the thickness of the segment.
void DrawLine(TBitmap& Bitmap, TPointF A, TPointF B, int Thickness) {
  if (Thickness <= 1) {
    DrawThinLine(Bitmap, static_cast<int>(A.X), static_cast<int>(A.Y), static_cast<int>(B.X),
                 static_cast<int>(B.Y));
    return;
  }
  const int Reach = Thickness;
  for (int Y = static_cast<int>(std::fmin(A.Y, B.Y)) - Reach;
       Y <= static_cast<int>(std::fmax(A.Y, B.Y)) + Reach; ++Y)
    for (int X = static_cast<int>(std::fmin(A.X, B.X)) - Reach;
         X <= static_cast<int>(std::fmax(A.X, B.X)) + Reach; ++X)
      if (DistanceToSegment({double(X), double(Y)}, A, B) < Thickness / 2.0) SetPixel(Bitmap, X, Y);
}

// A sine wave from (X0, Y) to (X1, Y), drawn as short straight pieces.
void DrawWave(TBitmap& Bitmap, double X0, double X1, double Y, double Amplitude, double Period,
              int Thickness) {
  TPointF Last{X0, Y};
  for (double X = X0 + 1; X <= X1; X += 1) {
    const TPointF Next{X, std::round(Y + Amplitude * std::sin((X - X0) * 2 * M_PI / Period))};
    DrawLine(Bitmap, Last, Next, Thickness);
    Last = Next;
  }
}

// The grid sheet sample: a 1 km grid every 250 pixels turned by 2 degrees and slightly warped,
// with contours, roads, digits beside some crossings and a few crossings cut out, saved 1-bit.
TSheetShape SampleSheetShape() {
  return {.Width = 2000,
          .Height = 1500,
          .StepX = 250,
          .StepY = 250,
          .Turn = 2,
          .Warp = 1.5,
          .LineWidth = 2,
          .Clutter = true,
          .GapRate = 0.04,
          .Seed = 12};
}

// A colour topographic sheet to look at: a blue grid every 200 pixels turned by 1.5 degrees,
// scanned and saved as JPEG at quality 75.
TTopoSheetShape SampleTopoShape(uint32_t Seed) {
  return {.Width = 1600,
          .Height = 1200,
          .StepX = 200,
          .StepY = 200,
          .Turn = 1.5,
          .Warp = 2,
          .LineWidth = 1.5,
          .GridInk = TGridInk::Blue,
          .JpegQuality = 75,
          .Seed = Seed};
}

TBitmap DrawSample() {
  TBitmap Bitmap(400, 300, TPixelFormat::pf8bit);
  Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}});
  // Plus of one-pixel lines crossing at (60, 60).
  DrawLine(Bitmap, {20, 60}, {100, 60}, 1);
  DrawLine(Bitmap, {60, 20}, {60, 100}, 1);
  // X of one-pixel diagonals crossing at (180, 60).
  DrawLine(Bitmap, {140, 20}, {220, 100}, 1);
  DrawLine(Bitmap, {220, 20}, {140, 100}, 1);
  // T of two-pixel lines meeting at (300, 60).
  DrawLine(Bitmap, {255, 60}, {345, 60}, 2);
  DrawLine(Bitmap, {300, 60}, {300, 105}, 2);
  // Y of three-pixel lines meeting at (60, 200).
  DrawLine(Bitmap, {60, 200}, {60, 150}, 3);
  DrawLine(Bitmap, {60, 200}, {25, 250}, 3);
  DrawLine(Bitmap, {60, 200}, {95, 250}, 3);
  // Plus of four-pixel lines crossing at (180, 200).
  DrawLine(Bitmap, {135, 200}, {225, 200}, 4);
  DrawLine(Bitmap, {180, 155}, {180, 245}, 4);
  // A curve crossed by a straight line near (315, 200).
  DrawWave(Bitmap, 255, 385, 200, 30, 120, 2);
  DrawLine(Bitmap, {315, 150}, {315, 260}, 1);
  return Bitmap;
}

}  // namespace

int main(int argc, char** argv) {
  // The map sheet also goes, when a fourth name is given, to a 1-bit file (a .tif name gives the
  // Group 4 TIFF of a scanned sheet).
  const bool Map = (argc == 4 || argc == 5) && std::string(argv[1]) == "--map";
  const bool Sheet = argc == 3 && std::string(argv[1]) == "--sheet";
  const bool Topo = (argc == 3 || argc == 4) && std::string(argv[1]) == "--topo";
  // An output name that looks like an option (--help) is a mistyped option, not a file to write.
  const bool Plain = argc == 2 && argv[1][0] != '-';
  if (!Plain && !Map && !Sheet && !Topo) {
    std::cerr << "usage: make_sample OUT.bmp | make_sample --map MAP.bmp MAP.points [MAP.tif]"
                 " | make_sample --sheet SHEET.png | make_sample --topo TOPO.png [SEED]\n";
    return 2;
  }
  try {
    if (Sheet) {
      SaveImageFile(CodesToOneBit(DrawSheet(SampleSheetShape()).Image), argv[2]);
      return 0;
    }
    if (Topo) {
      const auto Seed = static_cast<uint32_t>(argc == 4 ? std::stoul(argv[3]) : 1);
      SaveImageFile(DrawTopoSheet(SampleTopoShape(Seed)).Image, argv[2]);
      return 0;
    }
    if (Map) {
      const TSampleMap Sample = MakeSampleMap();
      SaveImageFile(Sample.Image, argv[2]);
      WriteQgisPoints(argv[3], Sample.Picks);
      if (argc == 5) SaveImageFile(CodesToOneBit(Sample.Image), argv[4]);
      return 0;
    }
    SaveImageFile(DrawSample(), argv[1]);
  } catch (const std::exception& Error) {
    std::cerr << "make_sample: " << Error.what() << '\n';
    return 2;
  }
  return 0;
}
