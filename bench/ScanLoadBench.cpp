// Loading large scans as TIFF and PNG against the libraries' own decoding loops on the same
// files, side by side: libtiff's TIFFReadEncodedStrip over every strip, and libpng's
// png_read_row over every row, with no transformations; each loop once into one reused strip or
// row buffer (decoding alone) and once into a buffer of the whole image (decoding plus the cost
// of filling fresh memory of the image's size, which every load pays).
// The 10000 by 10000 images are written on first use into FCP_BENCH_IMAGES (default
// /tmp/fcp-bench): a 1-bit line drawing with Group 4, an 8-bit gray scan with LZW, and the
// same gray scan as an 8-bit PNG.
#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchScan.h"
#include "KavroGraph.h"

namespace {

std::string GroupFourFile() {
  const std::string Name = BenchImage("lines10000-g4.tif");
  if (Exists(Name)) return Name;
  TBitmap Bitmap(kSide, kSide, TPixelFormat::pf1bit);
  Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}});
  for (uint32_t Y = 0; Y < kSide; ++Y)
    for (uint32_t X = 0; X < kSide; ++X)
      if (IsLine(X, Y)) SetPaletteIndex(Bitmap.ScanLine(static_cast<int32_t>(Y)), X, 1, 1);
  SaveImageFile(Bitmap, Name);
  return Name;
}

std::string LzwFile() {
  const std::string Name = BenchImage("scan10000-lzw.tif");
  if (Exists(Name)) return Name;
  TIFF* Tif = TIFFOpen(Name.c_str(), "w");
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, kSide);
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, kSide);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(Tif, 0));
  std::vector<uint8_t> Row(kSide);
  for (uint32_t Y = 0; Y < kSide; ++Y) {
    for (uint32_t X = 0; X < kSide; ++X) Row[X] = ScanLevel(X, Y);
    TIFFWriteScanline(Tif, Row.data(), Y, 0);
  }
  TIFFClose(Tif);
  return Name;
}

std::string PngFile() {
  const std::string Name = BenchImage("scan10000.png");
  if (Exists(Name)) return Name;
  TBitmap Bitmap(kSide, kSide, TPixelFormat::pf8bit);
  TPalette Ramp;
  for (int I = 0; I < 256; ++I)
    Ramp.push_back({static_cast<uint8_t>(I), static_cast<uint8_t>(I), static_cast<uint8_t>(I)});
  Bitmap.SetPalette(Ramp);
  for (uint32_t Y = 0; Y < kSide; ++Y)
    for (uint32_t X = 0; X < kSide; ++X)
      Bitmap.ScanLine(static_cast<int32_t>(Y))[X] = ScanLevel(X, Y);
  SaveImageFile(Bitmap, Name);
  return Name;
}

void LoadWithOurReader(benchmark::State& State, const std::string& Name) {
  for (auto _ : State) {
    TBitmap Bitmap;
    LoadImageFile(Name, Bitmap);
    benchmark::DoNotOptimize(Bitmap.ScanLine(0));
  }
}

void DecodeStripsWithLibtiff(benchmark::State& State, const std::string& Name, bool WholeImage) {
  for (auto _ : State) {
    TIFF* Tif = TIFFOpen(Name.c_str(), "rm");
    const auto StripBytes = static_cast<size_t>(TIFFStripSize(Tif));
    const uint32_t Strips = TIFFNumberOfStrips(Tif);
    std::vector<uint8_t> Buffer(WholeImage ? StripBytes * Strips : StripBytes);
    for (uint32_t S = 0; S < Strips; ++S)
      TIFFReadEncodedStrip(Tif, S, Buffer.data() + (WholeImage ? S * StripBytes : 0), -1);
    benchmark::DoNotOptimize(Buffer.data());
    TIFFClose(Tif);
  }
}

void BM_LoadTiffGroup4(benchmark::State& State) {
  LoadWithOurReader(State, GroupFourFile());
}
void BM_LibtiffStripsGroup4(benchmark::State& State) {
  DecodeStripsWithLibtiff(State, GroupFourFile(), false);
}
void BM_LibtiffStripsGroup4IntoImage(benchmark::State& State) {
  DecodeStripsWithLibtiff(State, GroupFourFile(), true);
}
void BM_LoadTiffLzw8Bit(benchmark::State& State) {
  LoadWithOurReader(State, LzwFile());
}
void BM_LibtiffStripsLzw8Bit(benchmark::State& State) {
  DecodeStripsWithLibtiff(State, LzwFile(), false);
}
void BM_LibtiffStripsLzw8BitIntoImage(benchmark::State& State) {
  DecodeStripsWithLibtiff(State, LzwFile(), true);
}
void BM_LoadPng8Bit(benchmark::State& State) {
  LoadWithOurReader(State, PngFile());
}

void DecodeRowsWithLibpng(benchmark::State& State, bool WholeImage) {
  const std::string Name = PngFile();
  for (auto _ : State) {
    FILE* File = std::fopen(Name.c_str(), "rb");
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    png_init_io(Png, File);
    png_read_info(Png, Info);
    const size_t RowBytes = png_get_rowbytes(Png, Info);
    const uint32_t Height = png_get_image_height(Png, Info);
    std::vector<uint8_t> Buffer(WholeImage ? RowBytes * Height : RowBytes);
    for (uint32_t Y = 0; Y < Height; ++Y)
      png_read_row(Png, Buffer.data() + (WholeImage ? Y * RowBytes : 0), nullptr);
    benchmark::DoNotOptimize(Buffer.data());
    png_destroy_read_struct(&Png, &Info, nullptr);
    std::fclose(File);
  }
}

void BM_LibpngRows8Bit(benchmark::State& State) {
  DecodeRowsWithLibpng(State, false);
}
void BM_LibpngRows8BitIntoImage(benchmark::State& State) {
  DecodeRowsWithLibpng(State, true);
}

// Each of our loads runs next to the library loops it is compared with.
BENCHMARK(BM_LoadTiffGroup4)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_LibtiffStripsGroup4)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_LibtiffStripsGroup4IntoImage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3);
BENCHMARK(BM_LoadTiffLzw8Bit)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_LibtiffStripsLzw8Bit)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_LibtiffStripsLzw8BitIntoImage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3);
BENCHMARK(BM_LoadPng8Bit)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_LibpngRows8Bit)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_LibpngRows8BitIntoImage)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
