// Writes the large images the file benchmarks read: an 8000 by 8000 8-bit line drawing as a
// Windows bitmap and an 8000 by 8000 colour picture as a baseline JPEG.
//
// Usage: make_bench_images FOLDER
#include <iostream>
#include <string>

#include "Bitmap.h"
#include "KavroGraph.h"

namespace {

constexpr int32_t kSide = 8000;

TBitmap MakeLineDrawing() {
  TBitmap Bitmap(kSide, kSide, TPixelFormat::pf8bit);
  Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}});
  for (int32_t Y = 0; Y < kSide; ++Y)
    for (int32_t X = 0; X < kSide; ++X)
      Bitmap.ScanLine(Y)[X] = (X % 97 < 2 || Y % 89 < 3 || (X + Y) % 211 == 0) ? 1 : 0;
  return Bitmap;
}

// Smooth gradients with some texture, so that the JPEG is neither trivial nor noise.
TBitmap MakePicture() {
  TBitmap Bitmap(kSide, kSide, TPixelFormat::pf24bit);
  for (int32_t Y = 0; Y < kSide; ++Y) {
    uint8_t* Row = Bitmap.ScanLine(Y);
    for (int32_t X = 0; X < kSide; ++X) {
      Row[3 * X] = static_cast<uint8_t>(X / 32 + ((X * Y) >> 9));
      Row[3 * X + 1] = static_cast<uint8_t>(Y / 32 + (X % 7) * 3);
      Row[3 * X + 2] = static_cast<uint8_t>((X + Y) / 64 + ((X ^ Y) & 15));
    }
  }
  return Bitmap;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_bench_images FOLDER\n";
    return 2;
  }
  const std::string Folder = argv[1];
  try {
    SaveImageFile(MakeLineDrawing(), Folder + "/lines8000.bmp");
    SaveImageFile(MakePicture(), Folder + "/picture8000.jpg");
  } catch (const std::exception& Error) {
    std::cerr << "make_bench_images: " << Error.what() << '\n';
    return 2;
  }
  return 0;
}
