// The drawing shared by the generated sheets (SheetGenerator.h, TopoSheetGenerator.h): the
// grid's layout on the image, strokes drawn into a raster of codes (and of covered sample points),
// the grid, its neatline, the clutter that keeps clear of the crossings. Conventions as in
// SheetGenerator.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "SheetGenerator.h"

// The neatline lies this share of a step beyond the outermost grid lines.
inline constexpr double kNeatlineOffset = 0.45;
// The distortion: sheet positions are sampled along lines this many pixels apart.
inline constexpr double kSampleSpacing = 6;
// Text keeps this many pixels from the grid lines, beyond half their width.
inline constexpr double kTextGap = 7;

// Uniform numbers from std::mt19937's raw output, the same on every platform.
class TSheetRandom {
 public:
  explicit TSheetRandom(uint32_t Seed) : FEngine(Seed) {}
  double Uniform(double From, double To) {
    return From + (To - From) * (static_cast<double>(FEngine()) / 4294967296.0);
  }

 private:
  std::mt19937 FEngine;
};

// The drawing: codes 0 and 1, a pixel being line when its centre lies in a stroke; and for a
// sheet drawn with AreaCoverage, which of 64 points spread over each pixel's area lie
// in a stroke, one bit per point.
struct TDrawing {
  TBitmap Codes;
  std::vector<uint64_t> Cover;  // row by row; empty without AreaCoverage
};

// Where sheet positions land on the image, and where the grid and its neatline lie on the sheet.
class TSheetLayout {
 public:
  explicit TSheetLayout(const TSheetShape& Shape) : FShape(Shape) {
    const double Radians = Shape.Turn * std::numbers::pi / 180;
    FCos = std::cos(Radians);
    FSin = std::sin(Radians);
    // The largest sheet rectangle of the image's proportions that stays inside the image when
    // turned and distorted.
    const double A = Shape.Width / 2.0;
    const double B = Shape.Height / 2.0;
    const double Margin = std::max(12.0, 0.04 * std::min(Shape.Width, Shape.Height)) + Shape.Warp;
    const double C = std::abs(FCos);
    const double S = std::abs(FSin);
    const double Scale = std::min((A - Margin) / (A * C + B * S), (B - Margin) / (A * S + B * C));
    FColumns = 1 + static_cast<int32_t>(std::floor(
                       (2 * Scale * A - 2 * kNeatlineOffset * Shape.StepX) / Shape.StepX));
    FRows = 1 + static_cast<int32_t>(
                    std::floor((2 * Scale * B - 2 * kNeatlineOffset * Shape.StepY) / Shape.StepY));
    if (FColumns < 2 || FRows < 2)
      throw std::invalid_argument("DrawSheet: the sheet leaves no room for two grid lines");
  }

  int32_t Columns() const { return FColumns; }
  int32_t Rows() const { return FRows; }
  double U(int32_t I) const { return (I - (FColumns - 1) / 2.0) * FShape.StepX; }
  double V(int32_t J) const { return ((FRows - 1) / 2.0 - J) * FShape.StepY; }
  double Left() const { return U(0) - kNeatlineOffset * FShape.StepX; }
  double Right() const { return U(FColumns - 1) + kNeatlineOffset * FShape.StepX; }
  double Top() const { return V(FRows - 1) - kNeatlineOffset * FShape.StepY; }
  double Bottom() const { return V(0) + kNeatlineOffset * FShape.StepY; }

  TPointF ToImage(double U, double V) const {
    const double X = FShape.Width / 2.0 + U * FCos + V * FSin;
    const double Y = FShape.Height / 2.0 - U * FSin + V * FCos;
    const double Nx = X / FShape.Width;
    const double Ny = Y / FShape.Height;
    return {X + FShape.Warp * std::sin(4.1 * Nx + 0.4) * std::cos(2.8 * Ny),
            Y + FShape.Warp * std::cos(2.5 * Nx) * std::sin(3.5 * Ny + 0.7)};
  }

 private:
  TSheetShape FShape;
  double FCos = 1;
  double FSin = 0;
  int32_t FColumns = 0;
  int32_t FRows = 0;
};

// Sets every pixel whose centre lies within half of Width of the segment A-B to Value, and with
// area coverage, marks the pixels' sample points there as line (Value 1) or background (0).
void StrokeSegment(TDrawing& Drawing, TPointF A, TPointF B, double Width, uint8_t Value);

// A path given in sheet coordinates, distorted as the grid is.
void StrokeSheetPath(TDrawing& Drawing, const TSheetLayout& Layout,
                     const std::vector<TPointF>& Path, double Width);

// The grid lines, Shape.LineWidth wide, each from the neatline to the neatline.
void DrawGrid(TDrawing& Drawing, const TSheetLayout& Layout, const TSheetShape& Shape);
void DrawNeatline(TDrawing& Drawing, const TSheetLayout& Layout, double Width);

// True when Path (sheet coordinates) keeps Clearance from every crossing.
bool KeepsClear(const std::vector<TPointF>& Path, const TSheetLayout& Layout, double Clearance);

// How far contours and roads keep from every crossing: a little over a tenth of a step, and more
// for wide lines.
double LineworkClearance(const TSheetShape& Shape);

// A block of two or three digits beside about a third of the crossings, in a corner of a cell,
// clear of the grid lines (kTextGap from them, beyond half the line width).
void DrawText(TDrawing& Drawing, const TSheetLayout& Layout, const TSheetShape& Shape,
              TSheetRandom& Random);

// The ink of each pixel, 0 to 1: the share of its sample points in a stroke with area coverage,
// else its code.
std::vector<double> InkOf(const TDrawing& Drawing);

// A 3 by 3 binomial blur (1 2 1 each way) of Ink, a W by H raster row by row, cut at the edges.
std::vector<double> Blurred(const std::vector<double>& Ink, int32_t W, int32_t H);
