#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ImagePyramid.h"
#include "PixelFormatNames.h"

namespace {

// The plain procedure: the darkest shown colour among the image pixels that pixel (X, Y) of
// level K covers.
TRGBColor DarkestCovered(const TBitmap& Image, int32_t K, int32_t X, int32_t Y) {
  const TPalette Shown = DisplayColors(Image);
  const int Bits = BitsPerPixel(Image.PixelFormat());
  const int32_t Side = 1 << K;
  bool Found = false;
  TRGBColor Best;
  int32_t BestLuminance = 0;
  for (int32_t Iy = Y * Side; Iy < std::min(Image.Height(), (Y + 1) * Side); ++Iy)
    for (int32_t Ix = X * Side; Ix < std::min(Image.Width(), (X + 1) * Side); ++Ix) {
      const TRGBColor C = Shown[GetPaletteIndex(Image.ScanLine(Iy), Ix, Bits)];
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
  std::mt19937 Random(7);
  const int Bits = BitsPerPixel(Case.Format);
  for (int32_t Y = 0; Y < Case.Height; ++Y)
    for (int32_t X = 0; X < Case.Width; ++X)
      SetPaletteIndex(Image.ScanLine(Y), X, Bits,
                      // Mostly the lightest code, so that lone dark pixels must survive.
                      Random() % 5 == 0 ? static_cast<uint8_t>(Random() % Case.Codes) : 0);
  const TImagePyramid Pyramid(Image);
  ASSERT_EQ(Pyramid.Reduction(), TReduction::rdDarkest);
  int32_t Side = std::max(Case.Width, Case.Height);
  int32_t Levels = 0;
  for (; Side > 1; Side = (Side + 1) / 2) ++Levels;
  ASSERT_EQ(Pyramid.LevelCount(), Levels);
  for (int32_t K = 1; K <= Pyramid.LevelCount(); ++K) {
    const TPyramidLevel& L = Pyramid.Level(K);
    ASSERT_EQ(L.Width, (Case.Width + (1 << K) - 1) >> K);
    ASSERT_EQ(L.Height, (Case.Height + (1 << K) - 1) >> K);
    for (int32_t Y = 0; Y < L.Height; ++Y)
      for (int32_t X = 0; X < L.Width; ++X)
        ASSERT_EQ(Pyramid.LevelColor(K, X, Y), DarkestCovered(Image, K, X, Y))
            << "level " << K << " at " << X << "," << Y;
  }
  EXPECT_LE(Pyramid.Bytes() * 3, static_cast<uint64_t>(Image.Stride()) * Case.Height + 3 * 64);
}

const TPalette kWhiteBlack = {{255, 255, 255}, {0, 0, 0}};
const TPalette kBlackWhite = {{0, 0, 0}, {255, 255, 255}};
const TPalette kFour = {{255, 255, 255}, {0, 0, 255}, {200, 200, 0}, {90, 90, 90}};

// A gray scan's palette: 256 levels, white first so that the mostly-0 pixels are light.
TPalette GrayRamp() {
  TPalette Gray;
  for (int I = 255; I >= 0; --I)
    Gray.push_back({static_cast<uint8_t>(I), static_cast<uint8_t>(I), static_cast<uint8_t>(I)});
  return Gray;
}

// A full palette of Entries that holds only white and black: its levels keep one bit a pixel.
TPalette TwoColors(int Entries) {
  TPalette Palette;
  for (int I = 0; I < Entries; ++I) Palette.push_back(I % 3 == 0 ? kWhiteBlack[0] : kWhiteBlack[1]);
  return Palette;
}

INSTANTIATE_TEST_SUITE_P(
    OddSizes, DarkestReduction,
    testing::Values(
        TDarkestCase{"OneBitSinglePixel", 1, 1, TPixelFormat::pf1bit, kWhiteBlack, 2},
        TDarkestCase{"OneBitRow", 37, 1, TPixelFormat::pf1bit, kWhiteBlack, 2},
        TDarkestCase{"OneBitColumn", 1, 29, TPixelFormat::pf1bit, kBlackWhite, 2},
        TDarkestCase{"OneBitDarkZero", 45, 23, TPixelFormat::pf1bit, kBlackWhite, 2},
        TDarkestCase{"OneBitOdd", 67, 41, TPixelFormat::pf1bit, kWhiteBlack, 2},
        TDarkestCase{"FourBit", 35, 19, TPixelFormat::pf4bit, kFour, 16},
        TDarkestCase{"EightBitWithCodes", 33, 17, TPixelFormat::pf8bit, kWhiteBlack, 4},
        TDarkestCase{"EightBitFewColors", 15, 31, TPixelFormat::pf8bit, kFour, 4},
        TDarkestCase{"EightBitGray", 41, 27, TPixelFormat::pf8bit, GrayRamp(), 256},
        TDarkestCase{"EightBitGrayWide", 129, 19, TPixelFormat::pf8bit, GrayRamp(), 256},
        TDarkestCase{"FourBitTwoColors", 71, 13, TPixelFormat::pf4bit, TwoColors(16), 16},
        TDarkestCase{"EightBitTwoColors", 69, 15, TPixelFormat::pf8bit, TwoColors(256), 256}),
    [](const testing::TestParamInfo<TDarkestCase>& Info) { return Info.param.Name; });

// A one-bit image whose two palette entries are the same colour shows that colour everywhere,
// whichever index its pixels hold.
TEST(DarkestReduction, OneBitImageOfOneColorShowsIt) {
  TBitmap Image(5, 3, TPixelFormat::pf1bit);
  Image.SetPalette({{9, 9, 9}, {9, 9, 9}});
  for (int32_t Y = 0; Y < 3; ++Y) Image.ScanLine(Y)[0] = Y == 1 ? 0x78 : 0xF8;
  const TImagePyramid Pyramid(Image);
  for (int32_t K = 1; K <= Pyramid.LevelCount(); ++K)
    for (int32_t Y = 0; Y < Pyramid.Level(K).Height; ++Y)
      for (int32_t X = 0; X < Pyramid.Level(K).Width; ++X)
        EXPECT_EQ(Pyramid.LevelColor(K, X, Y), (TRGBColor{9, 9, 9})) << K << ":" << X << "," << Y;
}

// A colour image is averaged: a 4 by 4 block of two colours gives their mean at level 2.
TEST(AverageReduction, ColourImageShowsTheMeanOfEachBlock) {
  TBitmap Image(8, 4, TPixelFormat::pf24bit);
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 8; ++X)
      Image.SetPixelColor(X, Y, (X + Y) % 2 == 0 ? TRGBColor{200, 0, 100} : TRGBColor{0, 100, 0});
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
      const auto Mean = [&](int32_t V) { return static_cast<uint8_t>((V + Count / 2) / Count); };
      ASSERT_EQ(Pyramid.LevelColor(1, X, Y), (TRGBColor{Mean(Sum[0]), Mean(Sum[1]), Mean(Sum[2])}))
          << X << "," << Y;
    }
}

