// Rasters written as ASCII art in tests, one string per row from the top:
//   '.' 0 (background)   '#' 1 (object)   'b' 2 (boundary)   'm' 3 (marked)
//   a digit stands for its own value.
#pragma once

#include <string>
#include <vector>

#include "Bitmap.h"

using TRasterArt = std::vector<std::string>;

// An 8-bit bitmap of the art's size; the palette maps 0 to white and 1 to black.
TBitmap MakeRaster(const TRasterArt& Art);

// The bytes of an 8-bit bitmap written back as art, for readable failure messages.
TRasterArt RasterToArt(const TBitmap& Bitmap);
