/*
 * Tests PNG loading and saving, mainly against the PngSuite sample images. Names found in the
 * suite folder become test parameters: the valid files are compared pixel by pixel with reference
 * values blended over white, and the corrupt ones must be refused. Further tests cut a file short,
 * forge a huge size in a header, send each pixel format through a save and a load, and break off a
 * save. Refused input must leave the target bitmap as it was.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FileFaults.h"
#include "KavroGraph.h"
#include "PatternBitmap.h"
#include "RasterArt.h"
#include "TempDir.h"

namespace {

std::string SuiteDir() {
  return SourceDir() + "/tests/data/pngsuite";
}

// The suite's reference decode: R, G, B, A per pixel, 8 or 16 bits per value.
std::vector<uint32_t> ReadReference(const std::string& Name) {
  const std::string Text = ReadFileBytes(SuiteDir() + "/reference/" + Name + ".json");
  // Collects each run of digits and skips all other characters, so "[12, 0]" gives 12 and 0. A
  // number is stored when the next non-digit arrives, which the closing bracket provides for the
  // last one.
  std::vector<uint32_t> Values;
  uint32_t Value = 0;
  bool InNumber = false;
  for (const char C : Text) {
    if (C >= '0' && C <= '9') {
      Value = Value * 10 + static_cast<uint32_t>(C - '0');
      InNumber = true;
    } else if (InNumber) {
      Values.push_back(Value);
      Value = 0;
      InNumber = false;
    }
  }
  return Values;
}

// The colour a reference pixel shows over white: 16-bit values are rounded to 8 bits first.
TRGBColor OverWhite(const uint32_t* Rgba, bool Wide) {
  // Dividing by 257 maps 65535 to 255, since 255 * 257 = 65535, and the added 128 rounds to
  // nearest: 32768 becomes 128.
  const auto Level = [Wide](uint32_t V) { return Wide ? (V + 128) / 257 : V; };
  const uint32_t A = Level(Rgba[3]);
  const auto Mix = [A](uint32_t C) {
    // Weighs the colour by A and white by the rest, with 127 added for rounding. Black at alpha
    // 128 gives (255 * 127 + 127) / 255 = 127.
    return static_cast<uint8_t>((C * A + 255 * (255 - A) + 127) / 255);
  };
  return {Mix(Level(Rgba[0])), Mix(Level(Rgba[1])), Mix(Level(Rgba[2]))};
}

// The pixel format a suite file must load as, from the colour type and depth in its name.
TPixelFormat ExpectedFormat(const std::string& Name) {
  // In a name such as basn0g08 the fourth character from the end is the colour type and the last
  // two are the depth. Colour with or without alpha loads as 24-bit and gray with alpha as 8-bit;
  // the rest follow the depth, where 2 bits are widened to 4.
  const char ColorType = Name[Name.size() - 4];
  const std::string Depth = Name.substr(Name.size() - 2);
  if (ColorType == '2' || ColorType == '6') return TPixelFormat::pf24bit;
  if (ColorType == '4' || Depth == "08" || Depth == "16") return TPixelFormat::pf8bit;
  return Depth == "01" ? TPixelFormat::pf1bit : TPixelFormat::pf4bit;
}

std::vector<std::string> SuiteNames(bool Corrupt) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(SuiteDir())) {
    const std::string Stem = Entry.path().stem().string();
    // Corrupt files have names starting with x. Comparing that test with Corrupt lets one
    // condition select either group.
    if (Entry.path().extension() == ".png" && Stem != "PngSuite" && (Stem[0] == 'x') == Corrupt)
      Names.push_back(Stem);
  }
  // The order of directory entries is unspecified, so sorting keeps the numbering of the tests
  // stable.
  std::sort(Names.begin(), Names.end());
  return Names;
}

class PngSuiteTest : public testing::TestWithParam<std::string> {};

TEST_P(PngSuiteTest, LoadsTheReferencePixelsInTheFilesOwnFormat) {
  const std::string Name = GetParam();
  TBitmap Bitmap;
  ASSERT_TRUE(LoadImageFile(SuiteDir() + "/" + Name + ".png", Bitmap));
  const std::vector<uint32_t> Reference = ReadReference(Name);
  // Checked before the loop, as it guarantees that each index computed there lies inside
  // Reference.
  ASSERT_EQ(Reference.size(), static_cast<size_t>(Bitmap.Width()) * Bitmap.Height() * 4);
  EXPECT_EQ(Bitmap.PixelFormat(), ExpectedFormat(Name));
  const bool Wide = Name.substr(Name.size() - 2) == "16";
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      // There are four values per pixel, row by row: in a picture 32 wide, pixel (3, 2) starts at
      // (2 * 32 + 3) * 4 = 268.
      const size_t At = (static_cast<size_t>(Y) * Bitmap.Width() + X) * 4;
      ASSERT_EQ(Bitmap.PixelColor(X, Y), OverWhite(&Reference[At], Wide))
          << "pixel " << X << ", " << Y;
    }
}

INSTANTIATE_TEST_SUITE_P(Valid, PngSuiteTest, testing::ValuesIn(SuiteNames(false)));

class PngSuiteCorruptTest : public testing::TestWithParam<std::string> {};

TEST_P(PngSuiteCorruptTest, IsRefusedWithAMessageLeavingTheBitmap) {
  TBitmap Bitmap = MakeRaster({"#."});
  const TBitmap Before = Bitmap;
  testing::internal::CaptureStderr();
  try {
    LoadImageFile(SuiteDir() + "/" + GetParam() + ".png", Bitmap);
    // ADD_FAILURE does not return from the test, unlike FAIL, so the capture of stderr is still
    // ended below.
    ADD_FAILURE() << "loaded";
  } catch (const EImageFileError& Error) {
    EXPECT_NE(std::string(Error.what()).find("PNG image is not valid: "), std::string::npos);
  }
  // The reason has to reach the caller through the exception alone, with nothing printed on the
  // side.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Bitmap, Before);
}

INSTANTIATE_TEST_SUITE_P(Corrupt, PngSuiteCorruptTest, testing::ValuesIn(SuiteNames(true)));

TEST(PngFileTest, RefusesEveryTruncationOfAValidFile) {
  const std::string File = ReadFileBytes(SuiteDir() + "/basn0g08.png");
  TBitmap Bitmap = MakeRaster({"#"});
  const TBitmap Before = Bitmap;
  // Size stays below the full length, so every part lacks at least one byte, and the first one is
  // empty.
  for (size_t Size = 0; Size < File.size(); Size += 7) {
    const std::vector<uint8_t> Part(File.begin(), File.begin() + static_cast<ptrdiff_t>(Size));
    EXPECT_THROW(DecodePng(Part, Bitmap), EImageFileError) << Size << " bytes";
  }
  EXPECT_EQ(Bitmap, Before);
}

TEST(PngFileTest, RefusesAnImageOverTheSizeLimitBeforeDecodingIt) {
  // A 1 by 1 RGB file whose header is changed to 50000 by 50000, with its checksum redone.
  std::vector<uint8_t> File = EncodePng(TBitmap(1, 1, TPixelFormat::pf24bit));
  // The header's data starts at offset 16, after the 8-byte signature and the chunk's length and
  // type, with the width first and the height at 20. Both are big-endian, and 0xC350 is 50000.
  for (const size_t At : {16, 20}) {
    const uint8_t Side[4] = {0x00, 0x00, 0xC3, 0x50};
    std::copy(Side, Side + 4, File.begin() + static_cast<ptrdiff_t>(At));
  }
  // The checksum covers the 4 type bytes and 13 data bytes from offset 12, and is stored high byte
  // first at 29. Left stale, it could get the file refused for the wrong reason.
  const uint32_t Crc = static_cast<uint32_t>(crc32(0, File.data() + 12, 17));
  for (int I = 0; I < 4; ++I) File[29 + I] = static_cast<uint8_t>(Crc >> (24 - 8 * I));
  TBitmap Bitmap;
  EXPECT_THROW(DecodePng(File, Bitmap), EBitmapError);
  EXPECT_TRUE(Bitmap.Empty());
}

struct TRoundTripCase {
  const char* Name;
  TPixelFormat Format;
  // The format expected after loading: 15, 16 and 32-bit pictures come back as 24-bit, the others
  // unchanged.
  TPixelFormat Loaded;
};

class PngRoundTripTest : public testing::TestWithParam<TRoundTripCase> {};

TEST_P(PngRoundTripTest, KeepsEveryPixel) {
  const TBitmap Source = PatternBitmap(GetParam().Format);
  TTempDir Dir;
  SaveImageFile(Source, Dir.File("x.PNG"));
  TBitmap Loaded;
  ASSERT_TRUE(LoadImageFile(Dir.File("x.PNG"), Loaded));
  EXPECT_EQ(Loaded.PixelFormat(), GetParam().Loaded);
  ASSERT_EQ(Loaded.Width(), Source.Width());
  ASSERT_EQ(Loaded.Height(), Source.Height());
  for (int32_t Y = 0; Y < Source.Height(); ++Y)
    for (int32_t X = 0; X < Source.Width(); ++X)
      ASSERT_EQ(Loaded.PixelColor(X, Y), Source.PixelColor(X, Y)) << X << ", " << Y;
  // For palette formats the raw rows must match as well, which catches indices that were
  // renumbered though the colours look the same. HasPalette in the condition skips the loop for
  // other formats.
  for (int32_t Y = 0; Y < Source.Height() && HasPalette(Source.PixelFormat()); ++Y)
    EXPECT_EQ(std::memcmp(Loaded.ScanLine(Y), Source.ScanLine(Y), Source.Stride()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PngRoundTripTest,
    testing::Values(TRoundTripCase{"OneBit", TPixelFormat::pf1bit, TPixelFormat::pf1bit},
                    TRoundTripCase{"FourBit", TPixelFormat::pf4bit, TPixelFormat::pf4bit},
                    TRoundTripCase{"EightBit", TPixelFormat::pf8bit, TPixelFormat::pf8bit},
                    TRoundTripCase{"Rgb15", TPixelFormat::pf15bit, TPixelFormat::pf24bit},
                    TRoundTripCase{"Rgb16", TPixelFormat::pf16bit, TPixelFormat::pf24bit},
                    TRoundTripCase{"Rgb24", TPixelFormat::pf24bit, TPixelFormat::pf24bit},
                    TRoundTripCase{"Rgba32", TPixelFormat::pf32bit, TPixelFormat::pf24bit}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PngFileTest, AFailedSaveKeepsTheOldFile) {
  TTempDir Dir;
  const std::string Name = Dir.File("keep.png");
  WriteFileBytes(Name, "old");
  // The picture is built inside the callback, but only the save writes a file, so the limit of 20
  // acts on the save.
  EXPECT_TRUE(ThrowsUnderFileSizeLimit(
      [&] { SaveImageFile(PatternBitmap(TPixelFormat::pf24bit), Name); }, 20));
  EXPECT_EQ(ReadFileBytes(Name), "old");
}

}  // namespace
