// The pieces the steps of the sub-pixel refinement share: which pixels are line and which sites
// skeleton, the grouping of sites, and the plane geometry of the lines being fitted. Internal to
// subpixel/; callers include SubpixelRefinement.h.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "Bitmap.h"

// Longest stretch of an arm used for the fit, in region pixels.
inline constexpr double kMaxArmLength = 40;

inline constexpr double kPi = 3.14159265358979323846;

// Region pixels 1 and 3 are line, 0 and 2 background; so are skeleton sites.
inline bool IsOn(uint8_t V) {
  return V == pxObject || V == pxMarked;
}

inline bool IsLine(const TBitmap& Region, int32_t X, int32_t Y) {
  return IsOn(Region.ScanLine(Y)[X]);
}

// Outside the raster there is no skeleton site.
inline bool IsSkeleton(const TBitmap& Skeleton, int32_t X, int32_t Y) {
  if (X < 0 || Y < 0 || X >= Skeleton.Width() || Y >= Skeleton.Height()) return false;
  return IsOn(Skeleton.ScanLine(Y)[X]);
}

// Union-find over indices, for grouping pixels and junctions.
struct TGroups {
  std::vector<size_t> Parent;
  explicit TGroups(size_t Count) : Parent(Count) { std::iota(Parent.begin(), Parent.end(), 0); }
  size_t Find(size_t I) {
    while (Parent[I] != I) I = Parent[I] = Parent[Parent[I]];
    return I;
  }
  void Join(size_t A, size_t B) { Parent[Find(A)] = Find(B); }
};

// Points split by Groups (over their indices): each group in point order, the groups in the order
// of their first point.
std::vector<std::vector<TPoint>> SplitByGroup(TGroups& Groups, const std::vector<TPoint>& Points);

// Whether A and B are the same site or 8-neighbours.
inline bool Adjacent(TPoint A, TPoint B) {
  return std::abs(A.X - B.X) <= 1 && std::abs(A.Y - B.Y) <= 1;
}

// The 8-connected groups of Points, each as a list, in the order of their first point.
std::vector<std::vector<TPoint>> ConnectedGroups(const std::vector<TPoint>& Points);

// The mean position of Sites (at least one).
TPointF Mean(const std::vector<TPoint>& Sites);

// A line being fitted: a point on it, its unit direction and normal, its half width, and which of
// its halves (from the crossing along +U and along -U) carry line pixels.
struct TLine {
  TPointF Point;
  TPointF U;
  double HalfWidth = 0.5;
  bool Forward = true;
  bool Backward = true;
  TPointF Normal() const { return {-U.Y, U.X}; }
};

inline double Dot(TPointF A, TPointF B) {
  return A.X * B.X + A.Y * B.Y;
}

inline TPointF Normalised(TPointF V) {
  const double Length = std::hypot(V.X, V.Y);
  return {V.X / Length, V.Y / Length};
}
