// Pruning: edge and end passes until an iteration's last pass removes nothing, then the border is
// cleared, so lines that reached the edge end one pixel inside it.

#include "MorphologyMasks.h"
#include "MorphologyProcsUnit.h"

void Pruning(TBitmap* Bitmap) {
  if (!HasPixelBytes(Bitmap)) return;
  RunPassIterations(*Bitmap, kPruningMasks);
  ClearBorder(Bitmap);
}
