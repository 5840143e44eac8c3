// The refinement of one cluster: its arms traced and paired into lines, each line fitted on its
// own and the crossing of the fits in turn, then the model of all lines at once.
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
// A grid crossing (TRefinementMode::GridCrossing) is forgiven what a worn scan does to it: arms of
// a few sites beside four or more others are spurs off ragged edges and are dropped; when only
// three arms reach the ring around the cluster, a ring as near as the line width allows is tried,
// which the short arm before a gap cut near the crossing reaches; and arms that do not pair by the
// directions in which they leave the ring pair by the directions of their sites, which a bump at
// the ring does not turn.

#include "SubpixelRefinement.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "ArmTracing.h"
#include "CrossingModelFit.h"
#include "LineFits.h"
#include "LineWidth.h"
#include "RefinementGeometry.h"

namespace {

// Fitting stops after this many rounds, or when the crossing moves less than kConverged.
constexpr int32_t kFitRounds = 8;
constexpr double kConverged = 0.005;
// A fit of all lines at once that moves a line's half width by more than kMaxWidthShift from its
// start and leaves its width more than kMaxWidthMismatch from the width measured near the cluster
// has run off: thick lines meeting at a sharp angle, one band stretched over the overlap of both.
constexpr double kMaxWidthShift = 1;
constexpr double kMaxWidthMismatch = 2;

// True when a fitted line's width has run off as above.
bool WidthRanOff(const std::vector<TModelLine>& Start, const std::vector<TModelLine>& Fitted,
                 double Width) {
  for (size_t K = 0; K < Fitted.size(); ++K)
    if (std::abs(Fitted[K].HalfWidth - Start[K].HalfWidth) > kMaxWidthShift &&
        std::abs(2 * Fitted[K].HalfWidth - Width) > kMaxWidthMismatch)
      return true;
  return false;
}

// The arms of a grid crossing (TRefinementMode::GridCrossing) without its spurs: arms of fewer
// than kSpurSites sites when more than four leave the cluster.
constexpr size_t kSpurSites = 6;

std::vector<TArm> WithoutSpurs(std::vector<TArm> Arms) {
  if (Arms.size() > 4)
    std::erase_if(Arms, [](const TArm& Arm) { return Arm.Sites.size() < kSpurSites; });
  return Arms;
}

// The arms of a grid crossing: Arms (traced on the ring of Radius) without spurs, or when only
// three are left, the four that a ring just clear of the lines' overlap finds.
std::vector<TArm> GridCrossingArms(const TBitmap& Skeleton, const std::vector<TPoint>& Cluster,
                                   TPointF Centre, double Spread, double Width,
                                   std::vector<TArm> Arms) {
  Arms = WithoutSpurs(std::move(Arms));
  if (Arms.size() != 3) return Arms;
  std::vector<TArm> Near =
      WithoutSpurs(TraceArms(Skeleton, Cluster, Centre, Spread + std::max(Width, 2.0) + 2));
  return Near.size() == 4 ? Near : Arms;
}

// Arms turned to point from Centre to the mean of their sites.
std::vector<TArm> AlongSites(std::vector<TArm> Arms, TPointF Centre) {
  for (TArm& Arm : Arms) {
    const TPointF M = Mean(Arm.Sites);
    Arm.Direction = Normalised({M.X - Centre.X, M.Y - Centre.Y});
  }
  return Arms;
}

}  // namespace

TRefinedJunction RefineJunction(const TBitmap& Region, const TBitmap& Skeleton,
                                const std::vector<TPoint>& Cluster, bool CrossingsOnly,
                                TRefinementMode Mode) {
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

  const bool Grid = Mode == TRefinementMode::GridCrossing;
  std::vector<TArm> Arms = TraceArms(Skeleton, Cluster, Centre, Radius);
  if (Grid) Arms = GridCrossingArms(Skeleton, Cluster, Centre, Spread, Width, std::move(Arms));
  if (Arms.size() < 3 || Arms.size() > 4 || (CrossingsOnly && Arms.size() != 4)) return Result;
  std::optional<std::vector<TLine>> Lines = PairArms(Arms, Centre, Width / 2);
  if (!Lines && Grid) Lines = PairArms(AlongSites(Arms, Centre), Centre, Width / 2);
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
  const std::vector<TModelLine> Start = Model;
  const bool ModelFitted = FitCrossingModel(Region, Crossing, Model, kMaxArmLength);
  // A grid crossing stands on the model: the line fits alone can settle pixels away on a thin
  // broken line among other linework.
  if (!ModelFitted && (Grid || !Settled)) return Result;
  // A fit that cannot be trusted gives no refined point rather than one far off.
  if (ModelFitted && WidthRanOff(Start, Model, Width)) return Result;
  // Thinning moves the junction of thick lines meeting at a sharp angle well away from the
  // crossing, but not farther than it splits a crossing's junctions apart.
  if (std::hypot(Crossing.X - Centre.X, Crossing.Y - Centre.Y) > Spread + LinkDistance(Width))
    return Result;
  Result.Point = Crossing;
  Result.Fitted = true;
  Result.Crossing = Arms.size() == 4;
  return Result;
}
