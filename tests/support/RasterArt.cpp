/*
 * Converts between text drawings and 8-bit bitmaps, one character per pixel. CodeOf and ArtOf are
 * the two directions of one character table, so a change to either needs the same change in the
 * other.
 */
#include "RasterArt.h"

#include <stdexcept>

namespace {

uint8_t CodeOf(char C) {
  switch (C) {
    case '.':
      return 0;
    case '#':
      return 1;
    case 'b':
      return 2;
    case 'm':
      return 3;
    default:
      // Digits 0 to 3 are accepted too but come back as symbols: "01" is written out as ".#".
      if (C >= '0' && C <= '9') return static_cast<uint8_t>(C - '0');
      throw std::invalid_argument(std::string("unknown raster art character ") + C);
  }
}

char ArtOf(uint8_t Code) {
  switch (Code) {
    case 0:
      return '.';
    case 1:
      return '#';
    case 2:
      return 'b';
    case 3:
      return 'm';
    default:
      // Values above 9 have no character of their own; the '?' they become is refused by CodeOf.
      return Code <= 9 ? static_cast<char>('0' + Code) : '?';
  }
}

}  // namespace

TBitmap MakeRaster(const TRasterArt& Art) {
  const int32_t Height = static_cast<int32_t>(Art.size());
  // The first row sets the width the others must match; empty art gives a 0 by 0 bitmap.
  const int32_t Width = Art.empty() ? 0 : static_cast<int32_t>(Art[0].size());
  TBitmap Bitmap(Width, Height, TPixelFormat::pf8bit);
  Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}, {128, 128, 128}, {255, 0, 0}});
  for (int32_t Y = 0; Y < Height; ++Y) {
    if (static_cast<int32_t>(Art[Y].size()) != Width)
      throw std::invalid_argument("raster art rows differ in length");
    for (int32_t X = 0; X < Width; ++X) Bitmap.ScanLine(Y)[X] = CodeOf(Art[Y][X]);
  }
  return Bitmap;
}

TRasterArt RasterToArt(const TBitmap& Bitmap) {
  TRasterArt Art;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    std::string Row;
    for (int32_t X = 0; X < Bitmap.Width(); ++X) Row += ArtOf(Bitmap.ScanLine(Y)[X]);
    Art.push_back(Row);
  }
  return Art;
}
