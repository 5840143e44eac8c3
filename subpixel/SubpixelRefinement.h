// Sub-pixel refinement of junctions: where the lines that meet at a junction (or a cluster of
// junctions closer together than about the line width) really cross.
//
// Everything works on one raster, the binary region before expansion and thinning (Region): 1 and
// 3 are line, 0 and 2 background; pixel (x, y) has its centre at (x, y), row 0 at the top. Region
// is read, never written. The refinement makes its own skeleton of Region (ThinToSkeleton), one
// pixel wide at any slope of the lines, and finds its junctions there; junction sites and refined
// positions are region coordinates.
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
// refinement forgives what a worn scan does to a grid crossing (spurs off ragged edges, a gap cut
// near the crossing, a bump where an arm leaves the cluster), and refines a grid crossing only when
// the model of all lines at once fits.
TRefinedJunction RefineJunction(const TBitmap& Region, const TBitmap& Skeleton,
                                const std::vector<TPoint>& Cluster, bool CrossingsOnly = false,
                                TRefinementMode Mode = TRefinementMode::Any);
