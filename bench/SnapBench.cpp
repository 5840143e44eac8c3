// findcp snap's work beyond loading the image: the pick workflow run on every point of a table.
// Reported per point ("per_point", in seconds); it must stay under a millisecond.
//  - the map-sheet sample's twelve rough picks (resources/sample-map.*, found through
//    FCP_SOURCE_DIR or the current folder);
//  - 1000 picks a few pixels off the crossings of a 10000 by 10000 grid drawing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "ControlPointFiles.h"
#include "ControlPointSnap.h"
#include "KavroGraph.h"

namespace {

constexpr int32_t kLargeSide = 10000;
constexpr int32_t kLargePitch = 250;
constexpr int32_t kLargePicks = 1000;

std::string SourceDir() {
  const char* Dir = std::getenv("FCP_SOURCE_DIR");
  return Dir ? Dir : ".";
}

void RunSnap(benchmark::State& State, const TBitmap& Image, const TControlPointTable& Picks) {
  const TProcessOptions Options{false, false, TPointType::AnyIntersection};
  for (auto _ : State) {
    TControlPointTable Table = Picks;
    const std::vector<TSnapResult> Results = *SnapControlPoints(Image, Table, Options);
    benchmark::DoNotOptimize(Results.data());
  }
  State.counters["per_point"] = benchmark::Counter(
      static_cast<double>(Picks.Size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SnapSampleMap(benchmark::State& State) {
  TBitmap Image;
  if (!LoadImageFile(SourceDir() + "/resources/sample-map.bmp", Image)) {
    State.SkipWithError("resources/sample-map.bmp not found: set FCP_SOURCE_DIR");
    return;
  }
  RunSnap(State, Image, ReadQgisPoints(SourceDir() + "/resources/sample-map.points"));
}

// Lines 3 pixels thick every kLargePitch pixels both ways, and picks up to 6 pixels off their
// crossings.
void BM_SnapLargeScan(benchmark::State& State) {
  TBitmap Image(kLargeSide, kLargeSide, TPixelFormat::pf8bit);
  Image.SetPalette({{255, 255, 255}, {0, 0, 0}});
  for (int32_t Y = 0; Y < kLargeSide; ++Y) {
    uint8_t* Row = Image.ScanLine(Y);
    const bool OnRow = (Y + 1) % kLargePitch < 3;
    for (int32_t X = 0; X < kLargeSide; ++X) Row[X] = OnRow || (X + 1) % kLargePitch < 3;
  }
  TControlPointTable Picks;
  const int32_t Crossings = kLargeSide / kLargePitch - 1;
  for (int32_t I = 0; I < kLargePicks; ++I) {
    const double X = kLargePitch * (1 + I % Crossings) + (I % 13) - 6;
    const double Y = kLargePitch * (1 + (I / Crossings) % Crossings) + (I % 7) - 3;
    Picks.Add(TPointF{X, Y});
  }
  RunSnap(State, Image, Picks);
}

BENCHMARK(BM_SnapSampleMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapLargeScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
