#include "ControlPointProcess.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "MorphologyProcsUnit.h"

namespace {

// The object code handed to the junction search.
constexpr int32_t kObjectCode = pxObject;

// Luminance 0..255 from the BT.601 weights, in integers (weights in thousandths, rounded).
uint8_t Luminance(TRGBColor C) {
  return static_cast<uint8_t>((299 * C.R + 587 * C.G + 114 * C.B + 500) / 1000);
}

using THistogram = std::array<uint64_t, 256>;

// Otsu's threshold: the T that maximises the between-class variance of the two classes
// "luminance < T" and "luminance >= T"; the smallest such T on a tie. Returns 0 (no pixel below
// it) when the histogram has a single luminance.
int OtsuThreshold(const THistogram& Histogram) {
  uint64_t Total = 0;
  double TotalSum = 0;
  for (int L = 0; L < 256; ++L) {
    Total += Histogram[L];
    TotalSum += static_cast<double>(Histogram[L]) * L;
  }
  int Threshold = 0;
  double BestVariance = 0;
  uint64_t Below = 0;
  double BelowSum = 0;
  for (int T = 1; T < 256; ++T) {
    Below += Histogram[T - 1];
    BelowSum += static_cast<double>(Histogram[T - 1]) * (T - 1);
    const uint64_t Above = Total - Below;
    if (Below == 0 || Above == 0) continue;
    const double MeanBelow = BelowSum / static_cast<double>(Below);
    const double MeanAbove = (TotalSum - BelowSum) / static_cast<double>(Above);
    const double Variance = static_cast<double>(Below) * static_cast<double>(Above) *
                            (MeanBelow - MeanAbove) * (MeanBelow - MeanAbove);
    if (Variance > BestVariance) {
      BestVariance = Variance;
      Threshold = T;
    }
  }
  return Threshold;
}

// Site + Origin, refused when the sum leaves the 32-bit coordinate range.
int32_t OffsetCoordinate(int64_t Site, int32_t Origin) {
  const int64_t Source = Site + Origin;
  if (Source < std::numeric_limits<int32_t>::min() || Source > std::numeric_limits<int32_t>::max())
    throw std::out_of_range("The control point lies outside the coordinate range");
  return static_cast<int32_t>(Source);
}

}  // namespace

void ConvertToBinaryRaster(TBitmap& Raster) {
  if (Raster.PixelFormat() == TPixelFormat::pf8bit) return;
  // Built aside and moved in at the end, so that a failure leaves Raster as it was. Its bytes
  // hold the luminances until the threshold is known.
  TBitmap Binary(Raster.Width(), Raster.Height(), TPixelFormat::pf8bit);
  Binary.SetPalette({{255, 255, 255}, {0, 0, 0}});
  THistogram Histogram{};
  for (int32_t Y = 0; Y < Raster.Height(); ++Y) {
    uint8_t* Row = Binary.ScanLine(Y);
    for (int32_t X = 0; X < Raster.Width(); ++X) {
      Row[X] = Luminance(Raster.PixelColor(X, Y));
      ++Histogram[Row[X]];
    }
  }
  const int Threshold = OtsuThreshold(Histogram);
  for (int32_t Y = 0; Y < Binary.Height(); ++Y) {
    uint8_t* Row = Binary.ScanLine(Y);
    for (int32_t X = 0; X < Binary.Width(); ++X)
      Row[X] = Row[X] < Threshold ? pxObject : pxBackground;
  }
  Raster = std::move(Binary);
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
