#include "ControlPointProcess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>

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
  return {Junction.Point.X + RegionOrigin.X, Junction.Point.Y + RegionOrigin.Y, true};
}

// The integer control point P with its refinement, when the refinement ran, from the cluster of
// junctions around junction site P of the skeleton.
TRefinedPoint RefineControlPoint(const TBitmap& Region, const TBitmap& Skeleton, int32_t Scale,
                                 const std::vector<TPoint>& Cluster, TPoint Source,
                                 TPoint RegionOrigin) {
  const TRefinedJunction Junction = RefineJunction(Region, Skeleton, Scale, Cluster);
  if (!Junction.Refined) return {double(Source.X), double(Source.Y), false};
  return ToSource(Junction, RegionOrigin);
}

int64_t RoundedDistance(double Dx, double Dy) {
  return std::llrint(std::hypot(Dx, Dy));
}

struct TSubpixelChoice {
  std::optional<TPoint> Point;
  std::optional<TRefinedPoint> Refined;
};

// The junction search with refinement. The plain search runs as without refinement and marks its
// junctions; with the crossing search, clusters of branch points whose four arms pair into two
// crossing lines also count, and one of them nearer the centre than the plain search's point
// (strictly, by rounded distance) is chosen instead: its junctions are marked, and its control
// point is the refined crossing, rounded.
TSubpixelChoice FindRefinedControlPoint(TBitmap& Work, const TBitmap& Region,
                                        const TProcessOptions& Options, TPoint RegionOrigin) {
  const TBitmap Skeleton = Work;
  const int32_t Scale = Options.Interpixel ? 2 : 1;
  const TPoint Centre{Work.Width() / 2, Work.Height() / 2};
  const TPoint P = Options.Crossing ? NearestCrossingPoint(&Work, Centre, kObjectCode)
                                    : NearestIntersectionPoint(&Work, Centre, kObjectCode);
  const bool Found = P.X != -1 && P.Y != -1;

  std::vector<TPoint> Junctions = FindBranchPoints(Skeleton);
  if (Found && std::find(Junctions.begin(), Junctions.end(), P) == Junctions.end())
    Junctions.push_back(P);
  const std::vector<std::vector<TPoint>> Clusters =
      ClusterJunctions(Region, Skeleton, Scale, Junctions);

  TSubpixelChoice Choice;
  if (Found) {
    Choice.Point = MapToSource(P, Options.Interpixel, RegionOrigin);
    for (const std::vector<TPoint>& Cluster : Clusters)
      if (std::find(Cluster.begin(), Cluster.end(), P) != Cluster.end())
        Choice.Refined =
            RefineControlPoint(Region, Skeleton, Scale, Cluster, *Choice.Point, RegionOrigin);
  }
  if (!Options.Crossing) return Choice;

  int64_t Best =
      Found ? RoundedDistance(P.X - Centre.X, P.Y - Centre.Y) : std::numeric_limits<int64_t>::max();
  TPointList Crossings;
  FindCrossingPoints(&Skeleton, Crossings, kObjectCode);
  auto HoldsCrossingPoint = [&Crossings](const std::vector<TPoint>& Cluster) {
    for (int32_t I = 0; I < Crossings.Count(); ++I)
      if (std::find(Cluster.begin(), Cluster.end(), Crossings.GetPoint(I)) != Cluster.end())
        return true;
    return false;
  };
  const std::vector<TPoint>* Chosen = nullptr;
  TRefinedJunction ChosenJunction;
  for (const std::vector<TPoint>& Cluster : Clusters) {
    if (HoldsCrossingPoint(Cluster)) continue;
    const TRefinedJunction Junction = RefineJunction(Region, Skeleton, Scale, Cluster);
    if (!Junction.Crossing) continue;
    const int64_t Distance =
        RoundedDistance(Junction.Point.X * Scale - Centre.X, Junction.Point.Y * Scale - Centre.Y);
    if (Distance < Best) {
      Best = Distance;
      Chosen = &Cluster;
      ChosenJunction = Junction;
    }
  }
  if (!Chosen) return Choice;
  for (const TPoint& S : *Chosen) Work.ScanLine(S.Y)[S.X] = pxMarked;
  Choice.Refined = ToSource(ChosenJunction, RegionOrigin);
  Choice.Point = TPoint{static_cast<int32_t>(std::nearbyint(Choice.Refined->X)),
                        static_cast<int32_t>(std::nearbyint(Choice.Refined->Y))};
  return Choice;
}

}  // namespace

void ConvertToBinaryRaster(TBitmap& Raster) {
  if (Raster.PixelFormat() != TPixelFormat::pf8bit) BinarizeBitmap(Raster, TBinarizeMethod::Otsu);
}

bool HoldsValuesAboveCodes(const TBitmap& Raster) {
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
  const TPoint P = Options.Crossing ? NearestCrossingPoint(&Work, Centre, kObjectCode)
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

TControlPointResult FindControlPointAt(const TBitmap& Source, TPoint Pick,
                                       const TProcessOptions& Options,
                                       const TStatusCallback& Status) {
  TControlPointResult Result;
  Result.RegionOrigin = CopyPickRegion(Source, Pick, Result.Work);
  Result.WorkHeldValuesAboveCodes = HoldsValuesAboveCodes(Result.Work);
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
  if (P.Refined)
    std::snprintf(Text, sizeof Text, kRefinedPointFormat, P.X, P.Y);
  else
    std::snprintf(Text, sizeof Text, "(%.0f, %.0f)", P.X, P.Y);
  return Text;
}

std::string FormatControlPointWithRefined(TPoint P, const TRefinedPoint& Refined) {
  return FormatControlPoint(P) + "  " + FormatRefinedPoint(Refined);
}
