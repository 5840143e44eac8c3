// Sub-pixel refinement of junctions: where the lines that meet at a junction really cross.
//
// Everything works on one raster, the binary region before expansion and thinning (Region): 1 and
// 3 are line, 0 and 2 background; pixel (x, y) has its centre at (x, y), row 0 at the top. Region
// is read, never written. The refinement makes its own skeleton of Region (ThinToSkeleton), one
// pixel wide at any slope of the lines, and finds its junctions there; junction sites and refined
// positions are region coordinates.
//
// The refinement follows the skeleton's arms away from a junction (or a cluster of junctions
// closer together than about the line width, which thinning makes of one thick crossing), pairs
// opposite arms of a four-arm junction into two lines (a three-arm junction into the through line
// and stem of a T, or the three half-lines of a Y), and starts each line from its arms' skeleton
// sites. It then fits each line's centre line by least squares to the region's line pixels along
// the arms (the full width of the line, clear of the other lines), intersects the lines by least
// squares, and last fits all lines at once as bands to every region pixel near their edges
// (CrossingModelFit.h), which also counts the pixels where the lines overlap.
//
// The parts, each with its own header: RefinementSkeleton.h (ThinToSkeleton, FindBranchPoints)
// and JunctionClusters.h (ClusterJunctions, FindClusterNear), included here for the callers, and
// inside the folder LineWidth.h, ArmTracing.h, LineFits.h and CrossingModelFit.h.
#pragma once

#include <vector>

#include "Bitmap.h"
#include "JunctionClusters.h"
#include "RefinementSkeleton.h"

struct TRefinedJunction {
  TPointF Point;          // region coordinates
  bool Fitted = false;    // false: Point is the cluster's mean site, no refinement to trust
  bool Crossing = false;  // four arms paired into two lines that cross each other
};

// Refines one cluster (at least one site). Not refined when fewer than three or more than four
// arms leave the cluster, when the arms are too short to fit, when the lines are nearly
// parallel, or when the fit cannot be trusted: a line's fitted width ran far from its start and
// from the width measured near the cluster, as where thick lines meet at a sharp angle and the
// fit would place the crossing pixels away from the true one. With CrossingsOnly, a cluster that
// does not leave four arms is given back at once, neither refined nor a crossing, for the callers
// that take only crossings.
//
// With TRefinementMode::GridCrossing (for a cluster that ClusterJunctions made in that mode) the
// refinement forgives what a worn scan does to a grid crossing: arms of a few sites beside four
// or more others are spurs off ragged edges and are dropped; when only three arms reach the ring
// around the cluster, a ring as near as the line width allows is tried, which the short arm
// before a gap cut near the crossing reaches; and arms that do not pair by the directions in which
// they leave the ring pair by the directions of their sites, which a bump at the ring does not
// turn. A grid crossing is refined only when the model of all lines at once fits.
TRefinedJunction RefineJunction(const TBitmap& Region, const TBitmap& Skeleton,
                                const std::vector<TPoint>& Cluster, bool CrossingsOnly = false,
                                TRefinementMode Mode = TRefinementMode::Any);
