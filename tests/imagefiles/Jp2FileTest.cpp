// The JPEG 2000 reader against OpenJPEG's own opj_decompress, on files made here by opj_compress
// and by GDAL's JP2OpenJPEG driver. Rows whose tool is missing are skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CommandCapture.h"
#include "KavroGraph.h"
#include "RasterArt.h"
#include "TempDir.h"

namespace {

// 150 and 90 are multiples of none of the tile sizes in kCases, so the last tile column and row
// are partial. The -F options of the refusal cases repeat these numbers as text and must change
// with them.
constexpr int32_t kWidth = 150;
constexpr int32_t kHeight = 90;

// A binary PNM (P5 gray, P6 colour) of samples up to MaxValue: a busy pattern of its own for
// each component, with every value of small depths present.
std::string MakePnm(int Components, uint32_t MaxValue) {
  std::string Bytes = std::string(Components == 1 ? "P5" : "P6") + "\n" + std::to_string(kWidth) +
                      " " + std::to_string(kHeight) + "\n" + std::to_string(MaxValue) + "\n";
  for (int32_t Y = 0; Y < kHeight; ++Y)
    for (int32_t X = 0; X < kWidth; ++X)
      for (int C = 0; C < Components; ++C) {
        // The factors grow with C, 7, 9 and 11 for X and 13, 14 and 15 for Y, so that swapped
        // components show up; the (X * Y) % 5 term breaks up the regular slope.
        const uint64_t Seed = uint64_t(X) * (7 + 2 * C) + uint64_t(Y) * (13 + C) + (X * Y) % 5;
        // The 64-bit product cannot overflow, as Seed stays under 3000. The remainder by MaxValue
        // + 1 keeps the sample within 0 to MaxValue.
        const auto Value = static_cast<uint32_t>(Seed * 2654435761u % (uint64_t{MaxValue} + 1));
        // PNM stores samples in two bytes when the maximum is above 255, high byte first: 4095
        // goes out as 0F FF.
        if (MaxValue > 255) Bytes += static_cast<char>(Value >> 8);
        Bytes += static_cast<char>(Value & 0xFF);
      }
  return Bytes;
}

// The samples of a binary PNM, row after row, with its size and largest value.
struct TPnm {
  int32_t Width = 0;
  int32_t Height = 0;
  int Components = 0;
  uint32_t MaxValue = 0;
  std::vector<uint32_t> Samples;
};

// Bytes that are no P5 or P6, or too short for their declared size, give an all-zero TPnm without
// samples, so the caller's size checks fail before a sample is indexed.
TPnm ReadPnm(const std::string& Bytes) {
  TPnm Pnm;
  size_t Position = 2;
  // Reads the next number of the header, passing over white space and over '#' comments up to the
  // end of their line. Without a digit there it gives 0.
  const auto Next = [&]() {
    while (Position < Bytes.size()) {
      if (Bytes[Position] == '#')
        while (Position < Bytes.size() && Bytes[Position] != '\n') ++Position;
      else if (std::isspace(static_cast<unsigned char>(Bytes[Position])))
        ++Position;
      else
        break;
    }
    uint32_t Value = 0;
    while (Position < Bytes.size() && std::isdigit(static_cast<unsigned char>(Bytes[Position])))
      Value = Value * 10 + static_cast<uint32_t>(Bytes[Position++] - '0');
    return Value;
  };
  if (Bytes.size() < 2 || (Bytes.substr(0, 2) != "P5" && Bytes.substr(0, 2) != "P6")) return Pnm;
  Pnm.Components = Bytes[1] == '5' ? 1 : 3;
  Pnm.Width = static_cast<int32_t>(Next());
  Pnm.Height = static_cast<int32_t>(Next());
  Pnm.MaxValue = Next();
  // Exactly one white-space byte ends the header. Skipping more would be wrong, since the first
  // samples may themselves have the value of a space or a '#'.
  ++Position;
  const size_t Count = size_t(Pnm.Width) * size_t(Pnm.Height) * size_t(Pnm.Components);
  const size_t Step = Pnm.MaxValue > 255 ? 2 : 1;
  if (Bytes.size() < Position + Count * Step) return {};
  for (size_t I = 0; I < Count; ++I) {
    const auto* Sample = reinterpret_cast<const uint8_t*>(Bytes.data() + Position + I * Step);
    Pnm.Samples.push_back(Step == 2 ? uint32_t(Sample[0]) << 8 | Sample[1] : Sample[0]);
  }
  return Pnm;
}

// Rounds Value * 255 / MaxValue to the nearest whole number by doubling both sides and adding
// MaxValue before the division. For 16 of 31 this is (8160 + 31) / 62 = 132, where the exact
// quotient is about 131.6. MaxValue must not be 0.
uint8_t Scaled(uint32_t Value, uint32_t MaxValue) {
  return static_cast<uint8_t>((uint64_t{Value} * 510 + MaxValue) / (2 * uint64_t{MaxValue}));
}

// Expects Bitmap to show what opj_decompress makes of FileName (as gray, or as colour with
// Colour), each sample scaled to 8 bits.
void ExpectAsOpenJpegDecodes(const TBitmap& Bitmap, const std::string& FileName, bool Colour,
                             const TTempDir& Dir) {
  // opj_decompress picks its output format by extension: .ppm has three samples to a pixel, .pgm
  // one.
  const std::string Judge = Dir.File(Colour ? "judge.ppm" : "judge.pgm");
  ASSERT_EQ(
      Capture("opj_decompress -i '" + FileName + "' -o '" + Judge + "' >/dev/null 2>&1").Status, 0);
  const TPnm Pnm = ReadPnm(ReadFileBytes(Judge));
  // An ASSERT that fails leaves just this helper, and the rest of the calling test still runs. The
  // size checks also keep the loops inside both pictures.
  ASSERT_EQ(Pnm.Width, Bitmap.Width());
  ASSERT_EQ(Pnm.Height, Bitmap.Height());
  for (int32_t Y = 0; Y < Pnm.Height; ++Y)
    for (int32_t X = 0; X < Pnm.Width; ++X) {
      const size_t At = (size_t(Y) * size_t(Pnm.Width) + size_t(X)) * size_t(Pnm.Components);
      const uint8_t R = Scaled(Pnm.Samples[At], Pnm.MaxValue);
      const uint8_t G = Pnm.Components == 3 ? Scaled(Pnm.Samples[At + 1], Pnm.MaxValue) : R;
      const uint8_t B = Pnm.Components == 3 ? Scaled(Pnm.Samples[At + 2], Pnm.MaxValue) : R;
      const TRGBColor Got = Bitmap.PixelColor(X, Y);
      ASSERT_EQ(Got, (TRGBColor{R, G, B}))
          << "pixel " << X << ", " << Y << ": " << int(Got.R) << " " << int(Got.G) << " "
          << int(Got.B) << " for " << int(R) << " " << int(G) << " " << int(B);
    }
}

// A GDAL virtual raster that shows an 8-bit PGM's values through a colour table of 256 entries.
std::string PaletteVrt(const std::string& PgmName, size_t HeaderBytes) {
  std::string Entries;
  // Red steps by 37, an odd number, so its 256 values all differ, as do those of green; a wrong
  // index therefore shows as a wrong colour. Entry 5 is 185, 250, 25, the last from 5 * 5.
  for (int I = 0; I < 256; ++I)
    Entries += "<Entry c1=\"" + std::to_string(I * 37 % 256) + "\" c2=\"" +
               std::to_string(255 - I) + "\" c3=\"" + std::to_string(I * I % 256) +
               "\" c4=\"255\"/>";
  // The raw band makes GDAL read the PGM as plain bytes, one per pixel and kWidth per line.
  // HeaderBytes has to be exact, or the picture would start inside the PGM's header or be shifted.
  return "<VRTDataset rasterXSize=\"" + std::to_string(kWidth) + "\" rasterYSize=\"" +
         std::to_string(kHeight) +
         "\"><VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">"
         "<ColorInterp>Palette</ColorInterp><ColorTable>" +
         Entries + "</ColorTable><SourceFilename relativetoVRT=\"0\">" + PgmName +
         "</SourceFilename><ImageOffset>" + std::to_string(HeaderBytes) +
         "</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>" + std::to_string(kWidth) +
         "</LineOffset></VRTRasterBand></VRTDataset>";
}

enum class TTool { OpjCompress, Gdal, GdalPalette };

struct TJp2Case {
  const char* Name;
  TTool Tool;
  int Components;     // of the source image
  uint32_t MaxValue;  // of the source samples
  const char* Options;
  const char* Extension;  // of the file loaded
  TPixelFormat Expected;
};

// Makes the case's file in Dir from a PNM source and returns its name ("" when the tool failed).
std::string MakeCaseFile(const TJp2Case& Case, const TTempDir& Dir) {
  const std::string Source = Dir.File(Case.Components == 1 ? "source.pgm" : "source.ppm");
  const std::string Pnm = MakePnm(Case.Components, Case.MaxValue);
  WriteFileBytes(Source, Pnm);
  // opj_compress chooses its output by extension and knows no .jpx: such files are JP2 renamed.
  const std::string Made = Dir.File(
      std::string("made") + (std::string(Case.Extension) == ".jpx" ? ".jp2" : Case.Extension));
  std::string Command;
  switch (Case.Tool) {
    case TTool::OpjCompress:
      Command = "opj_compress -i '" + Source + "' -o '" + Made + "' " + Case.Options;
      break;
    case TTool::Gdal:
      Command = "gdal_translate -q -of JP2OpenJPEG " + std::string(Case.Options) + " '" + Source +
                "' '" + Made + "'";
      break;
    case TTool::GdalPalette: {
      const std::string Vrt = Dir.File("palette.vrt");
      // What the PGM holds besides its 150 * 90 = 13500 one-byte samples is the header: 14 bytes
      // for a MaxValue of 255. This holds for one component of up to 8 bits, which palette cases
      // must use.
      WriteFileBytes(Vrt, PaletteVrt(Source, Pnm.size() - size_t(kWidth) * kHeight));
      Command = "gdal_translate -q -of JP2OpenJPEG " + std::string(Case.Options) + " '" + Vrt +
                "' '" + Made + "'";
      break;
    }
  }
  if (Capture(Command + " >/dev/null 2>&1").Status != 0) return "";
  // The copy carries the case's own extension, because LoadImageFile chooses the reader by it. It
  // differs from that of the made file only for .jpx.
  const std::string File = Dir.File(std::string("case") + Case.Extension);
  WriteFileBytes(File, ReadFileBytes(Made));
  return File;
}

class Jp2FileTest : public testing::TestWithParam<TJp2Case> {};

// The same file is loaded by our reader and decoded by opj_decompress, and the two pictures are
// compared pixel by pixel. Lossy files must agree exactly too, since the comparison is with the
// other decoder and not with the source.
TEST_P(Jp2FileTest, LoadsAsOpenJpegDecodesIt) {
  const TJp2Case& Case = GetParam();
  const char* Tool = Case.Tool == TTool::OpjCompress ? "opj_compress" : "gdal_translate";
  if (!HaveProgram(Tool) || !HaveProgram("opj_decompress"))
    GTEST_SKIP() << Tool << " or opj_decompress not found: install libopenjp2-tools and gdal-bin";
  TTempDir Dir;
  const std::string FileName = MakeCaseFile(Case, Dir);
  ASSERT_NE(FileName, "") << Tool << " could not make the file";
  TBitmap Bitmap;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(LoadImageFile(FileName, Bitmap));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Bitmap.PixelFormat(), Case.Expected);
  // opj_decompress turns palette indices into colours, so a palette file is compared as colour
  // although its source has one value per pixel.
  ExpectAsOpenJpegDecodes(Bitmap, FileName, Case.Components == 3 || Case.Tool == TTool::GdalPalette,
                          Dir);
}

