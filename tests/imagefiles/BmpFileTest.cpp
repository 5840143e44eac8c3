/*
 * Tests the reading and writing of BMP images, using bitmaps built here, the files of a BMP
 * conformance suite and byte strings assembled field by field. Patterned bitmaps go through
 * EncodeBmp and back through DecodeBmp, and the written headers are also read byte by byte, so
 * that a mistake made alike in both directions still shows. The suite's folders g, q and b have a
 * table each that says how their files must load or be refused, and one test holds the tables
 * against the folders. MakeBmp turns a set of fields into file bytes for the header and RLE cases.
 * Many refusals go through LoadError and DecodeError, which start from a filled bitmap and require
 * it unchanged afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "ByteText.h"
#include "FileFaults.h"
#include "KavroGraph.h"
#include "RasterArt.h"
#include "TempDir.h"

namespace {

// Name carries its own folder, as in "g/pal8.bmp"; a bare folder name works too, which the check
// of the tables against the folders uses.
std::string SuiteFile(const std::string& Name) {
  return SourceDir() + "/tests/data/bmpsuite/" + Name;
}

// A test name from a file name: letters and digits kept, everything else '_'.
std::string CaseName(std::string Name) {
  // GoogleTest accepts only letters, digits and '_' in parameter names, so "pal8-0" becomes
  // "pal8_0". Two names that differ only in such characters would collide. The cast matters
  // because isalnum is undefined for a negative char.
  for (char& C : Name)
    if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
  return Name;
}

// A small bitmap that a failed load must leave exactly as it was.
TBitmap Sentinel() {
  // It is neither empty nor all one index, so a decoder that resized, cleared or partly filled its
  // target before throwing would leave something that compares unequal.
  return MakeRaster({"#.", ".m"});
}

// The message of the error that loading FileName throws, or "" when it loads. A failed load
// must leave the bitmap untouched.
std::string LoadError(const std::string& FileName) {
  // Only EImageFileError becomes a message. An exception of an unrelated type passes through and
  // fails the calling test, so callers that expect EBitmapError use EXPECT_THROW instead.
  TBitmap Bitmap = Sentinel();
  try {
    LoadBmpFile(FileName, Bitmap);
    return "";
  } catch (const EImageFileError& Error) {
    // EXPECT rather than ASSERT: a fatal assertion needs a function that returns void, and the
    // message should still reach the caller after a mismatch.
    EXPECT_EQ(Bitmap, Sentinel()) << FileName;
    return Error.what();
  }
}

// The message of the error that decoding Bytes throws, or "" when they decode. A failed decode
// must leave the bitmap untouched.
std::string DecodeError(const std::string& Bytes) {
  // The counterpart of LoadError for bytes in memory, so broken input needs no file on disk. It
  // has no file name to report with a mismatch; the caller's comparison of the message tells which
  // case failed.
  TBitmap Bitmap = Sentinel();
  try {
    DecodeBmp(AsBytes(Bytes), Bitmap);
    return "";
  } catch (const EImageFileError& Error) {
    EXPECT_EQ(Bitmap, Sentinel());
    return Error.what();
  }
}

// Starts from an empty bitmap and catches nothing: input that should decode but does not ends the
// test with the decoder's own exception.
TBitmap Decoded(const std::string& Bytes) {
  TBitmap Bitmap;
  DecodeBmp(AsBytes(Bytes), Bitmap);
  return Bitmap;
}

// 4-bit indices widened to an 8-bit raster, so that RasterToArt can show them.
TBitmap IndicesAs8Bit(const TBitmap& Bitmap) {
  // Whatever is not 8-bit is read as 4 bits per pixel below, so only 4-bit and 8-bit bitmaps may
  // be passed in; a 1-bit bitmap would give wrong indices.
  if (Bitmap.PixelFormat() == TPixelFormat::pf8bit) return Bitmap;
  // The palette is not carried over, since the callers look at indices and not at colours.
  TBitmap Wide(Bitmap.Width(), Bitmap.Height(), TPixelFormat::pf8bit);
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    for (int32_t X = 0; X < Bitmap.Width(); ++X)
      Wide.ScanLine(Y)[X] = GetPaletteIndex(Bitmap.ScanLine(Y), X, 4);
  return Wide;
}

// ---- Round trips ----

struct TRoundTripCase {
  // Becomes the test's name as it stands, without CaseName, so it may hold only letters, digits
  // and '_'.
  const char* Name;
  TPixelFormat Format;
  int32_t Width;
  int32_t Height;
  // Number of palette entries to generate, 0 for the direct-colour formats. It may be less than
  // the format can index, such as 12 for 4 bits, to cover short palettes.
  size_t PaletteSize;
};

// Every stored byte gets a value that depends on its place, padding included.
TBitmap MakePatterned(const TRoundTripCase& C) {
  TBitmap Bitmap(C.Width, C.Height, C.Format);
  // Runs over the stride and not the width, so padding bytes are filled as well. Values wrap at
  // 256: byte 2 of row 1 gets 2 * 37 + 101 + 7 = 182. Neighbouring bytes and rows differ, so a
  // shifted or swapped row shows up.
  for (int32_t Y = 0; Y < C.Height; ++Y)
    for (size_t I = 0; I < Bitmap.Stride(); ++I)
      Bitmap.ScanLine(Y)[I] = static_cast<uint8_t>(I * 37 + Y * 101 + 7);
  // Entry 1 is {3, 254, 7}: the channels follow different formulas, so exchanged channels are
  // noticed, and the middle one differs between any two entries of a palette of up to 256.
  TPalette Palette(C.PaletteSize);
  for (size_t I = 0; I < Palette.size(); ++I)
    Palette[I] = {static_cast<uint8_t>(I * 3), static_cast<uint8_t>(255 - I),
                  static_cast<uint8_t>(I * 7)};
  // A palette of size 0 is set as well, which leaves a direct-colour bitmap without entries.
  Bitmap.SetPalette(Palette);
  return Bitmap;
}

class BmpRoundTripTest : public testing::TestWithParam<TRoundTripCase> {};

// The comparison rests on the equality operator of TBitmap, so a failure says only that something
// differs; the case name then narrows it down to a format and size.
TEST_P(BmpRoundTripTest, DecodeGivesBackFormatPalettePixelsAndPadding) {
  const TBitmap Original = MakePatterned(GetParam());
  EXPECT_EQ(Decoded(AsText(EncodeBmp(Original))), Original);
}

// Several widths make a row end inside a byte or off a 4-byte boundary, where padding errors would
// show: 13 one-bit pixels take 1 byte and 5 bits, 7 four-bit pixels take 3.5 bytes, and 5 pixels
// of 24 bits take 15 bytes.
INSTANTIATE_TEST_SUITE_P(
    Formats, BmpRoundTripTest,
    testing::Values(TRoundTripCase{"OneBit", TPixelFormat::pf1bit, 13, 4, 2},
                    TRoundTripCase{"OneBitSinglePixel", TPixelFormat::pf1bit, 1, 1, 2},
                    TRoundTripCase{"FourBit", TPixelFormat::pf4bit, 7, 3, 16},
                    TRoundTripCase{"FourBitShortPalette", TPixelFormat::pf4bit, 5, 2, 12},
                    TRoundTripCase{"EightBit", TPixelFormat::pf8bit, 3, 5, 256},
                    TRoundTripCase{"EightBitShortPalette", TPixelFormat::pf8bit, 6, 2, 4},
                    TRoundTripCase{"FifteenBit", TPixelFormat::pf15bit, 3, 3, 0},
                    TRoundTripCase{"SixteenBit", TPixelFormat::pf16bit, 5, 3, 0},
                    TRoundTripCase{"TwentyFourBit", TPixelFormat::pf24bit, 5, 4, 0},
                    TRoundTripCase{"ThirtyTwoBit", TPixelFormat::pf32bit, 3, 2, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// These two formats have no BMP counterpart of their own, so the format does not survive the trip
// although the pixel bytes must.
TEST(BmpWriterTest, DeviceAndCustomFormatsAreWrittenAsThirtyTwoBits) {
  for (TPixelFormat Format : {TPixelFormat::pfDevice, TPixelFormat::pfCustom}) {
    TBitmap Original = MakePatterned({"", Format, 3, 2, 0});
    const TBitmap Loaded = Decoded(AsText(EncodeBmp(Original)));
    EXPECT_EQ(Loaded.PixelFormat(), TPixelFormat::pf32bit);
    // Whole bitmaps cannot be compared because their formats differ, so the rows are compared as
    // raw bytes over the original's stride, the fourth byte of each pixel included.
    for (int32_t Y = 0; Y < 2; ++Y)
      EXPECT_EQ(std::memcmp(Loaded.ScanLine(Y), Original.ScanLine(Y), Original.Stride()), 0);
  }
}

// An 8-bit image needs a palette in the file. The writer supplies 256 black entries, and the
// indices must still come through unchanged although every one of them now shows black.
TEST(BmpWriterTest, PaletteImageWithoutPaletteGetsAFullBlackOne) {
  const TBitmap Original = MakeRaster({"#.b", "m.#"});
  TBitmap NoPalette = Original;
  NoPalette.SetPalette({});
  const TBitmap Loaded = Decoded(AsText(EncodeBmp(NoPalette)));
  // TPalette(256) holds 256 default entries, and a default TRGBColor is black.
  EXPECT_EQ(Loaded.Palette(), TPalette(256));
  EXPECT_EQ(RasterToArt(Loaded), RasterToArt(Original));
}

// Checks both ways in, the file writer and the encoder. The file must not exist afterwards, so the
// refusal may not leave an empty file behind.
TEST(BmpWriterTest, EmptyBitmapIsRefusedAndWritesNothing) {
  TTempDir Dir;
  EXPECT_THROW(SaveBmpFile(Dir.File("e.bmp"), TBitmap()), EImageFileError);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("e.bmp")));
  EXPECT_THROW(EncodeBmp(TBitmap()), EImageFileError);
}

// BMP numbers are little-endian: the bytes 3E 00 00 00 read as 62. The cast to uint8_t comes first
// because a plain char such as 0xF8 may be negative and would set all the higher bits. Offset + 3
// must lie inside Bytes; nothing here checks it.
uint32_t FileU32(const std::string& Bytes, size_t Offset) {
  uint32_t Value = 0;
  for (size_t I = 0; I < 4; ++I)
    Value |= static_cast<uint32_t>(static_cast<uint8_t>(Bytes[Offset + I])) << (8 * I);
  return Value;
}

// What the header must say for a 3 by 2 bitmap of the given format. The numbers are written out in
// the cases and not computed, so they do not repeat the writer's arithmetic.
struct TLayoutCase {
  const char* Name;
  TPixelFormat Format;
  size_t PaletteSize;
  uint32_t BitCount;
  // 0 is uncompressed and 3 is bit fields, where three channel masks follow the header.
  uint32_t Compression;
  // 14 bytes of file header, 40 of info header, 12 of masks if there are any, and 4 per palette
  // entry: 5 entries give 54 + 20 = 74, 256 give 54 + 1024 = 1078, and the masks of 5-6-5 give 54
  // + 12 = 66.
  uint32_t OffBits;
  // Equals the palette's length even when that is the full 256; 0 for direct colour.
  uint32_t ColorsUsed;
};

class BmpWriterLayoutTest : public testing::TestWithParam<TLayoutCase> {};

// The standard layout other programs expect: 40-byte info header, bottom-up rows, sizes that add
// up, 5-6-5 masks behind the header for 16 bits.
TEST_P(BmpWriterLayoutTest, WritesTheStandardHeaders) {
  const TLayoutCase& C = GetParam();
  // The empty name is never shown, as only the format, size and palette fields are used to build
  // the pattern.
  TBitmap Bitmap = MakePatterned({"", C.Format, 3, 2, C.PaletteSize});
  const std::string Bytes = AsText(EncodeBmp(Bitmap));
  // Fatal, because the header reads that follow would run past the end of a shorter string.
  ASSERT_GE(Bytes.size(), 54u);
  EXPECT_EQ(Bytes.substr(0, 2), "BM");
  EXPECT_EQ(FileU32(Bytes, 2), Bytes.size());
  EXPECT_EQ(FileU32(Bytes, 10), C.OffBits);
  EXPECT_EQ(FileU32(Bytes, 14), 40u);
  EXPECT_EQ(FileU32(Bytes, 18), 3u);
  EXPECT_EQ(FileU32(Bytes, 22), 2u);  // positive height: bottom-up
  // Planes and bit count are 16-bit fields side by side, read here as one number: planes 1 and 24
  // bits give 0x00180001.
  EXPECT_EQ(FileU32(Bytes, 26), 1u | (C.BitCount << 16));
  EXPECT_EQ(FileU32(Bytes, 30), C.Compression);
  // The image size field must cover exactly the bytes from the pixel data to the end, so nothing
  // may trail the last row.
  EXPECT_EQ(FileU32(Bytes, 34), Bytes.size() - C.OffBits);
  EXPECT_EQ(FileU32(Bytes, 38), 2835u);
  EXPECT_EQ(FileU32(Bytes, 46), C.ColorsUsed);
  // The masks start at 14 + 40 = 54, one 32-bit number each for red, green and blue: 5, 6 and 5
  // bits that together fill the 16.
  if (C.Compression == 3) {
    EXPECT_EQ(FileU32(Bytes, 54), 0xF800u);
    EXPECT_EQ(FileU32(Bytes, 58), 0x07E0u);
    EXPECT_EQ(FileU32(Bytes, 62), 0x001Fu);
  }
  // The first stored row is the bottom one.
  EXPECT_EQ(Bytes.substr(C.OffBits, Bitmap.Stride()),
            std::string(reinterpret_cast<const char*>(Bitmap.ScanLine(1)), Bitmap.Stride()));
}

// Both 15-bit and 16-bit bitmaps are stored with bit count 16. Uncompressed 16-bit data means
// 5-5-5 in the format, so 15 bits need no masks, while 5-6-5 has to be announced with compression
// 3 and therefore starts its pixels 12 bytes later.
INSTANTIATE_TEST_SUITE_P(
    Formats, BmpWriterLayoutTest,
    testing::Values(TLayoutCase{"OneBit", TPixelFormat::pf1bit, 2, 1, 0, 62, 2},
                    TLayoutCase{"FourBitShortPalette", TPixelFormat::pf4bit, 5, 4, 0, 74, 5},
                    TLayoutCase{"EightBit", TPixelFormat::pf8bit, 256, 8, 0, 1078, 256},
                    TLayoutCase{"FifteenBit", TPixelFormat::pf15bit, 0, 16, 0, 54, 0},
                    TLayoutCase{"SixteenBit", TPixelFormat::pf16bit, 0, 16, 3, 66, 0},
                    TLayoutCase{"TwentyFourBit", TPixelFormat::pf24bit, 0, 24, 0, 54, 0},
                    TLayoutCase{"ThirtyTwoBit", TPixelFormat::pf32bit, 0, 32, 0, 54, 0},
                    TLayoutCase{"Device", TPixelFormat::pfDevice, 0, 32, 0, 54, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Failed saves ----

TEST(BmpWriterTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TTempDir Dir;
  const std::string Name = Dir.File("old.bmp");
  WriteFileBytes(Name, "precious old content");
  // The file would take 54 + 64 * 192 = 12342 bytes, far above the limit of 100, so the write has
  // to fail on the way.
  const TBitmap Big(64, 64, TPixelFormat::pf24bit);
  EXPECT_TRUE(ThrowsUnderFileSizeLimit([&] { SaveBmpFile(Name, Big); }, 100));
  EXPECT_EQ(ReadFileBytes(Name), "precious old content");
  // Exactly one entry may remain, the old file; a temporary file left behind would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 1);
}

// The message must name the path the caller gave, not a temporary one that the writer may use on
// the way.
TEST(BmpWriterTest, MissingFolderIsReportedAsCannotCreate) {
  TTempDir Dir;
  const std::string Name = Dir.File("missing/x.bmp");
  try {
    SaveBmpFile(Name, MakeRaster({"#"}));
    // Reached only when saving throws nothing; FAIL then ends the test at once, so the folder is
    // not counted.
    FAIL() << "no error";
  } catch (const EImageFileError& Error) {
    EXPECT_EQ(std::string(Error.what()), "Cannot create file " + Name);
  }
  // Zero entries also shows that the missing folder was not created on the caller's behalf.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 0);
}

// ---- The conformance suite: good files ----

struct TPixelCheck {
  // Counted from the top left pixel of the picture, whichever way the file stores its rows:
  // pal8topdown shares its checks with the bottom-up pal8.
  int32_t X;
  int32_t Y;
  TRGBColor Colour;
};

struct TGoodCase {
  // Name of the file in folder g, without folder and extension. CaseName also makes the test's
  // name from it.
  const char* Name;
  int32_t Width;
  int32_t Height;
  // The format after loading, which can differ from the file's bit depth: rgb32bf is expected as
  // 24 bits.
  TPixelFormat Format;
  std::array<TPixelCheck, 4> Pixels;  // colours read off the suite's reference renderings
};

class BmpSuiteGoodTest : public testing::TestWithParam<TGoodCase> {};

// The bitmap starts empty here, as no file in this folder may be refused; an exception fails the
// case.
TEST_P(BmpSuiteGoodTest, LoadsWithTheReferenceColours) {
  const TGoodCase& C = GetParam();
  TBitmap Bitmap;
  LoadBmpFile(SuiteFile(std::string("g/") + C.Name + ".bmp"), Bitmap);
  // The size is checked fatally because the pixel reads below must stay inside the bitmap.
  ASSERT_EQ(Bitmap.Width(), C.Width);
  ASSERT_EQ(Bitmap.Height(), C.Height);
  EXPECT_EQ(Bitmap.PixelFormat(), C.Format);
  // The bitmap widens 5- and 6-bit channels by repeating their high bits, which can differ by
  // one from the exact scaling of the reference rendering.
  const bool Widened = C.Format == TPixelFormat::pf15bit || C.Format == TPixelFormat::pf16bit;
  // A 5-bit 3 becomes 24 by repeating its high bits but 24.7, so 25, by exact scaling. The other
  // formats must match exactly.
  const int Tolerance = Widened ? 1 : 0;
  for (const TPixelCheck& P : C.Pixels) {
    const TRGBColor Got = Bitmap.PixelColor(P.X, P.Y);
    EXPECT_NEAR(Got.R, P.Colour.R, Tolerance) << P.X << "," << P.Y;
    EXPECT_NEAR(Got.G, P.Colour.G, Tolerance) << P.X << "," << P.Y;
    EXPECT_NEAR(Got.B, P.Colour.B, Tolerance) << P.X << "," << P.Y;
  }
}

// clang-format off
constexpr std::array<TPixelCheck, 4> kPal8Pixels = {{
    {0, 0, {255, 0, 0}}, {40, 10, {102, 213, 102}}, {90, 40, {204, 213, 102}}, {119, 59, {102, 85, 102}}}};
// The 4-bit files hold a coarser version of the picture, so pixels other than the first have
// colours of their own.
constexpr std::array<TPixelCheck, 4> kPal4Pixels = {{
    {0, 0, {255, 0, 0}}, {40, 10, {0, 255, 0}}, {90, 40, {255, 255, 0}}, {119, 59, {0, 128, 0}}}};
// Only the last pixel is dark. It is the one that tells a correct load from an image that is all
// white.
constexpr std::array<TPixelCheck, 4> kPal1Pixels = {{
    {0, 0, {255, 255, 255}}, {40, 10, {255, 255, 255}}, {90, 40, {255, 255, 255}}, {119, 59, {0, 0, 0}}}};
constexpr std::array<TPixelCheck, 4> kRgb24Pixels = {{
    {0, 0, {255, 0, 0}}, {40, 10, {66, 215, 66}}, {90, 40, {214, 214, 93}}, {119, 59, {100, 100, 123}}}};
// What is left of the 24-bit colours with 5 bits a channel: the 93 at the third pixel falls to 90
// and the 100 at the last one to 99.
constexpr std::array<TPixelCheck, 4> kRgb16Pixels = {{
    {0, 0, {255, 0, 0}}, {40, 10, {66, 214, 66}}, {90, 40, {214, 214, 90}}, {119, 59, {99, 99, 123}}}};
// Green has 6 bits here and lands on finer steps: the last pixel has 101 where 5 bits give 99.
constexpr std::array<TPixelCheck, 4> kRgb565Pixels = {{
    {0, 0, {255, 0, 0}}, {40, 10, {66, 215, 66}}, {90, 40, {214, 215, 90}}, {119, 59, {99, 101, 123}}}};

// The same picture comes in many encodings, so most cases share a set of pixels. pal8w124, w125
// and w126 vary the width to get 0, 3 and 2 bytes of row padding, beside the 1 byte of width 127;
// their smaller sizes still contain the last check at (119, 59). A file whose picture or colours
// differ lists its own pixels.
const std::vector<TGoodCase> kGoodCases = {
    TGoodCase{"pal1", 127, 64, TPixelFormat::pf1bit, kPal1Pixels},
    TGoodCase{"pal1wb", 127, 64, TPixelFormat::pf1bit, kPal1Pixels},
    TGoodCase{"pal1bg", 127, 64, TPixelFormat::pf1bit, {{
        {0, 0, {64, 255, 64}}, {40, 10, {64, 255, 64}}, {90, 40, {64, 255, 64}}, {119, 59, {64, 64, 255}}}}},
    TGoodCase{"pal4", 127, 64, TPixelFormat::pf4bit, kPal4Pixels},
    TGoodCase{"pal4gs", 127, 64, TPixelFormat::pf4bit, {{
        {0, 0, {139, 139, 139}}, {40, 10, {185, 185, 185}}, {90, 40, {209, 209, 209}}, {119, 59, {93, 93, 93}}}}},
    TGoodCase{"pal4rle", 127, 64, TPixelFormat::pf4bit, kPal4Pixels},
    TGoodCase{"pal8", 127, 64, TPixelFormat::pf8bit, kPal8Pixels},
    TGoodCase{"pal8-0", 127, 64, TPixelFormat::pf8bit, kPal8Pixels},
    TGoodCase{"pal8gs", 127, 64, TPixelFormat::pf8bit, {{
        {0, 0, {128, 128, 128}}, {40, 10, {188, 188, 188}}, {90, 40, {208, 208, 208}}, {119, 59, {102, 102, 102}}}}},
    TGoodCase{"pal8nonsquare", 127, 32, TPixelFormat::pf8bit, {{
        {0, 0, {255, 0, 0}}, {40, 5, {51, 213, 51}}, {90, 20, {204, 213, 102}}, {119, 29, {102, 85, 102}}}}},
    TGoodCase{"pal8os2", 127, 64, TPixelFormat::pf8bit, kPal8Pixels},
    TGoodCase{"pal8rle", 127, 64, TPixelFormat::pf8bit, kPal8Pixels},
    TGoodCase{"pal8topdown", 127, 64, TPixelFormat::pf8bit, kPal8Pixels},
    TGoodCase{"pal8v4", 127, 64, TPixelFormat::pf8bit, kPal8Pixels},
    TGoodCase{"pal8v5", 127, 64, TPixelFormat::pf8bit, kPal8Pixels},
    TGoodCase{"pal8w124", 124, 61, TPixelFormat::pf8bit, kPal8Pixels},
    TGoodCase{"pal8w125", 125, 62, TPixelFormat::pf8bit, kPal8Pixels},
    TGoodCase{"pal8w126", 126, 63, TPixelFormat::pf8bit, kPal8Pixels},
    TGoodCase{"rgb16", 127, 64, TPixelFormat::pf15bit, kRgb16Pixels},
    TGoodCase{"rgb16bfdef", 127, 64, TPixelFormat::pf15bit, kRgb16Pixels},
    TGoodCase{"rgb16-565", 127, 64, TPixelFormat::pf16bit, kRgb565Pixels},
    TGoodCase{"rgb16-565pal", 127, 64, TPixelFormat::pf16bit, kRgb565Pixels},
    TGoodCase{"rgb24", 127, 64, TPixelFormat::pf24bit, kRgb24Pixels},
    TGoodCase{"rgb24pal", 127, 64, TPixelFormat::pf24bit, kRgb24Pixels},
    TGoodCase{"rgb32", 127, 64, TPixelFormat::pf32bit, kRgb24Pixels},
    TGoodCase{"rgb32bfdef", 127, 64, TPixelFormat::pf32bit, kRgb24Pixels},
    TGoodCase{"rgb32bf", 127, 64, TPixelFormat::pf24bit, kRgb24Pixels}};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, BmpSuiteGoodTest, testing::ValuesIn(kGoodCases),
                         [](const auto& Info) { return CaseName(Info.param.Name); });

// One bitmap takes all the loads in turn, so each load must replace the palette of the one before;
// the last one has to empty a palette of 2 entries.
TEST(BmpSuiteGoodTest, PalettesAreTheFilesOwn) {
  TBitmap Bitmap;
  LoadBmpFile(SuiteFile("g/pal8.bmp"), Bitmap);
  EXPECT_EQ(Bitmap.Palette().size(), 252u);
  LoadBmpFile(SuiteFile("g/pal8-0.bmp"), Bitmap);  // colours used 0: the full 256
  EXPECT_EQ(Bitmap.Palette().size(), 256u);
  LoadBmpFile(SuiteFile("g/pal1wb.bmp"), Bitmap);
  // White comes first in this file, so the order of the entries is checked and not only their
  // number.
  EXPECT_EQ(Bitmap.Palette(), (TPalette{{255, 255, 255}, {0, 0, 0}}));
  LoadBmpFile(SuiteFile("g/rgb24pal.bmp"), Bitmap);  // a direct-colour image keeps no palette
  EXPECT_TRUE(Bitmap.Palette().empty());
}

// ---- The conformance suite: questionable files, each with its decision ----

struct TQuestionableCase {
  // Name of the file in folder q, without folder and extension.
  const char* Name;
  const char* Refusal;  // nullptr: the file loads
  TPixelFormat Format;
  TRGBColor At40x10;  // of a loaded file
  // Why the file is treated this way. It is printed only when the case fails, through
  // SCOPED_TRACE.
  const char* Reason;
};

class BmpSuiteQuestionableTest : public testing::TestWithParam<TQuestionableCase> {};

// A case takes one of two paths: a refused file must give its exact message, a loaded one its
// size, format and one colour.
TEST_P(BmpSuiteQuestionableTest, FollowsTheDecision) {
  const TQuestionableCase& C = GetParam();
  SCOPED_TRACE(C.Reason);
  const std::string FileName = SuiteFile(std::string("q/") + C.Name + ".bmp");
  if (C.Refusal) {
    // LoadError also checks that the bitmap stays untouched, and it returns "" if the file loads
    // after all, which matches no refusal.
    EXPECT_EQ(LoadError(FileName), C.Refusal);
    return;
  }
  TBitmap Bitmap;
  LoadBmpFile(FileName, Bitmap);
  // Every file of this folder that loads has the same size, so the table does not list it.
  EXPECT_EQ(Bitmap.Width(), 127);
  EXPECT_EQ(Bitmap.Height(), 64);
  EXPECT_EQ(Bitmap.PixelFormat(), C.Format);
  // Compared without tolerance, so the table holds the bitmap's own widened values: in the 5-5-5
  // files 66, 214, 66 are the 5-bit values 8, 26, 8.
  EXPECT_EQ(Bitmap.PixelColor(40, 10), C.At40x10);
}

// A macro and not a constant, because the compiler joins only adjacent string literals:
// BMP_UNSUPPORTED "bit depth 2" is one literal, which a const char* could not form.
#define BMP_UNSUPPORTED "Bitmap image is not valid: unsupported "
constexpr TPixelFormat pfNone = TPixelFormat::pfDevice;  // not looked at for a refused file

// clang-format off
const std::vector<TQuestionableCase> kQuestionableCases = {
    TQuestionableCase{"pal1huffmsb", BMP_UNSUPPORTED "header size 64", pfNone, {},
        "OS/2 2.x header with Huffman 1D data: neither is supported"},
    TQuestionableCase{"pal1p1", nullptr, TPixelFormat::pf1bit, {64, 64, 255},
        "a one-entry palette is kept short; index 1 would read as black"},
    TQuestionableCase{"pal2", BMP_UNSUPPORTED "bit depth 2", pfNone, {},
        "2 bits per pixel (Windows CE only) has no bitmap format"},
    TQuestionableCase{"pal2color", BMP_UNSUPPORTED "bit depth 2", pfNone, {},
        "2 bits per pixel (Windows CE only) has no bitmap format"},
    TQuestionableCase{"pal4rlecut", nullptr, TPixelFormat::pf4bit, {0, 255, 0},
        "pixels skipped by delta, early end of line and end of bitmap keep index 0"},
    TQuestionableCase{"pal4rletrns", nullptr, TPixelFormat::pf4bit, {0, 255, 0},
        "pixels skipped by delta keep index 0"},
    TQuestionableCase{"pal8offs", nullptr, TPixelFormat::pf8bit, {102, 213, 102},
        "pixel data is read at the file header's offset, past the unused bytes"},
    TQuestionableCase{"pal8os2-hs", nullptr, TPixelFormat::pf8bit, {102, 213, 102},
        "the reserved (hotspot) fields are ignored"},
    TQuestionableCase{"pal8os2-sz", nullptr, TPixelFormat::pf8bit, {102, 213, 102},
        "the file size field is ignored"},
    TQuestionableCase{"pal8os2sp", nullptr, TPixelFormat::pf8bit, {102, 213, 102},
        "an OS/2 palette ends where the pixel data starts"},
    TQuestionableCase{"pal8os2v2", BMP_UNSUPPORTED "header size 64", pfNone, {},
        "OS/2 2.x headers are not supported"},
    TQuestionableCase{"pal8os2v2-16", BMP_UNSUPPORTED "header size 16", pfNone, {},
        "OS/2 2.x headers are not supported"},
    TQuestionableCase{"pal8os2v2-sz", BMP_UNSUPPORTED "header size 64", pfNone, {},
        "OS/2 2.x headers are not supported"},
    TQuestionableCase{"pal8os2v2-40sz", nullptr, TPixelFormat::pf8bit, {102, 213, 102},
        "a plain 40-byte header; the file size field is ignored"},
    TQuestionableCase{"pal8oversizepal", nullptr, TPixelFormat::pf8bit, {102, 213, 102},
        "of 300 palette entries the first 256 count"},
    TQuestionableCase{"pal8rlecut", nullptr, TPixelFormat::pf8bit, {102, 213, 102},
        "pixels skipped by delta, early end of line and end of bitmap keep index 0"},
    TQuestionableCase{"pal8rletrns", nullptr, TPixelFormat::pf8bit, {102, 213, 102},
        "pixels skipped by delta keep index 0"},
    TQuestionableCase{"rgb16-231", nullptr, TPixelFormat::pf24bit, {85, 219, 0},
        "unusual bit fields are scaled to 8 bits per channel"},
    TQuestionableCase{"rgb16-3103", nullptr, TPixelFormat::pf24bit, {73, 215, 73},
        "unusual bit fields are scaled to 8 bits per channel"},
    TQuestionableCase{"rgb16faketrns", nullptr, TPixelFormat::pf15bit, {66, 214, 66},
        "the unused top bit is kept as stored and means nothing"},
    TQuestionableCase{"rgb24jpeg", BMP_UNSUPPORTED "compression 4 (JPEG)", pfNone, {},
        "embedded JPEG data is meant for printers"},
    TQuestionableCase{"rgb24largepal", nullptr, TPixelFormat::pf24bit, {66, 215, 66},
        "the palette of a direct-colour image is skipped"},
    TQuestionableCase{"rgb24lprof", nullptr, TPixelFormat::pf24bit, {66, 215, 66},
        "colour profiles are ignored"},
    TQuestionableCase{"rgb24png", BMP_UNSUPPORTED "compression 5 (PNG)", pfNone, {},
        "embedded PNG data is meant for printers"},
    TQuestionableCase{"rgb24prof", nullptr, TPixelFormat::pf24bit, {66, 215, 66},
        "colour profiles are ignored"},
    TQuestionableCase{"rgb24prof2", nullptr, TPixelFormat::pf24bit, {215, 66, 66},
        "colour profiles are ignored, so red and green stay swapped as stored"},
    TQuestionableCase{"rgb24rle24", BMP_UNSUPPORTED "header size 64", pfNone, {},
        "OS/2 2.x header with RLE24 data: neither is supported"},
    TQuestionableCase{"rgb32-111110", nullptr, TPixelFormat::pf24bit, {66, 215, 66},
        "unusual bit fields are scaled to 8 bits per channel"},
    TQuestionableCase{"rgb32-7187", nullptr, TPixelFormat::pf24bit, {66, 215, 66},
        "unusual bit fields are scaled to 8 bits per channel"},
    TQuestionableCase{"rgb32-xbgr", nullptr, TPixelFormat::pf24bit, {66, 215, 66},
        "masks in the high bytes are not the standard layout"},
    TQuestionableCase{"rgb32fakealpha", nullptr, TPixelFormat::pf32bit, {66, 215, 66},
        "the unused fourth byte is kept as stored and means nothing"},
    TQuestionableCase{"rgb32h52", nullptr, TPixelFormat::pf24bit, {66, 215, 66},
        "52-byte header with its masks inside"},
    TQuestionableCase{"rgba16-1924", nullptr, TPixelFormat::pf24bit, {0, 215, 85},
        "alpha is ignored; colour bit fields are scaled"},
    TQuestionableCase{"rgba16-4444", nullptr, TPixelFormat::pf24bit, {68, 221, 68},
        "alpha is ignored; colour bit fields are scaled"},
    TQuestionableCase{"rgba16-5551", nullptr, TPixelFormat::pf15bit, {66, 214, 66},
        "colour masks are the standard 5-5-5; the alpha bit is kept as stored"},
    TQuestionableCase{"rgba32-1", nullptr, TPixelFormat::pf32bit, {66, 215, 66},
        "standard colour masks; the alpha byte is kept as stored"},
    TQuestionableCase{"rgba32-1010102", nullptr, TPixelFormat::pf24bit, {66, 215, 66},
        "alpha is ignored; colour bit fields are scaled"},
    TQuestionableCase{"rgba32-2", nullptr, TPixelFormat::pf24bit, {66, 215, 66},
        "alpha is ignored; the unusual channel order is converted"},
    TQuestionableCase{"rgba32-61754", nullptr, TPixelFormat::pf24bit, {65, 215, 66},
        "alpha is ignored; colour bit fields are scaled"},
    TQuestionableCase{"rgba32-81284", nullptr, TPixelFormat::pf24bit, {66, 215, 66},
        "alpha is ignored; colour bit fields are scaled"},
    TQuestionableCase{"rgba32abf", BMP_UNSUPPORTED "compression 6 (ALPHABITFIELDS)", pfNone, {},
        "alpha bit fields (Windows CE only) are not supported"},
    TQuestionableCase{"rgba32h56", nullptr, TPixelFormat::pf24bit, {66, 215, 66},
        "56-byte header with its masks inside; alpha is ignored"},
    TQuestionableCase{"rgba64", BMP_UNSUPPORTED "bit depth 64", pfNone, {},
        "64 bits per pixel has no bitmap format"}};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, BmpSuiteQuestionableTest, testing::ValuesIn(kQuestionableCases),
                         [](const auto& Info) { return CaseName(Info.param.Name); });

TEST(BmpSuiteQuestionableTest, RleSkippedPixelsHoldIndexZero) {
  // The colour of palette entry 0 in these four files. A skipped pixel shows it because the raster
  // holds index 0 wherever the data writes nothing.
  const TRGBColor IndexZero{128, 0, 255};
  for (const char* Name : {"q/pal4rletrns.bmp", "q/pal8rletrns.bmp"}) {
    TBitmap Bitmap;
    LoadBmpFile(SuiteFile(Name), Bitmap);
    EXPECT_EQ(Bitmap.PixelColor(27, 21), IndexZero) << Name;  // skipped by a delta
    EXPECT_EQ(Bitmap.PixelColor(0, 0), (TRGBColor{255, 0, 0})) << Name;
  }
  // RLE rows are stored from the bottom up. The top left pixel would come late in the data and is
  // lost with the early end of bitmap, while the bottom right one belongs to the first stored row.
  // The pixel at (60, 40) shows that the rest was decoded.
  for (const char* Name : {"q/pal4rlecut.bmp", "q/pal8rlecut.bmp"}) {
    TBitmap Bitmap;
    LoadBmpFile(SuiteFile(Name), Bitmap);
    EXPECT_EQ(Bitmap.PixelColor(0, 0), IndexZero) << Name;  // after the early end of bitmap
    EXPECT_EQ(Bitmap.PixelColor(126, 63), IndexZero) << Name;
    EXPECT_EQ(Bitmap.PixelColor(60, 40), (TRGBColor{255, 128, 255})) << Name;
  }
}

// The three sizes come about differently: a single entry is kept as it is, 300 entries are capped
// at the 256 that 8 bits can index, and the short OS/2 header has no colour count, so the room
// before the pixel data decides.
TEST(BmpSuiteQuestionableTest, PaletteSizesFollowTheFile) {
  TBitmap Bitmap;
  LoadBmpFile(SuiteFile("q/pal1p1.bmp"), Bitmap);
  EXPECT_EQ(Bitmap.Palette().size(), 1u);
  LoadBmpFile(SuiteFile("q/pal8oversizepal.bmp"), Bitmap);
  EXPECT_EQ(Bitmap.Palette().size(), 256u);
  LoadBmpFile(SuiteFile("q/pal8os2sp.bmp"), Bitmap);
  EXPECT_EQ(Bitmap.Palette().size(), 252u);
}

// ---- The conformance suite: bad files ----

enum class TBadOutcome { Loads, Invalid, TooLarge };

// Unlike the questionable files, these are judged by outcome only: neither the message nor, for a
// file that loads, the pixels are compared.
struct TBadCase {
  const char* Name;
  // Invalid stands for an EImageFileError about the file's content, TooLarge for an EBitmapError
  // about the size of the bitmap asked for.
  TBadOutcome Outcome;
  const char* Reason;
};

class BmpSuiteBadTest : public testing::TestWithParam<TBadCase> {};

TEST_P(BmpSuiteBadTest, IsRefusedOrLoadedSafely) {
  const TBadCase& C = GetParam();
  SCOPED_TRACE(C.Reason);
  // Filled beforehand even for files that load, so the size checks cannot pass on a bitmap that
  // was never written.
  TBitmap Bitmap = Sentinel();
  const std::string FileName = SuiteFile(std::string("b/") + C.Name + ".bmp");
  switch (C.Outcome) {
    case TBadOutcome::Loads:
      // No assertion is needed for the load itself: an exception here fails the case.
      LoadBmpFile(FileName, Bitmap);
      EXPECT_EQ(Bitmap.Width(), 127);
      EXPECT_EQ(Bitmap.Height(), 64);
      break;
    case TBadOutcome::Invalid:
      EXPECT_THROW(LoadBmpFile(FileName, Bitmap), EImageFileError);
      break;
    case TBadOutcome::TooLarge:
      EXPECT_THROW(LoadBmpFile(FileName, Bitmap), EBitmapError);
      break;
  }
  // The refusals use EXPECT_THROW and not LoadError, so the check for an untouched bitmap is made
  // here for both kinds.
  if (C.Outcome != TBadOutcome::Loads) {
    EXPECT_EQ(Bitmap, Sentinel());
  }
}

// clang-format off
const std::vector<TBadCase> kBadCases = {
    TBadCase{"badbitcount", TBadOutcome::Invalid, "30000 bits per pixel"},
    TBadCase{"badbitssize", TBadOutcome::Loads, "the image size field is ignored"},
    TBadCase{"baddens1", TBadOutcome::Loads, "the density is ignored"},
    TBadCase{"baddens2", TBadOutcome::Loads, "the density is ignored"},
    TBadCase{"badfilesize", TBadOutcome::Loads, "the file size field is ignored"},
    TBadCase{"badheadersize", TBadOutcome::Invalid, "no header has 66 bytes"},
    TBadCase{"badpalettesize", TBadOutcome::Loads, "the palette ends where the pixel data starts"},
    TBadCase{"badplanes", TBadOutcome::Invalid, "planes must be 1"},
    TBadCase{"badrle", TBadOutcome::Loads, "runs past the edges are clipped"},
    TBadCase{"badrlebis", TBadOutcome::Loads, "runs past the edges are clipped"},
    TBadCase{"badrleter", TBadOutcome::Loads, "runs past the edges are clipped"},
    TBadCase{"badrle4", TBadOutcome::Loads, "runs past the edges are clipped"},
    TBadCase{"badrle4bis", TBadOutcome::Loads, "runs past the edges are clipped"},
    TBadCase{"badrle4ter", TBadOutcome::Loads, "runs past the edges are clipped"},
    TBadCase{"badwidth", TBadOutcome::Invalid, "negative width"},
    TBadCase{"pal8badindex", TBadOutcome::Loads, "indices past the palette read as black"},
    TBadCase{"reallybig", TBadOutcome::TooLarge, "over the memory limit, refused before allocating"},
    TBadCase{"rgb16-880", TBadOutcome::Loads, "an empty blue mask gives blue 0"},
    TBadCase{"rletopdown", TBadOutcome::Invalid, "RLE data cannot be top-down"},
    TBadCase{"shortfile", TBadOutcome::Invalid, "pixel data cut short"}};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, BmpSuiteBadTest, testing::ValuesIn(kBadCases),
                         [](const auto& Info) { return CaseName(Info.param.Name); });

TEST(BmpSuiteBadTest, OutOfPaletteIndicesReadAsBlack) {
  TBitmap Bitmap;
  LoadBmpFile(SuiteFile("b/pal8badindex.bmp"), Bitmap);
  // Fixes the bound used in the loop: with 101 entries the last valid index is 100. If the palette
  // had another length, the test would look at the wrong pixels.
  ASSERT_EQ(Bitmap.Palette().size(), 101u);
  // Without this the test would pass on an image in which no pixel has such an index.
  bool SawOutOfPalette = false;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    for (int32_t X = 0; X < Bitmap.Width(); ++X)
      if (Bitmap.ScanLine(Y)[X] >= 101) {
        SawOutOfPalette = true;
        // Fatal, so that a fault stops at the first pixel and does not print up to 127 * 64 = 8128
        // failures.
        ASSERT_EQ(Bitmap.PixelColor(X, Y), TRGBColor{}) << X << "," << Y;
      }
  EXPECT_TRUE(SawOutOfPalette);
}

// Every file of the suite has its decision in one of the tables above, and nothing else.
TEST(BmpSuiteTest, EveryFileIsInATable) {
  // Names keep their folder prefix, so equal file names in two folders stay apart.
  std::set<std::string> Listed;
  for (const TGoodCase& C : kGoodCases) Listed.insert(std::string("g/") + C.Name + ".bmp");
  for (const TQuestionableCase& C : kQuestionableCases)
    Listed.insert(std::string("q/") + C.Name + ".bmp");
  for (const TBadCase& C : kBadCases) Listed.insert(std::string("b/") + C.Name + ".bmp");
  // Filled from the folders themselves. Being sets, both sides ignore the order of the directory
  // listing, and the comparison fails for a file without a case as well as for a case without a
  // file.
  std::set<std::string> Present;
  for (const char* Folder : {"g", "q", "b"})
    for (const auto& Entry : std::filesystem::directory_iterator(SuiteFile(Folder)))
      Present.insert(std::string(Folder) + "/" + Entry.path().filename().string());
  EXPECT_EQ(Listed, Present);
}

// ---- Hand-made files ----

void Put16(std::string& Out, uint32_t Value) {
  // Low byte first, the order of BMP files: 0x1234 is written as 34 12. Bits above the lower 16
  // are dropped.
  Out += static_cast<char>(Value & 0xFF);
  Out += static_cast<char>((Value >> 8) & 0xFF);
}

void Put32(std::string& Out, uint32_t Value) {
  // Low half first, which together with Put16 gives the four bytes in ascending order.
  Put16(Out, Value & 0xFFFF);
  Put16(Out, Value >> 16);
}

// The fields of a hand-made file. By default a valid 4 by 2 image of 8 bits with 4 colours.
struct TBmpFields {
  // Written to the file as given, even when no such header exists; MakeBmp pads the header up to
  // it only for small values.
  uint32_t HeaderSize = 40;
  int32_t Width = 4;
  // Negative for a top-down image, as the format has it.
  int32_t Height = 2;
  uint16_t Planes = 1;
  uint16_t BitCount = 8;
  uint32_t Compression = 0;
  // Both the number in the header and the number of palette entries written, so the two cannot
  // disagree. Direct-colour cases set it to 0.
  uint32_t ColorsUsed = 4;
  std::array<uint32_t, 3> Masks{};  // written for compression 3, inside a 52-byte header
  int64_t OffBits = -1;             // -1: right after the palette
  // Two rows of four bytes, all index 1. Width 4 at 8 bits needs no padding.
  std::string Data = std::string(8, '\1');
};

// Info collects all that lies between the 14-byte file header and the pixel data. The file header
// is put together last because it needs the size of Info.
std::string MakeBmp(const TBmpFields& F) {
  std::string Info;
  Put32(Info, F.HeaderSize);
  // The casts keep the bit pattern, so a height of -2 is stored as FE FF FF FF and read back as
  // negative.
  Put32(Info, static_cast<uint32_t>(F.Width));
  Put32(Info, static_cast<uint32_t>(F.Height));
  Put16(Info, F.Planes);
  Put16(Info, F.BitCount);
  Put32(Info, F.Compression);
  // The image size is left at 0 for every file made here, so the decoder cannot rely on it.
  Put32(Info, 0);
  Put32(Info, 2835);
  Put32(Info, 2835);
  Put32(Info, F.ColorsUsed);
  Put32(Info, 0);
  // These follow the first 40 bytes in either case. With a header size of 40 they stand behind the
  // header; with 52 they are its last 12 bytes.
  if (F.Compression == 3)
    for (uint32_t Mask : F.Masks) Put32(Info, Mask);
  // Fills the header with zeros up to the size it claims, 41 growing by one byte. The bound of
  // 1024 keeps a claimed size near 4 GB from being allocated here; such a header stays at its 40
  // bytes.
  if (Info.size() < F.HeaderSize && F.HeaderSize < 1024) Info.resize(F.HeaderSize, '\0');
  // Entry 3 is 0x00030303: the same value for blue, green and red, and 0 in the fourth byte.
  for (uint32_t I = 0; I < F.ColorsUsed; ++I) Put32(Info, I * 0x00010101);  // grey levels
  // By default the pixel data follows directly: 14 + 40 + 4 * 4 = 70. An OffBits of 0 or more is
  // used as it stands, even if it points into the header or past the end.
  const uint64_t OffBits = F.OffBits >= 0 ? static_cast<uint64_t>(F.OffBits) : 14 + Info.size();
  std::string File = "BM";
  // The size field tells the true length, also in files whose data is too short for the image, so
  // only the fields under test are wrong.
  Put32(File, static_cast<uint32_t>(14 + Info.size() + F.Data.size()));
  Put32(File, 0);
  Put32(File, static_cast<uint32_t>(OffBits));
  return File + Info + F.Data;
}

// The baseline for the refusals below. They alter a few fields of this file, and their results
// mean something only while the unaltered file loads.
TEST(BmpHandMadeTest, DefaultFieldsLoad) {
  const TBitmap Bitmap = Decoded(MakeBmp({}));
  EXPECT_EQ(RasterToArt(Bitmap), (TRasterArt{"####", "####"}));
  EXPECT_EQ(Bitmap.Palette(), (TPalette{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}));
}

struct THostileCase {
  const char* Name;
  // Fields not named keep their defaults, so a case shows just what departs from the valid file.
  TBmpFields Fields;
  const char* Message;  // nullptr: refused as too large for memory (EBitmapError)
};

class BmpHostileHeaderTest : public testing::TestWithParam<THostileCase> {};

// The files carry only a few bytes of pixels whatever size they claim. Some sizes sit at the edge
// of the number range: a height of INT32_MIN has no positive counterpart in 32 bits, so it cannot
// simply be negated to count the rows.
TEST_P(BmpHostileHeaderTest, IsRefusedBeforeAllocating) {
  const THostileCase& C = GetParam();
  const std::string Bytes = MakeBmp(C.Fields);
  // Two refusals are told apart. 30000 by 30000 at 8 bits is 900 MB, still allowed, and fails
  // because the data is missing. 100000 by 100000 at 24 bits is 30 GB and fails on its size alone.
  if (C.Message) {
    EXPECT_EQ(DecodeError(Bytes), C.Message);
    return;
  }
  TBitmap Bitmap = Sentinel();
  EXPECT_THROW(DecodeBmp(AsBytes(Bytes), Bitmap), EBitmapError);
  EXPECT_EQ(Bitmap, Sentinel());
}

// The whole message for malformed files, compared exactly, so a change in the loader's wording has
// to be made here too.
constexpr const char* kInvalid = "Bitmap image is not valid";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Headers, BmpHostileHeaderTest, testing::Values(
    THostileCase{"HugeWithinTheMemoryLimit", {.Width = 30000, .Height = 30000}, kInvalid},
    THostileCase{"HugeOverTheMemoryLimit",
                 {.Width = 100000, .Height = 100000, .BitCount = 24, .ColorsUsed = 0}, nullptr},
    THostileCase{"WidestOneBitRow",
                 {.Width = INT32_MAX, .Height = 1, .BitCount = 1, .ColorsUsed = 2}, kInvalid},
    THostileCase{"TallestTopDown", {.Width = 1, .Height = -INT32_MAX}, nullptr},
    THostileCase{"HeightMostNegative", {.Height = INT32_MIN}, kInvalid},
    THostileCase{"WidthMostNegative", {.Width = INT32_MIN}, kInvalid},
    THostileCase{"ZeroWidth", {.Width = 0}, kInvalid},
    THostileCase{"ZeroHeight", {.Height = 0}, kInvalid},
    THostileCase{"TwoPlanes", {.Planes = 2}, kInvalid},
    THostileCase{"TwoBits", {.BitCount = 2}, BMP_UNSUPPORTED "bit depth 2"},
    THostileCase{"ZeroBits", {.BitCount = 0}, BMP_UNSUPPORTED "bit depth 0"},
    THostileCase{"Jpeg", {.Compression = 4}, BMP_UNSUPPORTED "compression 4 (JPEG)"},
    THostileCase{"UnknownCompression", {.Compression = 99}, BMP_UNSUPPORTED "compression 99"},
    THostileCase{"Rle8WithFourBits", {.BitCount = 4, .Compression = 1}, kInvalid},
    THostileCase{"Rle4WithEightBits", {.Compression = 2}, kInvalid},
    THostileCase{"TopDownRle", {.Height = -2, .Compression = 1}, kInvalid},
    THostileCase{"BitFieldsWithEightBits", {.Compression = 3}, kInvalid},
    THostileCase{"BitFieldsWith24Bits",
                 {.BitCount = 24, .Compression = 3, .ColorsUsed = 0,
                  .Masks = {0xFF0000, 0xFF00, 0xFF}}, kInvalid},
    THostileCase{"SplitMask",
                 {.BitCount = 16, .Compression = 3, .ColorsUsed = 0,
                  .Masks = {0xF00F, 0x0FF0, 0}}, kInvalid},
    THostileCase{"OverlappingMasks",
                 {.BitCount = 16, .Compression = 3, .ColorsUsed = 0,
                  .Masks = {0xFF00, 0x0FF0, 0x000F}}, kInvalid},
    THostileCase{"MaskWiderThanThePixel",
                 {.BitCount = 16, .Compression = 3, .ColorsUsed = 0,
                  .Masks = {0x1F0000, 0x07E0, 0x001F}}, kInvalid},
    THostileCase{"OffsetPastTheEnd", {.OffBits = 100000}, kInvalid},
    THostileCase{"OffsetInsideTheHeader", {.OffBits = 20}, kInvalid},
    THostileCase{"HeaderOf41Bytes", {.HeaderSize = 41}, BMP_UNSUPPORTED "header size 41"},
    THostileCase{"HeaderOf4GB", {.HeaderSize = 0xFFFFFFF0}, BMP_UNSUPPORTED "header size 4294967280"},
    THostileCase{"DataOneByteShort", {.Data = std::string(7, '\1')}, kInvalid}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

TEST(BmpHandMadeTest, MasksInsideA52ByteHeader) {
  // The two bytes 5F 0A are the pixel 0x0A5F, from which the masks take A, 5 and F; two zero bytes
  // fill the row up to 4. The length 4 is passed because a string built from the literal alone
  // would end at the first zero.
  const TBitmap Bitmap = Decoded(MakeBmp({.HeaderSize = 52,
                                          .Width = 1,
                                          .Height = 1,
                                          .BitCount = 16,
                                          .Compression = 3,
                                          .ColorsUsed = 0,
                                          .Masks = {0x0F00, 0x00F0, 0x000F},
                                          .Data = std::string("\x5F\x0A\0\0", 4)}));
  // No bitmap format has 4 bits a channel, so the pixels are converted to 24 bits.
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Bitmap.PixelColor(0, 0), (TRGBColor{170, 85, 255}));  // 4-bit 10, 5, 15 scaled
}

// ---- Broken and misnamed files ----

struct TCutCase {
  const char* File;
  // Number of bytes kept from the start of the file.
  size_t Length;
};

class BmpTruncatedTest : public testing::TestWithParam<TCutCase> {};

TEST_P(BmpTruncatedTest, IsRefused) {
  const std::string Whole = ReadFileBytes(SuiteFile(GetParam().File));
  // Guards the case itself: with a Length at or past the end, substr would return the whole file
  // and nothing would be cut.
  ASSERT_GT(Whole.size(), GetParam().Length);
  EXPECT_EQ(DecodeError(Whole.substr(0, GetParam().Length)), kInvalid);
}

// The cuts lie on and next to the borders between the parts. pal8.bmp has headers up to 54, 252
// palette entries up to 54 + 1008 = 1062 and 64 rows of 128 bytes up to 9254, so 9253 lacks just
// one byte. In rgb16-565.bmp the masks lie from 54 to 66, so 60 cuts through them and 66 leaves no
// pixels.
INSTANTIATE_TEST_SUITE_P(
    Cuts, BmpTruncatedTest,
    testing::Values(TCutCase{"g/pal8.bmp", 0}, TCutCase{"g/pal8.bmp", 1}, TCutCase{"g/pal8.bmp", 2},
                    TCutCase{"g/pal8.bmp", 13}, TCutCase{"g/pal8.bmp", 14},
                    TCutCase{"g/pal8.bmp", 17}, TCutCase{"g/pal8.bmp", 18},
                    TCutCase{"g/pal8.bmp", 53}, TCutCase{"g/pal8.bmp", 54},
                    TCutCase{"g/pal8.bmp", 600}, TCutCase{"g/pal8.bmp", 1062},
                    TCutCase{"g/pal8.bmp", 1063}, TCutCase{"g/pal8.bmp", 5000},
                    TCutCase{"g/pal8.bmp", 9253}, TCutCase{"g/pal8os2.bmp", 25},
                    TCutCase{"g/pal8os2.bmp", 400}, TCutCase{"g/pal8os2.bmp", 8985},
                    TCutCase{"g/rgb16-565.bmp", 60}, TCutCase{"g/rgb16-565.bmp", 66},
                    TCutCase{"g/rgb24.bmp", 24629}, TCutCase{"g/pal8topdown.bmp", 9000},
                    TCutCase{"g/pal8rle.bmp", 1062}),
    [](const auto& Info) {
      // The same file is cut at several places, so the length is added to keep the names unique,
      // as in g_pal8_bmp_600.
      return CaseName(Info.param.File) + "_" + std::to_string(Info.param.Length);
    });

// RLE data that ends without an end-of-bitmap code keeps what was decoded.
TEST(BmpTruncatedTest, CutRleDataKeepsTheDecodedRows) {
  // Unlike plain pixel data, RLE data may stop early. Here 3000 bytes are kept after the 1062 of
  // headers and palette; the case above that cuts the same file at 1062, leaving no data at all,
  // is refused.
  const std::string Whole = ReadFileBytes(SuiteFile("g/pal8rle.bmp"));
  const TBitmap Full = Decoded(Whole);
  const TBitmap Cut = Decoded(Whole.substr(0, 1062 + 3000));
  ASSERT_EQ(Cut.Height(), 64);
  // Row 63 is the bottom one and is stored first, so it must be complete, while the top row is
  // never reached and stays at index 0.
  EXPECT_EQ(std::memcmp(Cut.ScanLine(63), Full.ScanLine(63), Full.Stride()), 0);
  EXPECT_EQ(RasterToArt(Cut)[0], std::string(127, '.'));
  // Shows that the top row is not empty in the full file; otherwise the line above would hold
  // without any cut.
  EXPECT_NE(RasterToArt(Full)[0], std::string(127, '.'));
}

struct TMisnamedCase {
  const char* Name;
  // A std::string and not a const char*, because several samples contain zero bytes and are built
  // with an explicit length.
  std::string Bytes;
};

class BmpMisnamedTest : public testing::TestWithParam<TMisnamedCase> {};

// Other formats get the general message and are not recognised by name. "BM" alone passes the
// signature and has to fail for want of a header.
TEST_P(BmpMisnamedTest, IsRefused) {
  EXPECT_EQ(DecodeError(GetParam().Bytes), kInvalid);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpMisnamedTest,
    testing::Values(
        TMisnamedCase{"Empty", ""}, TMisnamedCase{"Text", "not a bitmap at all"},
        TMisnamedCase{"OnlyTheSignature", "BM"},
        TMisnamedCase{"Png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        TMisnamedCase{"Gif", std::string("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff", 19)},
        TMisnamedCase{"Jpeg",
                      std::string("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20)}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(BmpMisnamedTest, MissingFileCannotBeOpened) {
  TTempDir Dir;
  EXPECT_EQ(LoadError(Dir.File("none.bmp")), "Cannot open file " + Dir.File("none.bmp"));
  // A folder given as the file name must be reported like a missing file, not as a bad image.
  EXPECT_EQ(LoadError(Dir.Path()), "Cannot open file " + Dir.Path());
}

// ---- RLE decoding ----

struct TRleCase {
  const char* Name;
  // Chooses the bit count and the matching compression together: 4 bits with 2, 8 bits with 1.
  // Other pairings are refused, as the header cases show.
  bool FourBit;
  int32_t Width;
  int32_t Height;
  // Pairs of count and value: 3, 1 writes three pixels of index 1. After a count of 0 the next
  // byte is a code: 0 ends the line, 1 ends the bitmap, 2 moves by the two bytes that follow, and
  // 3 or more copies that many indices, padded to an even number of bytes. With 4 bits a value
  // holds two indices that alternate, so 5, 0x12 gives 1 2 1 2 1.
  std::vector<uint8_t> Data;
  TRasterArt Expected;  // rows from the top; the data starts at the bottom row
};

class BmpRleTest : public testing::TestWithParam<TRleCase> {};

// In DeltaSkipsPixels one pixel is written, then 0, 2, 2, 1 moves from column 1 to column 3 of the
// row above, where index 2 lands; what was passed over stays 0. Runs are cut at the right edge and
// do not spill into the next row.
TEST_P(BmpRleTest, DecodesIntoIndexZero) {
  const TRleCase& C = GetParam();
  // 16 palette entries cover every index a 4-bit pixel can hold. The height is positive
  // throughout, since RLE data cannot be top-down.
  const TBitmap Bitmap = Decoded(MakeBmp({.Width = C.Width,
                                          .Height = C.Height,
                                          .BitCount = static_cast<uint16_t>(C.FourBit ? 4 : 8),
                                          .Compression = C.FourBit ? 2u : 1u,
                                          .ColorsUsed = 16,
                                          .Data = std::string(C.Data.begin(), C.Data.end())}));
  EXPECT_EQ(Bitmap.PixelFormat(), C.FourBit ? TPixelFormat::pf4bit : TPixelFormat::pf8bit);
  // Indices are compared and not colours, so a pixel left at 0 is told apart from one that merely
  // looks dark.
  EXPECT_EQ(RasterToArt(IndicesAs8Bit(Bitmap)), C.Expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Streams, BmpRleTest, testing::Values(
    TRleCase{"EncodedRuns", false, 4, 3, {3, 1, 1, 2, 0, 0, 4, 3, 0, 1},
             {"....",
              "mmmm",
              "###b"}},
    TRleCase{"AbsoluteRunWithPadding", false, 4, 2, {0, 3, 1, 2, 3, 0, 1, 4, 0, 1},
             {"....",
              "#bm4"}},
    TRleCase{"RunPastTheRightEdgeIsClipped", false, 4, 2, {6, 1, 0, 0, 1, 2, 0, 1},
             {"b...",
              "####"}},
    TRleCase{"AbsoluteRunPastTheRightEdgeIsClipped", false, 4, 1, {0, 5, 1, 2, 3, 1, 2, 0, 0, 1},
             {"#bm#"}},
    TRleCase{"DeltaSkipsPixels", false, 4, 2, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1},
             {"...b",
              "#..."}},
    TRleCase{"DeltaPastTheTopEndsDecoding", false, 4, 2, {1, 3, 0, 2, 0, 5, 1, 1},
             {"....",
              "m..."}},
    TRleCase{"LinesPastTheTopAreIgnored", false, 2, 1, {0, 0, 0, 0, 0, 0, 2, 1},
             {".."}},
    TRleCase{"NoEndOfBitmap", false, 4, 3, {2, 1, 0, 0, 2, 2},
             {"....",
              "bb..",
              "##.."}},
    TRleCase{"CutInsideAnAbsoluteRun", false, 4, 1, {1, 1, 0, 5, 1, 2},
             {"#..."}},
    TRleCase{"CutInsideAnEscape", false, 4, 1, {1, 1, 0},
             {"#..."}},
    TRleCase{"FourBitRunsAlternate", true, 5, 2, {5, 0x12, 0, 0, 3, 0x30, 0, 1},
             {"m.m..",
              "#b#b#"}},
    TRleCase{"FourBitAbsoluteRun", true, 5, 1, {0, 3, 0x34, 0x50, 0, 1},
             {"m45.."}},
    TRleCase{"FourBitRunPastTheEdge", true, 3, 1, {9, 0x21, 0, 1},
             {"b#b"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

}  // namespace
