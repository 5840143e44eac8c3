#include "LineWidth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "RefinementGeometry.h"

namespace {

// Search radius for the nearest background pixel when measuring the line width.
constexpr int32_t kWidthSearch = 10;
// TWidthMap keeps the squared distance in a byte.
static_assert((kWidthSearch + 1) * (kWidthSearch + 1) < 255);
// Skeleton sites within this many region pixels of a junction measure its line width.
constexpr double kWidthRadius = 12;

// The squared distance from region pixel (X, Y) to the nearest background pixel. The search grows
// square by square and gives up kWidthSearch pixels out, at (kWidthSearch + 1)^2; pixels outside
// the region do not count.
int32_t SquaredClearance(const TBitmap& Region, int32_t X, int32_t Y) {
  int32_t Best = (kWidthSearch + 1) * (kWidthSearch + 1);
  auto Try = [&](int32_t Dx, int32_t Dy) {
    const int32_t Px = X + Dx;
    const int32_t Py = Y + Dy;
    if (Px < 0 || Py < 0 || Px >= Region.Width() || Py >= Region.Height()) return;
    if (!IsLine(Region, Px, Py)) Best = std::min(Best, Dx * Dx + Dy * Dy);
  };
  for (int32_t K = 1; K <= kWidthSearch && K * K < Best; ++K) {
    // The square's top and bottom rows, then the rest of its left and right columns.
    for (int32_t D = -K; D <= K; ++D) {
      Try(D, -K);
      Try(D, K);
    }
    for (int32_t D = -K + 1; D < K; ++D) {
      Try(-K, D);
      Try(K, D);
    }
  }
  return Best;
}

}  // namespace

double TWidthMap::At(int32_t X, int32_t Y) {
  uint8_t& Squared = FCache[static_cast<size_t>(Y) * FRegion.Width() + X];
  if (Squared == kUnknown) Squared = static_cast<uint8_t>(SquaredClearance(FRegion, X, Y));
  // Twice the distance to the background less one: the width of a straight line whose centre
  // runs through the pixel.
  return std::max(1.0, 2 * std::sqrt(static_cast<double>(Squared)) - 1);
}

double LineWidthNear(const TBitmap& Region, TWidthMap& Widths, const TBitmap& Skeleton,
                     TPointF Centre, double Inner) {
  std::vector<double> Found;
  const double Outer = Inner + kWidthRadius;
  const int32_t Reach = static_cast<int32_t>(Outer);
  const int32_t Cx = static_cast<int32_t>(std::lround(Centre.X));
  const int32_t Cy = static_cast<int32_t>(std::lround(Centre.Y));
  const int32_t X0 = std::max(Cx - Reach, 0);
  const int32_t X1 = std::min(Cx + Reach, Skeleton.Width() - 1);
  for (int32_t Y = std::max(Cy - Reach, 0); Y <= std::min(Cy + Reach, Skeleton.Height() - 1); ++Y) {
    const uint8_t* Sites = Skeleton.ScanLine(Y);
    const uint8_t* Pixels = Region.ScanLine(Y);
    for (int32_t X = X0; X <= X1; ++X) {
      if (!IsOn(Sites[X]) || !IsOn(Pixels[X])) continue;
      const double Distance = std::hypot(X - Centre.X, Y - Centre.Y);
      if (Distance >= Inner && Distance <= Outer) Found.push_back(Widths.At(X, Y));
    }
  }
  if (Found.empty()) return 1;
  std::nth_element(Found.begin(), Found.begin() + Found.size() / 2, Found.end());
  return Found[Found.size() / 2];
}

double LinkDistance(double Width) {
  return 4 * (Width + 1) + 2;
}

double RightAngleLinkDistance(double Width) {
  return 2 * (Width + 1) + 2;
}
