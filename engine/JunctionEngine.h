// Every junction of a whole raster: the stages of the control-point processing sequence
// (optional interpixel expansion, thinning, optional pruning, then the crossing or
// any-intersection search with object code 1) run on the whole raster at once.
//
// The engine is the fast twin of the reference procedures in morphology/MorphologyProcsUnit.h
// (Thinning, Pruning, the region junction search), which the pick runs on its 50 by 50 region:
// it gives the same result byte for byte, for whole images, from the same mask tables
// (MorphologyMasks.h). RunJunctionEnginePlain below chains the reference procedures, and the
// tests check the engine against it. The sub-pixel refinement's skeleton
// (subpixel/RefinementSkeleton.h) is a different one and plays no part here.
//
// The raster follows the morphology conventions: 8 bits per pixel, pixel (x, y) is byte x of
// ScanLine(y), row 0 at the top, codes 0 background, 1 object, 2 boundary, 3 marked. The result
// is byte for byte the raster that MakeInterpixel, Thinning, Pruning and the search's marking
// leave, and the junction list is what FindCrossingPoints or FindIntersectionPoints gives, in
// scan order (by row from the top, within a row from the left).
//
// The passes run on bit planes, 64 pixels to a word. Thinning runs them a whole iteration at a time
// (SweepPasses.h): the eight passes go down bands of rows together, each two rows behind the one
// before, so that a row is fetched from memory once per iteration; once the changes no longer reach
// most of the plane, a pass tests only the words next to words changed in the last eight passes.
// Pruning starts the same way and, once an iteration changes few words, tests only the words around
// the pixels that the last eight passes removed (FrontierPasses.h), so that each iteration costs in
// proportion to the free ends still moving back; bands of rows, one per thread, go through these
// passes together, each waiting only for its neighbours. The processed raster is stored only by the
// write-back of the removals, which makes its rows from the source's (or the interpixel
// expansion's, made row by row; the planes of an expansion of the codes 0 to 3 are packed from the
// source rows' bits): it is written once, into a store that comes zeroed from the kernel, and never
// filled or copied before; the junction search follows the write-back row by row. A run that is not
// asked for the processed raster writes back nothing: it searches each row from the planes of the
// start row and the object plane (for a source of 0s and 1s, from the object plane and, in an
// expansion, the 2s packed from the source rows). Memory beyond the source and the processed
// raster: at most two bits per processed pixel (one when the raster holds only the codes 0 to 3), a
// bit per word of 64 pixels for each of nine passes, and for pruning lists of the words around the
// removals of eight passes and of the words to test, which follow the number of pixels removed.
//
// The engine keeps no state: calls on different rasters may run at once on different threads.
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