// The plain procedure for a direct-colour image: every level reduced from the one below, each
// channel of a block (cut at the right and bottom edges) its rounded mean (Sum + Count / 2) /
// Count. The channels are the B, G, R bytes of a 24- or 32-bit pixel, or the 5- and 6-bit
// fields of a 15- or 16-bit pixel, which keeps its own layout in the levels.
using TChannels = std::array<int32_t, 3>;  // R, G, B
using TPlainLevel = std::vector<std::vector<TChannels>>;

TChannels ChannelsOf(const TBitmap& Image, int32_t X, int32_t Y) {
  const uint8_t* P = Image.ScanLine(Y) + X * BitsPerPixel(Image.PixelFormat()) / 8;
  const int32_t V = P[0] | (P[1] << 8);
  switch (Image.PixelFormat()) {
    case TPixelFormat::pf15bit:
      return {(V >> 10) & 31, (V >> 5) & 31, V & 31};
    case TPixelFormat::pf16bit:
      return {(V >> 11) & 31, (V >> 5) & 63, V & 31};
    default:
      return {P[2], P[1], P[0]};
  }
}

// The colour shown for Channels: a 15- or 16-bit pixel's as the bitmap itself shows it.
TRGBColor ColorOf(TPixelFormat Format, const TChannels& C) {
  if (Format != TPixelFormat::pf15bit && Format != TPixelFormat::pf16bit)
    return {static_cast<uint8_t>(C[0]), static_cast<uint8_t>(C[1]), static_cast<uint8_t>(C[2])};
  TBitmap Pixel(1, 1, Format);
  const int32_t V = Format == TPixelFormat::pf15bit ? (C[0] << 10) | (C[1] << 5) | C[2]
                                                    : (C[0] << 11) | (C[1] << 5) | C[2];
  Pixel.ScanLine(0)[0] = static_cast<uint8_t>(V);
  Pixel.ScanLine(0)[1] = static_cast<uint8_t>(V >> 8);
  return Pixel.PixelColor(0, 0);
}

