// Test map sheets with a printed grid and its exact crossings, for the grid labelling's tests, the
// bundled sheet sample (make_sample --sheet) and the grid benchmark.
//
// Conventions: pixel centres at whole numbers, row 0 at the top. A pixel is line when its centre
// lies within half the line width of a stroke (and in a gray scan drawn with AreaCoverage, as
// dark as the share of its area the strokes cover). The grid is laid out on a flat sheet (U to the
// right, V down, from the image's centre), turned by Turn degrees (counter-clockwise on screen)
// about the image's centre, then moved by a smooth distortion of at most Warp pixels, the way
// paper warps and scanners distort. Crossing (I, J) is the crossing of the I-th grid line from the
// west and the J-th from the south: I grows with easting, J with northing (up the image).
//
// The grid ends on a neatline (a frame) a little under half a step beyond its outermost lines, so
// that the frame's T-junctions never lie where a crossing would. Clutter adds contours and roads
// that cross grid lines but pass no crossing closer than about a tenth of a step, and short
// strokes standing for text beside some crossings. GapRate erases that share of the crossings
// (with the ends of their four arms) and cuts as many grid lines between crossings.
#pragma once

#include <cstdint>
#include <vector>

#include "Bitmap.h"

struct TSheetShape {
  int32_t Width = 1000;
  int32_t Height = 800;
  double StepX = 120;  // pixels between grid lines along U (from west to east)
  double StepY = 120;  // pixels between grid lines along V (from north to south)
  double Turn = 0;     // degrees
  double Warp = 2;     // pixels
  double LineWidth = 2;
  bool Clutter = false;
  double GapRate = 0;  // 0 to 1
  // An 8-bit gray scan (256 gray levels in the palette) of the drawing: blurred, with noise and
  // paper that darkens towards the right edge. Otherwise bytes 0 (white) and 1 (black).
  bool Gray = false;
  // With Gray, a worn scan instead: twice the noise, blotches on the paper, and JPEG compression
  // through the project's codec (quality 90).
  bool Worn = false;
  // With Gray, the scan's ink from how much of each pixel's area the strokes cover, as a scanner
  // integrates the light over its sensor's cell (the share of 64 points spread over the pixel);
  // otherwise from the codes, each pixel all ink or none by where its centre lies. A line along
  // the rows or the columns then shows where it lies within its pixels in the scan.
  bool AreaCoverage = false;
  // This share of the crossings gets a gap cut across one of its arms, a sixth to a third of a
  // step from it: the crossing stays, with one short arm.
  double NearGapRate = 0;
  uint32_t Seed = 1;
};

struct TSheetCrossing {
  int32_t I = 0;
  int32_t J = 0;
  TPointF Pixel;        // where the two grid lines cross
  bool Erased = false;  // cut out of the sheet by GapRate: there is no crossing to find
};

struct TSheet {
  TBitmap Image;
  std::vector<TSheetCrossing> Crossings;  // every crossing inside the neatline, by J, then I
};

// Draws Shape. The sheet must leave room for at least two grid lines each way.
TSheet DrawSheet(const TSheetShape& Shape);

// The same raster of codes 0 and 1 as a 1-bit bitmap with the same two palette entries, as a
// scanner delivers a line drawing.
TBitmap CodesToOneBit(const TBitmap& Codes);
