#include "JunctionClusters.h"

#include <algorithm>
#include <cmath>

#include "LineWidth.h"
#include "RefinementGeometry.h"

std::vector<std::vector<TPoint>> ClusterJunctions(const TBitmap& Region, const TBitmap& Skeleton,
                                                  const std::vector<TPoint>& Junctions,
                                                  TRefinementMode Mode) {
  TWidthMap Widths(Region);
  std::vector<double> Links;
  for (const TPoint& J : Junctions) {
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
  std::optional<size_t> Nearest;
  double Best = 0;
  for (size_t I = 0; I < Clusters.size(); ++I)
    for (const TPoint& S : Clusters[I]) {
      const double Distance = std::hypot(S.X - Point.X, S.Y - Point.Y);
      if (!Nearest || Distance < Best) {
        Nearest = I;
        Best = Distance;
      }
    }
  if (!Nearest) return std::nullopt;
  TWidthMap Widths(Region);
  if (Best > LinkDistance(LineWidthNear(Region, Widths, Skeleton, Point))) return std::nullopt;
  return Nearest;
}
