// The sub-pixel refinement's own skeleton and its branch points.
//
// Not the reference thinning: the processing sequence thins with morphology's Thinning
// (MorphologyProcsUnit.h), which the pick runs on its region and the whole-image engine
// (JunctionEngine.h) reproduces byte for byte, and finds its junctions with the region junction
// search or the engine. The skeleton here is a different one, one pixel wide at any slope of the
// lines, made for the refinement alone, which traces the arms of a junction on it to fit the
// lines. With the refinement off nothing uses it.
//
// Region is the binary region before expansion and thinning: 1 and 3 are line, 0 and 2
// background; pixel (x, y) is byte x of ScanLine(y), row 0 at the top. Region is read, never
// written.
#pragma once

#include <vector>

#include "Bitmap.h"

// The skeleton of Region's lines: 1 on the skeleton, 0 elsewhere, the size of Region. Two-step
// parallel thinning that peels opposite sides in turn and keeps every line 8-connected and one
// pixel wide whatever its slope. A pixel unlike all eight of its neighbours (a speck, a hole) is
// taken as its neighbours are, and spurs up to 8 sites long that branch off a line are pruned.
TBitmap ThinToSkeleton(const TBitmap& Region);

// The skeleton sites that are real branch points: at least three skeleton neighbours and at least
// three separate branches on the border of the 5 by 5 block around them (which rules out the
// corners of staircase lines), in scan order.
std::vector<TPoint> FindBranchPoints(const TBitmap& Skeleton);
