// Loading a large file against the cost of merely reading its bytes. The images come from
// make_bench_images; pass their folder in FCP_BENCH_IMAGES (default /tmp/fcp-bench).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

// Files whose headers declare 65500 by 65500 pixels (12 GB at 24 bits), over the memory limit.
std::string WriteOversizedFile(const char* Extension) {
  const std::string Name = BenchImage("oversized") + Extension;
  std::string Bytes;
  const std::string Ext = Extension;
  if (Ext == ".bmp") {
    // BITMAPFILEHEADER and BITMAPINFOHEADER: 24 bits, no compression, 65500 by 65500.
    const unsigned char Header[54] = {'B', 'M', 0,    0,    0,  0, 0, 0, 0,    0,
                                      54,  0,   0,    0,    40, 0, 0, 0, 0xDC, 0xFF,
                                      0,   0,   0xDC, 0xFF, 0,  0, 1, 0, 24,   0};
    Bytes.assign(reinterpret_cast<const char*>(Header), sizeof Header);
    Bytes.append(16, '\0');  // the start of the pixel data
  } else if (Ext == ".gif") {
    const unsigned char Header[] = {'G',  'I',  'F',  '8',  '9', 'a', 0xDC, 0xFF, 0xDC,
                                    0xFF, 0,    0,    0,    ',', 0,   0,    0,    0,
                                    0xDC, 0xFF, 0xDC, 0xFF, 0,   2,   0,    ';'};
    Bytes.assign(reinterpret_cast<const char*>(Header), sizeof Header);
  } else {
    // A real 8 by 8 JPEG whose frame header is patched to the large size.
    TBitmap Small(8, 8, TPixelFormat::pf24bit);
    SaveImageFile(Small, Name);
    std::ifstream In(Name, std::ios::binary);
    Bytes.assign(std::istreambuf_iterator<char>(In), {});
    const size_t Frame = Bytes.find("\xFF\xC0");
    for (size_t I : {Frame + 5, Frame + 7}) {
      Bytes[I] = static_cast<char>(0xFF);
      Bytes[I + 1] = static_cast<char>(0xDC);
    }
  }
  std::ofstream(Name, std::ios::binary) << Bytes;
  return Name;
}

// How long refusing an oversized header takes; nothing large may be allocated first.
void BM_RefuseOversizedHeader(benchmark::State& State, const char* Extension) {
  const std::string Name = WriteOversizedFile(Extension);
  for (auto _ : State) {
    TBitmap Bitmap;
    try {
      LoadImageFile(Name, Bitmap);
      State.SkipWithError("the oversized file was loaded");
    } catch (const std::exception&) {
    }
  }
}

BENCHMARK_CAPTURE(BM_RefuseOversizedHeader, Bmp, ".bmp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RefuseOversizedHeader, Jpeg, ".jpg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RefuseOversizedHeader, Gif, ".gif")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadBmpBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg24Bit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
