// Junctions of the refinement's skeleton grouped into the crossings they belong to: thinning splits
// the crossing of thick lines into several junctions, which the refinement takes as one.
//
// Region is the binary region the skeleton was made from (RefinementSkeleton.h), Skeleton that
// skeleton; both are read, never written. Sites and points are region coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Bitmap.h"

// What the refinement looks for. Any: junctions of lines meeting at any angle, as find, junctions
// and snap report them. GridCrossing: the crossing of a printed grid's two lines at about a right
// angle on a worn scan, amid other linework: the clusters are tighter (a right-angled crossing
// splits into junctions at most about two line widths apart, so a road or a letter touching a
// grid line a little way off stays out), and RefineJunction forgives ragged edges and a gap cut
// near the crossing (SubpixelRefinement.h).
enum class TRefinementMode : uint8_t { Any, GridCrossing };

// Groups Junctions into clusters: two junctions closer than about four local line widths
// (measured in Region; about two with GridCrossing) belong to one cluster. Clusters come in the
// order of their first junction.
std::vector<std::vector<TPoint>> ClusterJunctions(const TBitmap& Region, const TBitmap& Skeleton,
                                                  const std::vector<TPoint>& Junctions,
                                                  TRefinementMode Mode = TRefinementMode::Any);

// The index of the cluster with the junction nearest Point (region coordinates), when that
// junction is no farther from Point than two junctions of one cluster may be; nothing otherwise.
std::optional<size_t> FindClusterNear(const TBitmap& Region, const TBitmap& Skeleton,
                                      const std::vector<std::vector<TPoint>>& Clusters,
                                      TPointF Point);

// The cluster of Junctions that FindClusterNear gives for Point among ClusterJunctions' clusters,
// empty when none; when no junction is near enough, found without clustering them.
std::vector<TPoint> ClusterNear(const TBitmap& Region, const TBitmap& Skeleton,
                                const std::vector<TPoint>& Junctions, TPointF Point,
                                TRefinementMode Mode = TRefinementMode::Any);
