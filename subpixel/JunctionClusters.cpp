/*
 * Junctions are linked pairwise by distances scaled to the line width measured around them, and
 * the links are closed transitively with union-find, so a cluster can be longer than any single
 * link. The two lookups by point take the nearest junction first and then test it against the
 * width measured at the point itself.
 */
#include "JunctionClusters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "LineWidth.h"
#include "RefinementGeometry.h"

namespace {

// Whether a junction at Distance from Point is near enough to it to give its cluster.
bool NearEnough(const TBitmap& Region, const TBitmap& Skeleton, TPointF Point, double Distance) {
  // The limit is the wider LinkDistance in either mode, also where GridCrossing built the
  // clusters. With no skeleton site around Point the width counts as 1, which gives a limit of 4 *
  // (1 + 1) + 2 = 10 pixels.
  TWidthMap Widths(Region);
  return Distance <= LinkDistance(LineWidthNear(Region, Widths, Skeleton, Point));
}

double DistanceTo(TPoint Site, TPointF Point) {
  return std::hypot(Site.X - Point.X, Site.Y - Point.Y);
}

// The index of the cluster with the junction nearest Point (the first such in order), and that
// junction's distance from Point.
std::pair<size_t, double> NearestCluster(const std::vector<std::vector<TPoint>>& Clusters,
                                         TPointF Point) {
  size_t Nearest = 0;
  double Best = std::numeric_limits<double>::infinity();
  for (size_t I = 0; I < Clusters.size(); ++I)
    for (const TPoint& S : Clusters[I]) {
      const double Distance = DistanceTo(S, Point);
      // Strictly less, so a tie stays with the earlier cluster. Without any junction the result is
      // index 0 at infinity, so callers rule out empty input before using the index.
      if (Distance < Best) {
        Nearest = I;
        Best = Distance;
      }
    }
  return {Nearest, Best};
}

}  // namespace

std::vector<std::vector<TPoint>> ClusterJunctions(const TBitmap& Region, const TBitmap& Skeleton,
                                                  const std::vector<TPoint>& Junctions,
                                                  TRefinementMode Mode) {
  TWidthMap Widths(Region);
  std::vector<double> Links;
  for (const TPoint& J : Junctions) {
    // A measured width of 3 links up to 18 pixels, or up to 10 with GridCrossing.
    const double Width = LineWidthNear(Region, Widths, Skeleton, ToPointF(J));
    Links.push_back(Mode == TRefinementMode::GridCrossing ? RightAngleLinkDistance(Width)
                                                          : LinkDistance(Width));
  }
  TGroups Groups(Junctions.size());
  for (size_t I = 0; I < Junctions.size(); ++I)
    for (size_t J = I + 1; J < Junctions.size(); ++J) {
      const double Distance =
          std::hypot(Junctions[I].X - Junctions[J].X, Junctions[I].Y - Junctions[J].Y);
      if (Distance <= std::max(Links[I], Links[J])) Groups.Join(I, J);
    }
  return SplitByGroup(Groups, Junctions);
}

std::optional<size_t> FindClusterNear(const TBitmap& Region, const TBitmap& Skeleton,
                                      const std::vector<std::vector<TPoint>>& Clusters,
                                      TPointF Point) {
  if (Clusters.empty()) return std::nullopt;
  const auto [Nearest, Best] = NearestCluster(Clusters, Point);
  if (!NearEnough(Region, Skeleton, Point, Best)) return std::nullopt;
  return Nearest;
}

std::vector<TPoint> ClusterNear(const TBitmap& Region, const TBitmap& Skeleton,
                                const std::vector<TPoint>& Junctions, TPointF Point,
                                TRefinementMode Mode) {
  // The nearest junction decides whether any cluster is near, whichever cluster it falls in.
  if (Junctions.empty()) return {};
  double Best = DistanceTo(Junctions.front(), Point);
  for (const TPoint& S : Junctions) Best = std::min(Best, DistanceTo(S, Point));
  if (!NearEnough(Region, Skeleton, Point, Best)) return {};
  std::vector<std::vector<TPoint>> Clusters = ClusterJunctions(Region, Skeleton, Junctions, Mode);
  // Every junction lands in some cluster, so the index is valid here.
  return std::move(Clusters[NearestCluster(Clusters, Point).first]);
}
