// The control-point processing sequence, free of any window: optional interpixel expansion,
// thinning, optional pruning, then the junction nearest the raster's centre, mapped back to
// source-image coordinates through the region origin.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "ProcessOptions.h"

// The refined control point in source coordinates, pixel centres at whole numbers. When the
// refinement could not run (fewer than three arms, arms too short, lines nearly parallel),
// Fitted is false and Point is the integer control point.
struct TRefinedPoint {
  TPointF Point;
  bool Fitted = false;
};

// Status texts, set in this order on every run.
inline constexpr const char* kStatusInterpixel = "Processing : Interpixel";
inline constexpr const char* kStatusThinning = "Processing : Thinning";
inline constexpr const char* kStatusPruning = "Processing : Pruning";
inline constexpr const char* kStatusFindPoint = "Processing : Find Point";

// The two lines of the warning shown when no junction is found.
inline constexpr const char* kNoPointLine1 = "Sorry, computer isn't a god ...";
inline constexpr const char* kNoPointLine2 = "No Control Point can be found ...";
// The third line, added when the region held values other than the pixel codes 0 to 3 (a gray
// scan, whose values from 4 up pass only an any cell of the masks).
inline constexpr const char* kNoPointLine3 =
    "The image is not binary: binarize it first (Binarize...) ...";

// The colour of the control point's mark in the source image.
inline constexpr TRGBColor kMarkColor{255, 0, 0};

using TStatusCallback = std::function<void(const std::string&)>;

// Converts a raster that is not 8 bits per pixel, in place, to an 8-bit raster of 0 and 1: a
// pixel is 1 (line) when its luminance is below the Otsu threshold of the raster's luminances;
// a raster of one colour becomes all 0. The palette maps 0 to white and 1 to black
// (BinarizeBitmap with TBinarizeMethod::Otsu). An 8-bit raster is left as it is.
void ConvertToBinaryRaster(TBitmap& Raster);

// Runs the sequence on Work in place and returns the control point in source coordinates, or
// nothing when no junction was found. A Work raster that is not 8 bits per pixel is converted
// first (ConvertToBinaryRaster). Status, when set, receives the four status texts in order,
// including those of stages that are switched off.
std::optional<TPoint> RunControlPointProcess(TBitmap& Work, const TProcessOptions& Options,
                                             TPoint RegionOrigin, const TStatusCallback& Status);
// The same, also giving the refined point when Options.Subpixel is on (Refined is left empty
// otherwise, or when no junction was found).
std::optional<TPoint> RunControlPointProcess(TBitmap& Work, const TProcessOptions& Options,
                                             TPoint RegionOrigin, const TStatusCallback& Status,
                                             std::optional<TRefinedPoint>& Refined);

// The region copied around a pick: kRegionSize by kRegionSize pixels, the pick kRegionHalf
// pixels from its left and top edges.
inline constexpr int32_t kRegionSize = 50;
inline constexpr int32_t kRegionHalf = kRegionSize / 2;

// Copies the region around Pick from Source into Region and returns the region's origin: the
// source position of Region's pixel (0, 0). Near the image's left or top edge the origin is
// clamped to 0; near the right or bottom edge the region is cut (see CopyRegion).
TPoint CopyPickRegion(const TBitmap& Source, TPoint Pick, TBitmap& Region);

// True when Raster is 8 bits per pixel and holds gray values: values above the pixel codes (above
// 3), as a gray scan that was not binarised does.
bool HoldsGrayValues(const TBitmap& Raster);

// What FindControlPointAt gives: the control point in source coordinates (none when no junction
// was found), the processed region, the region's clamped origin, and whether the region held
// gray values before processing (HoldsGrayValues: then a failed search suggests binarising).
struct TFindResult {
  std::optional<TPoint> Point;
  std::optional<TRefinedPoint> Refined;  // with the Subpixel option, when Point is set
  TBitmap Work;
  TPoint RegionOrigin;
  bool HeldGrayValues = false;
};

// The whole pick workflow: copies the region around Pick from Source and runs the processing
// sequence on it. Source is not changed.
TFindResult FindControlPointAt(const TBitmap& Source, TPoint Pick, const TProcessOptions& Options,
                               const TStatusCallback& Status);

// Maps junction P of the processed raster to source coordinates: halved first (remainder
// dropped, so site 2k goes to k and 2k+1 to k+1) when the raster was expanded, then offset by
// RegionOrigin. Throws std::out_of_range when the result leaves the 32-bit range.
TPoint MapToSource(TPoint P, bool Interpixel, TPoint RegionOrigin);

// The control point as the status bar shows it.
inline constexpr const char* kControlPointFormat = "[%d, %d]";
std::string FormatControlPoint(TPoint P);

// The refined point as the status bar appends it: "(120.37, 44.82)", two decimals; a point that
// could not be refined shows its integer position without decimals, "(120, 45)".
inline constexpr const char* kRefinedPointFormat = "(%.2f, %.2f)";
std::string FormatRefinedPoint(const TRefinedPoint& P);

// The status text of a control point with its refined position: "[120, 45]  (120.37, 44.82)".
std::string FormatControlPointWithRefined(TPoint P, const TRefinedPoint& Refined);
