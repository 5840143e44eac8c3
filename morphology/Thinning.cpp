// Thinning, the reference: edge and corner passes until an iteration's last pass removes nothing.
// The whole-image engine runs the same passes on bit planes (engine/JunctionEngine.h); the
// sub-pixel refinement thins differently, for its own use (subpixel/RefinementSkeleton.h).

#include "MorphologyMasks.h"
#include "MorphologyProcsUnit.h"

void Thinning(TBitmap* Bitmap) {
  if (!HasPixelBytes(Bitmap)) return;
  RunPassIterations(*Bitmap, kThinningMasks);
}
