// Fuzz target: CopyRegion with any corner and size on a small source of any pixel format.
#include <cstdint>
#include <cstring>

#include "Bitmap.h"

namespace {

// Copies the bytes instead of casting the pointer, because the offsets used (3, 7, 11, 15) need
// not be aligned for a 32-bit read.
int32_t ReadInt32(const uint8_t* Data) {
  uint32_t V;
  std::memcpy(&V, Data, sizeof V);
  return static_cast<int32_t>(V);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // The header takes 3 bytes for format and size plus four 4-byte integers, 19 in all.
  if (Size < 19) return 0;
  const auto Format = static_cast<TPixelFormat>(Data[0] % 9);
  // Sides run from 0 to 69, so empty sources are tried as well.
  TBitmap Source(Data[1] % 70, Data[2] % 70, Format);
  int32_t X = ReadInt32(Data + 3);
  int32_t Y = ReadInt32(Data + 7);
  const int32_t Width = ReadInt32(Data + 11);
  const int32_t Height = ReadInt32(Data + 15);
  for (int32_t Row = 0; Row < Source.Height(); ++Row)
    for (size_t I = 0; I < Source.Stride(); ++I)
      Source.ScanLine(Row)[I] = Data[(19 + Row * Source.Stride() + I) % Size];
  // CopyRegion may change X and Y, so the requested corner is kept for the check that a
  // non-negative coordinate comes back unchanged.
  const int32_t X0 = X;
  const int32_t Y0 = Y;
  TBitmap Destination;
  CopyRegion(Source, Destination, X, Y, Width, Height);
  if (X < 0 || Y < 0 || (X0 >= 0 && X != X0) || (Y0 >= 0 && Y != Y0)) __builtin_trap();
  if (Destination.Width() < 0 || Destination.Width() > Source.Width() ||
      Destination.Height() > Source.Height())
    __builtin_trap();
  for (int32_t J = 0; J < Destination.Height(); ++J)
    for (int32_t I = 0; I < Destination.Width(); ++I)
      if (!(Destination.PixelColor(I, J) == Source.PixelColor(X + I, Y + J))) __builtin_trap();
  return 0;
}
