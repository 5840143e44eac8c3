// A grid crossing placed from the density of ink along its two lines, for the grid labelling on
// scans where the skeleton has nothing to follow. Not the refinement of SubpixelRefinement.h,
// which traces a junction's arms on a skeleton and fits them: a thin line binarised with one
// threshold for a whole worn sheet comes out ragged and broken among specks as dense as a third
// to two thirds of the paper, and thinning that makes a maze with a junction every few pixels.
// The lines still show as the runs where nearly every pixel is ink, so each is found where the
// ink along its known direction runs densest and centred there; the crossing is where the two
// centre lines cross.
//
// Raster: 1 and 3 are line (ink), 0 and 2 background; pixel (x, y) has its centre at (x, y),
// row 0 at the top. Raster is read, never written. Positions are raster coordinates.
#pragma once

#include <optional>

#include "Bitmap.h"

struct TInkCrossingSearch {
  TPointF Guess;       // where the crossing is expected
  TPointF DirectionA;  // the two lines' expected directions (any length, not parallel)
  TPointF DirectionB;
  double Search = 0;  // the crossing lies within this many pixels of Guess
  double Reach = 0;   // pixels of each line fitted on either side of the crossing
};

// The crossing of the two lines of Search: each line found within Search of Guess at most a few
// degrees off its direction, and fitted on both sides of the crossing out to Reach, clear of the
// other line. Nothing when a line does not stand out from the specks around it on both sides of
// the crossing, when either line has no ink at the crossing itself (a crossing cut out), or when
// the crossing falls farther than Search from Guess.
//
// Gray, when given, is the scan Raster was binarised from, as an 8-bit raster of luminances
// (0 black to 255 white) of Raster's size. The lines are found and judged on Raster as without
// it, then centred again on the gray: each pixel weighted by how much darker it is than the
// paper beside the line, so that where a line lies within its pixels shows even along the rows
// or the columns, where a raster's edges show nothing of it.
std::optional<TPointF> FitCrossingToInk(const TBitmap& Raster, const TInkCrossingSearch& Search,
                                        const TBitmap* Gray = nullptr);
