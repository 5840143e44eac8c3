// The refinement's own skeleton and its branch points.
#include <gtest/gtest.h>

#include "RasterArt.h"
#include "RefinementSkeleton.h"

namespace {

// Dust on a scan: a one-pixel hole in a line would thin into a loop with two junctions, and a speck
// touching a line's edge into a spur with one; neither is a branch point of the refinement's
// skeleton.
TEST(RefinementSkeletonTest, SkeletonIgnoresHolesAndSpecks) {
  const TBitmap Bar =
      MakeRaster({"..............................", "#############.################",
                  "##############################", "#######.######################",
                  "##############################", "##############################",
                  "...........................#..", ".......................#......",
                  ".............................."});
  const TBitmap Skeleton = ThinToSkeleton(Bar);
  EXPECT_TRUE(FindBranchPoints(Skeleton).empty()) << testing::PrintToString(RasterToArt(Skeleton));
}

// The refinement's own skeleton is one pixel wide: a bar three pixels wide thins to its middle
// row, with the ends drawn out to the raster's edges as if the bar went on.
TEST(RefinementSkeletonTest, ThinToSkeletonKeepsTheMiddleLine) {
  const TBitmap Bar = MakeRaster({".........", "#########", "#########", "#########", "........."});
  EXPECT_EQ(RasterToArt(ThinToSkeleton(Bar)),
            (TRasterArt{".........", ".........", "#########", ".........", "........."}));
}

}  // namespace
