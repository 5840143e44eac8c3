// Fuzz target: the whole-raster junction engine against the plain procedures on a raster made
// from the input, laid out as for the processing target: the first two bytes give the size
// (1 to 120 each), the third the flags (interpixel, pruning, crossing, and two threads instead
// of one); the rest fills the pixels with any byte values. Any difference is a crash.
#include <cstdint>

#include "JunctionEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 3) return 0;
  const int32_t Width = Data[0] % 120 + 1;
  const int32_t Height = Data[1] % 120 + 1;
  const TProcessOptions Options{
      (Data[2] & 1) != 0, (Data[2] & 2) != 0,
      (Data[2] & 4) != 0 ? TPointType::Crossing : TPointType::AnyIntersection, false,
      (Data[2] & 8) != 0 ? 2 : 1};
  TBitmap Raster(Width, Height, TPixelFormat::pf8bit);
  size_t Next = 3;
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) Raster.ScanLine(Y)[X] = Next < Size ? Data[Next++] : 0;
  const TJunctionRun Plain = RunJunctionEnginePlain(Raster, Options);
  const auto Fast = RunJunctionEngine(Raster, Options);
  if (!Fast || !(Fast->Work == Plain.Work) || Fast->Junctions != Plain.Junctions) __builtin_trap();
  return 0;
}
