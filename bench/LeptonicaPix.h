// A raster's line pixels as a 1-bit Leptonica image, for the benchmarks that set Leptonica's
// thinning beside ours on the same raster.
#pragma once

#include <leptonica/allheaders.h>

#include <memory>

#include "Bitmap.h"

struct TPixDeleter {
  void operator()(PIX* Pix) const { pixDestroy(&Pix); }
};
using TPix = std::unique_ptr<PIX, TPixDeleter>;

// 1 where Map holds pxObject, packed as Leptonica takes it.
inline TPix MakePix(const TBitmap& Map) {
  TPix Pix(pixCreate(Map.Width(), Map.Height(), 1));
  for (int32_t Y = 0; Y < Map.Height(); ++Y) {
    l_uint32* Line = pixGetData(Pix.get()) + static_cast<size_t>(Y) * pixGetWpl(Pix.get());
    for (int32_t X = 0; X < Map.Width(); ++X)
      if (Map.ScanLine(Y)[X] == pxObject) SET_DATA_BIT(Line, X);
  }
  return Pix;
}
