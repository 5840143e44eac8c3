// A synthetic scanned map sheet for tests and benchmarks of the whole-raster junction search:
// an 8-bit raster of 0 (background, white) and 1 (line, black) with a coordinate grid, oblique
// roads, contour-like curves, all 1 to 5 pixels thick, and speckle noise of single pixels and
// small blots. The same size and seed always give the same raster.
#pragma once

#include <cstdint>

#include "Bitmap.h"

TBitmap MakeMapScan(int32_t Width, int32_t Height, uint32_t Seed);
