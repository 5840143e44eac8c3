// Private to the grid labelling: the search for one grid crossing near a predicted position, on
// the raster the labelling works on (8 bits per pixel, binary), which it reads and never writes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Bitmap.h"
#include "GridGeometry.h"

// A crossing this close (pixels) to one accepted for another cell or label is that crossing.
inline constexpr double kSameCrossing = 2;

// Points bucketed by position, for searches near a point.
class TPointBuckets {
 public:
  TPointBuckets(int32_t Width, int32_t Height);

  void Add(TPointF P);
  // The points within Radius of P, nearest first.
  std::vector<TPointF> Near(TPointF P, double Radius) const;

 private:
  static constexpr int32_t kCell = 16;
  int32_t FColumns;
  int32_t FRows;
  std::vector<std::vector<TPointF>> FBuckets;
};

// The search for crossings on one raster: the junctions of the whole-image run, refined on
// demand, and the ink along the lattice's axes.
class TCrossingSearch {
 public:
  // Gray, when given, is the scan Raster was binarised from, as luminances. Raster and Gray must
  // outlive the search.
  TCrossingSearch(const TBitmap& Raster, const TBitmap* Gray, const std::vector<TPoint>& Junctions);

  // The grid crossing nearest Prediction within Radius whose lines run along Axes, not within
  // kSameCrossing of a point of Taken; nothing when there is none.
  std::optional<TPointF> CrossingNear(TPointF Prediction, double Radius, const TAxes& Axes,
                                      const TPointBuckets& Taken) const;

 private:
  std::optional<TPointF> RefinedNear(std::vector<TPointF> Near, TPointF Prediction, double Radius,
                                     const TPointBuckets& Taken) const;
  std::optional<TPointF> NearestOf(const std::vector<TPoint>& Candidates, TPointF Prediction,
                                   double Radius, const TPointBuckets& Taken) const;

  const TBitmap& FRaster;
  const TBitmap* FGray;
  TPointBuckets FJunctions;
};
