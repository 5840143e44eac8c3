#include "WholeImageRun.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include "JunctionEngine.h"
#include "ParallelTasks.h"
#include "SubpixelRefinement.h"

namespace {

// Share of the engine's run in a run with refinement; the refinement of the points takes the
// rest.
constexpr double kEngineShare = 0.4;

// The junctions of a run in source coordinates: sites of the interpixel grid map back to the
// image as the control point of a pick does.
std::vector<TPoint> ToSource(const std::vector<TPoint>& Sites, bool Interpixel) {
  std::vector<TPoint> Points;
  Points.reserve(Sites.size());
  for (const TPoint& P : Sites) Points.push_back(MapToSource(P, Interpixel, {0, 0}));
  return Points;
}

TPoint Rounded(TPointF P) {
  return {static_cast<int32_t>(std::nearbyint(P.X)), static_cast<int32_t>(std::nearbyint(P.Y))};
}

// What the refinement makes of one junction by itself, before the points given earlier are
// taken into account: the region around it and its skeleton, the refinement's cluster of
// junction sites nearest it (empty when none is near), and once Refine has run, the cluster
// refined. Sites and the refined point are in Raster's coordinates.
struct TJunctionFit {
  TBitmap Region;
  TPoint Origin;
  TBitmap Skeleton;
  std::vector<TPoint> LocalCluster;  // the cluster in Region's coordinates
  std::vector<TPoint> Cluster;
  std::optional<TRefinedJunction> Refined;

  // With CrossingsOnly (for a junction that counts only as a crossing) a cluster that cannot
  // be one is not refined: only its Crossing, false, is read.
  void Refine(bool CrossingsOnly, TRefinementMode Mode = TRefinementMode::Any) {
    Refined = RefineJunction(Region, Skeleton, LocalCluster, CrossingsOnly, Mode);
    Refined->Point = {Refined->Point.X + Origin.X, Refined->Point.Y + Origin.Y};
  }
};

TJunctionFit FindJunctionCluster(const TBitmap& Raster, TPoint Junction,
                                 TRefinementMode Mode = TRefinementMode::Any) {
  TJunctionFit Fit;
  Fit.Origin = CopyPickRegion(Raster, Junction, Fit.Region);
  Fit.Skeleton = ThinToSkeleton(Fit.Region);
  Fit.LocalCluster =
      ClusterNear(Fit.Region, Fit.Skeleton, FindBranchPoints(Fit.Skeleton),
                  ToPointF({Junction.X - Fit.Origin.X, Junction.Y - Fit.Origin.Y}), Mode);
  for (const TPoint& Site : Fit.LocalCluster)
    Fit.Cluster.push_back({Site.X + Fit.Origin.X, Site.Y + Fit.Origin.Y});
  return Fit;
}

using TSiteSet = std::set<std::pair<int32_t, int32_t>>;

bool AnyIn(const TSiteSet& Sites, const std::vector<TPoint>& Cluster) {
  return std::any_of(Cluster.begin(), Cluster.end(), [&](TPoint S) {
    return Sites.contains({S.X, S.Y});
  });
}

// The points of the refinement as junctions are given to it in turn: a junction whose site or
// cluster an earlier one has taken gives nothing.
class TRefinedPoints {
 public:
  bool Taken(TPoint Site) const { return FTaken.contains({Site.X, Site.Y}); }
  bool AnyTaken(const std::vector<TPoint>& Cluster) const { return AnyIn(FTaken, Cluster); }

  // Adds what Fit (the junction's own fit, refined unless its cluster is empty or taken) gives,
  // for a junction that is not taken.
  void Add(TPoint Junction, bool MustCross, const TJunctionFit& Fit) {
    const TRefinedPoint AsFound{ToPointF(Junction), false};
    if (Fit.Cluster.empty()) {
      if (!MustCross) FPoints.push_back({Junction, AsFound});
      return;
    }
    if (AnyTaken(Fit.Cluster)) return;
    if (MustCross && !Fit.Refined->Crossing) return;
    for (const TPoint& Site : Fit.Cluster) FTaken.insert({Site.X, Site.Y});
    if (!Fit.Refined->Fitted) {
      FPoints.push_back({Junction, AsFound});
      return;
    }
    const TRefinedPoint InSource{Fit.Refined->Point, true};
    FPoints.push_back({MustCross ? Rounded(InSource.Point) : Junction, InSource});
  }