constexpr auto pf8 = TPixelFormat::pf8bit;
constexpr auto pf24 = TPixelFormat::pf24bit;
constexpr TTool kOpj = TTool::OpjCompress;
constexpr TTool kGdal = TTool::Gdal;

// clang-format off
const TJp2Case kCases[] = {
    {"Gray8_Lossless",            kOpj,  1, 255,   "",                              ".jp2", pf8},
    {"Gray8_Lossy",               kOpj,  1, 255,   "-r 20",                         ".j2k", pf8},
    {"Gray1",                     kOpj,  1, 1,     "-n 3",                          ".jp2", pf8},
    {"Gray5_Tiled",               kOpj,  1, 31,    "-t 64,32 -n 3",                 ".j2c", pf8},
    {"Gray12_Tiled",              kOpj,  1, 4095,  "-t 32,32 -n 3",                 ".j2k", pf8},
    {"Gray16_Lossy_Tiled",        kOpj,  1, 65535, "-t 48,48 -n 4 -I -r 10",        ".jp2", pf8},
    {"Gray8_SevenResolutions",    kOpj,  1, 255,   "-n 7",                          ".jp2", pf8},
    {"Gray8_OneResolution",       kOpj,  1, 255,   "-n 1",                          ".jpx", pf8},
    {"Rgb8_Lossless",             kOpj,  3, 255,   "",                              ".jp2", pf24},
    {"Rgb8_Irreversible",         kOpj,  3, 255,   "-I -r 30",                      ".jp2", pf24},
    {"Rgb8_Tiled_Rpcl_Precincts", kOpj,  3, 255,   "-t 40,24 -n 3 -p RPCL -c [16,16],[16,16],[16,16]", ".j2k", pf24},
    {"Rgb8_Layers_SopEph",        kOpj,  3, 255,   "-r 40,10,1 -SOP -EPH -b 16,16", ".jp2", pf24},
    {"Rgb10_Tiled",               kOpj,  3, 1023,  "-t 32,64 -n 3",                 ".jp2", pf24},
    {"Rgb16",                     kOpj,  3, 65535, "",                              ".j2k", pf24},
    {"Rgb8_NoColourTransform",    kOpj,  3, 255,   "-mct 0",                        ".jp2", pf24},
    {"Gdal_Gray8_Lossless",       kGdal, 1, 255,   "-co REVERSIBLE=YES -co QUALITY=100", ".jp2", pf8},
    {"Gdal_Gray8_Lossy_Tiled",    kGdal, 1, 255,   "-co QUALITY=20 -co BLOCKXSIZE=64 -co BLOCKYSIZE=32", ".jp2", pf8},
    {"Gdal_Gray12_Codestream",    kGdal, 1, 65535, "-ot UInt16 -scale 0 65535 0 4095 -co NBITS=12 -co CODEC=J2K -co REVERSIBLE=YES -co QUALITY=100", ".j2k", pf8},
    {"Gdal_Rgb8_Resolutions",     kGdal, 3, 255,   "-co RESOLUTIONS=2 -co QUALITY=50", ".jp2", pf24},
    {"Gdal_Rgb8_Tiled_Lossless",  kGdal, 3, 255,   "-co REVERSIBLE=YES -co QUALITY=100 -co BLOCKXSIZE=32 -co BLOCKYSIZE=64", ".jp2", pf24},
    {"Gdal_Palette",              TTool::GdalPalette, 1, 255, "-co REVERSIBLE=YES -co QUALITY=100", ".jp2", pf8},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, Jp2FileTest, testing::ValuesIn(kCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A comparison of colours alone would also pass if the reader stored the palette in another order
// with indices to match; here a palette entry and the raw indices are checked themselves.
TEST(Jp2FileTest, APaletteFileKeepsItsPalette) {
  if (!HaveProgram("gdal_translate")) GTEST_SKIP() << "gdal_translate not found";
  TTempDir Dir;
  const TJp2Case Case{"Palette", TTool::GdalPalette, 1, 255, "", ".jp2", pf8};
  const std::string FileName = MakeCaseFile(Case, Dir);
  ASSERT_NE(FileName, "");
  TBitmap Bitmap;
  ASSERT_TRUE(LoadImageFile(FileName, Bitmap));
  ASSERT_EQ(Bitmap.Palette().size(), 256u);
  EXPECT_EQ(Bitmap.Palette()[5], (TRGBColor{185, 250, 25}));
  // MakeCaseFile leaves its source in Dir under this name when Components is 1; both places must
  // agree on it.
  const TPnm Source = ReadPnm(ReadFileBytes(Dir.File("source.pgm")));
  for (int32_t Y = 0; Y < kHeight; ++Y)
    for (int32_t X = 0; X < kWidth; ++X)
      ASSERT_EQ(Bitmap.ScanLine(Y)[X], Source.Samples[size_t(Y) * kWidth + size_t(X)]);
}

// ---- Refusals ----

struct TRefusalCase {
  const char* Name;
  int Components;
  const char* Options;  // of opj_compress, on a raw source of Components 8-bit samples
  const char* Message;
};

class Jp2RefusalTest : public testing::TestWithParam<TRefusalCase> {};

TEST_P(Jp2RefusalTest, RefusesWithTheReasonAndKeepsTheBitmap) {
  const TRefusalCase& Case = GetParam();
  if (!HaveProgram("opj_compress")) GTEST_SKIP() << "opj_compress not found";
  TTempDir Dir;
  const std::string Raw = Dir.File("source.raw");
  // All samples have one value, since the refusal depends on the layout that -F declares and not
  // on the picture. Raw data has no header, so the file has to be large enough for that layout.
  WriteFileBytes(Raw, std::string(size_t(kWidth) * kHeight * size_t(Case.Components), '\x5A'));
  const std::string FileName = Dir.File("case.j2k");
  ASSERT_EQ(Capture("opj_compress -i '" + Raw + "' -o '" + FileName + "' " + Case.Options +
                    " >/dev/null 2>&1")
                .Status,
            0);
  TBitmap Bitmap = MakeRaster({"#."});
  const TBitmap Before = Bitmap;
  testing::internal::CaptureStderr();
  try {
    LoadImageFile(FileName, Bitmap);
    // ADD_FAILURE goes on where FAIL would return, so the stderr capture is still closed and the
    // bitmap still compared.
    ADD_FAILURE() << "loaded";
  } catch (const EImageFileError& Error) {
    EXPECT_EQ(std::string(Error.what()), Case.Message);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Bitmap, Before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Layouts, Jp2RefusalTest, testing::Values(
    TRefusalCase{"Signed", 1, "-F 150,90,1,8,s",
                 "JPEG 2000 images of this kind are not read: its samples are signed"},
    TRefusalCase{"FourComponents", 4, "-F 150,90,4,8,u",
                 "JPEG 2000 images of this kind are not read: it has 4 components; gray (1) and colour (3) are read"},
    TRefusalCase{"TwoComponents", 2, "-F 150,90,2,8,u",
                 "JPEG 2000 images of this kind are not read: it has 2 components; gray (1) and colour (3) are read"},
    TRefusalCase{"Subsampled", 3, "-F 150,90,3,8,u@1x1:2x2:2x2",
                 "JPEG 2000 images of this kind are not read: its components are subsampled"}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

// Every cut of a file, in its header and in its tiles, is refused with OpenJPEG's reason, and
// nothing reaches standard error.
TEST(Jp2FileTest, RefusesEveryTruncationWithAMessage) {
  if (!HaveProgram("opj_compress")) GTEST_SKIP() << "opj_compress not found";
  // Rows are picked by position: 8 is the untiled Rgb8_Lossless and 12 is Rgb10_Tiled. A row added
  // before them shifts the choice, and both must stay opj_compress rows, as that is the one tool
  // checked for above.
  for (const TJp2Case& Case : {kCases[8], kCases[12]}) {
    SCOPED_TRACE(Case.Name);
    TTempDir Dir;
    const std::string FileName = MakeCaseFile(Case, Dir);
    ASSERT_NE(FileName, "");
    const std::string Whole = ReadFileBytes(FileName);
    TBitmap Bitmap = MakeRaster({"#"});
    const TBitmap Before = Bitmap;
    // One capture spans all cuts of a case. It has to be taken back before the next case, because
    // gtest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    // The step grows with the size: cuts to 0 to 8 bytes are tried one by one, then 10, 12 and so
    // on by about an eighth, which is dense in the header and sparse in the tiles. Cuts that lose
    // just one or two bytes, no more than the two-byte end marker of the code stream, are left
    // out.
    for (size_t Size = 0; Size + 2 < Whole.size(); Size += 1 + Size / 8) {
      const std::vector<uint8_t> Part(Whole.begin(), Whole.begin() + static_cast<ptrdiff_t>(Size));
      try {
        DecodeJp2(Part, Bitmap);
        ADD_FAILURE() << "loaded " << Size << " of " << Whole.size() << " bytes";
      } catch (const EImageFileError& Error) {
        EXPECT_TRUE(std::string(Error.what()).starts_with("JPEG 2000 image is not valid: "))
            << Error.what();
      }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Bitmap, Before);
  }
}

TEST(Jp2FileTest, RefusesWhatIsNoJpeg2000File) {
  TBitmap Bitmap;
  // An empty input, the two-byte marker that opens a code stream with nothing after it, and the
  // start of a Windows bitmap must all get the same message.
  for (const std::vector<uint8_t>& Bytes :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{0xFF, 0x4F}, std::vector<uint8_t>{'B', 'M'}}) {
    try {
      DecodeJp2(Bytes, Bitmap);
      ADD_FAILURE() << "loaded";
    } catch (const EImageFileError& Error) {
      EXPECT_EQ(std::string(Error.what()),
                "JPEG 2000 image is not valid: it is not a JPEG 2000 file");
    }
  }
}

}  // namespace
