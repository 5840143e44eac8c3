// Loading a large file against the cost of merely reading its bytes. The images come from
// make_bench_images; pass their folder in FCP_BENCH_IMAGES (default /tmp/fcp-bench).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KavroGraph.h"

namespace {

std::string BenchImage(const char* Name) {
  const char* Folder = std::getenv("FCP_BENCH_IMAGES");
  return std::string(Folder ? Folder : "/tmp/fcp-bench") + "/" + Name;
}

void BM_ReadBmpBytes(benchmark::State& State) {
  const std::string Name = BenchImage("lines8000.bmp");
  for (auto _ : State) {
    FILE* File = std::fopen(Name.c_str(), "rb");
    if (!File) {
      State.SkipWithError("run make_bench_images first");
      break;
    }
    std::fseek(File, 0, SEEK_END);
    std::vector<char> Bytes(static_cast<size_t>(std::ftell(File)));
    std::rewind(File);
    benchmark::DoNotOptimize(std::fread(Bytes.data(), 1, Bytes.size(), File));
    std::fclose(File);
    benchmark::DoNotOptimize(Bytes.data());
  }
}

void BM_LoadBmp8Bit(benchmark::State& State) {
  const std::string Name = BenchImage("lines8000.bmp");
  for (auto _ : State) {
    TBitmap Bitmap;
    if (!LoadImageFile(Name, Bitmap)) State.SkipWithError("run make_bench_images first");
    benchmark::DoNotOptimize(Bitmap.ScanLine(0));
  }
}

void BM_LoadJpeg24Bit(benchmark::State& State) {
  const std::string Name = BenchImage("picture8000.jpg");
  for (auto _ : State) {
    TBitmap Bitmap;
    if (!LoadImageFile(Name, Bitmap)) State.SkipWithError("run make_bench_images first");
    benchmark::DoNotOptimize(Bitmap.ScanLine(0));
  }
}

BENCHMARK(BM_ReadBmpBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg24Bit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
