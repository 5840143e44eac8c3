/*
 * These tests check how CopyRegion cuts a rectangle out of a bitmap, and the packed-pixel helpers
 * GetPaletteIndex and SetPaletteIndex. The caller passes the wanted corner and size; CopyRegion
 * moves a negative corner to zero, writes it back through X and Y, and cuts the size at the right
 * and bottom edges. The destination takes on the source's format whatever it held before. The
 * sources carry patterns, so a copy taken from a shifted place shows up as a wrong pixel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Bitmap.h"

namespace {

// Pick is the centre of the wanted 50 by 50 square; Origin, Width and Height are what the copy
// must end up with.
struct TRegionCase {
  const char* Name;
  int32_t SourceWidth, SourceHeight;
  TPoint Pick;
  TPoint Origin;  // after clamping
  int32_t Width, Height;
};

class CopyRegionTest : public testing::TestWithParam<TRegionCase> {};

// Each source pixel holds (x + 3y) mod 256, so a copied pixel tells where it came from.
TBitmap MakeNumberedSource(int32_t Width, int32_t Height) {
  TBitmap Source(Width, Height, TPixelFormat::pf8bit);
  Source.SetPalette({{0, 0, 0}, {255, 255, 255}});
  // Sums above 255 wrap. One column of shift changes a value by 1 and one row by 3, so either slip
  // is caught.
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) Source.ScanLine(Y)[X] = static_cast<uint8_t>(X + 3 * Y);
  return Source;
}

TEST_P(CopyRegionTest, ClampsTheCornerAndCutsTheSize) {
  const TRegionCase& C = GetParam();
  const TBitmap Source = MakeNumberedSource(C.SourceWidth, C.SourceHeight);
  TBitmap Destination(5, 5, TPixelFormat::pf24bit);
  int32_t X = C.Pick.X - 25;
  int32_t Y = C.Pick.Y - 25;
  // X and Y are passed as variables because the call changes them; the pixel loop below needs the
  // corrected corner to find each source pixel.
  CopyRegion(Source, Destination, X, Y, 50, 50);
  EXPECT_EQ((TPoint{X, Y}), C.Origin);
  EXPECT_EQ(Destination.Width(), C.Width);
  EXPECT_EQ(Destination.Height(), C.Height);
  EXPECT_EQ(Destination.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(Destination.Palette(), Source.Palette());
  for (int32_t J = 0; J < Destination.Height(); ++J)
    for (int32_t I = 0; I < Destination.Width(); ++I)
      ASSERT_EQ(Destination.ScanLine(J)[I], Source.ScanLine(Y + J)[X + I]) << I << "," << J;
}

// Only the top left is clamped: a pick at 10 gives corner -15, which becomes 0 with the size still
// 50. At the other edges the corner stays and the size shrinks: a pick at 90 gives corner 65 and
// width 100 - 65 = 35. A corner at or past the edge gives size 0, not an error.
INSTANTIATE_TEST_SUITE_P(
    Picks, CopyRegionTest,
    testing::Values(TRegionCase{"Inside", 100, 100, {50, 50}, {25, 25}, 50, 50},
                    TRegionCase{"NearTopLeft", 100, 100, {10, 10}, {0, 0}, 50, 50},
                    TRegionCase{"NearBottomRight", 100, 100, {90, 95}, {65, 70}, 35, 30},
                    TRegionCase{"LastPixel", 100, 100, {99, 99}, {74, 74}, 26, 26},
                    TRegionCase{"SmallSource", 30, 20, {15, 10}, {0, 0}, 30, 20},
                    TRegionCase{"ExactFit", 75, 75, {50, 50}, {25, 25}, 50, 50},
                    TRegionCase{"CornerAtRightEdge", 100, 100, {125, 50}, {100, 25}, 0, 50},
                    TRegionCase{"CornerBeyondEdges", 100, 100, {500, 500}, {475, 475}, 0, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CopyRegionTest, PackedAndDirectColourFormatsCopyPixelsAtTheShiftedPlace) {
  for (TPixelFormat Format :
       {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    TBitmap Source(20, 10, Format);
    Source.SetPalette({{0, 0, 0}, {255, 255, 255}});
    TBitmap Colours(20, 10, TPixelFormat::pf24bit);
    for (int32_t Y = 0; Y < 10; ++Y)
      for (int32_t X = 0; X < 20; ++X) {
        // This marks the pixels where X and Y are equal modulo 5, a diagonal pattern that any
        // sideways shift of 1 to 4 pixels would break.
        const bool On = (X * 7 + Y * 3) % 5 == 0;
        if (HasPalette(Format)) {
          // SetPixelColor refuses palette formats, so the index is written straight into the row;
          // the other pixels keep the zero of a new bitmap.
          if (On) SetPaletteIndex(Source.ScanLine(Y), X, BitsPerPixel(Format), 1);
        } else {
          Source.SetPixelColor(X, Y, On ? TRGBColor{255, 255, 255} : TRGBColor{0, 0, 0});
        }
      }
    TBitmap Destination;
    // Column 3 starts inside a byte at 1 and 4 bits, so the copy has to shift bits and cannot just
    // move whole bytes.
    int32_t X = 3;
    int32_t Y = 2;
    CopyRegion(Source, Destination, X, Y, 9, 5);
    ASSERT_EQ(Destination.Width(), 9);
    EXPECT_EQ(Destination.PixelFormat(), Format);
    for (int32_t J = 0; J < 5; ++J)
      for (int32_t I = 0; I < 9; ++I)
        ASSERT_EQ(Destination.PixelColor(I, J), Source.PixelColor(3 + I, 2 + J))
            << BitsPerPixel(Format) << " bits at " << I << "," << J;
  }
}

// Index I of a row of each packed depth: every pixel set to its own index (mod the depth's
// range) reads back, and writing one pixel leaves its neighbours in the byte alone.
TEST(PaletteIndexTest, ReadsAndWritesEachPixelOfAPackedRow) {
  for (int Bits : {1, 4, 8}) {
    std::vector<uint8_t> Row(16, 0);
    const int Count = 16 * 8 / Bits;
    const int Range = 1 << Bits;
    // The whole row is written before any of it is read, so a write that spoils an earlier pixel
    // is noticed.
    for (int X = 0; X < Count; ++X)
      SetPaletteIndex(Row.data(), X, Bits, static_cast<uint8_t>((X * 5 + 1) % Range));
    for (int X = 0; X < Count; ++X)
      ASSERT_EQ(GetPaletteIndex(Row.data(), X, Bits), (X * 5 + 1) % Range)
          << Bits << " bits, " << X;
    // Pixels 0, 1 and 2 held 1, 6 and 11, each modulo the range. At 4 bits, pixel 0 shares its
    // byte with pixel 1 and must keep its 1.
    SetPaletteIndex(Row.data(), 1, Bits, 0);
    EXPECT_EQ(GetPaletteIndex(Row.data(), 0, Bits), 1);
    EXPECT_EQ(GetPaletteIndex(Row.data(), 1, Bits), 0);
    EXPECT_EQ(GetPaletteIndex(Row.data(), 2, Bits), 11 % Range);
  }
  // Hand-made bytes fix the order within a byte, which a round trip alone would not: the leftmost
  // pixel is in the highest bits, so 0x3C gives 3 and then 0xC.
  const uint8_t Packed[] = {0b1010'0000, 0x3C};
  EXPECT_EQ(GetPaletteIndex(Packed, 0, 1), 1);
  EXPECT_EQ(GetPaletteIndex(Packed, 1, 1), 0);
  EXPECT_EQ(GetPaletteIndex(Packed, 2, 4), 3);
  EXPECT_EQ(GetPaletteIndex(Packed, 3, 4), 0xC);
}

}  // namespace
