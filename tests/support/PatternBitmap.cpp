/*
 * Fills a small bitmap with a repeatable pattern computed from each pixel's position.
 */
#include "PatternBitmap.h"

TBitmap PatternBitmap(TPixelFormat Format, const TPalette& Palette) {
  TBitmap Bitmap(45, 13, Format);
  if (HasPalette(Format)) {
    TPalette Colours = Palette;
    if (Colours.empty())
      for (int I = 0; I < (1 << BitsPerPixel(Format)); ++I)
        Colours.push_back({static_cast<uint8_t>(I * 7), static_cast<uint8_t>(255 - I),
                           static_cast<uint8_t>(I * 3)});
    Bitmap.SetPalette(Colours);
  }
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      // The sum wraps at 256. X 10, Y 5 gives 185, which is index 9 in a 16-entry palette.
      const auto V = static_cast<uint8_t>(X * 7 + Y * 13 + X * Y);
      if (HasPalette(Format))
        SetPaletteIndex(Bitmap.ScanLine(Y), X, BitsPerPixel(Format),
                        static_cast<uint8_t>(V % Bitmap.Palette().size()));
      else
        Bitmap.SetPixelColor(X, Y, {V, static_cast<uint8_t>(V * 3), static_cast<uint8_t>(Y)});
    }
  return Bitmap;
}
