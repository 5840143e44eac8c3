// Showing a TBitmap with Qt without copying its pixels, and the conversions the clipboard needs.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <vector>

#include "Bitmap.h"

class QPainter;

// A QImage that wraps the pixel rows of a TBitmap (rows top-down, four-byte aligned, as Qt
// expects). A 4-bit bitmap has no Qt format: it is shown through an 8-bit shadow copy. The codes
// pxBoundary and pxMarked of a palette image whose palette has no entry for them show grey and
// red: the boundary sites and marked junctions of a processed binary raster.
// The wrapper reads the bitmap's memory, so it must be re-synchronised after the bitmap
// changes its size, format, palette or storage (Sync notices those) or, for a 4-bit bitmap,
// its pixels (Rebuild).
class TBitmapImage {
 public:
  // Rebuilds the wrapper when Bitmap's storage, size, format or palette no longer match.
  void Sync(const TBitmap& Bitmap);
  // Rebuilds the wrapper unconditionally.
  void Rebuild(const TBitmap& Bitmap);
  // Null for an empty bitmap.
  const QImage& Image() const { return FImage; }

 private:
  bool Matches(const TBitmap& Bitmap) const;

  QImage FImage;
  std::vector<uint8_t> FShadow;
  const uint8_t* FBits = nullptr;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TPixelFormat FFormat = TPixelFormat::pfDevice;
  TPalette FPalette;
};

// Draws Image scaled to a Target-sized area at (0, 0), nearest neighbour, only the part that
// covers Exposed: the cost follows the exposed area, not the image's size.
void DrawScaledImage(QPainter& Painter, const QImage& Image, const QSize& Target,
                     const QRect& Exposed);

// A 24-bit bitmap with the colours of Image. Throws EBitmapError when it is too large.
TBitmap BitmapFromImage(const QImage& Image);
