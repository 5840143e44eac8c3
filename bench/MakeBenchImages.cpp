// Writes the large images the file benchmarks read: a SIDE by SIDE 8-bit line drawing as a
// Windows bitmap and as a GIF, and a SIDE by SIDE colour picture as a baseline JPEG, named
// lines<SIDE>.bmp, lines<SIDE>.gif and picture<SIDE>.jpg. SIDE is 8000 unless given; the peak
// memory of a load is measured on larger ones (20000: a 400 MB line drawing).
//
// Usage: make_bench_images FOLDER [SIDE]
#include <cstdlib>
#include <iostream>
#include <string>

#include "Bitmap.h"
#include "KavroGraph.h"

namespace {

constexpr int32_t kDefaultSide = 8000;
constexpr int32_t kMaxSide = 30000;

TBitmap MakeLineDrawing(int32_t Side) {
  TBitmap Bitmap(Side, Side, TPixelFormat::pf8bit);
  Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}});
  for (int32_t Y = 0; Y < Side; ++Y)
    for (int32_t X = 0; X < Side; ++X)
      Bitmap.ScanLine(Y)[X] = (X % 97 < 2 || Y % 89 < 3 || (X + Y) % 211 == 0) ? 1 : 0;
  return Bitmap;
}

// Smooth gradients with some texture, so that the JPEG is neither trivial nor noise.
TBitmap MakePicture(int32_t Side) {
  TBitmap Bitmap(Side, Side, TPixelFormat::pf24bit);
  for (int32_t Y = 0; Y < Side; ++Y) {
    uint8_t* Row = Bitmap.ScanLine(Y);
    for (int32_t X = 0; X < Side; ++X) {
      Row[3 * X] = static_cast<uint8_t>(X / 32 + ((X * Y) >> 9));
      Row[3 * X + 1] = static_cast<uint8_t>(Y / 32 + (X % 7) * 3);
      Row[3 * X + 2] = static_cast<uint8_t>((X + Y) / 64 + ((X ^ Y) & 15));
    }
  }
  return Bitmap;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t Side = argc == 3 ? static_cast<int32_t>(std::atol(argv[2])) : kDefaultSide;
  if (argc < 2 || argc > 3 || Side < 1 || Side > kMaxSide) {
    std::cerr << "usage: make_bench_images FOLDER [SIDE]  (SIDE 1 to 30000, default 8000)\n";
    return 2;
  }
  const std::string Folder = argv[1];
  const std::string Size = std::to_string(Side);
  try {
    {
      const TBitmap Lines = MakeLineDrawing(Side);
      SaveImageFile(Lines, Folder + "/lines" + Size + ".bmp");
      SaveImageFile(Lines, Folder + "/lines" + Size + ".gif");
    }
    SaveImageFile(MakePicture(Side), Folder + "/picture" + Size + ".jpg");
  } catch (const std::exception& Error) {
    std::cerr << "make_bench_images: " << Error.what() << '\n';
    return 2;
  }
  return 0;
}