TPlainLevel PlainReduction(const TPlainLevel& Below) {
  const size_t Height = Below.size();
  const size_t Width = Below[0].size();
  TPlainLevel Level((Height + 1) / 2, std::vector<TChannels>((Width + 1) / 2));
  for (size_t Y = 0; Y < Level.size(); ++Y)
    for (size_t X = 0; X < Level[Y].size(); ++X) {
      TChannels Sum{};
      int32_t Count = 0;
      for (size_t Iy = 2 * Y; Iy < std::min(Height, 2 * Y + 2); ++Iy)
        for (size_t Ix = 2 * X; Ix < std::min(Width, 2 * X + 2); ++Ix, ++Count)
          for (size_t C = 0; C < 3; ++C) Sum[C] += Below[Iy][Ix][C];
      for (size_t C = 0; C < 3; ++C) Level[Y][X][C] = (Sum[C] + Count / 2) / Count;
    }
  return Level;
}

using TAverageCase = std::tuple<TPixelFormat, std::pair<int32_t, int32_t>>;

class AverageReductionOfFormat : public testing::TestWithParam<TAverageCase> {};

TEST_P(AverageReductionOfFormat, EveryLevelIsThePlainMeanOfTheOneBelow) {
  const auto [Format, Size] = GetParam();
  const auto [Width, Height] = Size;
  TBitmap Image(Width, Height, Format);
  std::mt19937 Random(11);
  // Every byte random, the unused bit of a 15-bit pixel and byte of a 32-bit one included.
  for (int32_t Y = 0; Y < Height; ++Y)
    for (size_t I = 0; I < Image.Stride(); ++I)
      Image.ScanLine(Y)[I] = static_cast<uint8_t>(Random());
  const TImagePyramid Pyramid(Image);
  ASSERT_EQ(Pyramid.Reduction(), TReduction::rdAverage);
  TPlainLevel Plain(Height, std::vector<TChannels>(Width));
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) Plain[Y][X] = ChannelsOf(Image, X, Y);
  int32_t K = 0;
  for (; Plain.size() > 1 || Plain[0].size() > 1; ++K) {
    Plain = PlainReduction(Plain);
    ASSERT_LT(K, Pyramid.LevelCount());
    const TPyramidLevel& L = Pyramid.Level(K + 1);
    ASSERT_EQ(L.Height, static_cast<int32_t>(Plain.size()));
    ASSERT_EQ(L.Width, static_cast<int32_t>(Plain[0].size()));
    for (int32_t Y = 0; Y < L.Height; ++Y)
      for (int32_t X = 0; X < L.Width; ++X)
        ASSERT_EQ(Pyramid.LevelColor(K + 1, X, Y), ColorOf(Format, Plain[Y][X]))
            << "level " << K + 1 << " at " << X << "," << Y;
  }
  EXPECT_EQ(Pyramid.LevelCount(), K);
}

std::string AverageCaseName(const testing::TestParamInfo<TAverageCase>& Info) {
  const auto [Format, Size] = Info.param;
  return std::string(PixelFormatShortName(Format)) + "_" + std::to_string(Size.first) + "x" +
         std::to_string(Size.second);
}

INSTANTIATE_TEST_SUITE_P(
    OddSizes, AverageReductionOfFormat,
    testing::Combine(testing::Values(TPixelFormat::pf15bit, TPixelFormat::pf16bit,
                                     TPixelFormat::pf24bit, TPixelFormat::pf32bit),
                     testing::Values(std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1},
                                     std::pair{13, 7}, std::pair{64, 32}, std::pair{67, 41})),
    AverageCaseName);

