#include "ControlPointProcess.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "Binarize.h"
#include "MorphologyProcsUnit.h"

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
  auto Report = [&Status](const char* Text) {
    if (Status) Status(Text);
  };
  ConvertToBinaryRaster(Work);

  Report(kStatusInterpixel);
  if (Options.Interpixel) MakeInterpixel(&Work);
  Report(kStatusThinning);
  Thinning(&Work);
  Report(kStatusPruning);
  if (Options.Pruning) Pruning(&Work);
  Report(kStatusFindPoint);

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
  Result.Point = RunControlPointProcess(Result.Work, Options, Result.RegionOrigin, Status);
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
