// Transforms between source pixels and map coordinates fitted to a control-point table, and
// the residuals of the fit.
//
// Pixel positions follow ControlPointTable.h: pixel centres at whole numbers, rows down.
// - Helmert (similarity: shift, scale and rotation, with the map's Y axis up against the rows'
//   down) and projective transforms are fitted from pixel to map by least squares; the map to
//   pixel direction is their exact inverse.
// - The polynomial transforms (affine = order 1, and orders 2 and 3) fit each direction on its
//   own by least squares, pixel to map for converting positions and map to pixel for the
//   residuals, as GDAL's polynomial transformer does, so that both give the same numbers on the
//   same points.
// - The thin plate spline passes through every point: an affine part plus, for each point, a
//   weight times r² ln r², r the distance from that point, the weights adding nothing affine.
//   Like GDAL's TPS transformer it is built in each direction on its own, so map to pixel is a
//   spline through the same points: the residuals of the enabled points are 0 up to rounding,
//   and a disabled point's says how far the spline through the others passes from it. Points
//   all on one line leave it undetermined; GDAL instead fits along the line when the points lie
//   on or near one, so the two differ for such layouts.
// The residual of a point is in source pixels: where the map-to-pixel transform puts its map
// coordinates, minus where the point is (dX along the columns, dY along the rows, down).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ControlPointTable.h"

// A polynomial of order 1, 2 or 3 in (x, y), evaluated on normalised inputs
// u = (x - ShiftX) / Scale, v = (y - ShiftY) / Scale, with the terms 1, u, v, u², uv, v², u³,
// u²v, uv², v³ up to its order.
struct TPolynomial2D {
  int32_t Order = 1;
  double ShiftX = 0;
  double ShiftY = 0;
  double Scale = 1;
  std::array<double, 10> ForX{};  // coefficients of the output's X
  std::array<double, 10> ForY{};  // coefficients of the output's Y
};

// A thin plate spline in (x, y): its affine part plus, for each node, the node's weight times
// d² ln(Scale² d²), d the distance of (u, v) from the node in the affine part's normalised
// units; that is r² ln r² with r in input units, divided by Scale².
struct TThinPlateSpline {
  struct TNode {
    double U = 0;
    double V = 0;
    double WeightX = 0;
    double WeightY = 0;
  };
  TPolynomial2D Affine;  // order 1; its shift and scale normalise the nodes too
  std::vector<TNode> Nodes;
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
  // A thin plate spline from its two directions, each through the same points.
  TGeoTransform(const TThinPlateSpline& PixelToMap, const TThinPlateSpline& MapToPixel);

  TTransformType Type() const { return FType; }
  TMapPoint PixelToMap(TPointF Pixel) const;
  TPointF MapToPixel(TMapPoint Map) const;

  // The formula in words and its parameters, pixel to map, in the table's pixel convention:
  // Helmert X0, Y0 (map position of pixel (0, 0)), scale and rotation (degrees,
  // counter-clockwise); polynomials X = a0 + a1*col + a2*row [+ a3*col² + a4*col*row + a5*row²
  // [+ a6*col³ + a7*col²*row + a8*col*row² + a9*row³]] and the same with b for Y; projective
  // h11 ... h33 with h33 = 1 where possible; thin plate spline the number of points and the
  // affine part a0, a1, a2, b0, b1, b2 (r in pixels), not the weights of the points.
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
  TThinPlateSpline FSplinePixelToMap;  // thin plate spline
  TThinPlateSpline FSplineMapToPixel;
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
  // empty for a point without map coordinates. For a transform that passes through every point
  // (TTransformInfo::Interpolates) the enabled points' residuals are exactly 0, and so is Rms.
  std::vector<std::optional<TResidual>> Residuals;
  // Root mean square of the residual lengths of the enabled points.
  double Rms = 0;
  // The enabled points with map coordinates, which the fit used.
  int32_t PointsUsed = 0;
};

// Fits the table's transform (or Type) to its enabled points with map coordinates.
TFitResult FitTransform(const TControlPointTable& Table);
TFitResult FitTransform(const TControlPointTable& Table, TTransformType Type);
