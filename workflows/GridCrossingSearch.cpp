// How a crossing is found near a prediction, twice over.
//
// The refinement: the junctions of the whole-image run within the search radius are refined as
// grid crossings (RefineAllJunctions with TRefinementMode::GridCrossing: tight clusters, so that a
// road or a letter touching a grid line near the crossing stays out; the spurs of ragged edges and
// a gap cut near the crossing forgiven), nearest first, each crossing once, from the first of its
// junctions; when that gives none, each junction on its own, nearest first, since a crossing's
// other junctions see it in other regions. Its crossing is the refined four-arm crossing nearest
// the prediction; a junction that cannot be refined (or whose refinement cannot be trusted), that
// is not a four-arm crossing (a neatline's T-junction, a broken crossing) or whose refined point
// lies more than kMaxRefinedShift from every junction of the run gives none. Only the junctions
// near a prediction are refined: those of text, specks and other linework elsewhere on the sheet
// cost nothing.
//
// The ink: the crossing of the two lines along the lattice's axes whose ink stands out from the
// specks around them on all four arms and at the crossing (FitCrossingToInk, InkCrossingFit.h).
//
// The refinement fits the lines' edges near the crossing, the ink fit the centres of the lines'
// ink along the whole arms: from different pixels, each with errors of its own, so where both find
// the crossing their mean is the better place. Where they part by more than kInkOverrules, a
// ragged edge or a blot beside the crossing has pulled the refinement off, and the ink's place is
// taken; where only one finds it, there. Where the run's junctions lie as densely as the specks of
// a worn 1-bit scan make them, the refinement is not tried and the ink alone places the crossing.
// With the gray scan the ink's place is taken wherever the ink gives one: the gray shows where a
// line lies within its pixels, which the raster's edges the refinement fits do not where the line
// runs along the rows or the columns. A crossing is never taken at a guessed position.
#include "GridCrossingSearch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "GridLabeller.h"
#include "InkCrossingFit.h"
#include "WholeImageRun.h"

namespace {

// Junctions refined around one prediction at the most, nearest first.
constexpr size_t kMaxTried = 8;
// A crossing is looked for in the ink along the lattice's axes (FitCrossingToInk) within this
// share of the local step of the prediction, nearer than the clutter a sheet keeps clear of its
// crossings, and its lines fitted out to kInkReachShare of the step on either side, short of the
// next crossings, and no farther than kMaxInkReach pixels, along which a warped line still runs
// straight.
constexpr double kInkSearchShare = 0.1;
constexpr double kInkReachShare = 0.5;
constexpr double kMaxInkReach = 60;
// A refined crossing farther than this (pixels) from where the ink along its lines puts it is
// placed there; a nearer one halfway between.
constexpr double kInkOverrules = 0.5;
// Junctions of the run this dense (per square pixel) around a prediction are a speckled scan's:
// thinning specks against a ragged thin line makes a maze, and a fit among its junctions can
// settle pixels off the crossing, so there the crossing is placed from the ink alone. Clutter and
// text around a crossing on a clean scan come to less than half of it.
constexpr double kSpeckledJunctions = 0.05;

}  // namespace

TPointBuckets::TPointBuckets(int32_t Width, int32_t Height)
    : FColumns(Width / kCell + 1),
      FRows(Height / kCell + 1),
      FBuckets(static_cast<size_t>(FColumns) * FRows) {}

void TPointBuckets::Add(TPointF P) {
  const int32_t Column = std::clamp(static_cast<int32_t>(P.X) / kCell, 0, FColumns - 1);
  const int32_t Row = std::clamp(static_cast<int32_t>(P.Y) / kCell, 0, FRows - 1);
  FBuckets[static_cast<size_t>(Row) * FColumns + Column].push_back(P);
}

