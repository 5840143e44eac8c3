#include "ControlPointProcess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "Binarize.h"
#include "MorphologyProcsUnit.h"
#include "SubpixelRefinement.h"

namespace {

// The object code handed to the junction search.
constexpr int32_t kObjectCode = pxObject;

// Site + Origin, refused when the sum leaves the 32-bit coordinate range.
int32_t OffsetCoordinate(int64_t Site, int32_t Origin) {
  const int64_t Source = Site + Origin;
  if (Source < std::numeric_limits<int32_t>::min() || Source > std::numeric_limits<int32_t>::max())
    throw std::out_of_range("The control point lies outside the coordinate range");
  return static_cast<int32_t>(Source);
}

// A refined point in region coordinates, moved to source coordinates.
TRefinedPoint ToSource(const TRefinedJunction& Junction, TPoint RegionOrigin) {
  return {{Junction.Point.X + RegionOrigin.X, Junction.Point.Y + RegionOrigin.Y}, true};
}

int64_t RoundedDistance(double Dx, double Dy) {
  return std::llrint(std::hypot(Dx, Dy));
}

// Marks the skeleton site of Work nearest Site, within a few sites of it, as a found junction.
void MarkNearestSite(TBitmap& Work, TPoint Site) {
  constexpr int32_t kReach = 3;
  std::optional<TPoint> Nearest;
  int32_t Best = 0;
  for (int32_t Y = std::max(0, Site.Y - kReach); Y <= std::min(Work.Height() - 1, Site.Y + kReach);
       ++Y)
    for (int32_t X = std::max(0, Site.X - kReach); X <= std::min(Work.Width() - 1, Site.X + kReach);
         ++X) {
      const int32_t Distance = (X - Site.X) * (X - Site.X) + (Y - Site.Y) * (Y - Site.Y);
      if (Work.ScanLine(Y)[X] == pxObject && (!Nearest || Distance < Best)) {
        Nearest = TPoint{X, Y};
        Best = Distance;
      }
    }
  if (Nearest) Work.ScanLine(Nearest->Y)[Nearest->X] = pxMarked;
}

struct TSubpixelChoice {
  std::optional<TPoint> Point;
  std::optional<TRefinedPoint> Refined;
};

// The junction search with refinement. The plain search runs as without refinement and marks its
// junctions; its point is refined from the nearby cluster of junctions of the refinement's own
// skeleton of Region. With the crossing search, clusters whose four arms pair into two crossing
// lines also count, and one of them nearer the centre than the plain search's point (strictly, by
// rounded distance) is chosen instead: the skeleton site of Work nearest it is marked, and its
// control point is the refined crossing, rounded.
TSubpixelChoice FindRefinedControlPoint(TBitmap& Work, const TBitmap& Region,
                                        const TProcessOptions& Options, TPoint RegionOrigin) {
  const TBitmap WorkSkeleton = Work;
  const int32_t Scale = Options.Interpixel ? 2 : 1;
  const TPoint Centre{Work.Width() / 2, Work.Height() / 2};
  const TPoint P = Options.PointType == TPointType::Crossing
                       ? NearestCrossingPoint(&Work, Centre, kObjectCode)
                       : NearestIntersectionPoint(&Work, Centre, kObjectCode);
  const bool Found = P.X != -1 && P.Y != -1;

  const TBitmap Skeleton = ThinToSkeleton(Region);
  const std::vector<std::vector<TPoint>> Clusters =
      ClusterJunctions(Region, Skeleton, FindBranchPoints(Skeleton));
  auto ClusterOf = [&](TPoint Site) {
    const TPointF Point{static_cast<double>(Site.X) / Scale, static_cast<double>(Site.Y) / Scale};
    return FindClusterNear(Region, Skeleton, Clusters, Point);
  };

  TSubpixelChoice Choice;
  if (Found) {
    Choice.Point = MapToSource(P, Options.Interpixel, RegionOrigin);
    Choice.Refined = TRefinedPoint{ToPointF(*Choice.Point), false};
    if (const std::optional<size_t> Held = ClusterOf(P)) {
      const TRefinedJunction Junction = RefineJunction(Region, Skeleton, Clusters[*Held]);
      if (Junction.Fitted) Choice.Refined = ToSource(Junction, RegionOrigin);
    }
  }
  if (Options.PointType != TPointType::Crossing) return Choice;

  // Crossings the plain search found keep its verdict.
  std::vector<bool> Held(Clusters.size(), false);
  TPointList Crossings;
  FindCrossingPoints(&WorkSkeleton, Crossings, kObjectCode);
  for (int32_t I = 0; I < Crossings.Count(); ++I)
    if (const std::optional<size_t> Index = ClusterOf(Crossings.GetPoint(I))) Held[*Index] = true;

  int64_t Best =
      Found ? RoundedDistance(P.X - Centre.X, P.Y - Centre.Y) : std::numeric_limits<int64_t>::max();
  std::optional<TRefinedJunction> Chosen;
  for (size_t I = 0; I < Clusters.size(); ++I) {
    if (Held[I]) continue;
    const TRefinedJunction Junction = RefineJunction(Region, Skeleton, Clusters[I], true);
    if (!Junction.Crossing) continue;
    const int64_t Distance =
        RoundedDistance(Junction.Point.X * Scale - Centre.X, Junction.Point.Y * Scale - Centre.Y);
    if (Distance < Best) {
      Best = Distance;
      Chosen = Junction;
    }
  }
  if (!Chosen) return Choice;
  MarkNearestSite(Work, {static_cast<int32_t>(std::lround(Chosen->Point.X * Scale)),
                         static_cast<int32_t>(std::lround(Chosen->Point.Y * Scale))});
  Choice.Refined = ToSource(*Chosen, RegionOrigin);
  Choice.Point = TPoint{static_cast<int32_t>(std::nearbyint(Choice.Refined->Point.X)),
                        static_cast<int32_t>(std::nearbyint(Choice.Refined->Point.Y))};
  return Choice;
}

}  // namespace

