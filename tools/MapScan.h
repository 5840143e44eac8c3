// A synthetic scanned map sheet for tests and benchmarks of the whole-raster junction search:
// an 8-bit raster of 0 (background, white) and 1 (line, black) with a coordinate grid, oblique
// roads, contour-like curves, all 1 to 5 pixels thick, and speckle noise of single pixels and
// small blots. The same size, seed and dirt always give the same raster.
//
// A dirty scan has what real scans add to that: a grid twice as dense, 3-pixel diagonals,
// one-pixel spurs 3 to 8 pixels long off the grid lines (one per 5000 pixels of area), isolated
// specks (2 per 10,000 pixels) and one-pixel holes in the lines (2 per 1000 line pixels).
#pragma once

#include <cstdint>

#include "Bitmap.h"

enum class TScanDirt { Clean, Dirty };

TBitmap MakeMapScan(int32_t Width, int32_t Height, uint32_t Seed,
                    TScanDirt Dirt = TScanDirt::Clean);
