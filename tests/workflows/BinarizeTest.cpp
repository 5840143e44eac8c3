/*
 * Checks in-place binarisation by the Sauvola and Otsu methods, and how the control point search
 * behaves before and after it. Images are built in memory from a level function or from text art
 * with # for a line pixel, binarised, and turned back to art. The Sauvola size cases compare with
 * a slow window-by-window calculation, the drawings with the art they came from. BinarizeBitmap
 * overwrites its argument, so tests that need the input again copy it first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Binarize.h"
#include "ControlPointProcess.h"
#include "RasterArt.h"

namespace {

// An 8-bit gray image (the plain ramp palette) of Width by Height with Level(x, y).
template <typename TLevel>
TBitmap GrayImage(int32_t Width, int32_t Height, TLevel Level) {
  TBitmap Image(Width, Height, TPixelFormat::pf8bit);
  TPalette Ramp;
  for (int I = 0; I < 256; ++I) Ramp.push_back({uint8_t(I), uint8_t(I), uint8_t(I)});
  Image.SetPalette(Ramp);
  // Level is called once per pixel, row by row from the left, so a function that carries state,
  // such as a random generator, gives the same image on each run.
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) Image.ScanLine(Y)[X] = Level(X, Y);
  return Image;
}

// Sauvola's threshold computed plainly, window by window: the reference for the running sums.
TBitmap PlainSauvola(const TBitmap& Gray) {
  TBitmap Out(Gray.Width(), Gray.Height(), TPixelFormat::pf8bit);
  const int32_t Half = kSauvolaWindow / 2;
  for (int32_t Y = 0; Y < Gray.Height(); ++Y)
    for (int32_t X = 0; X < Gray.Width(); ++X) {
      uint64_t Sum = 0;
      uint64_t Squares = 0;
      uint64_t Count = 0;
      // The window is clipped at the borders and Count holds only the pixels inside, so a mean
      // near an edge is not pulled down by places outside the image. In a single-pixel image Count
      // is 1.
      for (int32_t V = std::max(0, Y - Half); V <= std::min(Gray.Height() - 1, Y + Half); ++V)
        for (int32_t U = std::max(0, X - Half); U <= std::min(Gray.Width() - 1, X + Half); ++U) {
          const uint64_t L = Gray.ScanLine(V)[U];
          Sum += L;
          Squares += L * L;
          ++Count;
        }
      const double Mean = static_cast<double>(Sum) / static_cast<double>(Count);
      const double MeanSquare = static_cast<double>(Squares) / static_cast<double>(Count);
      // Rounding can leave the difference a hair below zero in a flat window, and its root would
      // be NaN. The clamp gives 0, which makes the threshold Mean * (1 - kSauvolaK).
      const double Deviation = std::sqrt(std::max(0.0, MeanSquare - Mean * Mean));
      const double Threshold = Mean * (1 + kSauvolaK * (Deviation / kSauvolaRange - 1));
      Out.ScanLine(Y)[X] = Gray.ScanLine(Y)[X] < Threshold ? 1 : 0;
    }
  return Out;
}

struct TSizeCase {
  const char* Name;
  int32_t Width;
  int32_t Height;
};

class SauvolaTest : public testing::TestWithParam<TSizeCase> {};

TEST_P(SauvolaTest, RunningSumsGiveThePlainResult) {
  uint32_t Seed = 12345;
  const TBitmap Gray = GrayImage(GetParam().Width, GetParam().Height, [&Seed](int32_t X, int32_t) {
    Seed = Seed * 1103515245u + 12345u;
    // Every ninth column from 0 is dark, 0 to 79, and the rest light, 150 to 229, so the sum fits
    // a byte. The noise comes from the upper half of Seed, whose unsigned arithmetic wraps by
    // definition.
    return static_cast<uint8_t>(((Seed >> 16) % 80) + (X % 9 == 0 ? 0 : 150));
  });
  const TBitmap Expected = PlainSauvola(Gray);
  TBitmap Binary = Gray;
  BinarizeBitmap(Binary, TBinarizeMethod::Sauvola);
  ASSERT_EQ(Binary.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(RasterToArt(Binary), RasterToArt(Expected));
  EXPECT_EQ(Binary.Palette(), (TPalette{{255, 255, 255}, {0, 0, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SauvolaTest,
                         testing::Values(TSizeCase{"SinglePixel", 1, 1}, TSizeCase{"OneRow", 70, 1},
                                         TSizeCase{"OneColumn", 1, 70},
                                         TSizeCase{"NarrowerThanTheWindow", 20, 45},
                                         TSizeCase{"Wide", 97, 64}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A line drawing under light that falls from left to right: the background goes from 250 down
// to 70, and the lines are 60 darker than the background around them.
TBitmap UnevenScan(const TRasterArt& Lines) {
  return GrayImage(static_cast<int32_t>(Lines[0].size()), static_cast<int32_t>(Lines.size()),
                   [&Lines](int32_t X, int32_t Y) {
                     // With 120 columns the ground is 250 at X = 0 and 250 - 178 = 72 at X = 119,
                     // as the division drops the fraction. The darkest line pixel is then 12, so
                     // taking off 60 does not wrap the byte.
                     const int Background = 250 - X * 180 / static_cast<int>(Lines[0].size());
                     return static_cast<uint8_t>(Lines[Y][X] == '#' ? Background - 60 : Background);
                   });
}

TRasterArt GridArt(int32_t Width, int32_t Height) {
  TRasterArt Art(static_cast<size_t>(Height), std::string(static_cast<size_t>(Width), '.'));
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X)
      if (X % 20 == 10 || Y % 20 == 10) Art[Y][X] = '#';
  return Art;
}

// A line pixel at the left edge has level 190 while the ground at the right edge is 72, so no
// single threshold can separate lines from ground; one taken from the surrounding window can.
TEST(BinarizeTest, SauvolaFollowsUnevenLightWhereOtsuCannot) {
  const TRasterArt Lines = GridArt(120, 60);
  TBitmap Local = UnevenScan(Lines);
  TBitmap Global = Local;
  BinarizeBitmap(Local, TBinarizeMethod::Sauvola);
  BinarizeBitmap(Global, TBinarizeMethod::Otsu);
  EXPECT_EQ(RasterToArt(Local), Lines);
  EXPECT_NE(RasterToArt(Global), Lines);
}

TEST(BinarizeTest, OtsuSplitsPaletteAndColourImagesByLuminance) {
  // Dark blue lines on a pale yellow ground, as a 4-bit palette image and as 24 bits.
  const TRasterArt Lines{"..#..", "#####", "..#.."};
  TBitmap Palette(5, 3, TPixelFormat::pf4bit);
  // Index 1 is the dark colour, so a method that took the indices themselves for brightness would
  // swap lines and ground.
  Palette.SetPalette({{250, 240, 180}, {20, 20, 120}});
  TBitmap Colour(5, 3, TPixelFormat::pf24bit);
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < 5; ++X) {
      const bool Line = Lines[Y][X] == '#';
      SetPaletteIndex(Palette.ScanLine(Y), X, 4, Line ? 1 : 0);
      Colour.SetPixelColor(X, Y, Line ? TRGBColor{20, 20, 120} : TRGBColor{250, 240, 180});
    }
  BinarizeBitmap(Palette, TBinarizeMethod::Otsu);
  BinarizeBitmap(Colour, TBinarizeMethod::Otsu);
  EXPECT_EQ(RasterToArt(Palette), Lines);
  EXPECT_EQ(RasterToArt(Colour), Lines);
}

// Rows of packed indices are read a byte at a time: rows whose last byte is partly filled, at
// every palette depth.
class PackedRowsTest : public testing::TestWithParam<TPixelFormat> {};

TEST_P(PackedRowsTest, OtsuReadsEveryPixelOfTheRow) {
  // Rows are 13 pixels: at 1 bit they fill one byte and five bits of the next, at 4 bits six bytes
  // and a half. The first and last rows end in a line pixel, so losing the tail would show.
  const TRasterArt Lines{"#..#.##..#..#", ".##.#..##.##.", "#...........#"};
  const int32_t Width = static_cast<int32_t>(Lines[0].size());
  const int Bits = BitsPerPixel(GetParam());
  TBitmap Palette(Width, 3, GetParam());
  Palette.SetPalette({{250, 240, 180}, {20, 20, 120}});
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < Width; ++X)
      SetPaletteIndex(Palette.ScanLine(Y), X, Bits, Lines[Y][X] == '#' ? 1 : 0);
  BinarizeBitmap(Palette, TBinarizeMethod::Otsu);
  EXPECT_EQ(RasterToArt(Palette), Lines);
}

INSTANTIATE_TEST_SUITE_P(Depths, PackedRowsTest,
                         testing::Values(TPixelFormat::pf1bit, TPixelFormat::pf4bit,
                                         TPixelFormat::pf8bit));

TEST(BinarizeTest, AnEmptyBitmapStaysEmpty) {
  TBitmap Empty;
  BinarizeBitmap(Empty, TBinarizeMethod::Sauvola);
  EXPECT_TRUE(Empty.Empty());
  EXPECT_EQ(Empty.PixelFormat(), TPixelFormat::pf8bit);
}

TEST(BinarizeTest, MethodNames) {
  EXPECT_EQ(BinarizeMethodFromName("otsu"), TBinarizeMethod::Otsu);
  EXPECT_EQ(BinarizeMethodFromName("sauvola"), TBinarizeMethod::Sauvola);
  EXPECT_EQ(BinarizeMethodFromName("Otsu"), std::nullopt);
}

TEST(BinarizeTest, AGrayPickFindsNothingAndSaysSoUntilBinarised) {
  // A plus of dark lines on a light gray ground: as gray bytes no cell matches.
  const TRasterArt Lines = GridArt(60, 60);
  // The levels here run from 13 to 250, so no byte equals the codes 0 and 1 that binarising
  // writes.
  TBitmap Scan = UnevenScan(Lines);
  TFindResult Result = FindControlPointAt(Scan, {30, 30}, {}, {});
  EXPECT_FALSE(Result.Point);
  EXPECT_TRUE(Result.HeldGrayValues);
  BinarizeBitmap(Scan, TBinarizeMethod::Sauvola);
  Result = FindControlPointAt(Scan, {30, 30}, {}, {});
  EXPECT_EQ(Result.Point, (TPoint{30, 30}));
  EXPECT_FALSE(Result.HeldGrayValues);
  // A binary raster without junction does not suggest binarising.
  Result = FindControlPointAt(MakeRaster({"....", ".##.", "...."}), {1, 1}, {}, {});
  EXPECT_FALSE(Result.Point);
  EXPECT_FALSE(Result.HeldGrayValues);
}

}  // namespace
