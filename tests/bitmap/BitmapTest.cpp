/*
 * These tests pin down how a TBitmap stores its pixels: padded rows, zeroed memory, deep copies,
 * content kept across resizes, and sizes refused with EBitmapError. Many of them write raw bytes
 * through ScanLine and read colours back through PixelColor, so the packing of each format is
 * checked apart from the colour lookup. Stride and direct-colour cases are tables fed to
 * parameterised tests. Each test builds its own bitmaps, so none depends on another or on their
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Bitmap.h"
#include "PixelFormatNames.h"

namespace {

// A zero in either dimension is enough to make a bitmap empty, and building one that way does not
// throw.
TEST(BitmapTest, NewBitmapIsEmpty) {
  TBitmap Bitmap;
  EXPECT_TRUE(Bitmap.Empty());
  EXPECT_EQ(Bitmap.Width(), 0);
  EXPECT_TRUE(TBitmap(0, 5, TPixelFormat::pf8bit).Empty());
  EXPECT_TRUE(TBitmap(5, 0, TPixelFormat::pf8bit).Empty());
}

// Stride is the expected row length in bytes, padding included.
struct TStrideCase {
  int32_t Width;
  TPixelFormat Format;
  uint64_t Stride;
};

class RowStrideTest : public testing::TestWithParam<TStrideCase> {};

TEST_P(RowStrideTest, RowsArePaddedToFourBytes) {
  EXPECT_EQ(RowStride(GetParam().Width, GetParam().Format), GetParam().Stride);
}

// The widths sit where rounding matters: 33 pixels of 1 bit need 5 bytes and take 8, 3 pixels of
// 24 bits need 9 and take 12, and width 0 must give 0 rather than one padded unit.
INSTANTIATE_TEST_SUITE_P(Formats, RowStrideTest,
                         testing::Values(TStrideCase{1, TPixelFormat::pf1bit, 4},
                                         TStrideCase{33, TPixelFormat::pf1bit, 8},
                                         TStrideCase{9, TPixelFormat::pf4bit, 8},
                                         TStrideCase{5, TPixelFormat::pf8bit, 8},
                                         TStrideCase{3, TPixelFormat::pf16bit, 8},
                                         TStrideCase{3, TPixelFormat::pf24bit, 12},
                                         TStrideCase{1, TPixelFormat::pf24bit, 4},
                                         TStrideCase{2, TPixelFormat::pf32bit, 8},
                                         TStrideCase{0, TPixelFormat::pf8bit, 0}));

TEST(BitmapTest, AssignMakesAnIndependentCopy) {
  TBitmap Source(3, 2, TPixelFormat::pf8bit);
  Source.SetPalette({{1, 2, 3}, {4, 5, 6}});
  Source.ScanLine(1)[2] = 7;
  TBitmap Copy;
  Copy.Assign(Source);
  // Writing to the source after Assign exposes a shared pixel store: the copy must still hold the
  // 7.
  Source.ScanLine(1)[2] = 9;
  EXPECT_EQ(Copy.ScanLine(1)[2], 7);
  EXPECT_EQ(Copy.Palette().size(), 2u);
  EXPECT_EQ(Copy.PixelFormat(), TPixelFormat::pf8bit);
}

TEST(BitmapTest, ResizingKeepsTopLeftContentAndZeroesTheRest) {
  TBitmap Bitmap(2, 2, TPixelFormat::pf8bit);
  Bitmap.ScanLine(0)[0] = 1;
  Bitmap.ScanLine(0)[1] = 2;
  Bitmap.ScanLine(1)[0] = 3;
  Bitmap.ScanLine(1)[1] = 4;
  Bitmap.SetWidth(3);
  Bitmap.SetHeight(3);
  EXPECT_EQ(Bitmap.ScanLine(0)[1], 2);
  EXPECT_EQ(Bitmap.ScanLine(1)[1], 4);
  // Column 2 was a padding byte while the width was 2, since both widths have a stride of 4, so
  // padding that becomes a pixel must read zero too.
  EXPECT_EQ(Bitmap.ScanLine(0)[2], 0);
  EXPECT_EQ(Bitmap.ScanLine(2)[0], 0);
  Bitmap.SetSize(1, 1);
  EXPECT_EQ(Bitmap.ScanLine(0)[0], 1);
}

// Small stores and the large ones mapped from the kernel (4 MiB and more) alike: a new bitmap
// holds zeros, and so does the part a resize adds after the old store was written all over.
TEST(BitmapTest, NewAndAddedPixelsAreZeroForSmallAndLargeStores) {
  // At 8 bits a side of 2100 takes 2100 * 2100 = 4,410,000 bytes, just over the 4 MiB (4,194,304)
  // limit; a side of 2000 would stay below it and miss the large store.
  for (const int32_t Side : {3, 100, 2100}) {
    SCOPED_TRACE(Side);
    TBitmap Bitmap(Side, Side, TPixelFormat::pf8bit);
    const auto AllZeroFrom = [&Bitmap](int32_t FirstRow) {
      for (int32_t Y = FirstRow; Y < Bitmap.Height(); ++Y)
        for (size_t X = 0; X < Bitmap.Stride(); ++X)
          if (Bitmap.ScanLine(Y)[X] != 0) return false;
      return true;
    };
    EXPECT_TRUE(AllZeroFrom(0));
    // The fill covers the whole stride, so stale bytes would show up in the added rows, padding
    // included.
    for (int32_t Y = 0; Y < Side; ++Y) std::fill_n(Bitmap.ScanLine(Y), Bitmap.Stride(), 7);
    Bitmap.SetHeight(2 * Side);
    EXPECT_EQ(Bitmap.ScanLine(Side - 1)[Side - 1], 7);
    EXPECT_TRUE(AllZeroFrom(Side));
  }
}

TEST(BitmapTest, OversizedBitmapIsRefusedBeforeAllocating) {
  EXPECT_THROW(TBitmap(100000, 100000, TPixelFormat::pf24bit), EBitmapError);
  EXPECT_THROW(CheckImageSize(-1, 5, TPixelFormat::pf8bit), EBitmapError);
  // This size needs 2,700,000,000 bytes, more than a signed 32-bit integer holds, so the size sum
  // has to be done in a wider type to accept it.
  EXPECT_NO_THROW(CheckImageSize(30000, 30000, TPixelFormat::pf24bit));
  TBitmap Bitmap(2, 2, TPixelFormat::pf8bit);
  Bitmap.ScanLine(1)[1] = 5;
  // A refused resize must leave the bitmap as it was, both its dimensions and its pixels.
  EXPECT_THROW(Bitmap.SetSize(INT32_MAX, INT32_MAX), EBitmapError);
  EXPECT_EQ(Bitmap.Width(), 2);
  EXPECT_EQ(Bitmap.ScanLine(1)[1], 5);
}

// Written and Read differ where a format has too few bits for the colour: in 16 bits a 9 keeps
// only its top bits and comes back as 8.
struct TFormatColorCase {
  const char* Name;
  TPixelFormat Format;
  TRGBColor Written;
  TRGBColor Read;
};

class PixelColorTest : public testing::TestWithParam<TFormatColorCase> {};

TEST_P(PixelColorTest, DirectColourFormatsStoreAndReadColours) {
  TBitmap Bitmap(3, 2, GetParam().Format);
  ASSERT_TRUE(Bitmap.SetPixelColor(2, 1, GetParam().Written));
  EXPECT_EQ(Bitmap.PixelColor(2, 1), GetParam().Read);
  EXPECT_EQ(Bitmap.PixelColor(0, 0), (TRGBColor{0, 0, 0}));
}

// Full channels must come back as 255, not 248, so a 5-bit 31 has to be stretched over the whole
// range and not just shifted left by 3. The Name of each case becomes part of the test name, which
// googletest requires to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, PixelColorTest,
    testing::Values(TFormatColorCase{"Bits15", TPixelFormat::pf15bit, {255, 0, 255}, {255, 0, 255}},
                    TFormatColorCase{"Bits16", TPixelFormat::pf16bit, {255, 255, 0}, {255, 255, 0}},
                    TFormatColorCase{"Bits16Rounded", TPixelFormat::pf16bit, {9, 9, 9}, {8, 8, 8}},
                    TFormatColorCase{"Bits24", TPixelFormat::pf24bit, {1, 2, 3}, {1, 2, 3}},
                    TFormatColorCase{"Bits32", TPixelFormat::pf32bit, {1, 2, 3}, {1, 2, 3}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(BitmapTest, SetPixelColorRefusesPaletteFormatsAndOutsidePoints) {
  TBitmap Indexed(2, 2, TPixelFormat::pf8bit);
  EXPECT_FALSE(Indexed.SetPixelColor(0, 0, {255, 0, 0}));
  EXPECT_EQ(Indexed.ScanLine(0)[0], 0);
  TBitmap Direct(2, 2, TPixelFormat::pf24bit);
  // Column 2 is the first one outside a width of 2. Refusal is reported by the return value, not
  // by an exception.
  EXPECT_FALSE(Direct.SetPixelColor(2, 0, {255, 0, 0}));
  EXPECT_FALSE(Direct.SetPixelColor(-1, 0, {255, 0, 0}));
}

TEST(BitmapTest, ConvertTo24BitKeepsColoursOfEveryPaletteFormat) {
  const TPalette Palette{{10, 20, 30}, {200, 100, 50}, {7, 8, 9}};
  for (TPixelFormat Format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit}) {
    TBitmap Bitmap(9, 2, Format);
    Bitmap.SetPalette(Palette);
    // Index 1 at column 8 of row 1, whatever the packing.
    const int Bits = BitsPerPixel(Format);
    // Column 8 starts a byte at every depth, so its index lies in the top bits: byte 1 gets 0x80
    // at 1 bit, byte 4 gets 0x10 at 4 bits, byte 8 gets 1 at 8 bits.
    Bitmap.ScanLine(1)[8 * Bits / 8] = static_cast<uint8_t>(1 << (8 - Bits));
    ConvertTo24Bit(Bitmap);
    EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_TRUE(Bitmap.Palette().empty());
    EXPECT_EQ(Bitmap.PixelColor(8, 1), Palette[1]) << BitsPerPixel(Format);
    // Palette[0] is not black, so a neighbour left at zero by the conversion cannot pass for a
    // converted index 0.
    EXPECT_EQ(Bitmap.PixelColor(7, 1), Palette[0]) << BitsPerPixel(Format);
  }
}

// The only palette entry is white, so falling back to entry 0 or to the last entry would fail
// here.
TEST(BitmapTest, IndexPastThePaletteReadsBlack) {
  TBitmap Bitmap(1, 1, TPixelFormat::pf8bit);
  Bitmap.SetPalette({{255, 255, 255}});
  Bitmap.ScanLine(0)[0] = 200;
  EXPECT_EQ(Bitmap.PixelColor(0, 0), (TRGBColor{0, 0, 0}));
}

// An 8-bit index reaches at most 256 entries, so the surplus 44 are dropped without an error.
TEST(BitmapTest, PaletteIsCutAt256Entries) {
  TBitmap Bitmap(1, 1, TPixelFormat::pf8bit);
  Bitmap.SetPalette(TPalette(300));
  EXPECT_EQ(Bitmap.Palette().size(), 256u);
}

TEST(PixelFormatNamesTest, ShortAndLongNames) {
  EXPECT_STREQ(PixelFormatShortName(TPixelFormat::pf8bit), "8bpp");
  EXPECT_STREQ(PixelFormatShortName(TPixelFormat::pfDevice), "Device");
  EXPECT_STREQ(PixelFormatLongName(TPixelFormat::pf16bit), "16 bit - 65.535");
  EXPECT_STREQ(PixelFormatLongName(TPixelFormat::pf32bit), "32 bit - 4.294.967.296");
  EXPECT_STREQ(PixelFormatLongName(TPixelFormat::pfCustom), "Custom");
}

}  // namespace