  // The points in scan order of their positions.
  std::vector<TImageJunction> Sorted() && {
    std::sort(FPoints.begin(), FPoints.end(), [](const TImageJunction& A, const TImageJunction& B) {
      return std::tie(A.Refined->Point.Y, A.Refined->Point.X) <
             std::tie(B.Refined->Point.Y, B.Refined->Point.X);
    });
    return std::move(FPoints);
  }

 private:
  TSiteSet FTaken;  // junction sites given to a point
  std::vector<TImageJunction> FPoints;
};

// A junction as the refinement takes it in turn: whether it must cross, and the first entry of
// the same junction (its own index when it is the first).
struct TOrderEntry {
  TPoint Junction;
  bool MustCross = false;
  size_t SameAs = 0;
};

// Found, then Candidates, each entry marked with the first one of the same junction.
std::vector<TOrderEntry> InRefinementOrder(const std::vector<TPoint>& Found,
                                           const std::vector<TPoint>& Candidates) {
  std::vector<TOrderEntry> Order;
  Order.reserve(Found.size() + Candidates.size());
  for (const TPoint& P : Found) Order.push_back({P, false, Order.size()});
  for (const TPoint& P : Candidates) Order.push_back({P, true, Order.size()});
  std::vector<size_t> BySite(Order.size());
  std::iota(BySite.begin(), BySite.end(), 0);
  auto Key = [&](size_t I) { return std::tuple(Order[I].Junction.Y, Order[I].Junction.X, I); };
  std::sort(BySite.begin(), BySite.end(), [&](size_t A, size_t B) { return Key(A) < Key(B); });
  for (size_t K = 1; K < BySite.size(); ++K)
    if (Order[BySite[K]].Junction == Order[BySite[K - 1]].Junction)
      Order[BySite[K]].SameAs = Order[BySite[K - 1]].SameAs;
  return Order;
}

// Junctions refined per batch: the batch's fits run side by side, then are added in order.
// Progress is reported and Cancel read once per batch.
constexpr size_t kBatchJunctions = 256;

}  // namespace

std::optional<std::vector<TImageJunction>> RefineAllJunctions(
    const TBitmap& Raster, const std::vector<TPoint>& Found, const std::vector<TPoint>& Candidates,
    const TProgress& Progress, int32_t Threads, TRefinementMode Mode) {
  if (Threads <= 0)
    Threads = static_cast<int32_t>(std::max(std::thread::hardware_concurrency(), 1u));
  const std::vector<TOrderEntry> Order = InRefinementOrder(Found, Candidates);

  // Sites and clusters only become taken, and a fit depends on nothing but its junction, so a
  // batch's fits are made side by side and added in order as one at a time would add them.
  // A junction or cluster taken when its batch starts is never fitted or refined; a cluster that
  // meets one of an earlier junction of the batch is refined only if that junction leaves it
  // free, when it is added. A junction given again is not fitted again: its fit is the earlier
  // one's, whose cluster is taken or refused as a crossing when its turn comes, so it adds a
  // point only as a found junction with no cluster.
  TRefinedPoints Points;
  std::vector<std::optional<TJunctionFit>> Fits;
  std::vector<size_t> ToRefine;
  std::vector<uint8_t> NoCluster(Order.size(), 0);  // set once an entry's fit has no cluster
  for (size_t First = 0; First < Order.size(); First += kBatchJunctions) {
    const size_t Count = std::min(kBatchJunctions, Order.size() - First);
    Fits.assign(Count, std::nullopt);
    RunParallel(Threads, Count, [&](size_t I) {
      const TOrderEntry& Entry = Order[First + I];
      if (Entry.SameAs == First + I && !Points.Taken(Entry.Junction))
        Fits[I] = FindJunctionCluster(Raster, Entry.Junction, Mode);
    });
    TSiteSet Claimed;
    ToRefine.clear();
    for (size_t I = 0; I < Count; ++I) {
      if (!Fits[I] || Fits[I]->Cluster.empty() || Points.AnyTaken(Fits[I]->Cluster)) continue;
      if (!AnyIn(Claimed, Fits[I]->Cluster)) ToRefine.push_back(I);
      for (const TPoint& Site : Fits[I]->Cluster) Claimed.insert({Site.X, Site.Y});
    }
    RunParallel(Threads, ToRefine.size(), [&](size_t K) {
      Fits[ToRefine[K]]->Refine(Order[First + ToRefine[K]].MustCross, Mode);
    });
    for (size_t I = 0; I < Count; ++I) {
      const TOrderEntry& Entry = Order[First + I];
      if (Points.Taken(Entry.Junction)) continue;
      if (Entry.SameAs != First + I) {
        if (!Entry.MustCross && NoCluster[Entry.SameAs]) Points.Add(Entry.Junction, false, {});
        continue;
      }
      TJunctionFit& Fit = *Fits[I];
      if (!Fit.Cluster.empty() && !Fit.Refined && !Points.AnyTaken(Fit.Cluster))
        Fit.Refine(Entry.MustCross, Mode);
      Points.Add(Entry.Junction, Entry.MustCross, Fit);
      NoCluster[First + I] = Fit.Cluster.empty() ? 1 : 0;
    }
    Progress(static_cast<double>(First + Count) / static_cast<double>(Order.size()));
    if (Progress.Cancelled()) return std::nullopt;
  }
  if (Progress.Cancelled()) return std::nullopt;
  return std::move(Points).Sorted();
}

