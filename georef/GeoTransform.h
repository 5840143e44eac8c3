// Transforms between source pixels and map coordinates fitted to a control-point table, and
// the residuals of the fit.
//
// Pixel positions follow ControlPointTable.h: pixel centres at whole numbers, rows down.
// - Helmert (similarity: shift, scale and rotation, with the map's Y axis up against the rows'
//   down) and projective transforms are fitted from pixel to map by least squares; the map to
//   pixel direction is their exact inverse.
// - The polynomial transforms (affine = order 1, and order 2) fit each direction on its own by
//   least squares, pixel to map for converting positions and map to pixel for the residuals, as
//   GDAL's polynomial transformer does, so that both give the same numbers on the same points.
// The residual of a point is in source pixels: where the map-to-pixel transform puts its map
// coordinates, minus where the point is (dX along the columns, dY along the rows, down).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ControlPointTable.h"

// A polynomial of order 1 or 2 in (x, y), evaluated on normalised inputs
// u = (x - Shift.X) / Scale, v = (y - Shift.Y) / Scale, with the terms 1, u, v, u², uv, v².
struct TPolynomial2D {
  int32_t Order = 1;
  double ShiftX = 0;
  double ShiftY = 0;
  double Scale = 1;
  std::array<double, 6> ForX{};  // coefficients of the output's X
  std::array<double, 6> ForY{};  // coefficients of the output's Y
};

// A named parameter of a fitted transform, for display.
struct TTransformParameter {
  std::string Name;
  double Value = 0;
};

class TGeoTransform {
 public:
  // A Helmert or projective transform from its pixel-to-map homography (row-major 3 by 3),
  // which must be invertible.
  TGeoTransform(TTransformType Type, const std::array<double, 9>& PixelToMap);
  // A polynomial transform from its two independently fitted directions.
  TGeoTransform(TTransformType Type, const TPolynomial2D& PixelToMap,
                const TPolynomial2D& MapToPixel);

  TTransformType Type() const { return FType; }
  TMapPoint PixelToMap(TPointF Pixel) const;
  TPointF MapToPixel(TMapPoint Map) const;

  // The formula in words and its parameters, pixel to map, in the table's pixel convention:
  // Helmert X0, Y0 (map position of pixel (0, 0)), scale and rotation (degrees,
  // counter-clockwise); polynomials X = a0 + a1*col + a2*row [+ a3*col² + a4*col*row + a5*row²]
  // and the same with b for Y; projective h11 ... h33 with h33 = 1 where possible.
  std::string Formula() const;
  std::vector<TTransformParameter> Parameters() const;

  // For Helmert and affine transforms, {a0, a1, a2, b0, b1, b2} of X = a0 + a1*col + a2*row,
  // Y = b0 + b1*col + b2*row (pixel centres at whole numbers); nothing for the others.
  std::optional<std::array<double, 6>> AffineCoefficients() const;

 private:
  TTransformType FType;
  std::array<double, 9> FForward{};  // homography, pixel to map (Helmert, projective)
  std::array<double, 9> FInverse{};
  TPolynomial2D FPixelToMap;  // polynomials
  TPolynomial2D FMapToPixel;
};

struct TResidual {
  double Dx = 0;
  double Dy = 0;
  double Length = 0;
};

// The result of fitting a table. With no fit, Transform is empty and NoFitReason says why
// (too few points, or a layout that leaves the transform undetermined); the residuals are all
// empty and Rms is 0.
struct TFitResult {
  std::optional<TGeoTransform> Transform;
  std::string NoFitReason;
  // One entry per table row: the residual of every point with map coordinates, enabled or not;
  // empty for a point without map coordinates.
  std::vector<std::optional<TResidual>> Residuals;
  // Root mean square of the residual lengths of the enabled points.
  double Rms = 0;
  // The enabled points with map coordinates, which the fit used.
  int32_t PointsUsed = 0;
};

// Fits the table's transform (or Type) to its enabled points with map coordinates.
TFitResult FitTransform(const TControlPointTable& Table);
TFitResult FitTransform(const TControlPointTable& Table, TTransformType Type);
