// The local width of the region's lines, measured at skeleton sites, and the distance within which
// it makes two junctions one crossing. Internal to subpixel/: the clustering and the refinement
// both measure with it.
#pragma once

#include <cstdint>
#include <vector>

#include "Bitmap.h"

// The local line width at the region's pixels, each measured once: twice the distance from the
// pixel to the nearest background pixel, less one, the width of a straight line whose centre runs
// through it.
class TWidthMap {
 public:
  explicit TWidthMap(const TBitmap& Region)
      : FRegion(Region), FCache(static_cast<size_t>(Region.Width()) * Region.Height(), kUnknown) {}
  double At(int32_t X, int32_t Y);

 private:
  // The cache keeps the squared distance to the background, at most 121 (the search gives up
  // ten pixels out), or kUnknown before it is measured.
  static constexpr uint8_t kUnknown = 255;
  const TBitmap& FRegion;
  std::vector<uint8_t> FCache;
};

// The median line width measured at the skeleton sites from Inner to Inner + kWidthRadius (12)
// region pixels away from Centre.
double LineWidthNear(const TBitmap& Region, TWidthMap& Widths, const TBitmap& Skeleton,
                     TPointF Centre, double Inner = 0);

// Two junctions belong to one crossing when they are closer than this, in region pixels. Thinning
// splits the crossing of two lines of width w at angle a into junctions up to about w / sin(a / 2)
// apart, which is 3.9 w at 30 degrees. The measured width of a line of even width is one less than
// its true width (its skeleton cannot run between two pixels), hence the one added.
double LinkDistance(double Width);
// The same for lines crossing at about a right angle, whose junctions thinning splits up to about
// w / sin(45 degrees), 1.4 w, apart.
double RightAngleLinkDistance(double Width);
