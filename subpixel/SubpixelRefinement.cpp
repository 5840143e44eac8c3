// The refinement of one cluster: its arms traced and paired into lines, each line fitted on its
// own and the crossing of the fits in turn, then the model of all lines at once.

#include "SubpixelRefinement.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ArmTracing.h"
#include "CrossingModelFit.h"
#include "LineFits.h"
#include "LineWidth.h"
#include "RefinementGeometry.h"

namespace {

// Fitting stops after this many rounds, or when the crossing moves less than kConverged.
constexpr int32_t kFitRounds = 8;
constexpr double kConverged = 0.005;

}  // namespace

TRefinedJunction RefineJunction(const TBitmap& Region, const TBitmap& Skeleton,
                                const std::vector<TPoint>& Cluster, bool CrossingsOnly) {
  TRefinedJunction Result;
  // The centre of the cluster weighs each group of adjacent junction sites alike.
  const std::vector<std::vector<TPoint>> Groups = ConnectedGroups(Cluster);
  for (const std::vector<TPoint>& Group : Groups) {
    const TPointF M = Mean(Group);
    Result.Point.X += M.X / static_cast<double>(Groups.size());
    Result.Point.Y += M.Y / static_cast<double>(Groups.size());
  }
  const TPointF Centre = Result.Point;
  if (Region.Empty() || Skeleton.Empty()) return Result;
  double Spread = 0;
  for (const TPoint& S : Cluster)
    Spread = std::max(Spread, std::hypot(S.X - Centre.X, S.Y - Centre.Y));
  // The width of the arms, clear of the cluster where the lines overlap.
  TWidthMap Widths(Region);
  const double Width = LineWidthNear(Region, Widths, Skeleton, Centre, Spread + 1);
  const double ToEdge =
      std::min({Centre.X, Centre.Y, Region.Width() - 1 - Centre.X, Region.Height() - 1 - Centre.Y});
  const double Radius = std::min(Spread + 2 * std::max(Width, 2.0) + 2, ToEdge - 1);
  if (Radius < Spread + 2) return Result;

  const std::vector<TArm> Arms = TraceArms(Skeleton, Cluster, Centre, Radius);
  if (Arms.size() < (CrossingsOnly ? 4 : 3) || Arms.size() > 4) return Result;
  std::optional<std::vector<TLine>> Lines = PairArms(Arms, Centre, Width / 2);
  if (!Lines) return Result;

  // The skeleton's arms give the first guess of the crossing; the skeleton's own junction can lie
  // several pixels off it where thick lines meet at a sharp angle.
  TPointF Crossing = Centre;
  if (const std::optional<TPointF> Guess = IntersectLines(*Lines);
      Guess && std::hypot(Guess->X - Centre.X, Guess->Y - Centre.Y) <= Radius)
    Crossing = *Guess;
  // Each line fitted on its own, clear of the others, and the crossing of the fits, in turn.
  bool Settled = false;
  for (int32_t Round = 0; Round < kFitRounds && !Settled; ++Round) {
    bool Fitted = true;
    for (size_t K = 0; K < Lines->size() && Fitted; ++K)
      Fitted = FitLine(Region, (*Lines)[K], *Lines, K, Crossing);
    const std::optional<TPointF> Next = Fitted ? IntersectLines(*Lines) : std::nullopt;
    if (!Next) break;
    const double Move = std::hypot(Next->X - Crossing.X, Next->Y - Crossing.Y);
    Crossing = *Next;
    Settled = Move < kConverged;
  }
  // Then the model of all lines at once, from there.
  std::vector<TModelLine> Model;
  for (const TLine& L : *Lines) Model.push_back({L.U, L.HalfWidth, !L.Backward});
  const bool ModelFitted = FitCrossingModel(Region, Crossing, Model, kMaxArmLength);
  if (!ModelFitted && !Settled) return Result;
  // Thinning moves the junction of thick lines meeting at a sharp angle well away from the
  // crossing, but not farther than it splits a crossing's junctions apart.
  if (std::hypot(Crossing.X - Centre.X, Crossing.Y - Centre.Y) > Spread + LinkDistance(Width))
    return Result;
  Result.Point = Crossing;
  Result.Refined = true;
  Result.Crossing = Arms.size() == 4;
  return Result;
}