std::vector<TImageJunction> RefineAllJunctionsPlain(const TBitmap& Raster,
                                                    const std::vector<TPoint>& Found,
                                                    const std::vector<TPoint>& Candidates) {
  TRefinedPoints Points;
  auto Refine = [&](TPoint Junction, bool MustCross) {
    if (Points.Taken(Junction)) return;
    TJunctionFit Fit = FindJunctionCluster(Raster, Junction);
    if (!Fit.Cluster.empty() && !Points.AnyTaken(Fit.Cluster)) Fit.Refine(false);
    Points.Add(Junction, MustCross, Fit);
  };
  for (const TPoint& Junction : Found) Refine(Junction, false);
  for (const TPoint& Junction : Candidates) Refine(Junction, true);
  return std::move(Points).Sorted();
}

std::optional<TImageJunctions> FindJunctionsInImage(const TBitmap& Source,
                                                    const TProcessOptions& Options,
                                                    const TProgress& Progress, TBitmap* Work) {
  // A raster that is not 8 bits per pixel is binarised as the processing sequence does.
  TBitmap Binary;
  if (Source.PixelFormat() != TPixelFormat::pf8bit) {
    Binary = Source;
    ConvertToBinaryRaster(Binary);
  }
  const TBitmap& Raster = Binary.Empty() ? Source : Binary;

  // With the crossing search, the junctions of the any-intersection search are the candidates
  // for crossings that its exact shapes miss: the refinement takes them from the same run.
  const double EngineShare = Options.Subpixel ? kEngineShare : 1.0;
  // The refinement works on Raster, so the processed raster is made only for a caller that wants
  // it.
  std::optional<TJunctionRun> Run =
      RunJunctionEngine(Raster, Options, Progress.Part(0, EngineShare),
                        {.Work = Work != nullptr, .Intersections = Options.Subpixel});
  if (!Run) return std::nullopt;
  if (Work) *Work = std::move(Run->Work);

  TImageJunctions Result;
  const std::vector<TPoint> Found = ToSource(Run->Junctions, Options.Interpixel);
  if (!Options.Subpixel) {
    Result.Points.reserve(Found.size());
    for (const TPoint& P : Found) Result.Points.push_back({P, std::nullopt});
  } else {
    const std::vector<TPoint> Candidates = ToSource(Run->Intersections, Options.Interpixel);
    std::optional<std::vector<TImageJunction>> Points = RefineAllJunctions(
        Raster, Found, Candidates, Progress.Part(EngineShare, 1 - EngineShare), Options.Threads);
    if (!Points) return std::nullopt;
    Result.Points = std::move(*Points);
  }
  if (Result.Points.empty()) Result.HeldGrayValues = HoldsGrayValues(Raster);
  Progress(1);
  return Result;
}
