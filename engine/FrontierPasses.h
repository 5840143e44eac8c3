// Mask passes that test only the frontier of a bit plane: the words around the pixels that the
// last eight passes removed. The junction engine prunes with them: after its first iterations
// pruning moves only the free ends of the skeleton, one pixel per iteration, so an iteration
// costs in proportion to the ends still moving, not to the raster. The first iterations, which
// change much of the plane, run as sweeps (SweepPasses.h). Internal to the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "BitPlanes.h"
#include "PassKernels.h"

// The eight passes of one mask table: over rows for the sweeps, over lists of words afterwards.
struct TPassFunctions {
  TPassRowFunctions Rows;
  TPassWordsFunctions Words;
};

// Runs iterations of the eight passes on Object, a plane of Width by Height pixels changed in
// place, until the eighth pass of an iteration matches nothing; every test sees the plane as it
// was before its pass. Neither, when not null, holds the pixels that pass no cell of a mask
// (Functions must then be those made for it). The first iteration tests every interior word;
// every later pass tests only the words with a pixel whose neighbourhood changed since the same
// mask last ran, which give the same answer as then otherwise. Iterations run as sweeps until
// one changes few words, then on the frontier, in bands of rows that go through the passes
// together. Runs on up to Threads threads (a band for each on the frontier). Returns false when
// Cancel was seen true. Done, when set, receives on the calling thread, after each sweep and
// whenever a band has tested a pass on the frontier, a rough fraction of the work done.
bool RunFrontierIterations(TBitPlane& Object, const TBitPlane* Neither, int32_t Width,
                           int32_t Height, const TPassFunctions& Functions, int32_t Threads,
                           const std::atomic<bool>* Cancel,
                           const std::function<void(double)>& Done);
