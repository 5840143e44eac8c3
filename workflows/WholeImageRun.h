// The whole-image run: every junction of a source image, free of any window. It is the workflow
// the front ends call (the desktop program's Find All Junctions, findcp junctions, the Python
// module) and the grid labelling builds on; the junction engine (RunJunctionEngine,
// JunctionEngine.h) is only its inside, the stages on a raster already in pixel codes. The pick
// (FindControlPointAt, ControlPointProcess.h) is the search around one point.
//
// - Source is read, never written. One that is not 8 bits per pixel is binarised as the pick
//   does; an 8-bit gray scan needs BinarizeBitmap first, as for the pick.
// - Positions are source pixels, pixel centres at whole numbers, row 0 at the top: every junction
//   is mapped back from the engine's raster as a pick's control point is mapped. With the Subpixel
//   option the junctions are refined into one point per crossing.
// - Progress (Progress.h) is reported on the calling thread and its cancel flag read between
//   passes and between refined points. The engine and the refinement run on Options.Threads
//   threads; the results do not depend on it.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "Bitmap.h"
#include "ControlPointProcess.h"
#include "ProcessOptions.h"
#include "Progress.h"
#include "SubpixelRefinement.h"

// One point of a whole-image run.
struct TImageJunction {
  TPoint Point;  // the junction in source coordinates, as a pick at it would report it
  // With the Subpixel option: where its lines cross (Refined false, Point as a double, when the
  // refinement could not run there). Without it: nothing.
  std::optional<TRefinedPoint> Refined;

  // Where the point is: the refined position when there is one, else Point.
  TPointF Position() const { return Refined ? Refined->Point : ToPointF(Point); }
};

struct TImageJunctions {
  // Without Subpixel: every junction of the engine, in scan order of the processed raster.
  // With it: one point per crossing, in scan order of their positions (by Y, then X).
  std::vector<TImageJunction> Points;
  // Whether the raster held gray values, values above the pixel codes (an 8-bit gray scan that
  // was not binarised): then a run that found no point should suggest binarising, as the pick
  // does. Looked at only when no point was found, and false otherwise.
  bool HeldGrayValues = false;
};

// Runs the whole-image run on Source with Options. A cancelled run returns nothing. Work, when
// given, receives the engine's processed raster (every junction set to pxMarked). Throws
// EBitmapError when the expanded raster would exceed the bitmap size limit, and std::bad_alloc
// when memory runs out. An empty Source gives no point.
std::optional<TImageJunctions> FindJunctionsInImage(const TBitmap& Source,
                                                    const TProcessOptions& Options,
                                                    const TProgress& Progress = {},
                                                    TBitmap* Work = nullptr);

// One refined point per crossing, for the junctions found on the whole of Raster (8 bits per
// pixel, already binary; junctions in its coordinates). Each junction is refined as a pick at it
// would be: in the region around it (CopyPickRegion), from the refinement's cluster of junctions
// nearest it. A junction whose cluster an earlier one has taken is dropped, so a crossing that
// thinning split into several junctions is counted once. Found junctions always count (at their
// own position, not refined, when no cluster is near); Candidates count only when their cluster
// pairs into two crossing lines, as the crossing search with refinement accepts them, and then
// their Point is the refined position rounded, as a pick reports such a crossing. The points come
// in scan order of their positions. Progress as for FindJunctionsInImage (a cancelled run
// returns nothing). The junctions are refined on Threads threads (0 for every hardware
// thread), batch by batch; the result does not depend on it. Mode is the refinement's
// (JunctionClusters.h): the grid labelling refines its candidates as grid crossings.
std::optional<std::vector<TImageJunction>> RefineAllJunctions(
    const TBitmap& Raster, const std::vector<TPoint>& Found, const std::vector<TPoint>& Candidates,
    const TProgress& Progress = {}, int32_t Threads = 1,
    TRefinementMode Mode = TRefinementMode::Any);

// The same refinement one junction after the other on the calling thread: the reference that
// RefineAllJunctions is checked against.
std::vector<TImageJunction> RefineAllJunctionsPlain(const TBitmap& Raster,
                                                    const std::vector<TPoint>& Found,
                                                    const std::vector<TPoint>& Candidates);