// A 16-bit image averages its 5- and 6-bit channels: white, red, green and blue give the
// rounded means 16 of 31 and 32 of 63, shown widened as the bitmap shows them.
TEST(AverageReduction, SixteenBitBlockAveragesItsOwnChannels) {
  for (const auto& [Format, Expected] :
       {std::pair{TPixelFormat::pf15bit, TRGBColor{132, 132, 132}},
        std::pair{TPixelFormat::pf16bit, TRGBColor{132, 130, 132}}}) {
    TBitmap Image(2, 2, Format);
    Image.SetPixelColor(0, 0, {255, 255, 255});
    Image.SetPixelColor(1, 0, {255, 0, 0});
    Image.SetPixelColor(0, 1, {0, 255, 0});
    Image.SetPixelColor(1, 1, {0, 0, 255});
    const TImagePyramid Pyramid(Image);
    ASSERT_EQ(Pyramid.LevelCount(), 1);
    EXPECT_EQ(Pyramid.LevelColor(1, 0, 0), Expected) << PixelFormatShortName(Format);
  }
}

struct TMemoryCase {
  TPixelFormat Format;
  TPalette Palette;
  int LevelBits;  // bits a level pixel
};

class PyramidMemory : public testing::TestWithParam<TMemoryCase> {};

// The levels take a third of the image's memory or less: a quarter of the pixels, then a
// sixteenth and so on, at no more bits a pixel than the image. Only rounding the levels' sides
// up to whole pixels and their rows to whole bytes adds to it: at most a row, a column and a
// byte a row at each level.
TEST_P(PyramidMemory, LevelsTakeAThirdOfTheImageAtMost) {
  const TMemoryCase& Case = GetParam();
  for (const auto& [Width, Height] : {std::pair{1024, 768}, std::pair{1001, 333}}) {
    TBitmap Image(Width, Height, Case.Format);
    Image.SetPalette(Case.Palette);
    const TImagePyramid Pyramid(Image);
    uint64_t Rounding = 0;
    for (int32_t K = 1; K <= Pyramid.LevelCount(); ++K) {
      const TPyramidLevel& L = Pyramid.Level(K);
      EXPECT_EQ(L.Stride, (static_cast<size_t>(L.Width) * Case.LevelBits + 7) / 8);
      Rounding += L.Stride + static_cast<uint64_t>(L.Height) * (1 + Case.LevelBits / 8);
    }
    EXPECT_LE(Pyramid.Bytes(), Image.Stride() * Height / 3 + Rounding) << Width << "x" << Height;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, PyramidMemory,
                         testing::Values(TMemoryCase{TPixelFormat::pf1bit, kWhiteBlack, 1},
                                         TMemoryCase{TPixelFormat::pf4bit, kFour, 4},
                                         TMemoryCase{TPixelFormat::pf8bit, GrayRamp(), 8},
                                         TMemoryCase{TPixelFormat::pf15bit, {}, 16},
                                         TMemoryCase{TPixelFormat::pf16bit, {}, 16},
                                         TMemoryCase{TPixelFormat::pf24bit, {}, 24},
                                         TMemoryCase{TPixelFormat::pf32bit, {}, 24}),
                         [](const testing::TestParamInfo<TMemoryCase>& Info) {
                           return PixelFormatShortName(Info.param.Format);
                         });

// ---------------------------------------------------------------------------------------------
// Pictures reduced to any size

// The whole of Image reduced to Width by Height, row by row.
std::vector<std::vector<uint32_t>> ReducedPicture(const TImagePyramid& Pyramid,
                                                  const TBitmap& Image, int32_t Width,
                                                  int32_t Height) {
  std::vector<std::vector<uint32_t>> Rows(Height, std::vector<uint32_t>(Width));
  for (int32_t Y = 0; Y < Height; ++Y)
    Pyramid.ReducedRowColors(Image, Width, Height, Y, 0, Width, Rows[Y].data());
  return Rows;
}

constexpr uint32_t kWhite = 0xFFFFFFFF;

// The runs of pixels other than white along Line that lie between white pixels on both sides
// (a line crossing it is not one), as (length, colour of each pixel alike ? colour : 0).
std::vector<std::pair<int32_t, uint32_t>> DarkRuns(const std::vector<uint32_t>& Line) {
  std::vector<std::pair<int32_t, uint32_t>> Runs;
  for (size_t I = 0; I < Line.size(); ++I) {
    if (Line[I] == kWhite) continue;
    size_t End = I;
    uint32_t Colour = Line[I];
    while (End < Line.size() && Line[End] != kWhite) Colour = Line[End++] == Colour ? Colour : 0;
    Runs.emplace_back(static_cast<int32_t>(End - I), Colour);
    I = End;
  }
  return Runs;
}

struct TGridCase {
  const char* Name;
  TPixelFormat Format;
  int32_t TargetWidth;
  int32_t TargetHeight;
};

class ReducedGrid : public testing::TestWithParam<TGridCase> {};

// A grid of black one-pixel lines, one every 13 pixels, on a 300 by 200 image: reduced by any
// factor up to 6 (steps of a power of two or not), every line is drawn one pixel wide (no
// line twice as thick, which would read as a major grid line), none is lost, and in a
// palette image all are equally black. Along a row of the picture between the horizontal lines
// each vertical line is one run of one pixel; the columns likewise.
TEST_P(ReducedGrid, EveryLineIsOnePixelWide) {
  constexpr int32_t kWidth = 300;
  constexpr int32_t kHeight = 200;
  constexpr int32_t kSpacing = 13;
  const TGridCase& Case = GetParam();
  TBitmap Image(kWidth, kHeight, Case.Format);
  Image.SetPalette(kWhiteBlack);
  const bool Palette = HasPalette(Case.Format);
  for (int32_t Y = 0; Y < kHeight; ++Y)
    for (int32_t X = 0; X < kWidth; ++X) {
      const bool Line = X % kSpacing == 5 || Y % kSpacing == 5;
      if (Palette)
        SetPaletteIndex(Image.ScanLine(Y), X, BitsPerPixel(Case.Format), Line ? 1 : 0);
      else
        Image.SetPixelColor(X, Y, Line ? TRGBColor{0, 0, 0} : TRGBColor{255, 255, 255});
    }
  const TImagePyramid Pyramid(Image);
  const auto Picture = ReducedPicture(Pyramid, Image, Case.TargetWidth, Case.TargetHeight);
  const auto Check = [&](const std::vector<uint32_t>& Line, int32_t Lines, const char* Along,
                         int32_t At) {
    const auto Runs = DarkRuns(Line);
    ASSERT_EQ(static_cast<int32_t>(Runs.size()), Lines) << Along << " " << At;
    for (const auto& [Length, Colour] : Runs) {
      EXPECT_EQ(Length, 1) << Along << " " << At;
      if (Palette) {
        EXPECT_EQ(Colour, 0xFF000000u) << Along << " " << At;
      }
    }
  };
  // Rows and columns of the picture that no line along them touches.
  int32_t Checked = 0;
  for (int32_t Y = 0; Y < Case.TargetHeight; ++Y) {
    if (Picture[Y][0] != kWhite) continue;
    Check(Picture[Y], (kWidth + kSpacing - 6) / kSpacing, "row", Y);
    ++Checked;
  }
  for (int32_t X = 0; X < Case.TargetWidth; ++X) {
    std::vector<uint32_t> Column;
    for (const auto& Row : Picture) Column.push_back(Row[X]);
    if (Column[0] != kWhite) continue;
    Check(Column, (kHeight + kSpacing - 6) / kSpacing, "column", X);
    ++Checked;
  }
  EXPECT_GT(Checked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Factors, ReducedGrid,
    testing::Values(TGridCase{"OneBitByOneAndAHalf", TPixelFormat::pf1bit, 200, 133},
                    TGridCase{"OneBitByTwo", TPixelFormat::pf1bit, 150, 100},
                    TGridCase{"OneBitByTwoAndAHalf", TPixelFormat::pf1bit, 120, 80},
                    TGridCase{"OneBitByThree", TPixelFormat::pf1bit, 100, 67},
                    TGridCase{"EightBitByThreeAndAThird", TPixelFormat::pf8bit, 91, 61},
                    TGridCase{"EightBitByFour", TPixelFormat::pf8bit, 75, 50},
                    TGridCase{"EightBitByFiveAndAHalf", TPixelFormat::pf8bit, 55, 36},
                    TGridCase{"EightBitUnevenFactors", TPixelFormat::pf8bit, 110, 45},
                    TGridCase{"ColourByTwoAndAHalf", TPixelFormat::pf24bit, 120, 80},
                    TGridCase{"ColourByFiveAndAHalf", TPixelFormat::pf24bit, 55, 36}),
    [](const testing::TestParamInfo<TGridCase>& Info) { return Info.param.Name; });

// The plain procedure: pixel (X, Y) of a picture reduced to Width by Height is the darkest of
// the image pixels its span of level LevelFor covers.
uint32_t PlainReducedPixel(const TImagePyramid& Pyramid, const TBitmap& Image, int32_t Width,
                           int32_t Height, int32_t X, int32_t Y) {
  const int32_t K = Pyramid.LevelFor(Width, Height);
  const int64_t Lw = K == 0 ? Image.Width() : Pyramid.Level(K).Width;
  const int64_t Lh = K == 0 ? Image.Height() : Pyramid.Level(K).Height;
  const auto Span = [](int64_t T, int64_t Target, int64_t Size) {
    const int64_t Begin = T * Size / Target;
    return std::pair{Begin, std::max(Begin + 1, (T + 1) * Size / Target)};
  };
  const auto [X0, X1] = Span(X, Width, Lw);
  const auto [Y0, Y1] = Span(Y, Height, Lh);
  TRGBColor Best{255, 255, 255};
  int32_t BestLuminance = INT32_MAX;
  for (int64_t Iy = Y0 << K; Iy < std::min<int64_t>(Image.Height(), Y1 << K); ++Iy)
    for (int64_t Ix = X0 << K; Ix < std::min<int64_t>(Image.Width(), X1 << K); ++Ix) {
      const TRGBColor C = Image.PixelColor(static_cast<int32_t>(Ix), static_cast<int32_t>(Iy));
      const int32_t L = 299 * C.R + 587 * C.G + 114 * C.B;
      if (L < BestLuminance) Best = C, BestLuminance = L;
    }
  return 0xFF000000u | (uint32_t{Best.R} << 16) | (uint32_t{Best.G} << 8) | Best.B;
}

// Every pixel of a reduced picture, read whole or from a part of a row, is the plain
// procedure's: with the level of the target's size (copied as it is), between levels and from
// the image itself.
TEST(ReducedPicture, EveryPixelIsTheDarkestOfItsSpan) {
  TBitmap Image(67, 41, TPixelFormat::pf8bit);
  Image.SetPalette(GrayRamp());
  std::mt19937 Random(5);
  for (int32_t Y = 0; Y < Image.Height(); ++Y)
    for (int32_t X = 0; X < Image.Width(); ++X)
      Image.ScanLine(Y)[X] = Random() % 7 == 0 ? static_cast<uint8_t>(Random()) : 0;
  const TImagePyramid Pyramid(Image);
  for (const auto& [Width, Height] : {std::pair{34, 21}, std::pair{17, 11}, std::pair{50, 30},
                                      std::pair{23, 40}, std::pair{7, 3}, std::pair{1, 1}}) {
    const auto Picture = ReducedPicture(Pyramid, Image, Width, Height);
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X) {
        ASSERT_EQ(Picture[Y][X], PlainReducedPixel(Pyramid, Image, Width, Height, X, Y))
            << Width << "x" << Height << " at " << X << "," << Y;
        uint32_t Alone = 0;
        Pyramid.ReducedRowColors(Image, Width, Height, Y, X, 1, &Alone);
        ASSERT_EQ(Alone, Picture[Y][X]) << Width << "x" << Height << " at " << X << "," << Y;
      }
  }
}

TEST(ReducedPicture, LevelIsTheSmallestNoSmallerThanTheTarget) {
  const TBitmap Image(67, 41, TPixelFormat::pf1bit);
  const TImagePyramid Pyramid(Image);
  // Levels: 34x21, 17x11, 9x6, 5x3, 3x2, 2x1, 1x1.
  for (const auto& [Width, Height, Level] :
       {std::tuple{67, 41, 0}, std::tuple{50, 30, 0}, std::tuple{34, 21, 1}, std::tuple{34, 22, 0},
        std::tuple{20, 11, 1}, std::tuple{17, 11, 2}, std::tuple{1, 1, 7}})
    EXPECT_EQ(Pyramid.LevelFor(Width, Height), Level) << Width << "x" << Height;
}

}  // namespace
