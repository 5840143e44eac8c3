// The map-sheet sample: a synthetic scanned map sheet with a coordinate grid, and rough picks of
// some of its grid crossings with their map coordinates.
#pragma once

#include "Bitmap.h"
#include "ControlPointTable.h"

struct TSampleMap {
  TBitmap Image;  // 8-bit, bytes 0 (background, white) and 1 (line, black)
  TControlPointTable Picks;
};

// Draws the sheet: 2400 by 1800 pixels, a grid line every 300 pixels (1000 m) turned by 1.5
// degrees, grid lines 2 to 4 pixels thick, speckle, curves and filled blobs standing for labels.
// The picks lie up to 8 pixels off twelve crossings and carry their UTM coordinates.
TSampleMap MakeSampleMap();
