// The junction engine: the stages of the processing sequence (optional interpixel expansion,
// thinning, optional pruning, then the crossing or any-intersection search with object code 1)
// run fast on a whole raster already in pixel codes. It is the inside of the whole-image run
// (FindJunctionsInImage, WholeImageRun.h), which is what front ends call: that run binarises the
// source, maps the junctions back to source pixels and refines them. Call RunJunctionEngine
// directly only for the raw junctions of a coded raster. RunJunctionEnginePlain is its reference:
// the morphology procedures (MorphologyProcsUnit.h) one after the other, as the pick runs them on
// its 50 by 50 region; the tests check the engine against it.
//
// - The raster follows the morphology conventions: 8 bits per pixel, pixel (x, y) is byte x of
//   ScanLine(y), row 0 at the top, codes 0 background, 1 object, 2 boundary, 3 marked. It is read,
//   never written: the stages run on the engine's own copy.
// - The results are byte for byte the reference's, from the same mask tables (MorphologyMasks.h):
//   the processed raster that MakeInterpixel, Thinning, Pruning and the search's marking leave,
//   and the junctions FindCrossingPoints or FindIntersectionPoints list, in scan order (by row
//   from the top, within a row from the left).
//   The sub-pixel refinement's skeleton (subpixel/RefinementSkeleton.h) is another one.
// - Memory beyond the raster and the processed raster: about two bits per processed pixel, and
//   for pruning lists that follow the number of pixels removed (JunctionEngine.cpp tells how). A
//   run not asked for the processed raster never allocates it.
// - Progress (Progress.h) is reported on the calling thread; the passes run on Options.Threads
//   threads (0 for every hardware thread). The engine keeps no state: calls on different rasters
//   may run at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Bitmap.h"
#include "ProcessOptions.h"
#include "Progress.h"

struct TJunctionRun {
  // The processed raster, every junction set to pxMarked; empty unless asked for.
  TBitmap Work;
  std::vector<TPoint> Junctions;  // in scan order, in Work's coordinates
  // Asked for with the crossing search: the junctions that the any-intersection search finds
  // on the same processed raster, in scan order (not marked in Work).
  std::vector<TPoint> Intersections;
};

// What a run gives beside its junctions.
struct TEngineOutputs {
  bool Work = true;  // the processed raster; without it Work stays empty and is never allocated
  // With the crossing search: the junctions of the any-intersection search, in Intersections.
  bool Intersections = false;
};

// Runs the stages on a copy of Raster (which is not changed). Progress reports and reads its
// cancel flag between passes; a cancelled run returns nothing. Throws EBitmapError when Raster is
// not 8 bits per pixel or the expanded raster would exceed the bitmap size limit, and
// std::bad_alloc when memory runs out. An empty raster gives an empty copy and no junction. Outputs
// says what the run gives beside its junctions. Intersections, asked for with the crossing search:
// thinning and pruning do not depend on the search, so this is what a second run with the
// any-intersection search would list.
std::optional<TJunctionRun> RunJunctionEngine(const TBitmap& Raster, const TProcessOptions& Options,
                                              const TProgress& Progress = {},
                                              TEngineOutputs Outputs = {});

// The same run made of the plain morphology procedures, one stage after the other on a copy of
// Raster: MakeInterpixel, Thinning, Pruning, FindCrossingPoints or FindIntersectionPoints with
// code 1, and every junction set to pxMarked. The reference the engine is checked against;
// fit only for small rasters. Takes the raster as the procedures do (no format check).
TJunctionRun RunJunctionEnginePlain(const TBitmap& Raster, const TProcessOptions& Options);
