/*
 * Union-find groups are turned into lists of points whose order depends only on the input order,
 * not on which index became a root.
 */
#include "RefinementGeometry.h"

std::vector<std::vector<TPoint>> SplitByGroup(TGroups& Groups, const std::vector<TPoint>& Points) {
  std::vector<std::vector<TPoint>> Result;
  // Indexed by root: the group's place in Result, or SIZE_MAX until its first point is met. A root
  // may come later in Points than that first point.
  std::vector<size_t> Slot(Points.size(), SIZE_MAX);
  for (size_t I = 0; I < Points.size(); ++I) {
    const size_t Root = Groups.Find(I);
    if (Slot[Root] == SIZE_MAX) {
      Slot[Root] = Result.size();
      Result.emplace_back();
    }
    Result[Slot[Root]].push_back(Points[I]);
  }
  return Result;
}

std::vector<std::vector<TPoint>> ConnectedGroups(const std::vector<TPoint>& Points) {
  TGroups Groups(Points.size());
  for (size_t I = 0; I < Points.size(); ++I)
    for (size_t J = I + 1; J < Points.size(); ++J)
      if (Adjacent(Points[I], Points[J])) Groups.Join(I, J);
  return SplitByGroup(Groups, Points);
}

TPointF Mean(const std::vector<TPoint>& Sites) {
  TPointF Sum;
  for (const TPoint& S : Sites) {
    Sum.X += S.X;
    Sum.Y += S.Y;
  }
  const double Count = static_cast<double>(Sites.size());
  return {Sum.X / Count, Sum.Y / Count};
}