void ConvertToBinaryRaster(TBitmap& Raster) {
  if (Raster.PixelFormat() != TPixelFormat::pf8bit) BinarizeBitmap(Raster, TBinarizeMethod::Otsu);
}

bool HoldsGrayValues(const TBitmap& Raster) {
  if (Raster.PixelFormat() != TPixelFormat::pf8bit) return false;
  for (int32_t Y = 0; Y < Raster.Height(); ++Y) {
    const uint8_t* Row = Raster.ScanLine(Y);
    if (std::any_of(Row, Row + Raster.Width(), [](uint8_t V) { return V > pxMarked; })) return true;
  }
  return false;
}

std::optional<TPoint> RunControlPointProcess(TBitmap& Work, const TProcessOptions& Options,
                                             TPoint RegionOrigin, const TStatusCallback& Status) {
  std::optional<TRefinedPoint> Refined;
  return RunControlPointProcess(Work, Options, RegionOrigin, Status, Refined);
}

std::optional<TPoint> RunControlPointProcess(TBitmap& Work, const TProcessOptions& Options,
                                             TPoint RegionOrigin, const TStatusCallback& Status,
                                             std::optional<TRefinedPoint>& Refined) {
  Refined.reset();
  auto Report = [&Status](const char* Text) {
    if (Status) Status(Text);
  };
  ConvertToBinaryRaster(Work);
  // The refinement fits the lines to the region as it was before expansion and thinning.
  const TBitmap Region = Options.Subpixel ? Work : TBitmap();

  Report(kStatusInterpixel);
  if (Options.Interpixel) MakeInterpixel(&Work);
  Report(kStatusThinning);
  Thinning(&Work);
  Report(kStatusPruning);
  if (Options.Pruning) Pruning(&Work);
  Report(kStatusFindPoint);

  if (Options.Subpixel) {
    if (Work.Empty()) return std::nullopt;
    TSubpixelChoice Choice = FindRefinedControlPoint(Work, Region, Options, RegionOrigin);
    Refined = Choice.Refined;
    return Choice.Point;
  }
  const TPoint Centre{Work.Width() / 2, Work.Height() / 2};
  const TPoint P = Options.PointType == TPointType::Crossing
                       ? NearestCrossingPoint(&Work, Centre, kObjectCode)
                       : NearestIntersectionPoint(&Work, Centre, kObjectCode);
  if (P.X == -1 || P.Y == -1) return std::nullopt;
  return MapToSource(P, Options.Interpixel, RegionOrigin);
}

TPoint CopyPickRegion(const TBitmap& Source, TPoint Pick, TBitmap& Region) {
  // CopyRegion raises a negative corner to 0 and cuts the size at the image's edges, so Origin
  // ends as the source position of the region's pixel (0, 0).
  TPoint Origin{Pick.X - kRegionHalf, Pick.Y - kRegionHalf};
  CopyRegion(Source, Region, Origin.X, Origin.Y, kRegionSize, kRegionSize);
  return Origin;
}

TFindResult FindControlPointAt(const TBitmap& Source, TPoint Pick, const TProcessOptions& Options,
                               const TStatusCallback& Status) {
  TFindResult Result;
  Result.RegionOrigin = CopyPickRegion(Source, Pick, Result.Work);
  Result.HeldGrayValues = HoldsGrayValues(Result.Work);
  Result.Point =
      RunControlPointProcess(Result.Work, Options, Result.RegionOrigin, Status, Result.Refined);
  return Result;
}

TPoint MapToSource(TPoint P, bool Interpixel, TPoint RegionOrigin) {
  if (Interpixel)
    return {OffsetCoordinate((int64_t{P.X} + 1) / 2, RegionOrigin.X),
            OffsetCoordinate((int64_t{P.Y} + 1) / 2, RegionOrigin.Y)};
  return {OffsetCoordinate(P.X, RegionOrigin.X), OffsetCoordinate(P.Y, RegionOrigin.Y)};
}

std::string FormatControlPoint(TPoint P) {
  char Text[32];
  std::snprintf(Text, sizeof Text, kControlPointFormat, P.X, P.Y);
  return Text;
}

std::string FormatRefinedPoint(const TRefinedPoint& P) {
  char Text[64];
  if (P.Fitted)
    std::snprintf(Text, sizeof Text, kRefinedPointFormat, P.Point.X, P.Point.Y);
  else
    std::snprintf(Text, sizeof Text, "(%.0f, %.0f)", P.Point.X, P.Point.Y);
  return Text;
}

std::string FormatControlPointWithRefined(TPoint P, const TRefinedPoint& Refined) {
  return FormatControlPoint(P) + "  " + FormatRefinedPoint(Refined);
}
