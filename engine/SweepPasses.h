// Mask passes run a whole iteration at a time: the eight passes of an iteration go down a band of
// rows together, each two rows behind the one before, so that a row is fetched from memory once
// per iteration rather than once per pass. The junction engine thins with them: thinning changes
// much of the raster in its first iterations, and a raster of hundreds of megapixels does not
// stay in the caches from one pass to the next. Internal to the engine.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "BitPlanes.h"
#include "PassKernels.h"

// The removals of each of the eight passes of an iteration, by pass.
using TPassRemovals = std::array<std::vector<TPlaneHits>, 8>;

// How a run of sweeps ended.
enum class TSweepEnd {
  Finished,   // the eighth pass of an iteration matched nothing
  Sparse,     // an iteration changed fewer words than asked
  Cancelled,  // Cancel was seen true
};

struct TSweepRun {
  TSweepEnd End = TSweepEnd::Finished;
  int64_t Iterations = 0;  // the iterations run in full
};

// Runs iterations of the eight passes of Functions (in order) on Object, a plane of Width by
// Height pixels changed in place, until the eighth pass of an iteration matches nothing or an
// iteration changes fewer than SparseWords words (when that is not 0); every test sees the plane
// as it was before its pass. Neither, when not null, holds the pixels that pass no cell of a mask
// (Functions must then be those made for it). The first iteration tests every interior word;
// every later pass tests only the words with a pixel whose neighbourhood changed since the same
// mask last ran, which give the same answer as then otherwise. Runs on up to Threads threads.
// Removed, when not null, receives the removals of each pass of the last iteration run (within
// a pass in no particular order), from which a run on the frontier (FrontierPasses.h) can go on.
// Done, when set, receives after each iteration a rough fraction of the work done.
TSweepRun RunSweepIterations(TBitPlane& Object, const TBitPlane* Neither, int32_t Width,
                             int32_t Height, const TPassRowFunctions& Functions, int32_t Threads,
                             size_t SparseWords, TPassRemovals* Removed,
                             const std::atomic<bool>* Cancel,
                             const std::function<void(double)>& Done);
