#include "WholeImageRun.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>

#include "JunctionEngine.h"
#include "SubpixelRefinement.h"

namespace {

// Shares of a run with refinement: the engine's run, the any-intersection run that gives the
// crossing search's candidates, and the refinement of the points.
constexpr double kEngineShare = 0.4;
constexpr double kCandidateShare = 0.2;

// Progress of a part of a run that spans [From, From + Share) of the whole.
TRunProgress PartOf(const TRunProgress& Progress, double From, double Share) {
  if (!Progress) return {};
  return [&Progress, From, Share](double Fraction) { Progress(From + Share * Fraction); };
}

bool Cancelled(const std::atomic<bool>* Cancel) {
  return Cancel && Cancel->load();
}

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

}  // namespace

std::optional<std::vector<TImageJunction>> RefineAllJunctions(const TBitmap& Raster,
                                                              const std::vector<TPoint>& Found,
                                                              const std::vector<TPoint>& Candidates,
                                                              const TRunProgress& Progress,
                                                              const std::atomic<bool>* Cancel) {
  // The refinement's junction sites already given to a point, in Raster's coordinates.
  std::set<std::pair<int32_t, int32_t>> Taken;
  std::vector<TImageJunction> Points;
  auto Refine = [&](TPoint Junction, bool MustCross) {
    if (Taken.contains({Junction.X, Junction.Y})) return;
    TBitmap Region;
    const TPoint Origin = CopyPickRegion(Raster, Junction, Region);
    const TBitmap Skeleton = ThinToSkeleton(Region);
    const std::vector<std::vector<TPoint>> Clusters =
        ClusterJunctions(Region, Skeleton, FindBranchPoints(Skeleton));
    const std::optional<size_t> Near = FindClusterNear(
        Region, Skeleton, Clusters, ToPointF({Junction.X - Origin.X, Junction.Y - Origin.Y}));
    const TRefinedPoint AsFound{ToPointF(Junction), false};
    if (!Near) {
      if (!MustCross) Points.push_back({Junction, AsFound});
      return;
    }
    const std::vector<TPoint>& Cluster = Clusters[*Near];
    auto IsTaken = [&](TPoint Site) {
      return Taken.contains({Site.X + Origin.X, Site.Y + Origin.Y});
    };
    if (std::any_of(Cluster.begin(), Cluster.end(), IsTaken)) return;
    const TRefinedJunction Refined = RefineJunction(Region, Skeleton, Cluster, MustCross);
    if (MustCross && !Refined.Crossing) return;
    for (const TPoint& Site : Cluster) Taken.insert({Site.X + Origin.X, Site.Y + Origin.Y});
    if (!Refined.Refined) {
      Points.push_back({Junction, AsFound});
      return;
    }
    const TRefinedPoint InSource{{Refined.Point.X + Origin.X, Refined.Point.Y + Origin.Y}, true};
    Points.push_back({MustCross ? Rounded(InSource.Point) : Junction, InSource});
  };

  const size_t Total = Found.size() + Candidates.size();
  size_t Done = 0;
  // Reports and reads Cancel every so many junctions: each takes a few microseconds.
  constexpr size_t kReportEvery = 256;
  auto Step = [&](TPoint Junction, bool MustCross) {
    Refine(Junction, MustCross);
    if (++Done % kReportEvery != 0) return true;
    if (Progress) Progress(static_cast<double>(Done) / static_cast<double>(Total));
    return !Cancelled(Cancel);
  };
  for (const TPoint& Junction : Found)
    if (!Step(Junction, false)) return std::nullopt;
  for (const TPoint& Junction : Candidates)
    if (!Step(Junction, true)) return std::nullopt;
  if (Cancelled(Cancel)) return std::nullopt;

  std::sort(Points.begin(), Points.end(), [](const TImageJunction& A, const TImageJunction& B) {
    return std::tie(A.Refined->Point.Y, A.Refined->Point.X) <
           std::tie(B.Refined->Point.Y, B.Refined->Point.X);
  });
  return Points;
}

std::optional<TImageJunctions> FindJunctionsInImage(const TBitmap& Source,
                                                    const TProcessOptions& Options,
                                                    const TRunProgress& Progress,
                                                    const std::atomic<bool>* Cancel,
                                                    TBitmap* Work) {
  // A raster that is not 8 bits per pixel is binarised as the processing sequence does.
  TBitmap Binary;
  if (Source.PixelFormat() != TPixelFormat::pf8bit) {
    Binary = Source;
    ConvertToBinaryRaster(Binary);
  }
  const TBitmap& Raster = Binary.Empty() ? Source : Binary;

  const double EngineShare = Options.Subpixel ? kEngineShare : 1.0;
  std::optional<TJunctionRun> Run =
      FindAllJunctions(Raster, Options, PartOf(Progress, 0, EngineShare), Cancel);
  if (!Run) return std::nullopt;
  if (Work) *Work = std::move(Run->Work);
  Run->Work = TBitmap();  // not needed any more: room for the refinement's regions

  TImageJunctions Result;
  const std::vector<TPoint> Found = ToSource(Run->Junctions, Options.Interpixel);
  if (!Options.Subpixel) {
    Result.Points.reserve(Found.size());
    for (const TPoint& P : Found) Result.Points.push_back({P, std::nullopt});
  } else {
    // With the crossing search, the junctions of the any-intersection search are the candidates
    // for crossings that its exact shapes miss.
    std::vector<TPoint> Candidates;
    if (Options.Crossing) {
      TProcessOptions Any = Options;
      Any.Crossing = false;
      const std::optional<TJunctionRun> AnyRun =
          FindAllJunctions(Raster, Any, PartOf(Progress, EngineShare, kCandidateShare), Cancel);
      if (!AnyRun) return std::nullopt;
      Candidates = ToSource(AnyRun->Junctions, Any.Interpixel);
    }
    const double Refined = EngineShare + kCandidateShare;
    std::optional<std::vector<TImageJunction>> Points = RefineAllJunctions(
        Raster, Found, Candidates, PartOf(Progress, Refined, 1 - Refined), Cancel);
    if (!Points) return std::nullopt;
    Result.Points = std::move(*Points);
  }
  if (Result.Points.empty()) Result.SuggestBinarize = HoldsValuesAboveCodes(Raster);
  if (Progress) Progress(1);
  return Result;
}