std::vector<TPointF> TPointBuckets::Near(TPointF P, double Radius) const {
  std::vector<TPointF> Found;
  const int32_t C0 = std::max(0, static_cast<int32_t>(std::floor((P.X - Radius) / kCell)));
  const int32_t C1 =
      std::min(FColumns - 1, static_cast<int32_t>(std::floor((P.X + Radius) / kCell)));
  const int32_t R0 = std::max(0, static_cast<int32_t>(std::floor((P.Y - Radius) / kCell)));
  const int32_t R1 = std::min(FRows - 1, static_cast<int32_t>(std::floor((P.Y + Radius) / kCell)));
  for (int32_t Row = R0; Row <= R1; ++Row)
    for (int32_t Column = C0; Column <= C1; ++Column)
      for (const TPointF& Q : FBuckets[static_cast<size_t>(Row) * FColumns + Column])
        if (Distance(P, Q) <= Radius) Found.push_back(Q);
  std::sort(Found.begin(), Found.end(),
            [&](TPointF A, TPointF B) { return Distance(P, A) < Distance(P, B); });
  return Found;
}

TCrossingSearch::TCrossingSearch(const TBitmap& Raster, const TBitmap* Gray,
                                 const std::vector<TPoint>& Junctions)
    : FRaster(Raster), FGray(Gray), FJunctions(Raster.Width(), Raster.Height()) {
  for (const TPoint& P : Junctions) FJunctions.Add(ToPointF(P));
}

std::optional<TPointF> TCrossingSearch::CrossingNear(TPointF Prediction, double Radius,
                                                     const TAxes& Axes,
                                                     const TPointBuckets& Taken) const {
  const std::vector<TPointF> Near = FJunctions.Near(Prediction, Radius);
  std::optional<TPointF> Refined;
  if (double(Near.size()) <= kSpeckledJunctions * std::numbers::pi * Radius * Radius)
    Refined = RefinedNear(Near, Prediction, Radius, Taken);
  // No junction of the run need lie near a crossing placed from the ink: thinning a crossing
  // buried in specks leaves its junctions anywhere in the blot.
  std::optional<TPointF> Inked =
      FitCrossingToInk(FRaster,
                       {Prediction, AsPoint(Axes.I), AsPoint(Axes.J),
                        std::min(Radius, kInkSearchShare * Axes.Step()),
                        std::min(kInkReachShare * Axes.Step(), kMaxInkReach)},
                       FGray);
  if (Inked && !Taken.Near(*Inked, kSameCrossing).empty()) Inked.reset();
  if (!Refined || !Inked) return Refined ? Refined : Inked;
  if (FGray) return Inked;
  if (Distance(*Inked, *Refined) > kInkOverrules) return Inked;
  return TPointF{(Inked->X + Refined->X) / 2, (Inked->Y + Refined->Y) / 2};
}

// The refined four-arm crossing near Prediction from the junctions Near (nearest first): the
// first kMaxTried together, then each on its own.
std::optional<TPointF> TCrossingSearch::RefinedNear(std::vector<TPointF> Near, TPointF Prediction,
                                                    double Radius,
                                                    const TPointBuckets& Taken) const {
  if (Near.size() > kMaxTried) Near.resize(kMaxTried);
  std::vector<TPoint> Candidates;
  for (const TPointF& P : Near)
    Candidates.push_back({static_cast<int32_t>(P.X), static_cast<int32_t>(P.Y)});
  std::optional<TPointF> Best = NearestOf(Candidates, Prediction, Radius, Taken);
  for (size_t K = 0; !Best && Candidates.size() > 1 && K < Candidates.size(); ++K)
    Best = NearestOf({Candidates[K]}, Prediction, Radius, Taken);
  return Best;
}

// The refined four-arm crossing of Candidates nearest Prediction: within Radius of it, within
// kMaxRefinedShift of a junction of the run, and not a crossing of Taken.
std::optional<TPointF> TCrossingSearch::NearestOf(const std::vector<TPoint>& Candidates,
                                                  TPointF Prediction, double Radius,
                                                  const TPointBuckets& Taken) const {
  const std::vector<TImageJunction> Refined =
      *RefineAllJunctions(FRaster, {}, Candidates, {}, 1, TRefinementMode::GridCrossing);
  std::optional<TPointF> Best;
  for (const TImageJunction& Found : Refined) {
    if (!Found.Refined->Fitted) continue;
    const TPointF Crossing = Found.Refined->Point;
    if (Distance(Crossing, Prediction) > Radius) continue;
    if (FJunctions.Near(Crossing, kMaxRefinedShift).empty()) continue;
    if (!Taken.Near(Crossing, kSameCrossing).empty()) continue;
    if (!Best || Distance(Crossing, Prediction) < Distance(*Best, Prediction)) Best = Crossing;
  }
  return Best;
}
