/*
 * Checks TImagePyramid against results worked out straight from the bitmap. Palette images go
 * through the parameterised suite: a bitmap is filled with repeatable pseudo-random codes, a
 * pyramid is built from it, and the pixels of its levels are compared with a brute-force search
 * for the darkest covered colour. 24-bit images go through two plain tests that expect rounded
 * block means instead. In each test the bitmap is completely filled before the pyramid is
 * constructed from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "ImagePyramid.h"

namespace {

// The plain procedure: the darkest shown colour among the image pixels that pixel (X, Y) of
// level K covers.
TRGBColor DarkestCovered(const TBitmap& Image, int32_t K, int32_t X, int32_t Y) {
  // Indexed below by the raw pixel code, so it needs an entry for every code drawn, including
  // codes beyond the end of the palette that the case sets.
  const TPalette Shown = DisplayColors(Image);
  const int Bits = BitsPerPixel(Image.PixelFormat());
  const int32_t Side = 1 << K;
  bool Found = false;
  TRGBColor Best;
  int32_t BestLuminance = 0;
  // The block is cut at the image's right and bottom edges. With width 67 and K = 3, level pixel X
  // = 8 covers columns 64 to 66 only.
  for (int32_t Iy = Y * Side; Iy < std::min(Image.Height(), (Y + 1) * Side); ++Iy)
    for (int32_t Ix = X * Side; Ix < std::min(Image.Width(), (X + 1) * Side); ++Ix) {
      const TRGBColor C = Shown[GetPaletteIndex(Image.ScanLine(Iy), Ix, Bits)];
      // Integer weights that add up to 1000, so white gives 255000 and int32_t is ample. The
      // strict comparison below keeps the first of equally dark colours in row order.
      const int32_t L = 299 * C.R + 587 * C.G + 114 * C.B;
      if (!Found || L < BestLuminance) Best = C, BestLuminance = L, Found = true;
    }
  return Best;
}

struct TDarkestCase {
  const char* Name;
  int32_t Width;
  int32_t Height;
  TPixelFormat Format;
  TPalette Palette;
  int Codes;  // pixel values drawn from 0 to Codes - 1
};

class DarkestReduction : public testing::TestWithParam<TDarkestCase> {};

TEST_P(DarkestReduction, EveryLevelPixelIsTheDarkestItCovers) {
  const TDarkestCase& Case = GetParam();
  TBitmap Image(Case.Width, Case.Height, Case.Format);
  Image.SetPalette(Case.Palette);
  // A fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 Random(7);
  const int Bits = BitsPerPixel(Case.Format);
  // About four pixels in five get code 0 outright. What that means depends on the palette: under
  // kBlackWhite code 0 is black, so there the image is mostly dark.
  for (int32_t Y = 0; Y < Case.Height; ++Y)
    for (int32_t X = 0; X < Case.Width; ++X)
      SetPaletteIndex(Image.ScanLine(Y), X, Bits,
                      // Mostly the lightest code, so that lone dark pixels must survive.
                      Random() % 5 == 0 ? static_cast<uint8_t>(Random() % Case.Codes) : 0);
  const TImagePyramid Pyramid(Image);
  ASSERT_EQ(Pyramid.Reduction(), TReduction::rdDarkest);
  // Halving the longer side, rounding up, until it is 1 gives the level count: 67, 34, 17, 9, 5,
  // 3, 2, 1 makes seven levels. A 1 by 1 image has none, so the loop over levels is skipped.
  int32_t Side = std::max(Case.Width, Case.Height);
  int32_t Levels = 0;
  for (; Side > 1; Side = (Side + 1) / 2) ++Levels;
  ASSERT_EQ(Pyramid.LevelCount(), Levels);
  for (int32_t K = 1; K <= Pyramid.LevelCount(); ++K) {
    const TPyramidLevel& L = Pyramid.Level(K);
    // Division by 2^K rounded up, so that a cut block still gets a pixel: (67 + 7) >> 3 = 9.
    ASSERT_EQ(L.Width, (Case.Width + (1 << K) - 1) >> K);
    ASSERT_EQ(L.Height, (Case.Height + (1 << K) - 1) >> K);
    for (int32_t Y = 0; Y < L.Height; ++Y)
      for (int32_t X = 0; X < L.Width; ++X)
        ASSERT_EQ(Pyramid.LevelColor(K, X, Y), DarkestCovered(Image, K, X, Y))
            << "level " << K << " at " << X << "," << Y;
  }
  // Each level has about a quarter of the pixels of the one before, and 1/4 + 1/16 + ... tends to
  // 1/3. Multiplying by 3 avoids a division; the extra term allows 64 bytes for rounding in small
  // levels.
  EXPECT_LE(Pyramid.Bytes() * 3, static_cast<uint64_t>(Image.Stride()) * Case.Height + 3 * 64);
}

const TPalette kWhiteBlack = {{255, 255, 255}, {0, 0, 0}};
const TPalette kBlackWhite = {{0, 0, 0}, {255, 255, 255}};
const TPalette kFour = {{255, 255, 255}, {0, 0, 255}, {200, 200, 0}, {90, 90, 90}};

// A gray scan's palette: 256 levels, white first so that the mostly-0 pixels are light.
TPalette GrayRamp() {
  TPalette Gray;
  // The counter is an int because an unsigned byte would never drop below 0 and end the loop.
  for (int I = 255; I >= 0; --I)
    Gray.push_back({static_cast<uint8_t>(I), static_cast<uint8_t>(I), static_cast<uint8_t>(I)});
  return Gray;
}

// All sizes are odd, so blocks are cut at the edges, and the 1-bit and 4-bit rows end inside a
// byte. FourBit and EightBitWithCodes draw more codes than their palettes have entries.
INSTANTIATE_TEST_SUITE_P(
    OddSizes, DarkestReduction,
    testing::Values(TDarkestCase{"OneBitSinglePixel", 1, 1, TPixelFormat::pf1bit, kWhiteBlack, 2},
                    TDarkestCase{"OneBitRow", 37, 1, TPixelFormat::pf1bit, kWhiteBlack, 2},
                    TDarkestCase{"OneBitColumn", 1, 29, TPixelFormat::pf1bit, kBlackWhite, 2},
                    TDarkestCase{"OneBitDarkZero", 45, 23, TPixelFormat::pf1bit, kBlackWhite, 2},
                    TDarkestCase{"OneBitOdd", 67, 41, TPixelFormat::pf1bit, kWhiteBlack, 2},
                    TDarkestCase{"FourBit", 35, 19, TPixelFormat::pf4bit, kFour, 16},
                    TDarkestCase{"EightBitWithCodes", 33, 17, TPixelFormat::pf8bit, kWhiteBlack, 4},
                    TDarkestCase{"EightBitFewColors", 15, 31, TPixelFormat::pf8bit, kFour, 4},
                    TDarkestCase{"EightBitGray", 41, 27, TPixelFormat::pf8bit, GrayRamp(), 256}),
    [](const testing::TestParamInfo<TDarkestCase>& Info) { return Info.param.Name; });

// A colour image is averaged: a 4 by 4 block of two colours gives their mean at level 2.
TEST(AverageReduction, ColourImageShowsTheMeanOfEachBlock) {
  TBitmap Image(8, 4, TPixelFormat::pf24bit);
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 8; ++X)
      Image.SetPixelColor(X, Y, (X + Y) % 2 == 0 ? TRGBColor{200, 0, 100} : TRGBColor{0, 100, 0});
  // Replaces a (200, 0, 100) pixel in the right half, so the left 4 by 4 block read at level 2
  // keeps its even mix.
  Image.SetPixelColor(7, 3, {255, 255, 255});
  const TImagePyramid Pyramid(Image);
  ASSERT_EQ(Pyramid.Reduction(), TReduction::rdAverage);
  ASSERT_EQ(Pyramid.LevelCount(), 3);
  EXPECT_EQ(Pyramid.LevelColor(2, 0, 0), (TRGBColor{100, 50, 50}));
  // (200, 0, 100), twice (0, 100, 0) and white, averaged and rounded.
  EXPECT_EQ(Pyramid.LevelColor(1, 3, 1), (TRGBColor{114, 114, 89}));
}

// Every level pixel of an odd-sized colour image is the rounded mean of the level below (whole
// blocks and the cut blocks at the right and bottom edges).
TEST(AverageReduction, OddSizedColourImageAveragesEveryBlock) {
  // Level 1 is 7 by 4 here: its last column averages two pixels, its last row two, and the corner
  // a single one.
  TBitmap Image(13, 7, TPixelFormat::pf24bit);
  std::mt19937 Random(3);
  for (int32_t Y = 0; Y < 7; ++Y)
    for (int32_t X = 0; X < 13; ++X)
      Image.SetPixelColor(X, Y,
                          {static_cast<uint8_t>(Random()), static_cast<uint8_t>(Random()),
                           static_cast<uint8_t>(Random())});
  const TImagePyramid Pyramid(Image);
  const TPyramidLevel& L = Pyramid.Level(1);
  for (int32_t Y = 0; Y < L.Height; ++Y)
    for (int32_t X = 0; X < L.Width; ++X) {
      int32_t Sum[3] = {0, 0, 0};
      int32_t Count = 0;
      for (int32_t Iy = 2 * Y; Iy < std::min(7, 2 * Y + 2); ++Iy)
        for (int32_t Ix = 2 * X; Ix < std::min(13, 2 * X + 2); ++Ix) {
          const TRGBColor C = Image.PixelColor(Ix, Iy);
          Sum[0] += C.R, Sum[1] += C.G, Sum[2] += C.B, ++Count;
        }
      // Adding half the divisor rounds halves up: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
      // Count is captured by reference and must be complete before the first call.
      const auto Mean = [&](int32_t V) { return static_cast<uint8_t>((V + Count / 2) / Count); };
      ASSERT_EQ(Pyramid.LevelColor(1, X, Y), (TRGBColor{Mean(Sum[0]), Mean(Sum[1]), Mean(Sum[2])}))
          << X << "," << Y;
    }
}

}  // namespace
