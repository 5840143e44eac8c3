// Binary morphology on small 8-bit rasters: mask passes, interpixel expansion, thinning,
// pruning and the junction search.
//
// These are the reference procedures of the processing sequence, pixel by pixel; the pick
// (FindControlPointAt) runs them on the 50 by 50 region around the picked point. Which thinning
// and junction search is which:
// - Thinning, Pruning and the region junction search (FindCrossingPoints, NearestCrossingPoint,
//   ...) here: the reference.
// - The whole-image engine (engine/JunctionEngine.h, RunJunctionEngine): the same stages on bit
//   planes for whole images, giving the same raster byte for byte and the same junctions; its
//   tests check it against RunJunctionEnginePlain, made of the procedures here.
// - The refinement's skeleton (subpixel/RefinementSkeleton.h, ThinToSkeleton and
//   FindBranchPoints): a different skeleton, one pixel wide at any slope, that only the sub-pixel
//   refinement uses, to trace the arms of a junction; with the refinement off nothing uses it.
//
// The raster is a TBitmap of 8 bits per pixel; pixel (x, y) is byte x of ScanLine(y), row 0 at
// the top. The bytes are pixel codes:
//   0 pxBackground   1 pxObject   2 pxBoundary (between differing sites)   3 pxMarked (junction)
// Mask matching (MatchMask, ApplyMask, thinning, pruning) treats 2 as background and 3 as object;
// a mask cell is 0, 1 or -1 (any). The junction search compares exactly instead.
// The interior is 1 <= x <= w-2, 1 <= y <= h-2; passes test and change interior pixels only, the
// one-pixel border serves as neighbours. Only ClearBorder writes the border.
// No procedure looks at the palette: the first w bytes of a row are the row. A raster of fewer
// than 8 bits per pixel has rows shorter than w bytes and is treated like an empty one: a missing
// (null), empty or sub-8-bit bitmap makes every procedure that takes a pointer return at once.
// MatchMask, ApplyMask and MatchMaskCount, which take references, check nothing, for speed: their
// callers pass rasters that HasPixelBytes accepts (the procedures here check before using them).
#pragma once

#include <array>
#include <cstdint>

#include "Bitmap.h"
#include "PointListUnit.h"

// True when Bitmap is present, not empty and holds at least one byte per pixel, so that the
// procedures below can treat the first w bytes of each row as its pixels.
bool HasPixelBytes(const TBitmap* Bitmap);

// Cells addressed as Cells[i][j]: i the column (0 left of the pixel), j the row (0 above it).
struct TMask3x3 {
  std::array<std::array<int32_t, 3>, 3> Cells{};
};

using TMaskValues = std::array<int32_t, 9>;

// Fills Mask from nine values in reading order: the row above, the pixel's row, the row below,
// each from left to right. Value k lands in cell [k mod 3][k div 3].
void SetMask(TMask3x3& Mask, const TMaskValues& Values);

// Tests Mask at interior pixel (X, Y) of Src; on a match writes pxBackground into Dst at (X, Y).
// Src is never written. No bounds or format are checked: Src and Dst are alike and hold pixel
// bytes (HasPixelBytes), and (X, Y) is interior.
bool MatchMask(const TBitmap& Src, TBitmap& Dst, const TMask3x3& Mask, int32_t X, int32_t Y);

// One pass of Mask over every interior pixel of Src (all tests read Src as it was before the
// pass), removals going into Dst; then Src becomes a copy of Dst. Src and Dst hold the same
// pixels on entry. Returns whether any pixel matched. No format is checked: Src and Dst are alike
// and hold pixel bytes (HasPixelBytes).
bool ApplyMask(TBitmap& Src, TBitmap& Dst, const TMask3x3& Mask);

// Sets the one-pixel frame (row 0, row h-1, column 0, column w-1) to pxBackground; a raster one
// pixel wide or high becomes all pxBackground.
void ClearBorder(TBitmap* Bitmap);

// The site between two sites of values A and B in an interpixel expansion: their value when
// equal, else pxBoundary. InterpixelExpand and the whole-image engine's expansion both fill with
// it.
inline uint8_t SiteBetween(uint8_t A, uint8_t B) {
  return A == B ? A : uint8_t{pxBoundary};
}

// Fills Target with the (2w-1) by (2h-1) interpixel expansion of Source; Source is unchanged.
// Pixel (c, r) goes to site (2c, 2r); a site between two sites takes SiteBetween of them.
// Target takes Source's format and palette.
void InterpixelExpand(const TBitmap* Source, TBitmap& Target);
// Replaces Bitmap by its interpixel expansion.
void MakeInterpixel(TBitmap* Bitmap);

// Repeats iterations of eight edge and corner passes until the eighth pass of an iteration
// removes nothing.
void Thinning(TBitmap* Bitmap);

// Repeats iterations of eight edge and end passes until the eighth pass of an iteration removes
// nothing, then clears the border.
void Pruning(TBitmap* Bitmap);

// Tests Mask at (X, Y) comparing exactly (cell -1 matches anything). Sum receives the centre
// value times the number of visited pixels equal to it, up to the first failing cell. No bounds
// or format are checked: Bitmap holds pixel bytes (HasPixelBytes) and (X, Y) is interior.
bool MatchMaskCount(const TBitmap& Bitmap, const TMask3x3& Mask, int32_t X, int32_t Y,
                    int32_t& Sum);

// Clears List and appends every interior crossing point in scan order: a pixel equal to Value
// with all four diagonal neighbours 0 and at least three side neighbours equal to Value, or all
// four side neighbours 0 and at least three diagonal neighbours equal to Value.
void FindCrossingPoints(const TBitmap* Bitmap, TPointList& List, int32_t Value);
// Clears List and appends every interior pixel equal to Value with at least three of its eight
// neighbours equal to Value, in scan order.
void FindIntersectionPoints(const TBitmap* Bitmap, TPointList& List, int32_t Value);

// The junction nearest Centre by rounded distance (the first in scan order among equals), or
// (-1, -1) when there is none; every junction found is set to pxMarked in Bitmap.
TPoint NearestCrossingPoint(TBitmap* Bitmap, TPoint Centre, int32_t Value);
TPoint NearestIntersectionPoint(TBitmap* Bitmap, TPoint Centre, int32_t Value);
