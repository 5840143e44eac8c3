// Thinning: edge and corner passes until an iteration's last pass removes nothing.

#include "MorphologyMasks.h"
#include "MorphologyProcsUnit.h"

void Thinning(TBitmap* Bitmap) {
  if (!HasPixelBytes(Bitmap)) return;
  RunPassIterations(*Bitmap, kThinningMasks);
}
