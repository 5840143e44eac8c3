// Sub-pixel refinement of skeleton junctions: where the lines that meet at a junction really cross.
//
// Two rasters are read, never written:
//   Region    the binary region before expansion and thinning, in region pixels; 1 and 3 are line,
//             0 and 2 background. Pixel (x, y) has its centre at (x, y).
//   Skeleton  the same region after the optional interpixel expansion and thinning; 1 and 3 are
//             skeleton. Scale is the number of sites per region pixel along an axis: 1, or 2 after
//             the expansion, where site s lies at region coordinate s / 2.
// Junctions are given and returned as skeleton sites; refined positions are region coordinates.
//
// The refinement follows the skeleton's arms away from a junction (or a cluster of junctions
// closer together than about the line width, which thinning makes of one thick crossing), fits
// each line's centre line by least squares to the region's line pixels along the arms (the full
// width of the line, clear of the other lines), pairs opposite arms of a four-arm junction into
// two lines and intersects the lines by least squares.
#pragma once

#include <cstdint>
#include <vector>

#include "Bitmap.h"

struct TPointF {
  double X = 0;
  double Y = 0;
};

struct TRefinedJunction {
  TPointF Point;          // region coordinates
  bool Refined = false;   // false: Point is the cluster's mean site, no refinement possible
  bool Crossing = false;  // four arms paired into two lines that cross each other
};

// The skeleton sites that are real branch points: at least three skeleton neighbours and at least
// three separate branches on the border of the 5 by 5 block around them (which rules out the
// corners of staircase lines), in scan order.
std::vector<TPoint> FindBranchPoints(const TBitmap& Skeleton);

// Groups Junctions into clusters: two junctions closer than about the local line width (measured in
// Region) belong to one cluster. Clusters come in the order of their first junction.
std::vector<std::vector<TPoint>> ClusterJunctions(const TBitmap& Region, const TBitmap& Skeleton,
                                                  int32_t Scale,
                                                  const std::vector<TPoint>& Junctions);

// The cluster of branch points that contains or lies next to Junction, Junction included.
std::vector<TPoint> ClusterAround(const TBitmap& Region, const TBitmap& Skeleton, int32_t Scale,
                                  TPoint Junction);

// Refines one cluster (at least one site). Not refined when fewer than three or more than four
// arms leave the cluster, when the arms are too short to fit, or when the lines are nearly
// parallel.
TRefinedJunction RefineJunction(const TBitmap& Region, const TBitmap& Skeleton, int32_t Scale,
                                const std::vector<TPoint>& Cluster);
