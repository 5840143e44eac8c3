/*
 * Cuts a rectangle out of a bitmap without changing its format, copying bytes where pixels fill
 * whole bytes and single indices where they are packed.
 */
#include <algorithm>
#include <cstring>

#include "Bitmap.h"

void CopyRegion(const TBitmap& Source, TBitmap& Destination, int32_t& X, int32_t& Y, int32_t Width,
                int32_t Height) {
  // Raising the corner does not shorten the size: X = -5 with Width 10 copies columns 0 to 9.
  X = std::max(X, 0);
  Y = std::max(Y, 0);
  // In 64 bits, so that a corner near the 32-bit limit cannot overflow.
  const int64_t CutWidth = std::min<int64_t>(Width, int64_t{Source.Width()} - X);
  const int64_t CutHeight = std::min<int64_t>(Height, int64_t{Source.Height()} - Y);
  const int32_t W = static_cast<int32_t>(std::max<int64_t>(CutWidth, 0));
  const int32_t H = static_cast<int32_t>(std::max<int64_t>(CutHeight, 0));

  // Built apart and moved at the end, so Source and Destination may be the same bitmap.
  TBitmap Region(W, H, Source.PixelFormat());
  Region.SetPalette(Source.Palette());
  const int Bits = BitsPerPixel(Source.PixelFormat());
  // With no width the region has no storage, even if H is positive.
  const int32_t Rows = W > 0 ? H : 0;
  for (int32_t Row = 0; Row < Rows; ++Row) {
    const uint8_t* From = Source.ScanLine(Y + Row);
    uint8_t* To = Region.ScanLine(Row);
    if (Bits >= 8) {
      const size_t Bytes = static_cast<size_t>(Bits / 8);
      std::memcpy(To, From + static_cast<size_t>(X) * Bytes, static_cast<size_t>(W) * Bytes);
      continue;
    }
    // 1 and 4 bits: move index by index.
    for (int32_t I = 0; I < W; ++I)
      SetPaletteIndex(To, I, Bits, GetPaletteIndex(From, int64_t{X} + I, Bits));
  }
  Destination = std::move(Region);
}
