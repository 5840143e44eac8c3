/*
 * Tests the file functions that pick an image format by extension, together with the plain text
 * listing of pixels. Most tests work in a temporary folder: they save or plant a file, call
 * SaveImageFile or LoadImageFile, then compare exact bytes or bitmaps. Two promises recur: a
 * failed load leaves the caller's bitmap as it was, and a failed save leaves the old file and no
 * extra one. A missing file is a plain false, while unreadable content is an exception. The last
 * tests replay small inputs that declare enormous pictures.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "ByteText.h"
#include "FileFaults.h"
#include "FileIo.h"
#include "KavroGraph.h"
#include "RasterArt.h"
#include "TempDir.h"

namespace {

struct TExtCase {
  const char* Name;
  const char* Ext;
};

class ExtractFileExtLowerTest : public testing::TestWithParam<TExtCase> {};

// The slash, the backslash and the colon all count as delimiters, whatever the platform. A dot
// before the last of them belongs to a folder or drive, so "a.b:c" has no extension, while
// "dir/.hidden" is all extension. The result keeps its dot and is in lower case.
TEST_P(ExtractFileExtLowerTest, TakesTheLastDotAfterTheLastDelimiter) {
  EXPECT_EQ(ExtractFileExtLower(GetParam().Name), GetParam().Ext);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExtractFileExtLowerTest,
    testing::Values(TExtCase{"IMAGE.JPEG", ".jpeg"}, TExtCase{"image.Jpg", ".jpg"},
                    TExtCase{"image.jfif", ".jfif"}, TExtCase{"scan", ""},
                    TExtCase{"/home/u/scans.new/image", ""}, TExtCase{"C:\\scans.new\\image", ""},
                    TExtCase{"d:x.gif", ".gif"}, TExtCase{"a.b:c", ""},
                    TExtCase{"archive.tar.GZ", ".gz"}, TExtCase{"dir/.hidden", ".hidden"}));

TEST(AsciiDatTest, WritesOneLinePerPixelByteExact) {
  TTempDir Dir;
  const TBitmap Bitmap = MakeRaster({".#", "#."});
  ASSERT_EQ(SaveAsciiDat(Bitmap, Dir.File("x.dat"), " "), 0);
  // Each line is X, Y and the pixel's byte, ended by CR LF, with X running fastest. The top right
  // '#' of this picture is therefore the second line, "1 0 1".
  EXPECT_EQ(ReadFileBytes(Dir.File("x.dat")), "0 0 0\r\n1 0 1\r\n0 1 1\r\n1 1 0\r\n");
}

TEST(AsciiDatTest, WritesRawBytesWithTheGivenSeparator) {
  TTempDir Dir;
  // No palette is set here, so the 255 expected below must be the stored byte and not a colour
  // looked up from it.
  TBitmap Bitmap(1, 1, TPixelFormat::pf8bit);
  Bitmap.ScanLine(0)[0] = 255;
  ASSERT_EQ(SaveAsciiDat(Bitmap, Dir.File("a.dat"), " "), 0);
  EXPECT_EQ(ReadFileBytes(Dir.File("a.dat")), "0 0 255\r\n");
  ASSERT_EQ(SaveAsciiDat(MakeRaster({"..#"}), Dir.File("b.dat"), ", "), 0);
  EXPECT_EQ(ReadFileBytes(Dir.File("b.dat")), "0, 0, 0\r\n1, 0, 0\r\n2, 0, 1\r\n");
}

TEST(AsciiDatTest, RefusesEmptyAndNonEightBitBitmapsWithoutTouchingTheFile) {
  TTempDir Dir;
  const std::string Name = Dir.File("keep.dat");
  WriteFileBytes(Name, "old");
  // The pixel format is checked before the size: a default bitmap is both empty and not 8-bit, and
  // gives 2. Code 1 is left for an 8-bit bitmap without pixels, and 0 means that the file was
  // written.
  EXPECT_EQ(SaveAsciiDat(TBitmap(), Name, " "), 2);  // a new bitmap is not 8-bit either
  EXPECT_EQ(SaveAsciiDat(TBitmap(0, 0, TPixelFormat::pf8bit), Name, " "), 1);
  EXPECT_EQ(SaveAsciiDat(TBitmap(2, 2, TPixelFormat::pf24bit), Name, " "), 2);
  EXPECT_EQ(ReadFileBytes(Name), "old");
}

TEST(SaveImageFileTest, DatExtensionWritesTheListingAndEmptyBitmapWritesNothing) {
  TTempDir Dir;
  SaveImageFile(MakeRaster({"#.#", ".#."}), Dir.File("x.DAT"));
  EXPECT_EQ(ReadFileBytes(Dir.File("x.DAT")),
            "0 0 1\r\n1 0 0\r\n2 0 1\r\n0 1 0\r\n1 1 1\r\n2 1 0\r\n");
  // Saving an empty bitmap is silently skipped for each of these formats; an exception would fail
  // the test.
  for (const char* Name : {"e.bmp", "e.jpg", "e.gif", "e.dat"}) {
    SaveImageFile(TBitmap(), Dir.File(Name));
    EXPECT_FALSE(std::filesystem::exists(Dir.File(Name))) << Name;
  }
  // SaveImageFile does not pass on the refusal code for a 24-bit listing, so a caller gets neither
  // a file nor an error.
  SaveImageFile(TBitmap(3, 3, TPixelFormat::pf24bit), Dir.File("c.dat"));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("c.dat")));
}

TEST(LoadImageFileTest, MissingFileOrFolderReturnsFalseAndLeavesTheBitmap) {
  TTempDir Dir;
  TBitmap Bitmap = MakeRaster({"#."});
  const TBitmap Before = Bitmap;
  EXPECT_FALSE(LoadImageFile(Dir.File("none.bmp"), Bitmap));
  // A folder is treated like a missing file: the result is false and nothing is thrown.
  EXPECT_FALSE(LoadImageFile(Dir.Path(), Bitmap));
  EXPECT_EQ(Bitmap, Before);
}

TEST(LoadImageFileTest, BrokenFileRaisesTheReadersErrorAndLeavesTheBitmap) {
  TTempDir Dir;
  WriteFileBytes(Dir.File("broken.bmp"), "not a bitmap at all");
  // This is exactly what saving a single '#' pixel as .dat writes. Listings can be saved but not
  // loaded, so even a correct one raises an error.
  WriteFileBytes(Dir.File("broken.dat"), "0 0 1\r\n");
  TBitmap Bitmap = MakeRaster({"#."});
  const TBitmap Before = Bitmap;
  EXPECT_THROW(LoadImageFile(Dir.File("broken.bmp"), Bitmap), EImageFileError);
  EXPECT_THROW(LoadImageFile(Dir.File("broken.dat"), Bitmap), EImageFileError);
  EXPECT_EQ(Bitmap, Before);
}

TEST(AtomicSaveTest, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TTempDir Dir;
  TBitmap Big(64, 64, TPixelFormat::pf8bit);
  Big.SetPalette({{0, 0, 0}, {255, 255, 255}});
  for (const char* Name : {"old.dat", "old.bmp", "old.jpg", "old.gif"}) {
    const std::string Path = Dir.File(Name);
    WriteFileBytes(Path, "precious old content");
    // The helper must report that the save threw while the size limit of 16 was in force. A writer
    // that opened the target directly would already have destroyed the old content by then.
    EXPECT_TRUE(ThrowsUnderFileSizeLimit([&] { SaveImageFile(Big, Path); }, 16)) << Name;
    EXPECT_EQ(ReadFileBytes(Path), "precious old content") << Name;
  }
  // Four files were planted, so a fifth entry would be a leftover temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 4);
}

TEST(AtomicSaveTest, MissingFolderIsReportedAsCannotCreate) {
  TTempDir Dir;
  const std::string Name = Dir.File("no/such/folder/x.dat");
  try {
    SaveImageFile(MakeRaster({"#"}), Name);
    FAIL() << "no error";
  } catch (const EImageFileError& Error) {
    // The message must name the path the caller gave, not that of a temporary file.
    EXPECT_EQ(std::string(Error.what()), "Cannot create file " + Name);
  }
}

TEST(AtomicSaveTest, ReplacedFileKeepsItsPermissions) {
  TTempDir Dir;
  const std::string Name = Dir.File("perm.dat");
  WriteFileBytes(Name, "x");
  ::chmod(Name.c_str(), 0640);
  // The mode is set explicitly beforehand, because the mode of a new file depends on the umask. A
  // save that puts a new file in the old one's place has to carry 0640 over.
  SaveImageFile(MakeRaster({"#"}), Name);
  struct stat Info {};
  ASSERT_EQ(::stat(Name.c_str(), &Info), 0);
  // st_mode also holds the file type, so only the permission bits are compared.
  EXPECT_EQ(Info.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFileBytes(Name), "0 0 1\r\n");
}

// ---- The file functions on top of the byte-level codecs ----

struct TCodecCase {
  const char* Name;
  const char* Extension;
  // Plain function pointers: codecs with the right signature are used directly, and the JPEG ones,
  // which take options, are wrapped in lambdas without captures.
  std::vector<uint8_t> (*Encode)(const TBitmap&);
  void (*Decode)(std::span<const uint8_t>, TBitmap&);
};

// A noisy 8-bit picture whose files span several of the steps in which a load gives back the
// memory of a mapped file, so that the whole file is read through that path.
TBitmap MakeNoise() {
  TBitmap Bitmap(3000, 2000, TPixelFormat::pf8bit);
  TPalette Palette(256);
  // The casts keep the low byte, so entry 100 is (100, 188, 155), as 700 - 2 * 256 = 188. All 256
  // entries are filled because the noise below uses every byte value as an index.
  for (size_t I = 0; I < Palette.size(); ++I)
    Palette[I] = {static_cast<uint8_t>(I), static_cast<uint8_t>(I * 7), static_cast<uint8_t>(~I)};
  Bitmap.SetPalette(Palette);
  uint32_t Seed = 2024;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      Seed = Seed * 1103515245u + 12345u;
      Bitmap.ScanLine(Y)[X] = static_cast<uint8_t>(Seed >> 24);
    }
  return Bitmap;
}

class FileCodecTest : public testing::TestWithParam<TCodecCase> {};

TEST_P(FileCodecTest, SaveWritesTheEncodedBytesAndLoadGivesTheirDecoding) {
  const TCodecCase& C = GetParam();
  // Built once and shared by all the formats, as filling six million pixels for each would be
  // slow.
  static const TBitmap Noise = MakeNoise();
  TTempDir Dir;
  const std::string Name = Dir.File(std::string("noise") + C.Extension);
  SaveImageFile(Noise, Name);
  const std::vector<uint8_t> Encoded = C.Encode(Noise);
  // Guards the purpose of the test: if the picture compressed well, the file would be too short to
  // exercise the stepwise reading.
  ASSERT_GT(Encoded.size(), 5'000'000u);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of data.
  EXPECT_TRUE(ReadFileBytes(Name) == AsText(Encoded));

  TBitmap FromBytes;
  C.Decode(Encoded, FromBytes);
  TBitmap FromFile;
  ASSERT_TRUE(LoadImageFile(Name, FromFile));
  // The loaded picture is compared with the decoded bytes rather than with Noise, since JPEG does
  // not give back the original pixels.
  EXPECT_TRUE(FromFile == FromBytes);
  EXPECT_EQ(FromFile.Width(), Noise.Width());
}

INSTANTIATE_TEST_SUITE_P(Formats, FileCodecTest,
                         testing::Values(TCodecCase{"Bmp", ".bmp", EncodeBmp, DecodeBmp},
                                         TCodecCase{
                                             "Jpeg", ".jpg",
                                             [](const TBitmap& B) { return EncodeJpeg(B, false); },
                                             [](std::span<const uint8_t> Bytes, TBitmap& B) {
                                               // These must match the options LoadImageFile uses
                                               // for a .jpg file, or the two decodings would
                                               // differ.
                                               DecodeJpeg(Bytes, B, TJpegPixelFormat::jf24Bit,
                                                          false);
                                             }},
                                         TCodecCase{"Gif", ".gif", EncodeGif, DecodeGif}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(FormatMessageTest, ReplacesThePlaceholder) {
  EXPECT_EQ(FormatMessage(kMsgCannotOpen, "a.bmp"), "Cannot open file a.bmp");
  EXPECT_EQ(FormatMessage(kMsgJpegError, "42"), "JPEG error #42");
}

}  // namespace

namespace {

// Found by fuzzing: an arithmetic-coded header declaring 16434 by 29440 pixels in 224 bytes made
// the decoder invent half a billion pixels.
TEST(LoadImageFileTest, JpegDeclaringMorePixelsThanItsDataCanCodeIsRefused) {
  TBitmap Bitmap = MakeRaster({"#."});
  const TBitmap Before = Bitmap;
  try {
    LoadImageFile(SourceDir() + "/fuzz/corpus/jpeg/regression-arithmetic-huge-declared-size.jpg",
                  Bitmap);
    // Also reached when the sample is absent, because LoadImageFile then returns false without
    // throwing.
    FAIL() << "no error";
  } catch (const EImageFileError& Error) {
    EXPECT_NE(std::string(Error.what()).find("cannot be coded in 224 bytes"), std::string::npos);
  }
  EXPECT_EQ(Bitmap, Before);
}

// Found by fuzzing: 31 bytes whose empty first frame, placed far off the screen, made a canvas of
// a billion pixels.
TEST(LoadImageFileTest, GifWithAnEmptyFirstFrameIsRefused) {
  TBitmap Bitmap;
  // The inner handler checks the text and rethrows, so that EXPECT_THROW can still check the type.
  EXPECT_THROW(
      {
        try {
          LoadImageFile(SourceDir() + "/fuzz/corpus/gif/regression-empty-frame-huge-canvas.gif",
                        Bitmap);
        } catch (const EImageFileError& Error) {
          EXPECT_STREQ(Error.what(), "GIF image is not valid: its first frame is empty");
          throw;
        }
      },
      EImageFileError);
  EXPECT_TRUE(Bitmap.Empty());
}

}  // namespace
