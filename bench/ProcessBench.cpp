// The whole pick workflow (region copy and processing sequence) on a full region: a plus, an X and
// a T junction drawn with lines one to three pixels thick around the centre.

#include <benchmark/benchmark.h>

#include "ControlPointProcess.h"
#include "MorphologyProcsUnit.h"

namespace {

// Sets a square of Thickness pixels centred on (X, Y), clipped to the bitmap.
void Stamp(TBitmap& Bitmap, int32_t X, int32_t Y, int32_t Thickness) {
  const int32_t Low = -(Thickness - 1) / 2;
  for (int32_t Dy = Low; Dy < Low + Thickness; ++Dy)
    for (int32_t Dx = Low; Dx < Low + Thickness; ++Dx)
      if (X + Dx >= 0 && X + Dx < Bitmap.Width() && Y + Dy >= 0 && Y + Dy < Bitmap.Height())
        Bitmap.ScanLine(Y + Dy)[X + Dx] = pxObject;
}

// A straight or diagonal line of Length steps from (X, Y) in direction (Dx, Dy).
void DrawLine(TBitmap& Bitmap, int32_t X, int32_t Y, int32_t Dx, int32_t Dy, int32_t Length,
              int32_t Thickness) {
  for (int32_t Step = 0; Step <= Length; ++Step)
    Stamp(Bitmap, X + Step * Dx, Y + Step * Dy, Thickness);
}

TBitmap MakeRegion() {
  TBitmap Region(kRegionSize, kRegionSize, TPixelFormat::pf8bit);
  Region.SetPalette({{255, 255, 255}, {0, 0, 0}});
  // A plus three pixels thick through the centre.
  DrawLine(Region, kRegionHalf, 10, 0, 1, 30, 3);
  DrawLine(Region, 10, kRegionHalf, 1, 0, 30, 3);
  // An X two pixels thick in the upper left.
  DrawLine(Region, 2, 2, 1, 1, 14, 2);
  DrawLine(Region, 16, 2, -1, 1, 14, 2);
  // A T one pixel thick in the lower right.
  DrawLine(Region, 32, 38, 1, 0, 16, 1);
  DrawLine(Region, 40, 38, 0, 1, 10, 1);
  return Region;
}

void RunSequence(benchmark::State& State, const TProcessOptions& Options) {
  // The pick at the centre of a source exactly one region large copies the whole of it.
  const TBitmap Source = MakeRegion();
  const TPoint Pick{kRegionHalf, kRegionHalf};
  for (auto _ : State) {
    const TFindResult Result = FindControlPointAt(Source, Pick, Options, {});
    if (!Result.Point) State.SkipWithError("no control point found");
    benchmark::DoNotOptimize(Result.Point);
  }
}

void BM_CrossingFullRegion(benchmark::State& State) {
  RunSequence(State, {false, false, TPointType::Crossing});
}
void BM_InterpixelFullRegion(benchmark::State& State) {
  RunSequence(State, {true, false, TPointType::Crossing});
}

// The same with sub-pixel refinement: the difference to the plain run is the refinement's cost.
void BM_CrossingFullRegionSubpixel(benchmark::State& State) {
  RunSequence(State, {false, false, TPointType::Crossing, true});
}
void BM_InterpixelFullRegionSubpixel(benchmark::State& State) {
  RunSequence(State, {true, false, TPointType::Crossing, true});
}

BENCHMARK(BM_CrossingFullRegion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossingFullRegionSubpixel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterpixelFullRegionSubpixel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterpixelFullRegion)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
