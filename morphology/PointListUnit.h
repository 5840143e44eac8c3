// An ordered list that owns copies of points, in the order they were appended.
#pragma once

#include <cstdint>
#include <vector>

#include "Bitmap.h"

class TPointList {
 public:
  // Appends a copy of P at the end of the list.
  void AddPoint(TPoint P) { FPoints.push_back(P); }

  // A copy of the point at Index; an index outside 0..Count-1 throws std::out_of_range.
  TPoint GetPoint(int32_t Index) const;

  void Clear() { FPoints.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FPoints.size()); }

 private:
  std::vector<TPoint> FPoints;
};
