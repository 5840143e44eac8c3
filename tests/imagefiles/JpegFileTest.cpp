/*
 * Tests JPEG encoding, decoding and saving with libjpeg as the independent judge. Pictures are
 * built in memory, turned into JPEG bytes by EncodeJpeg or by libjpeg directly, then decoded and
 * compared within a tolerance, because JPEG is lossy. What the encoder wrote is also read back
 * from the header without DecodeJpeg, so an error shared by both directions cannot hide there.
 * Tests of refused input fill the target bitmap first and check that the exception leaves it
 * unchanged. Where libjpeg has a code for the failure, the message must begin with that number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ByteText.h"
#include "KavroGraph.h"
#include "RasterArt.h"
#include "TempDir.h"
// libjpeg's headers use FILE and size_t without declaring them.
#include <jerror.h>
#include <jpeglib.h>

namespace {

// A smooth colour picture: red across, green down, blue along the diagonal.
TBitmap MakeColourPicture(int32_t Width, int32_t Height) {
  // Both sides must be at least 2, since each channel is divided by a side less one. The last
  // column then gets exactly 255 red and the last row 255 green; at 64 by 48, pixel (63, 47) has
  // blue 110 * 255 / 110 = 255.
  TBitmap Bitmap(Width, Height, TPixelFormat::pf24bit);
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X)
      Bitmap.SetPixelColor(X, Y,
                           {static_cast<uint8_t>(X * 255 / (Width - 1)),
                            static_cast<uint8_t>(Y * 255 / (Height - 1)),
                            static_cast<uint8_t>((X + Y) * 255 / (Width + Height - 2))});
  return Bitmap;
}

// The weights are those JPEG uses for its Y channel and add up to 1, so a gray colour keeps its
// level. For example (200, 100, 50) gives 59.8 + 58.7 + 5.7 = 124.2.
double Luminance(TRGBColor C) {
  return 0.299 * C.R + 0.587 * C.G + 0.114 * C.B;
}

// Mean absolute difference per channel between two pictures of the same size; with Gray, the
// first picture's gray level against the second's luminance.
double MeanError(const TBitmap& Decoded, const TBitmap& Original, bool Gray) {
  // The loops follow the size of Original, so Decoded must be at least as large. The channel
  // differences are taken as int, which lets them go negative before std::abs. With Gray, reading
  // A.R alone is enough because a gray pixel has three equal channels.
  double Sum = 0;
  for (int32_t Y = 0; Y < Original.Height(); ++Y)
    for (int32_t X = 0; X < Original.Width(); ++X) {
      const TRGBColor A = Decoded.PixelColor(X, Y);
      const TRGBColor B = Original.PixelColor(X, Y);
      Sum += Gray ? std::abs(A.R - Luminance(B))
                  : (std::abs(A.R - B.R) + std::abs(A.G - B.G) + std::abs(A.B - B.B)) / 3.0;
    }
  return Sum / (static_cast<double>(Original.Width()) * Original.Height());
}

struct TJpegHeader {
  bool Progressive = false;
  int Components = 0;
  J_COLOR_SPACE ColorSpace = JCS_UNKNOWN;
  int FirstLuminanceStep = 0;  // the first entry of quantisation table 0
};

// Reads a file's header with libjpeg itself (files made by the tests are well-formed).
TJpegHeader ReadJpegHeader(const std::string& Bytes) {
  // The standard error handler ends the whole process on a fatal error, so a damaged file passed
  // here would stop the test program instead of failing one test.
  jpeg_error_mgr Error{};
  jpeg_decompress_struct Info{};
  Info.err = jpeg_std_error(&Error);
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size());
  jpeg_read_header(&Info, TRUE);
  // The values are copied out before the decompressor is destroyed, because the quantisation
  // tables live in memory that belongs to Info. Table 0 exists by now, as jpeg_read_header reads
  // on until the first scan begins.
  TJpegHeader Header{static_cast<bool>(Info.progressive_mode), Info.num_components,
                     Info.jpeg_color_space, Info.quant_tbl_ptrs[0]->quantval[0]};
  jpeg_destroy_decompress(&Info);
  return Header;
}

// Starts from a default bitmap, so the size, format and palette that a test sees all come from
// DecodeJpeg.
TBitmap Decoded(const std::string& Bytes, TJpegPixelFormat PixelFormat, bool Grayscale) {
  TBitmap Bitmap;
  DecodeJpeg(AsBytes(Bytes), Bitmap, PixelFormat, Grayscale);
  return Bitmap;
}

// The code of the first start-of-frame marker (0xC0 for baseline), 0 when there is none.
int FrameMarker(const std::string& Bytes) {
  // Bytes are read as unsigned, since a plain char may be signed and 0xFF would then compare as
  // -1.
  auto At = [&](size_t I) { return static_cast<uint8_t>(Bytes[I]); };
  size_t Pos = 2;  // after SOI
  while (Pos + 4 <= Bytes.size() && At(Pos) == 0xFF) {
    const int Marker = At(Pos + 1);
    // Frame markers share the range 0xC0 to 0xCF with three others: 0xC4 defines Huffman tables,
    // 0xC8 is reserved and 0xCC sets arithmetic coding conditions. Those are stepped over like
    // other segments.
    if (Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC)
      return Marker;
    // The big-endian length counts its own two bytes but not the marker, hence the extra 2. A
    // segment with length bytes 00 10 is 16 long, so Pos moves on by 18.
    Pos += 2 + (At(Pos + 2) << 8 | At(Pos + 3));
  }
  return 0;
}

// Makes a picture of one colour with libjpeg directly, for kinds of file our writer never makes.
std::string MakeUniformJpeg(const std::vector<uint8_t>& Pixel, J_COLOR_SPACE InSpace,
                            const std::function<void(jpeg_compress_struct&)>& Configure) {
  constexpr int kSide = 16;
  // With a null buffer and a zero size, jpeg_mem_dest allocates the output itself and enlarges it
  // when needed. Destroying the compressor does not release that memory, so it is freed below once
  // the bytes are copied.
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  jpeg_error_mgr Error{};
  jpeg_compress_struct Info{};
  Info.err = jpeg_std_error(&Error);
  jpeg_create_compress(&Info);
  jpeg_mem_dest(&Info, &Buffer, &Size);
  Info.image_width = kSide;
  Info.image_height = kSide;
  Info.input_components = static_cast<int>(Pixel.size());
  Info.in_color_space = InSpace;
  // The defaults depend on in_color_space, so that is set first. Configure must run after this
  // call, which would overwrite its changes, and before jpeg_start_compress, which fixes the
  // settings.
  jpeg_set_defaults(&Info);
  Configure(Info);
  jpeg_start_compress(&Info, TRUE);
  std::vector<uint8_t> Row;
  // One row of kSide equal pixels serves for all the scanlines. The length of Pixel is the
  // component count: 3 for RGB, 4 for CMYK.
  for (int X = 0; X < kSide; ++X) Row.insert(Row.end(), Pixel.begin(), Pixel.end());
  while (Info.next_scanline < Info.image_height) {
    JSAMPROW RowPointer = Row.data();
    jpeg_write_scanlines(&Info, &RowPointer, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  // Buffer and Size hold their final values only after jpeg_finish_compress has flushed the
  // output.
  const std::string Bytes(reinterpret_cast<const char*>(Buffer), Size);
  std::free(Buffer);
  return Bytes;
}

// The trailing space ends the number, so the prefix for code 4 does not match a message about code
// 42.
std::string JpegErrorPrefix(int Code) {
  return "JPEG error #" + std::to_string(Code) + " ";
}

bool StartsWith(const std::string& Text, const std::string& Prefix) {
  return Text.compare(0, Prefix.size(), Prefix) == 0;
}

// ---- Decoding paths ----

struct TDecodeCase {
  const char* Name;
  bool SaveGray;  // the file is a one-component grayscale JPEG
  TJpegPixelFormat PixelFormat;
  bool Grayscale;
  TPixelFormat ExpectedFormat;
  bool ExpectGray;
  // Limit for MeanError, in levels out of 255. The 8-bit colour case gets 6 instead of 2, because
  // a limited palette can only approximate the gradient.
  double MaxMeanError;
};

class JpegDecodeTest : public testing::TestWithParam<TDecodeCase> {};

// Encodes one gradient picture and decodes it in the way the case asks. A grayscale file gives an
// 8-bit gray bitmap even when neither 8 bits nor grayscale was requested, and the grayscale flag
// likewise overrides jf24Bit.
TEST_P(JpegDecodeTest, GivesTheFormatAndColoursAsked) {
  const TDecodeCase& Case = GetParam();
  const TBitmap Original = MakeColourPicture(64, 48);
  const std::string Bytes = AsText(EncodeJpeg(Original, Case.SaveGray));

  const TBitmap Loaded = Decoded(Bytes, Case.PixelFormat, Case.Grayscale);

  EXPECT_EQ(Loaded.Width(), 64);
  EXPECT_EQ(Loaded.Height(), 48);
  ASSERT_EQ(Loaded.PixelFormat(), Case.ExpectedFormat);
  if (Case.ExpectedFormat == TPixelFormat::pf8bit) {
    const TPalette& Palette = Loaded.Palette();
    EXPECT_GE(Palette.size(), 2u);
    EXPECT_LE(Palette.size(), 236u);
    // Each pixel byte is an index and must fall inside the palette. ASSERT stops at the first bad
    // one, before MeanError looks up colours through it.
    for (int32_t Y = 0; Y < Loaded.Height(); ++Y)
      for (int32_t X = 0; X < Loaded.Width(); ++X) ASSERT_LT(Loaded.ScanLine(Y)[X], Palette.size());
    if (Case.ExpectGray) {
      for (const TRGBColor& C : Palette) EXPECT_TRUE(C.R == C.G && C.G == C.B);
    }
  } else {
    EXPECT_TRUE(Loaded.Palette().empty());
  }
  EXPECT_LE(MeanError(Loaded, Original, Case.ExpectGray), Case.MaxMeanError);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Paths, JpegDecodeTest, testing::Values(
    TDecodeCase{"Colour24Bit",     false, TJpegPixelFormat::jf24Bit, false, TPixelFormat::pf24bit, false, 2.0},
    TDecodeCase{"Colour8Bit",      false, TJpegPixelFormat::jf8Bit,  false, TPixelFormat::pf8bit,  false, 6.0},
    TDecodeCase{"GrayFlag",        false, TJpegPixelFormat::jf24Bit, true,  TPixelFormat::pf8bit,  true,  2.0},
    TDecodeCase{"GrayFlag8Bit",    false, TJpegPixelFormat::jf8Bit,  true,  TPixelFormat::pf8bit,  true,  2.0},
    TDecodeCase{"GrayFile",        true,  TJpegPixelFormat::jf24Bit, false, TPixelFormat::pf8bit,  true,  2.0},
    TDecodeCase{"GrayFile8Bit",    true,  TJpegPixelFormat::jf8Bit,  false, TPixelFormat::pf8bit,  true,  2.0}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

TEST(JpegFileTest, ProgressiveFileDecodesInOneGo) {
  // jpeg_simple_progression builds its scan script from the components and colour space, which is
  // why it runs as Configure, after the defaults are set. The header check then proves that the
  // input really is progressive.
  const std::string Bytes = MakeUniformJpeg(
      {200, 100, 50}, JCS_RGB, [](jpeg_compress_struct& Info) { jpeg_simple_progression(&Info); });
  ASSERT_TRUE(ReadJpegHeader(Bytes).Progressive);

  const TBitmap Loaded = Decoded(Bytes, TJpegPixelFormat::jf24Bit, false);
  ASSERT_EQ(Loaded.PixelFormat(), TPixelFormat::pf24bit);
  const TRGBColor C = Loaded.PixelColor(7, 9);
  EXPECT_NEAR(C.R, 200, 3);
  EXPECT_NEAR(C.G, 100, 3);
  EXPECT_NEAR(C.B, 50, 3);
}

// ---- CMYK ----

struct TCmykCase {
  const char* Name;
  J_COLOR_SPACE FileSpace;
  bool AdobeMarker;
};

class JpegCmykTest : public testing::TestWithParam<TCmykCase> {};

// Ink C 0, M 128, Y 204, K 51 is the colour (204, 102, 41).
TEST_P(JpegCmykTest, DecodesToRgbColours) {
  const TCmykCase& Case = GetParam();
  // The expected colour is (255 - ink) * (255 - K) / 255 for each channel. With K 51 the second
  // factor is 204, so C 0 gives 204, M 128 gives 127 * 204 / 255 = 101.6 and Y 204 gives 51 * 204
  // / 255 = 40.8.
  const std::vector<uint8_t> Ink{0, 128, 204, 51};
  std::vector<uint8_t> Stored = Ink;
  // Files with the Adobe marker hold inverted ink, so the same colour is stored as 255, 127, 51,
  // 204. The decoder has to tell the two kinds apart by the marker, and all cases must end in one
  // colour.
  if (Case.AdobeMarker)
    for (uint8_t& V : Stored) V = static_cast<uint8_t>(255 - V);
  const std::string Bytes = MakeUniformJpeg(Stored, JCS_CMYK, [&](jpeg_compress_struct& Info) {
    // This order matters: jpeg_set_colorspace sets write_Adobe_marker itself, so the case's choice
    // has to come afterwards.
    jpeg_set_colorspace(&Info, Case.FileSpace);
    Info.write_Adobe_marker = Case.AdobeMarker ? TRUE : FALSE;
  });

  const TBitmap Loaded = Decoded(Bytes, TJpegPixelFormat::jf24Bit, false);
  ASSERT_EQ(Loaded.PixelFormat(), TPixelFormat::pf24bit);
  const TRGBColor C = Loaded.PixelColor(8, 8);
  EXPECT_NEAR(C.R, 204, 3);
  EXPECT_NEAR(C.G, 102, 3);
  EXPECT_NEAR(C.B, 41, 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegCmykTest,
                         testing::Values(TCmykCase{"AdobeCmyk", JCS_CMYK, true},
                                         TCmykCase{"AdobeYcck", JCS_YCCK, true},
                                         TCmykCase{"PlainCmyk", JCS_CMYK, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(JpegFileTest, CmykTo8BitIsRefusedClearly) {
  const std::string Bytes = MakeUniformJpeg({0, 0, 0, 0}, JCS_CMYK, [](jpeg_compress_struct&) {});
  TBitmap Loaded = MakeRaster({"#."});
  const TBitmap Before = Loaded;
  try {
    DecodeJpeg(AsBytes(Bytes), Loaded, TJpegPixelFormat::jf8Bit, false);
    // FAIL records the failure and returns from the test, so it does not end up in the catch
    // block. Another exception type is not caught here either, and gtest reports it as a failure.
    FAIL() << "loaded";
  } catch (const EImageFileError& E) {
    EXPECT_TRUE(StartsWith(E.what(), JpegErrorPrefix(JERR_CONVERSION_NOTIMPL))) << E.what();
    EXPECT_NE(std::string(E.what()).find("CMYK"), std::string::npos) << E.what();
  }
  EXPECT_EQ(Loaded, Before);
}

// ---- Encoding ----

struct TEncodeCase {
  const char* Name;
  bool Grayscale;
  int Components;
  J_COLOR_SPACE ColorSpace;
};

class JpegEncodeTest : public testing::TestWithParam<TEncodeCase> {};

TEST_P(JpegEncodeTest, WritesBaselineSequentialAtQuality90) {
  const TEncodeCase& Case = GetParam();
  const std::string Bytes = AsText(EncodeJpeg(MakeColourPicture(20, 10), Case.Grayscale));

  const TJpegHeader Header = ReadJpegHeader(Bytes);
  EXPECT_FALSE(Header.Progressive);
  EXPECT_EQ(Header.Components, Case.Components);
  EXPECT_EQ(Header.ColorSpace, Case.ColorSpace);
  // The progressive flag cannot tell baseline (0xC0) from extended sequential (0xC1), so the
  // marker itself is checked too.
  EXPECT_EQ(FrameMarker(Bytes), 0xC0);
  // libjpeg scales the standard luminance table (first entry 16) to 3 at quality 90.
  EXPECT_EQ(Header.FirstLuminanceStep, 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegEncodeTest,
                         testing::Values(TEncodeCase{"Colour", false, 3, JCS_YCbCr},
                                         TEncodeCase{"Grayscale", true, 1, JCS_GRAYSCALE}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(JpegFileTest, PaletteImageIsSavedByItsColours) {
  // The bands are two rows high, so a 2 by 2 block of averaged chroma never straddles an edge. The
  // indices are 0 and 1, so saving them in place of their palette colours would give a nearly
  // uniform picture.
  const TBitmap Raster = MakeRaster({"########", "########", "........", "........", "########",
                                     "########", "........", "........"});
  const std::string Bytes = AsText(EncodeJpeg(Raster, false));
  EXPECT_EQ(ReadJpegHeader(Bytes).Components, 3);

  const TBitmap Loaded = Decoded(Bytes, TJpegPixelFormat::jf24Bit, false);
  ASSERT_EQ(Loaded.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_LE(MeanError(Loaded, Raster, false), 4.0);
}

TEST(JpegFileTest, FailedSaveKeepsTheOldFile) {
  TTempDir Dir;
  const std::string FileName = Dir.File("old.jpg");
  WriteFileBytes(FileName, "old content");
  const TBitmap TooWide(70000, 1, TPixelFormat::pf24bit);  // JPEG sides stop at 65500
  try {
    SaveJpegFile(FileName, TooWide, TJpegPixelFormat::jf24Bit, false);
    FAIL() << "saved";
  } catch (const EImageFileError& E) {
    EXPECT_TRUE(StartsWith(E.what(), JpegErrorPrefix(JERR_IMAGE_TOO_BIG))) << E.what();
  }
  EXPECT_EQ(ReadFileBytes(FileName), "old content");
  // Exactly one directory entry means that the failed save left no temporary file beside the old
  // one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 1);
}

// ---- Broken files ----

// A valid file of a noisy picture, large enough that cutting it leaves rows undecoded.
std::string ValidJpegBytes() {
  TBitmap Noise(64, 64, TPixelFormat::pf24bit);
  // The fixed seed makes the file the same on every run. Unsigned arithmetic wraps modulo 2^32,
  // and the top byte is used because the low bits of such a generator repeat after short cycles.
  uint32_t Seed = 12345;
  for (int32_t Y = 0; Y < 64; ++Y)
    for (int32_t X = 0; X < 64 * 3; ++X) {
      Seed = Seed * 1103515245u + 12345u;
      Noise.ScanLine(Y)[X] = static_cast<uint8_t>(Seed >> 24);
    }
  return AsText(EncodeJpeg(Noise, false));
}

struct TBrokenCase {
  const char* Name;
  // Builds the broken bytes from a valid file; cases that need no valid file ignore the argument.
  std::function<std::string(const std::string& Valid)> Make;
  int ExpectedCode;
};

class JpegBrokenFileTest : public testing::TestWithParam<TBrokenCase> {};

// To libjpeg a premature end of data (JWRN_JPEG_EOF) is a mere warning, after which it goes on
// with made-up data. These cases demand that DecodeJpeg treats it as an error and leaves the
// bitmap untouched.
TEST_P(JpegBrokenFileTest, IsRefusedWithLibjpegCodeAndBitmapKept) {
  const TBrokenCase& Case = GetParam();
  const std::string Bytes = Case.Make(ValidJpegBytes());
  TBitmap Bitmap = MakeRaster({"#.", ".#"});
  const TBitmap Before = Bitmap;
  try {
    DecodeJpeg(AsBytes(Bytes), Bitmap, TJpegPixelFormat::jf24Bit, false);
    FAIL() << "loaded";
  } catch (const EImageFileError& E) {
    EXPECT_TRUE(StartsWith(E.what(), JpegErrorPrefix(Case.ExpectedCode))) << E.what();
  }
  EXPECT_EQ(Bitmap, Before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, JpegBrokenFileTest, testing::Values(
    TBrokenCase{"NotJpeg", [](const std::string&) { return std::string("BM this is no JPEG"); }, JERR_NO_SOI},
    TBrokenCase{"EmptyFile", [](const std::string&) { return std::string(); }, JERR_INPUT_EMPTY},
    TBrokenCase{"Truncated", [](const std::string& V) { return V.substr(0, V.size() / 2); }, JWRN_JPEG_EOF},
    TBrokenCase{"HeaderOnly", [](const std::string& V) { return V.substr(0, 300); }, JWRN_JPEG_EOF}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

TEST(JpegFileTest, HugeDeclaredSizeIsRefusedBeforeDecoding) {
  std::string Bytes = ValidJpegBytes();
  // Find the start-of-frame segment and declare 65500 by 65500 pixels.
  const size_t Sof = Bytes.find("\xFF\xC0");
  ASSERT_NE(Sof, std::string::npos);
  // After the marker come two length bytes and one precision byte, so height and width start at
  // offset 5, two bytes each. 0xFFDC is 65500. The literal contains no zero byte, so all four
  // bytes are taken.
  Bytes.replace(Sof + 5, 4, "\xFF\xDC\xFF\xDC");
  TBitmap Bitmap = MakeRaster({"#"});
  // The size limit belongs to the bitmap, so the type expected is EBitmapError and not
  // EImageFileError.
  EXPECT_THROW(DecodeJpeg(AsBytes(Bytes), Bitmap, TJpegPixelFormat::jf24Bit, false), EBitmapError);
  EXPECT_EQ(RasterToArt(Bitmap), TRasterArt{"#"});
}

TEST(JpegFileTest, MissingFileCannotBeOpened) {
  TTempDir Dir;
  TBitmap Bitmap;
  try {
    LoadJpegFile(Dir.File("missing.jpg"), Bitmap, TJpegPixelFormat::jf24Bit, false);
    FAIL() << "loaded";
  } catch (const EImageFileError& E) {
    EXPECT_EQ(std::string(E.what()), "Cannot open file " + Dir.File("missing.jpg"));
  }
}

}  // namespace
