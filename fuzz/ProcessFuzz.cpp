// Fuzz target: the processing sequence on a raster made from the input. The first two bytes
// give the size (1 to 120 each), the third the three flags; the rest fills the pixels with any
// byte values.
#include <cstdint>

#include "ControlPointProcess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 3) return 0;
  const int32_t Width = Data[0] % 120 + 1;
  const int32_t Height = Data[1] % 120 + 1;
  TProcessOptions Options;
  Options.Interpixel = Data[2] & 1;
  Options.Pruning = Data[2] & 2;
  Options.PointType = Data[2] & 4 ? TPointType::Crossing : TPointType::AnyIntersection;
  TBitmap Raster(Width, Height, TPixelFormat::pf8bit);
  size_t Next = 3;
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) Raster.ScanLine(Y)[X] = Next < Size ? Data[Next++] : 0;
  const auto Point = RunControlPointProcess(Raster, Options, {0, 0}, [](const std::string&) {});
  if (Point && (Point->X < 0 || Point->Y < 0 || Point->X >= Width || Point->Y >= Height))
    __builtin_trap();  // a control point always lies inside the region
  return 0;
}
