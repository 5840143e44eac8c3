// Painting one 1024 by 768 viewport of a 10000 by 10000 image, and of a 30000 by 30000 one-bit
// scan (112 MB), at every zoom: the cost must follow the exposed area, not the image's size, and
// the one-bit image is painted from its own rows, never converted as a whole. Zooms below 0 draw
// from the built pyramid of reductions, as a view does once it is ready; building the whole
// pyramid of a 100-megapixel image is measured apart. And re-reading a 4-bit image for display,
// which unpacks its indices into an 8-bit shadow (a view does it on every refresh).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <random>

#include "BitmapImage.h"
#include "ImagePyramid.h"
#include "ReducedView.h"
#include "TImageControl.h"

namespace {

constexpr int32_t kSide = 10000;

const TBitmap& LargeImage() {
  static const TBitmap Bitmap = [] {
    TBitmap Image(kSide, kSide, TPixelFormat::pf8bit);
    Image.SetPalette({{255, 255, 255}, {0, 0, 0}});
    for (int32_t Y = 0; Y < kSide; ++Y)
      for (int32_t X = 0; X < kSide; ++X) Image.ScanLine(Y)[X] = (X % 97 < 2 || Y % 89 < 3) ? 1 : 0;
    return Image;
  }();
  return Bitmap;
}

constexpr int32_t kScanSide = 30000;

const TBitmap& LargeScan() {
  static const TBitmap Bitmap = [] {
    TBitmap Image(kScanSide, kScanSide, TPixelFormat::pf1bit);
    Image.SetPalette({{255, 255, 255}, {0, 0, 0}});
    for (int32_t Y = 0; Y < kScanSide; ++Y)
      for (size_t I = 0; I < Image.Stride(); ++I)
        Image.ScanLine(Y)[I] = (Y % 89 < 3) ? 0xFF : (I % 12 == 0 ? 0x60 : 0);
    return Image;
  }();
  return Bitmap;
}

void PaintViewport(benchmark::State& State, const TBitmap& Image) {
  const int Zoom = static_cast<int>(State.range(0));
  TBitmapImage Shown;
  Shown.Sync(Image);
  const TImagePyramid Pyramid(Image);
  const int Scaled = static_cast<int>(std::lround(std::ldexp(double(Image.Width()), Zoom)));
  const QSize Target(Scaled, Scaled);
  QImage Screen(1024, 768, QImage::Format_RGB32);
  // The viewport scrolled to the middle of the scaled image.
  const QPoint Scroll(std::max(0, Scaled / 2 - 512), std::max(0, Scaled / 2 - 384));
  for (auto _ : State) {
    QPainter Painter(&Screen);
    Painter.translate(-Scroll);
    if (Zoom < 0)
      DrawReducedImage(Painter, Pyramid, Image, Target, QRect(Scroll, Screen.size()));
    else
      DrawScaledImage(Painter, Shown.Image(), Target, QRect(Scroll, Screen.size()));
  }
}

void BM_PaintViewport(benchmark::State& State) {
  PaintViewport(State, LargeImage());
}

void BM_PaintViewportOneBit(benchmark::State& State) {
  PaintViewport(State, LargeScan());
}

BENCHMARK(BM_PaintViewport)->DenseRange(-5, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintViewportOneBit)->DenseRange(-5, 5)->Unit(benchmark::kMillisecond);

// The whole pyramid of a 10000 by 10000 image, the same lines in every pixel format: bilevel
// and palette images (1, 4, 8 bits) are reduced to the darkest colour, direct colour (15, 16, 24
// and 32 bits) is averaged.
void BM_BuildPyramid(benchmark::State& State, TPixelFormat Format) {
  TBitmap Image = LargeImage();
  if (Format == TPixelFormat::pf1bit || Format == TPixelFormat::pf4bit) {
    TBitmap Packed(kSide, kSide, Format);
    Packed.SetPalette(Image.Palette());
    const int Bits = BitsPerPixel(Format);
    for (int32_t Y = 0; Y < kSide; ++Y)
      for (int32_t X = 0; X < kSide; ++X)
        SetPaletteIndex(Packed.ScanLine(Y), X, Bits, Image.ScanLine(Y)[X]);
    Image = std::move(Packed);
  } else if (Format != TPixelFormat::pf8bit) {
    Image.SetPixelFormat(Format);
  }
  for (auto _ : State) {
    const TImagePyramid Pyramid(Image);
    benchmark::DoNotOptimize(Pyramid.Bytes());
  }
  State.counters["pyramid_share"] =
      double(TImagePyramid(Image).Bytes()) / (double(Image.Stride()) * Image.Height());
}

BENCHMARK_CAPTURE(BM_BuildPyramid, 1bit, TPixelFormat::pf1bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildPyramid, 4bit, TPixelFormat::pf4bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildPyramid, 8bit, TPixelFormat::pf8bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildPyramid, 15bit, TPixelFormat::pf15bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildPyramid, 16bit, TPixelFormat::pf16bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildPyramid, 24bit, TPixelFormat::pf24bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildPyramid, 32bit, TPixelFormat::pf32bit)->Unit(benchmark::kMillisecond);

void BM_RebuildFourBit(benchmark::State& State) {
  const int32_t Side = static_cast<int32_t>(State.range(0));
  TBitmap Image(Side, Side, TPixelFormat::pf4bit);
  Image.SetPalette({{255, 255, 255}, {0, 0, 0}, {128, 128, 128}, {255, 0, 0}});
  for (int32_t Y = 0; Y < Side; ++Y)
    for (size_t I = 0; I < Image.Stride(); ++I)
      Image.ScanLine(Y)[I] = static_cast<uint8_t>((Y * 31 + I * 7) & 0x33);
  TBitmapImage Shown;
  for (auto _ : State) {
    Shown.Rebuild(Image);
    benchmark::DoNotOptimize(Shown.Image().constBits());
  }
}

BENCHMARK(BM_RebuildFourBit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// 100,000 junction marks over the 10000 by 10000 image, painted into one 1024 by 768 viewport
// in the middle at every zoom: a paint visits only the marks of the exposed rows.
void BM_PaintJunctionMarks(benchmark::State& State) {
  const int Zoom = static_cast<int>(State.range(0));
  TImageControl Control;
  Control.Picture() = LargeImage();
  std::mt19937 Random(7);
  std::uniform_int_distribution<int32_t> Coordinate(0, kSide - 1);
  std::vector<TPoint> Junctions(100000);
  for (TPoint& P : Junctions) P = {Coordinate(Random), Coordinate(Random)};
  Control.SetJunctionMarkers(std::move(Junctions));
  const int Scaled = static_cast<int>(std::lround(std::ldexp(double(kSide), Zoom)));
  Control.resize(Scaled, Scaled);
  const QRect Viewport(std::max(0, Scaled / 2 - 512), std::max(0, Scaled / 2 - 384), 1024, 768);
  QImage Screen(1024, 768, QImage::Format_RGB32);
  for (auto _ : State) Control.render(&Screen, QPoint(), QRegion(Viewport));
}

BENCHMARK(BM_PaintJunctionMarks)->DenseRange(-5, 5)->Unit(benchmark::kMillisecond);

}  // namespace

// The image control is a widget: the benchmarks run inside an application (offscreen works).
int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
