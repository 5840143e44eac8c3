/*
 * Tests the reading and writing of TIFF images by comparing them with results from other software.
 * Tables of cases name corpus files, or layouts that libtiff, GDAL or tiffcp writes into a
 * temporary directory; the file is then loaded through LoadImageFile, DecodeTiff or both, and
 * compared pixel by pixel with libtiff's RGBA decoding or with GDAL's bands. Refusal tests look at
 * the exception's type or text, and several also require that the bitmap keeps its old content and
 * that nothing reaches standard error. Saving is tested by reading the tags back with libtiff and
 * loading the file again. libtiff's error and warning handlers are shared by the whole process,
 * and the helpers that switch them off do not restore them.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CommandCapture.h"
#include "FileFaults.h"
#include "KavroGraph.h"
#include "PatternBitmap.h"
#include "RasterArt.h"
#include "TempDir.h"

namespace {

std::string CorpusDir() {
  return SourceDir() + "/tests/data/tiff";
}

// Copies the characters into unsigned bytes, the form in which DecodeTiff takes a file held in
// memory.
std::vector<uint8_t> FileBytes(const std::string& FileName) {
  const std::string Text = ReadFileBytes(FileName);
  return {Text.begin(), Text.end()};
}

// What libtiff's own RGBA interface shows for a file, drawn over white; empty when it refuses.
// Its colours come multiplied by alpha, except for gray with unassociated alpha.
std::vector<TRGBColor> RgbaReference(const std::string& FileName, uint32_t& Width,
                                     uint32_t& Height) {
  // Without handlers libtiff prints nothing, so a file it refuses shows up only as an empty result
  // here.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* Tif = TIFFOpen(FileName.c_str(), "r");
  if (!Tif) return {};
  TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &Width);
  TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &Height);
  uint16_t Photometric = 0;
  uint16_t ExtraCount = 0;
  const uint16_t* Extra = nullptr;
  TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &Photometric);
  // The two gray photometrics are 0 (min-is-white) and 1 (min-is-black), so one comparison covers
  // both. TIFFGetField returns 1 only when the tag is there, and the && order keeps Extra from
  // being read while it is still null.
  const bool Unassociated = Photometric <= PHOTOMETRIC_MINISBLACK &&
                            TIFFGetField(Tif, TIFFTAG_EXTRASAMPLES, &ExtraCount, &Extra) == 1 &&
                            ExtraCount > 0 && Extra[0] == EXTRASAMPLE_UNASSALPHA;
  // The cast makes the product a size_t; two 32-bit factors would wrap for a large image and leave
  // the raster too small for what libtiff writes into it.
  std::vector<uint32_t> Raster(static_cast<size_t>(Width) * Height);
  // Top-left orientation puts the first image row first, so pixel X, Y is at Y * Width + X. The
  // last argument makes libtiff stop at the first error, so a damaged file counts as refused
  // instead of giving a partly filled raster.
  const bool Read =
      TIFFReadRGBAImageOriented(Tif, Width, Height, Raster.data(), ORIENTATION_TOPLEFT, 1) == 1;
  TIFFClose(Tif);
  if (!Read) return {};
  std::vector<TRGBColor> Colors;
  for (const uint32_t P : Raster) {
    // Draws one channel over white. With unassociated alpha, C = 100 and A = 128 give (12800 +
    // 32385 + 127) / 255 = 177, where the 127 rounds to nearest. With colours already multiplied
    // by alpha, the same pixel has C = 50, and 50 + 255 - 128 is again 177.
    const auto Over = [A = TIFFGetA(P), Unassociated](uint32_t C) {
      if (Unassociated) return static_cast<uint8_t>((C * A + 255 * (255 - A) + 127) / 255);
      // A premultiplied colour should not exceed its alpha, but a file can hold such a pixel; the
      // limit of 255 keeps the sum from wrapping to a dark value.
      return static_cast<uint8_t>(std::min<uint32_t>(255, C + 255 - A));
    };
    Colors.push_back({Over(TIFFGetR(P)), Over(TIFFGetG(P)), Over(TIFFGetB(P))});
  }
  return Colors;
}

// Tolerance is 1 for files with 16-bit samples or colour maps: libtiff's RGBA interface takes
// the high byte of a 16-bit gray sample and truncates colour maps, where our reader rounds.
void ExpectMatchesReference(const TBitmap& Bitmap, const std::string& ReferenceFile,
                            int Tolerance = 0) {
  uint32_t Width = 0;
  uint32_t Height = 0;
  const std::vector<TRGBColor> Reference = RgbaReference(ReferenceFile, Width, Height);
  // An ASSERT returns from this function only: the failure is recorded, but the calling test goes
  // on with its next line.
  ASSERT_FALSE(Reference.empty()) << "libtiff cannot show " << ReferenceFile;
  ASSERT_EQ(static_cast<uint32_t>(Bitmap.Width()), Width);
  ASSERT_EQ(static_cast<uint32_t>(Bitmap.Height()), Height);
  // Both bytes are promoted to int before the subtraction, so the difference can be negative and
  // abs sees its true size.
  const auto Near = [Tolerance](uint8_t A, uint8_t B) { return std::abs(A - B) <= Tolerance; };
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      const TRGBColor Got = Bitmap.PixelColor(X, Y);
      const TRGBColor Want = Reference[static_cast<size_t>(Y) * Width + X];
      ASSERT_TRUE(Near(Got.R, Want.R) && Near(Got.G, Want.G) && Near(Got.B, Want.B))
          << "pixel " << X << ", " << Y << ": " << int(Got.R) << " " << int(Got.G) << " "
          << int(Got.B) << " for " << int(Want.R) << " " << int(Want.G) << " " << int(Want.B);
    }
}

// ---- The libtiff test images and the CCITT set ----

// Refused: the file is broken, or a layout libtiff cannot decode; NotRead: a valid file whose
// samples are of a kind that is not read.
enum class TOutcome { Loads, Refused, NotRead };

// One row per corpus file. Note has two uses, depending on Outcome: a path below tests/data/tiff
// for a file that loads, and plain explanation, which the test does not read, for the others.
struct TCorpusCase {
  const char* File;  // under tests/data/tiff
  TOutcome Outcome;
  // For a file that loads: the file whose RGBA decoding it must match ("" for itself).
  // For a refused file or one not read: why refusing it is right.
  const char* Note;
  TPixelFormat Format = TPixelFormat::pfDevice;  // checked unless pfDevice
  int Tolerance = 0;                             // see ExpectMatchesReference
};

// TheTableCoversEveryFile compares the number of rows with the number of files on disk, so a file
// added to the corpus needs a row here. Files in a refs directory get none; they serve only as
// references named in Note.
constexpr TCorpusCase kCorpus[] = {
    {"libtiff/32bpp-None.tiff", TOutcome::Loads, ""},
    {"libtiff/32bpp-None-jpeg.tiff", TOutcome::Loads, ""},
    {"libtiff/custom_dir_EXIF_GPS.tiff", TOutcome::Loads, ""},
    {"libtiff/deflate-last-strip-extra-data.tiff", TOutcome::Loads,
     "libtiff/refs/o-deflate-last-strip-extra-data.tiff"},
    {"libtiff/logluv-3c-16b.tiff", TOutcome::Loads, ""},
    {"libtiff/lzw-single-strip.tiff", TOutcome::Loads, ""},
    {"libtiff/minisblack-1c-16b.tiff", TOutcome::Loads, "", TPixelFormat::pf8bit, 1},
    {"libtiff/minisblack-1c-8b.tiff", TOutcome::Loads, "", TPixelFormat::pf8bit},
    // Gray and alpha in separate planes, composited to gray.
    {"libtiff/minisblack-2c-8b-alpha.tiff", TOutcome::Loads, "", TPixelFormat::pf8bit},
    {"libtiff/miniswhite-1c-1b.tiff", TOutcome::Loads, "", TPixelFormat::pf1bit},
    {"libtiff/ojpeg_chewey_subsamp21_multi_strip.tiff", TOutcome::Loads, ""},
    {"libtiff/ojpeg_single_strip_no_rowsperstrip.tiff", TOutcome::Loads, ""},
    {"libtiff/ojpeg_zackthecat_subsamp22_single_strip.tiff", TOutcome::Loads, ""},
    {"libtiff/palette-1c-1b.tiff", TOutcome::Loads, "", TPixelFormat::pf1bit},
    {"libtiff/palette-1c-4b.tiff", TOutcome::Loads, "", TPixelFormat::pf4bit, 1},
    {"libtiff/palette-1c-8b.tiff", TOutcome::Loads, "", TPixelFormat::pf8bit, 1},
    {"libtiff/quad-lzw-compat.tiff", TOutcome::Loads, ""},
    {"libtiff/quad-tile.jpg.tiff", TOutcome::Loads, ""},
    {"libtiff/rgb-3c-16b.tiff", TOutcome::Loads, "", TPixelFormat::pf24bit, 1},
    {"libtiff/rgb-3c-8b.tiff", TOutcome::Loads, "", TPixelFormat::pf24bit},
    {"libtiff/test_float64_predictor2_be_lzw.tif", TOutcome::NotRead,
     "64-bit floating-point samples: no pixel format of ours, and libtiff's RGBA interface "
     "refuses them too"},
    {"libtiff/test_float64_predictor2_le_lzw.tif", TOutcome::NotRead,
     "64-bit floating-point samples, as above"},
    {"libtiff/test_ifd_loop_subifd.tif", TOutcome::Loads, ""},
    {"libtiff/test_ifd_loop_to_first.tif", TOutcome::Loads, ""},
    {"libtiff/test_ifd_loop_to_self.tif", TOutcome::Loads, ""},
    {"libtiff/test_two_ifds.tif", TOutcome::Loads, ""},
    // The suite's expected outputs of these two come from a later libtiff; the decoder of
    // libtiff 4.5 fails on every strip (its RGBA interface too), so they are refused.
    {"libtiff/testfax3_bug54_1dnoEOL.tif", TOutcome::Refused,
     "Group 3 without end-of-line codes: libtiff 4.5 cannot decode it"},
    {"libtiff/testfax3_bug_513.tiff", TOutcome::Refused,
     "Modified Huffman rows that overflow the line: libtiff 4.5 cannot decode it"},
    {"libtiff/testfax4.tiff", TOutcome::Loads, "libtiff/refs/o-testfax4.tiff",
     TPixelFormat::pf1bit},
    {"libtiff/tiff_with_subifd_chain.tif", TOutcome::Loads, ""},
    {"libtiff/webp_lossless_rgba_alpha_fully_opaque.tif", TOutcome::Loads, ""},
    {"libtiff/miniswhite-1c-1b.g3", TOutcome::Refused, "a raw Group 3 stream, not a TIFF file"},
    {"ccitt-twelvemonkeys/CCITT-G4-300dpi-StripByteCounts0.tif", TOutcome::Loads, ""},
    {"ccitt-twelvemonkeys/CCITTgetNextChangingElement.tif", TOutcome::Loads, ""},
    {"ccitt-twelvemonkeys/G32DS.tif", TOutcome::Loads, ""},
    {"ccitt-twelvemonkeys/ccitt-too-many-changes.tif", TOutcome::Loads, ""},
    {"ccitt-twelvemonkeys/ccitt_tolessrows.tif", TOutcome::Loads, ""},
    {"ccitt-twelvemonkeys/fivepages-scan-causingerrors.tif", TOutcome::Loads, ""},
    {"ccitt-twelvemonkeys/g3aoe.tif", TOutcome::Loads, ""},
    {"ccitt-twelvemonkeys/group3_1d.tif", TOutcome::Loads, "", TPixelFormat::pf1bit},
    {"ccitt-twelvemonkeys/group3_1d_fill.tif", TOutcome::Loads, ""},
    {"ccitt-twelvemonkeys/group3_2d.tif", TOutcome::Loads, ""},
    {"ccitt-twelvemonkeys/group3_2d_fill.tif", TOutcome::Loads, ""},
    {"ccitt-twelvemonkeys/group3_2d_lsb2msb.tif", TOutcome::Loads, ""},
    {"ccitt-twelvemonkeys/group4.tif", TOutcome::Loads, "", TPixelFormat::pf1bit},
    {"ccitt-twelvemonkeys/incorrect-compression-rle-as-g3.tif", TOutcome::Refused,
     "Group 3 by its tag but Modified Huffman data: libtiff cannot decode it, and guessing "
     "another compression than the file names is not done"},
    {"ccitt-twelvemonkeys/pixtiff-17-tiff-binary-ccitt-group3.tif", TOutcome::Loads,
     "ccitt-twelvemonkeys/pixtiff-58-plexustiff-binary-ccitt-group4.tif"},
    {"ccitt-twelvemonkeys/pixtiff-58-plexustiff-binary-ccitt-group4.tif", TOutcome::Loads, ""},
    {"ccitt-twelvemonkeys/test-single-gray-compression-type-2.tiff", TOutcome::Loads, ""},
};

class TiffCorpusTest : public testing::TestWithParam<TCorpusCase> {};

// Decodes the file from memory and follows one of two paths. A file that loads goes on to the
// format check and the comparison with libtiff; a refused one must throw EImageFileError with the
// wording that belongs to its outcome, and the test ends after the checks on the bitmap and on
// standard error.
TEST_P(TiffCorpusTest, LoadsAsLibtiffShowsItOrIsRefused) {
  const TCorpusCase& Case = GetParam();
  const std::string FileName = CorpusDir() + "/" + Case.File;
  // The bitmap starts with a small picture instead of empty, so that a failed decode which cleared
  // or half filled it would differ from Before.
  TBitmap Bitmap = MakeRaster({"#."});
  const TBitmap Before = Bitmap;
  testing::internal::CaptureStderr();
  try {
    DecodeTiff(FileBytes(FileName), Bitmap);
    EXPECT_EQ(Case.Outcome, TOutcome::Loads) << "loaded";
  } catch (const EImageFileError& Error) {
    const std::string Message = Error.what();
    EXPECT_NE(Case.Outcome, TOutcome::Loads) << Message;
    // The two kinds of refusal are told apart by their text: a broken or undecodable file has a
    // fixed beginning, while a valid file with samples of an unread kind has a fixed ending.
    if (Case.Outcome == TOutcome::Refused) {
      EXPECT_TRUE(Message.starts_with("TIFF image is not valid: ")) << Message;
    } else {
      EXPECT_TRUE(Message.ends_with(" are not read")) << Message;
    }
    EXPECT_EQ(Bitmap, Before);
  }
  // Anything libtiff printed during the decode would appear here; its complaints have to arrive in
  // the exception, not on the console.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Refused files have no pixels to compare, and their Note is not a file name.
  if (Case.Outcome != TOutcome::Loads) return;
  if (Case.Format != TPixelFormat::pfDevice) {
    EXPECT_EQ(Bitmap.PixelFormat(), Case.Format);
  }
  ExpectMatchesReference(Bitmap, *Case.Note ? CorpusDir() + "/" + Case.Note : FileName,
                         Case.Tolerance);
}

// Test names may hold only letters, digits and underscores, so quad-tile.jpg.tiff becomes
// quad_tile_jpg_tiff. The directory is not part of the name, so two files of the same name in
// different corpus directories would clash.
INSTANTIATE_TEST_SUITE_P(Files, TiffCorpusTest, testing::ValuesIn(kCorpus), [](const auto& Info) {
  std::string Name = std::filesystem::path(Info.param.File).filename();
  for (char& C : Name)
    if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
  return Name;
});

// Compares counts, not names: a row whose file is missing shows up in the parameterized test,
// while a file without a row shows up here.
TEST(TiffCorpusTest, TheTableCoversEveryFile) {
  size_t Count = 0;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(CorpusDir())) {
    const std::string Ext = Entry.path().extension();
    // Other files in the corpus directories, such as notes, are not counted. The .g3 stream is,
    // because the table has a row for it as a refused file.
    if (Ext != ".tif" && Ext != ".tiff" && Ext != ".g3") continue;
    if (Entry.path().parent_path().filename() == "refs") continue;
    ++Count;
  }
  EXPECT_EQ(Count, std::size(kCorpus));
}

TEST(TiffFileTest, KeepsTheOneBitPhotometricInATwoEntryPalette) {
  TBitmap Bitmap;
  ASSERT_TRUE(LoadImageFile(CorpusDir() + "/ccitt-twelvemonkeys/group4.tif", Bitmap));
  ASSERT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf1bit);
  // Index 0 is white and index 1 black, as min-is-white means. The reader expresses the
  // photometric through the palette and leaves the bits as stored, which the loop below checks by
  // expecting index 1 for the black pixels.
  EXPECT_EQ(Bitmap.Palette(), (TPalette{{255, 255, 255}, {0, 0, 0}}));  // min-is-white
  // The test image: a vertical line with a foot, black on white.
  const TRasterArt Expected{"...#..", "...#..", "...#..", "..##.."};
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 6; ++X)
      EXPECT_EQ(GetPaletteIndex(Bitmap.ScanLine(Y), X, 1), Expected[Y][X] == '#' ? 1 : 0);
}

// ---- Files written here with libtiff, for the layouts the readers must handle ----

struct TWriteCase {
  const char* Name;
  uint16_t Bits;
  uint16_t Samples;
  uint16_t Photometric;
  uint16_t Compression;
  TPixelFormat Expected = TPixelFormat::pfDevice;  // pfDevice: none, the file is refused
  // Selects tiles of 16 by 16 pixels; otherwise WriteCaseFile writes strips of 8 rows.
  bool Tiled = false;
  // Stores each sample in a plane of its own instead of side by side within the pixel.
  bool Separate = false;
  bool BigTiff = false;
  bool ReversedFillOrder = false;
  uint16_t Extra = EXTRASAMPLE_UNSPECIFIED;  // kind of the extra sample, when there is one
  // WriteCaseFile sets the tag only for another value than this, so files of unsigned samples
  // leave it to the format's default.
  uint16_t SampleFormat = SAMPLEFORMAT_UINT;
};

// Neither size is a multiple of 8 or 16, so edges are exercised: a 1-bit row of 45 pixels ends
// inside its sixth byte, the last tile column holds 13 pixels, the last tile row 5 rows, and the
// fifth strip 5 rows instead of 8.
constexpr uint32_t kWidth = 45;
constexpr uint32_t kHeight = 37;

// Writes a kWidth by kHeight image of the case's layout with a busy pattern of samples; for
// two pages, a second, smaller page follows.
void WriteCaseFile(const std::string& FileName, const TWriteCase& Case, bool TwoPages = false) {
  // Mode "w8" makes libtiff write BigTIFF, with 64-bit offsets; "w" writes the classic format.
  TIFF* Tif = TIFFOpen(FileName.c_str(), Case.BigTiff ? "w8" : "w");
  ASSERT_NE(Tif, nullptr);
  for (int Page = 0; Page < (TwoPages ? 2 : 1); ++Page) {
    // The shift leaves the first page at 45 by 37 and makes the second 22 by 18, so a test can
    // tell from the width which page was loaded.
    const uint32_t Width = kWidth >> Page;
    const uint32_t Height = kHeight >> Page;
    TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, Width);
    TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, Height);
    TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, Case.Bits);
    TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, Case.Samples);
    TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, Case.Photometric);
    // This has to come before the JPEG quality below: that is a setting of the codec, and libtiff
    // knows it only once the compression is chosen.
    TIFFSetField(Tif, TIFFTAG_COMPRESSION, Case.Compression);
    TIFFSetField(Tif, TIFFTAG_PLANARCONFIG,
                 Case.Separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (Case.ReversedFillOrder) TIFFSetField(Tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    if (Case.SampleFormat != SAMPLEFORMAT_UINT)
      TIFFSetField(Tif, TIFFTAG_SAMPLEFORMAT, Case.SampleFormat);
    if (Case.Compression == COMPRESSION_JPEG) TIFFSetField(Tif, TIFFTAG_JPEGQUALITY, 90);
    // The default subsampling is 2 by 2, which stores chroma for blocks of pixels. With 1 by 1
    // every pixel has its own three samples, which is the layout of the rows built below.
    if (Case.Photometric == PHOTOMETRIC_YCBCR) TIFFSetField(Tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    const bool Gray =
        Case.Photometric == PHOTOMETRIC_MINISBLACK || Case.Photometric == PHOTOMETRIC_MINISWHITE;
    // The number of samples that the photometric itself uses: 4 for CMYK, 1 for gray, 3 for the
    // rest. A sample beyond these must be declared in the extra-samples tag. One entry is written,
    // so a case may have at most one such sample.
    const uint16_t Colors = Case.Photometric == PHOTOMETRIC_SEPARATED ? 4 : Gray ? 1 : 3;
    if (Case.Samples > Colors && Case.Photometric != PHOTOMETRIC_PALETTE) {
      const uint16_t Extra = Case.Extra;
      TIFFSetField(Tif, TIFFTAG_EXTRASAMPLES, 1, &Extra);
    }
    if (Case.Photometric == PHOTOMETRIC_PALETTE) {
      // A colour map has one entry for each possible sample value, 8 for 3 bits and 65536 for 16.
      // libtiff works out the length from the bits per sample, so that tag must be set before the
      // map is.
      std::vector<uint16_t> Map(size_t{1} << Case.Bits);
      std::vector<uint16_t> Red, Green, Blue;
      // Entry 1, for example, gets the 8-bit levels 37, 254 and 77, stored as 9509, 65278 and
      // 19789. Maps of more than 256 entries repeat the same colours with period 256.
      for (size_t I = 0; I < Map.size(); ++I) {
        // 8-bit levels times 257, as writers store them: exact whether a reader rounds or
        // truncates them back to 8 bits.
        Red.push_back(static_cast<uint16_t>(I * 37 % 256 * 257));
        Green.push_back(static_cast<uint16_t>((255 - I % 256) * 257));
        Blue.push_back(static_cast<uint16_t>(I * 77 % 256 * 257));
      }
      TIFFSetField(Tif, TIFFTAG_COLORMAP, Red.data(), Green.data(), Blue.data());
    }
    if (Case.Tiled) {
      // The TIFF format requires tile sides that are multiples of 16, so this is the smallest
      // tile.
      TIFFSetField(Tif, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(Tif, TIFFTAG_TILELENGTH, 16);
    } else {
      TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, 8);
    }
    // Separate storage turns an RGB image into three planes with one sample per pixel; contiguous
    // storage is one plane with three. The sizes and loops below work from these two numbers and
    // need no further case for the planar layout.
    const uint16_t Planes = Case.Separate ? Case.Samples : 1;
    const uint16_t PerPixel = Case.Separate ? 1 : Case.Samples;
    const uint64_t RowBits = static_cast<uint64_t>(Width) * PerPixel * Case.Bits;
    // Rows begin on a byte boundary, so the bits are rounded up: three 12-bit samples in 45 pixels
    // are 1620 bits, which take 203 bytes with half a byte unused.
    const size_t RowBytes = static_cast<size_t>((RowBits + 7) / 8);
    std::vector<uint8_t> Image(RowBytes * Height * Planes);
    // Each byte depends on its index alone, not on tiles or strips, so the tiled and the stripped
    // file of one layout hold the same samples. TiffLayoutTest relies on this when it compares the
    // two.
    for (size_t I = 0; I < Image.size(); ++I)
      Image[I] = static_cast<uint8_t>(I * 37 + I / 7 + (I * I) % 11);
    if (Case.Compression == COMPRESSION_JPEG)  // smooth enough to survive the JPEG round
      for (size_t I = 0; I < Image.size(); ++I) Image[I] = static_cast<uint8_t>(I % RowBytes);
    if (Case.Tiled) {
      const tmsize_t TileBytes = TIFFTileSize(Tif);
      std::vector<uint8_t> Tile(static_cast<size_t>(TileBytes));
      // Rows in a tile have the tile's full width whatever the image's edge, so this is the step
      // between rows in Tile, while RowBytes is the step in Image.
      const size_t TileRow = static_cast<size_t>(TIFFTileRowSize(Tif));
      for (uint16_t Plane = 0; Plane < Planes; ++Plane)
        for (uint32_t Y = 0; Y < Height; Y += 16)
          for (uint32_t X = 0; X < Width; X += 16) {
            // Tiles at the right and bottom edges are only partly covered by the image; clearing
            // the buffer keeps the previous tile's samples out of the rest.
            std::fill(Tile.begin(), Tile.end(), 0);
            // X is a multiple of 16, so the bits before it are whole bytes at any depth: 32 pixels
            // of one 12-bit sample take exactly 48 bytes. That is why plain byte copies are enough
            // here.
            const size_t Offset = X * PerPixel * Case.Bits / 8;
            // Copies the part of the tile that lies inside the image. For 8-bit RGB at X = 32 the
            // offset is 96 of 135 bytes, so 39 bytes, or 13 pixels, are copied into a tile row of
            // 48 bytes. The condition on Y + R does the same at the bottom.
            for (uint32_t R = 0; R < 16 && Y + R < Height; ++R)
              std::memcpy(Tile.data() + R * TileRow,
                          Image.data() + (Plane * Height + Y + R) * RowBytes + Offset,
                          std::min(TileRow, RowBytes - Offset));
            ASSERT_GE(TIFFWriteTile(Tif, Tile.data(), X, Y, 0, Plane), 0);
          }
    } else {
      // Rows go out in rising order, plane after plane, because libtiff's compressors cannot take
      // the scanlines of a strip out of order.
      for (uint16_t Plane = 0; Plane < Planes; ++Plane)
        for (uint32_t Y = 0; Y < Height; ++Y)
          ASSERT_GE(
              TIFFWriteScanline(Tif, Image.data() + (Plane * Height + Y) * RowBytes, Y, Plane), 0);
    }
    // Finishes the current page and starts an empty directory, which is why the loop sets every
    // tag again for the second page.
    ASSERT_TRUE(TIFFWriteDirectory(Tif));
  }
  TIFFClose(Tif);
}

constexpr uint16_t kBlack = PHOTOMETRIC_MINISBLACK;
constexpr uint16_t kWhite = PHOTOMETRIC_MINISWHITE;
constexpr uint16_t kPalette = PHOTOMETRIC_PALETTE;
constexpr uint16_t kRgb = PHOTOMETRIC_RGB;
constexpr auto pf1 = TPixelFormat::pf1bit;
constexpr auto pf4 = TPixelFormat::pf4bit;
constexpr auto pf8 = TPixelFormat::pf8bit;
constexpr auto pf24 = TPixelFormat::pf24bit;

class TiffLayoutTest : public testing::TestWithParam<TWriteCase> {};

// Loads a file of each layout and compares it with libtiff's view of it; the condition passed as
// tolerance becomes 1 for 16-bit samples and colour maps and 0 otherwise. The same file is then
// decoded from memory, and a tiled layout is also written in strips.
TEST_P(TiffLayoutTest, LoadsAsLibtiffShowsItInTheExpectedFormat) {
  TTempDir Dir;
  const std::string FileName = Dir.File("case.tif");
  WriteCaseFile(FileName, GetParam());
  TBitmap Bitmap;
  ASSERT_TRUE(LoadImageFile(FileName, Bitmap));
  EXPECT_EQ(Bitmap.PixelFormat(), GetParam().Expected);
  // libtiff 4.5's RGBA interface misplaces 16-bit gray samples in tiles cut by the right edge;
  // those cases are checked against the same image in strips below.
  if (!(GetParam().Tiled && GetParam().Bits == 16))
    ExpectMatchesReference(Bitmap, FileName,
                           GetParam().Bits == 16 || GetParam().Photometric == kPalette);
  TBitmap FromBytes;
  // Loading by name and decoding from memory must give equal bitmaps, format and palette included
  // as far as the bitmap's comparison covers them.
  DecodeTiff(FileBytes(FileName), FromBytes);
  EXPECT_EQ(FromBytes, Bitmap);
  if (!GetParam().Tiled) return;
  // The same samples in strips give the same bitmap.
  TWriteCase Strips = GetParam();
  // Only the arrangement changes; depth, compression and planes stay, so a difference between the
  // two bitmaps points at how tiles are put together.
  Strips.Tiled = false;
  WriteCaseFile(Dir.File("strips.tif"), Strips);
  TBitmap FromStrips;
  ASSERT_TRUE(LoadImageFile(Dir.File("strips.tif"), FromStrips));
  EXPECT_EQ(FromStrips, Bitmap);
}

// clang-format off
const TWriteCase kLayouts[] = {
    {"Bilevel_None",           1, 1, kWhite,   COMPRESSION_NONE,          pf1},
    {"Bilevel_PackBits",       1, 1, kBlack,   COMPRESSION_PACKBITS,      pf1},
    {"Bilevel_Lzw",            1, 1, kWhite,   COMPRESSION_LZW,           pf1},
    {"Bilevel_Deflate",        1, 1, kWhite,   COMPRESSION_ADOBE_DEFLATE, pf1},
    {"Bilevel_CcittRle",       1, 1, kWhite,   COMPRESSION_CCITTRLE,      pf1},
    {"Bilevel_Group3",         1, 1, kWhite,   COMPRESSION_CCITTFAX3,     pf1},
    {"Bilevel_Group4",         1, 1, kWhite,   COMPRESSION_CCITTFAX4,     pf1},
    {"Bilevel_Group4_Black",   1, 1, kBlack,   COMPRESSION_CCITTFAX4,     pf1},
    {"Bilevel_Group4_Tiled",   1, 1, kWhite,   COMPRESSION_CCITTFAX4,     pf1, true},
    {"Bilevel_Group4_BigTiff", 1, 1, kWhite,   COMPRESSION_CCITTFAX4,     pf1, false, false, true},
    {"Bilevel_Group4_Lsb",     1, 1, kWhite,   COMPRESSION_CCITTFAX4,     pf1, false, false, false, true},
    {"Bilevel_None_Lsb",       1, 1, kBlack,   COMPRESSION_NONE,          pf1, false, false, false, true},
    {"Gray2",                  2, 1, kBlack,   COMPRESSION_NONE,          pf4},
    {"Gray4_White",            4, 1, kWhite,   COMPRESSION_LZW,           pf4},
    {"Gray8_Lzw",              8, 1, kBlack,   COMPRESSION_LZW,           pf8},
    {"Gray8_White_Deflate",    8, 1, kWhite,   COMPRESSION_ADOBE_DEFLATE, pf8},
    {"Gray8_Tiled_BigTiff",    8, 1, kBlack,   COMPRESSION_LZW,           pf8, true, false, true},
    {"Gray8_Jpeg",             8, 1, kBlack,   COMPRESSION_JPEG,          pf8},
    {"Gray16",                16, 1, kBlack,   COMPRESSION_NONE,          pf8},
    {"Gray16_White_Tiled",    16, 1, kWhite,   COMPRESSION_ADOBE_DEFLATE, pf8, true},
    {"Gray8_Tiled",            8, 1, kBlack,   COMPRESSION_NONE,          pf8, true},
    {"GrayAlpha8",             8, 2, kBlack,   COMPRESSION_NONE,          pf8, false, false, false, false, EXTRASAMPLE_UNASSALPHA},
    {"GrayAlpha8_Associated",  8, 2, kBlack,   COMPRESSION_LZW,           pf8, false, false, false, false, EXTRASAMPLE_ASSOCALPHA},
    {"Palette1",               1, 1, kPalette, COMPRESSION_PACKBITS,      pf1},
    {"Palette2",               2, 1, kPalette, COMPRESSION_NONE,          pf4},
    {"Palette2_Tiled",         2, 1, kPalette, COMPRESSION_LZW,           pf4, true},
    {"Palette4",               4, 1, kPalette, COMPRESSION_LZW,           pf4},
    {"Palette8",               8, 1, kPalette, COMPRESSION_ADOBE_DEFLATE, pf8},
    {"Rgb8",                   8, 3, kRgb,     COMPRESSION_LZW,           pf24},
    {"Rgb8_Tiled",             8, 3, kRgb,     COMPRESSION_NONE,          pf24, true},
    {"Rgb8_Separate",          8, 3, kRgb,     COMPRESSION_LZW,           pf24, false, true},
    {"Rgb16",                 16, 3, kRgb,     COMPRESSION_ADOBE_DEFLATE, pf24},
    {"Rgba8",                  8, 4, kRgb,     COMPRESSION_NONE,          pf24, false, false, false, false, EXTRASAMPLE_UNASSALPHA},
    {"Rgba8_Associated",       8, 4, kRgb,     COMPRESSION_NONE,          pf24, false, false, false, false, EXTRASAMPLE_ASSOCALPHA},
    {"Rgba16",                16, 4, kRgb,     COMPRESSION_LZW,           pf24, false, false, false, false, EXTRASAMPLE_UNASSALPHA},
    {"RgbExtra8",              8, 4, kRgb,     COMPRESSION_NONE,          pf24},
    {"YCbCr_Jpeg",             8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, pf24},
    {"Cmyk8",                  8, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW, pf24},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Layouts, TiffLayoutTest, testing::ValuesIn(kLayouts),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TiffFileTest, AMultiPageFileLoadsItsFirstPage) {
  TTempDir Dir;
  const std::string FileName = Dir.File("pages.tiff");
  // Row 6 of kLayouts is Bilevel_Group4. It is picked by position, so a row inserted before it
  // changes what this test writes.
  WriteCaseFile(FileName, kLayouts[6], true);
  TBitmap Bitmap;
  ASSERT_TRUE(LoadImageFile(FileName, Bitmap));
  // The second page is only 22 pixels wide, so this width shows that the first one was taken.
  // libtiff also stands on the first directory after opening a file, so the reference below is of
  // the same page.
  EXPECT_EQ(Bitmap.Width(), static_cast<int32_t>(kWidth));
  ExpectMatchesReference(Bitmap, FileName);
}

// ---- Every sample depth, judged by GDAL ----

// Files of each depth from 1 to 32 bits made by GDAL (from a raw source of busy samples), by
// the libtiff writer above, or by libtiff's tiffcp from the latter; each must load as GDAL
// reads it, every sample scaled to 8 bits with rounding, colour maps and CMYK taken as for 8 bits.
enum class TMaker { Gdal, Libtiff, Tiffcp };

// For GDAL the file's properties come from two places that have to agree: Layout gives depth,
// sample count and expected colours, while Options makes gdal_translate write the matching
// photometric, alpha and arrangement. A CMYK row, for example, needs both kCmyk and
// PHOTOMETRIC=CMYK.
struct TDepthCase {
  const char* Name;
  TMaker Maker;
  TWriteCase Layout;    // Name, Extra and compression unused for GDAL
  // Goes into the shell command without quotes, so that the shell splits it into separate
  // arguments.
  const char* Options;  // of gdal_translate or tiffcp
};

// The bands of a raw ENVI file that GDAL wrote (Byte, UInt16 or UInt32, band after band).
struct TEnviBands {
  int Bands = 0;
  // With bands stored one after another, the sample of band B at X, Y is at B * width * height + Y
  // * width + X.
  std::vector<uint32_t> Values;  // band after band, row after row
};

// The number after "Key", blanks and "=" on a line of an ENVI header; -1 when there is none.
int HeaderValue(const std::string& Header, const std::string& Key) {
  // The line break in front and the blank behind make this match a whole key at the start of a
  // line, so "bands" is not found inside a longer word. The header's first line cannot match,
  // having no line break before it.
  size_t At = Header.find("\n" + Key + " ");
  if (At == std::string::npos) return -1;
  At = Header.find('=', At);
  // atoi skips the blanks after the sign, so a line "bands   = 3" gives 3.
  return At == std::string::npos ? -1 : std::atoi(Header.c_str() + At + 1);
}

TEnviBands ReadEnvi(const std::string& Raw, const std::string& Header) {
  TEnviBands Envi;
  const std::string Text = ReadFileBytes(Header);
  Envi.Bands = HeaderValue(Text, "bands");
  const int Type = HeaderValue(Text, "data type");
  // ENVI's codes are 1 for bytes, 12 for unsigned 16-bit and 13 for unsigned 32-bit numbers. Size
  // 0 marks any other type, including the -1 of a missing line.
  const size_t Size = Type == 1 ? 1 : Type == 12 ? 2 : Type == 13 ? 4 : 0;
  const std::string Bytes = ReadFileBytes(Raw);
  // Byte order 0 means that the lowest byte comes first, which is what the loop below assumes. A
  // header without the line gives -1 and is turned away too.
  if (Size == 0 || HeaderValue(Text, "byte order") != 0) return {};
  for (size_t I = 0; I + Size <= Bytes.size(); I += Size) {
    uint32_t Value = 0;
    // Goes from the highest byte down, so the bytes 34 12 (hexadecimal) give 0x1234. The cast to
    // an unsigned byte is needed because a negative char would set all the higher bits.
    for (size_t B = Size; B-- > 0;) Value = Value << 8 | static_cast<uint8_t>(Bytes[I + B]);
    Envi.Values.push_back(Value);
  }
  return Envi;
}

// Writes a raw ENVI source of Samples bands of Bits-bit values for gdal_translate.
void WriteEnviSource(const std::string& Raw, const std::string& Header, int Bits, int Samples) {
  // Shallow samples take two bytes as well, since the source only has to hold the values;
  // gdal_translate packs them to the wanted depth.
  const size_t Size = Bits <= 16 ? 2 : 4;
  // Computed in 64 bits because Bits can be 32, and a shift by the full width of a 32-bit number
  // is undefined.
  const uint64_t Mask = (uint64_t{1} << Bits) - 1;
  std::string Bytes;
  const size_t Count = size_t{kWidth} * kHeight * static_cast<size_t>(Samples);
  for (size_t I = 0; I < Count; ++I) {
    // The mask keeps every value within the depth, 0 to 7 for 3 bits, so that GDAL has nothing to
    // clamp when it writes the file with that NBITS.
    const uint64_t Value = (I * 2654435761u + I / 7 * 40503u) & Mask;
    // Lowest byte first, to agree with "byte order = 0" in the header.
    for (size_t B = 0; B < Size; ++B) Bytes += static_cast<char>(Value >> (8 * B));
  }
  WriteFileBytes(Raw, Bytes);
  // The header has to describe exactly what the loop wrote: bands one after another (bsq), no
  // leading bytes, and type 12 or 13 for values of two or four bytes.
  WriteFileBytes(Header, "ENVI\nsamples = " + std::to_string(kWidth) + "\nlines = " +
                             std::to_string(kHeight) + "\nbands = " + std::to_string(Samples) +
                             "\nheader offset = 0\nfile type = ENVI Standard\ndata type = " +
                             (Size == 2 ? "12" : "13") + "\ninterleave = bsq\nbyte order = 0\n");
}

// Makes the case's file; returns the command that failed, or "".
std::string MakeDepthFile(const TDepthCase& Case, const TTempDir& Dir, const std::string& Name) {
  const TWriteCase& Layout = Case.Layout;
  if (Case.Maker == TMaker::Libtiff) {
    WriteCaseFile(Name, Layout);
    return "";
  }
  std::string Command;
  // WriteCaseFile makes the input and tiffcp rearranges it into the tiles, planes or compression
  // given by Options, so the tested file has tiffcp's layout and the samples written here.
  if (Case.Maker == TMaker::Tiffcp) {
    WriteCaseFile(Dir.File("written.tif"), Layout);
    Command =
        "tiffcp " + std::string(Case.Options) + " '" + Dir.File("written.tif") + "' '" + Name + "'";
  } else {
    // The header has the raw file's name with the extension .hdr, which is how GDAL's ENVI driver
    // finds it.
    WriteEnviSource(Dir.File("source.raw"), Dir.File("source.hdr"), Layout.Bits, Layout.Samples);
    // NBITS narrows a sample within GDAL's own type, so the type is the smallest that holds the
    // depth: Byte up to 8 bits, UInt16 up to 16, UInt32 above.
    const char* Type = Layout.Bits <= 8 ? "Byte" : Layout.Bits <= 16 ? "UInt16" : "UInt32";
    Command = "gdal_translate -q -ot " + std::string(Type) +
              " -co NBITS=" + std::to_string(Layout.Bits) + " " + Case.Options + " '" +
              Dir.File("source.raw") + "' '" + Name + "'";
  }
  // Returns the command's text instead of a flag, so that the comparison with "" in the test
  // prints what failed.
  return Capture(Command + " >/dev/null 2>&1").Status == 0 ? "" : Command;
}

// Maps 0 to 2^Bits - 1 onto 0 to 255, rounded to nearest; adding Max before dividing by 2 * Max
// adds one half. For 10 bits, 512 gives (261120 + 1023) / 2046 = 128, where truncation would give
// 127. The product is taken in 64 bits, since 32-bit samples times 510 need more than 32, and
// 8-bit samples come out unchanged.
uint8_t ScaleSample(uint32_t Value, int Bits) {
  const uint64_t Max = (uint64_t{1} << Bits) - 1;
  return static_cast<uint8_t>((Value * uint64_t{510} + Max) / (2 * Max));
}

// The same rounding as for unassociated alpha in RgbaReference: alpha 0 gives white and alpha 255
// gives C itself.
uint8_t OverWhite(uint8_t C, uint8_t A) {
  return static_cast<uint8_t>((C * A + 255 * (255 - A) + 127) / 255);
}

// The colour GDAL's samples S (one per band) show, as the reader is to draw them.
TRGBColor ExpectedColor(const TWriteCase& Layout, const std::vector<uint32_t>& S) {
  // These samples are already 8-bit colours although Layout.Bits is the depth of the index, so
  // they must not go through ScaleSample.
  if (Layout.Photometric == kPalette)  // GDAL expanded the colour map to 8-bit RGB
    return {static_cast<uint8_t>(S[0]), static_cast<uint8_t>(S[1]), static_cast<uint8_t>(S[2])};
  std::vector<uint8_t> V;
  for (const uint32_t Sample : S) V.push_back(ScaleSample(Sample, Layout.Bits));
  // This comes before the tests on the sample count because CMYK also has four samples, and its
  // fourth is black ink, not alpha.
  if (Layout.Photometric == PHOTOMETRIC_SEPARATED) {
    const int White = 255 - V[3];
    // Black sets the light left over and the other ink takes its share of that: black 55 leaves
    // 200, and ink 51 gives 200 * 204 / 255 = 160. This division truncates, unlike the one in
    // OverWhite.
    const auto Ink = [White](uint8_t C) { return static_cast<uint8_t>(White * (255 - C) / 255); };
    return {Ink(V[0]), Ink(V[1]), Ink(V[2])};
  }
  if (V.size() == 1) return {V[0], V[0], V[0]};
  if (V.size() == 2) return {OverWhite(V[0], V[1]), OverWhite(V[0], V[1]), OverWhite(V[0], V[1])};
  if (V.size() == 3) return {V[0], V[1], V[2]};
  // Four samples that are not CMYK are red, green, blue and alpha, with colours not yet multiplied
  // by alpha.
  return {OverWhite(V[0], V[3]), OverWhite(V[1], V[3]), OverWhite(V[2], V[3])};
}

class TiffDepthTest : public testing::TestWithParam<TDepthCase> {};

// Makes the file, loads it with the reader, then has GDAL unpack the same file into raw bands. The
// colour that those bands should show must equal the loaded pixel exactly; no tolerance is allowed
// here.
TEST_P(TiffDepthTest, LoadsAsGdalReadsIt) {
  const TDepthCase& Case = GetParam();
  const char* Tool = Case.Maker == TMaker::Tiffcp ? "tiffcp" : "gdal_translate";
  // gdal_translate is needed even where libtiff or tiffcp makes the file, because it also acts as
  // the judge. Without the programs the test is skipped, not failed.
  if (!HaveProgram(Tool) || !HaveProgram("gdal_translate"))
    GTEST_SKIP() << Tool << " not found: install gdal-bin and libtiff-tools";
  TTempDir Dir;
  const std::string FileName = Dir.File("case.tif");
  ASSERT_EQ(MakeDepthFile(Case, Dir, FileName), "");
  TBitmap Bitmap;
  // Only the load is captured; the external commands send their output to /dev/null.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(LoadImageFile(FileName, Bitmap));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Bitmap.PixelFormat(), Case.Layout.Expected);
  // Without this GDAL would hand out the palette indices; with it there are three bands of 8-bit
  // colour, the form that ExpectedColor takes for palette layouts.
  const std::string Expand = Case.Layout.Photometric == kPalette ? "-expand rgb " : "";
  ASSERT_EQ(Capture("gdal_translate -q -of ENVI -co INTERLEAVE=BSQ " + Expand + "'" + FileName +
                    "' '" + Dir.File("judge.raw") + "' >/dev/null 2>&1")
                .Status,
            0);
  const TEnviBands Judge = ReadEnvi(Dir.File("judge.raw"), Dir.File("judge.hdr"));
  const size_t Pixels = size_t{kWidth} * kHeight;
  ASSERT_EQ(Judge.Values.size(), Pixels * static_cast<size_t>(Judge.Bands));
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      // Collects one value from each band. A band is 45 * 37 = 1665 values long, so band 1 at X =
      // 3, Y = 2 is at 1665 + 90 + 3 = 1758.
      std::vector<uint32_t> Samples;
      for (int B = 0; B < Judge.Bands; ++B)
        Samples.push_back(Judge.Values[static_cast<size_t>(B) * Pixels +
                                       static_cast<size_t>(Y) * kWidth + static_cast<size_t>(X)]);
      const TRGBColor Want = ExpectedColor(Case.Layout, Samples);
      const TRGBColor Got = Bitmap.PixelColor(X, Y);
      ASSERT_EQ(Got, Want) << "pixel " << X << ", " << Y << ": " << int(Got.R) << " " << int(Got.G)
                           << " " << int(Got.B) << " for " << int(Want.R) << " " << int(Want.G)
                           << " " << int(Want.B);
    }
}

// In the table below gray of any listed depth is expected as pf8, and RGB and CMYK as pf24.
// Palettes depend on depth: 3, 5 and 6 bits stay indexed in pf8, while 12 and 16 bits have more
// entries than an 8-bit index can reach and become pf24.
constexpr uint16_t kCmyk = PHOTOMETRIC_SEPARATED;
constexpr uint16_t kNone = COMPRESSION_NONE;
constexpr uint16_t kLzw = COMPRESSION_LZW;
constexpr uint16_t kUnassociated = EXTRASAMPLE_UNASSALPHA;
constexpr TMaker kGdal = TMaker::Gdal;
constexpr const char* kBand = "-co INTERLEAVE=BAND ";
constexpr const char* kTiles = "-co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 ";

// clang-format off
const TDepthCase kDepths[] = {
    {"Gray3",            kGdal, {"", 3, 1, kBlack, kNone, pf8}, ""},
    {"Gray5_Lzw",        kGdal, {"", 5, 1, kBlack, kNone, pf8}, "-co COMPRESS=LZW"},
    {"Gray6_Tiled",      kGdal, {"", 6, 1, kBlack, kNone, pf8}, kTiles},
    {"Gray7",            kGdal, {"", 7, 1, kBlack, kNone, pf8}, ""},
    {"Gray10",           kGdal, {"", 10, 1, kBlack, kNone, pf8}, ""},
    {"Gray12_Tiled_Lzw", kGdal, {"", 12, 1, kBlack, kNone, pf8}, "-co TILED=YES -co BLOCKXSIZE=32 -co BLOCKYSIZE=16 -co COMPRESS=LZW"},
    {"Gray14_BigEndian", kGdal, {"", 14, 1, kBlack, kNone, pf8}, "-co ENDIANNESS=BIG"},
    {"Gray16_BigEndian", kGdal, {"", 16, 1, kBlack, kNone, pf8}, "-co ENDIANNESS=BIG"},
    {"Gray24",           kGdal, {"", 24, 1, kBlack, kNone, pf8}, ""},
    {"Gray24_BigEndian", kGdal, {"", 24, 1, kBlack, kNone, pf8}, "-co ENDIANNESS=BIG -co COMPRESS=DEFLATE"},
    {"Gray32_Tiled",     kGdal, {"", 32, 1, kBlack, kNone, pf8}, kTiles},
    {"GrayAlpha12_Band", kGdal, {"", 12, 2, kBlack, kNone, pf8}, "-co ALPHA=YES -co INTERLEAVE=BAND"},
    {"Rgb2",             kGdal, {"", 2, 3, kRgb, kNone, pf24}, "-co PHOTOMETRIC=RGB"},
    {"Rgb4_Band",        kGdal, {"", 4, 3, kRgb, kNone, pf24}, "-co PHOTOMETRIC=RGB -co INTERLEAVE=BAND"},
    {"Rgb5_Tiled",       kGdal, {"", 5, 3, kRgb, kNone, pf24}, "-co PHOTOMETRIC=RGB -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16"},
    {"Rgb10",            kGdal, {"", 10, 3, kRgb, kNone, pf24}, "-co PHOTOMETRIC=RGB -co COMPRESS=LZW"},
    {"Rgb12_Band_Tiled", kGdal, {"", 12, 3, kRgb, kNone, pf24}, "-co PHOTOMETRIC=RGB -co INTERLEAVE=BAND -co TILED=YES -co BLOCKXSIZE=32 -co BLOCKYSIZE=32"},
    {"Rgb14",            kGdal, {"", 14, 3, kRgb, kNone, pf24}, "-co PHOTOMETRIC=RGB"},
    {"Rgb16_Band",       kGdal, {"", 16, 3, kRgb, kNone, pf24}, "-co PHOTOMETRIC=RGB -co INTERLEAVE=BAND"},
    {"Rgb24_BigEndian",  kGdal, {"", 24, 3, kRgb, kNone, pf24}, "-co PHOTOMETRIC=RGB -co ENDIANNESS=BIG"},
    {"Rgb32_Deflate",    kGdal, {"", 32, 3, kRgb, kNone, pf24}, "-co PHOTOMETRIC=RGB -co COMPRESS=DEFLATE"},
    {"Rgba10_Band",      kGdal, {"", 10, 4, kRgb, kNone, pf24}, "-co PHOTOMETRIC=RGB -co ALPHA=YES -co INTERLEAVE=BAND"},
    {"Cmyk16",           kGdal, {"", 16, 4, kCmyk, kNone, pf24}, "-co PHOTOMETRIC=CMYK"},
    {"Cmyk16_Band",      kGdal, {"", 16, 4, kCmyk, kNone, pf24}, "-co PHOTOMETRIC=CMYK -co INTERLEAVE=BAND"},
    {"Palette3",         TMaker::Libtiff, {"", 3, 1, kPalette, kNone, pf8}, ""},
    {"Palette6_Tiled",   TMaker::Libtiff, {"", 6, 1, kPalette, kLzw, pf8, true}, ""},
    {"Palette12",        TMaker::Libtiff, {"", 12, 1, kPalette, kNone, pf24}, ""},
    {"Palette16_Tiled",  TMaker::Libtiff, {"", 16, 1, kPalette, kLzw, pf24, true}, ""},
    {"Rgb12_Separate",   TMaker::Libtiff, {"", 12, 3, kRgb, kLzw, pf24, false, true}, ""},
    {"Rgba16_Separate_Tiled", TMaker::Libtiff, {"", 16, 4, kRgb, kNone, pf24, true, true, false, false, kUnassociated}, ""},
    {"Cmyk16_Tiled",     TMaker::Libtiff, {"", 16, 4, kCmyk, kNone, pf24, true}, ""},
    {"Gray12_Tiffcp_Tiles", TMaker::Tiffcp, {"", 12, 1, kBlack, kNone, pf8}, "-t -w 32 -l 16 -c zip"},
    {"Palette5_Tiffcp_Lzw", TMaker::Tiffcp, {"", 5, 1, kPalette, kNone, pf8}, "-c lzw"},
    {"Rgb8_Tiffcp_Separate", TMaker::Tiffcp, {"", 8, 3, kRgb, kNone, pf24}, "-p separate -c lzw"},
    {"Rgb16_Tiffcp_Tiles", TMaker::Tiffcp, {"", 16, 3, kRgb, kNone, pf24}, "-t -w 16 -l 32"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Depths, TiffDepthTest, testing::ValuesIn(kDepths),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Valid files whose samples are floating-point, signed, complex or wider than 32 bits: each load
// is refused with a message naming the kind, from a file and from bytes, and the bitmap is kept.
struct TSampleKindCase {
  // Its Name becomes the test's name. Expected stays pfDevice in these rows, since no bitmap
  // results.
  TWriteCase Layout;
  const char* Message;
};

class TiffSampleKindTest : public testing::TestWithParam<TSampleKindCase> {};

// One bitmap goes through both failing loads, by name and from memory, so the comparison at the
// end covers the two of them. Both must give the same message, which is compared as a whole.
TEST_P(TiffSampleKindTest, IsRefusedAsNotRead) {
  TTempDir Dir;
  const std::string FileName = Dir.File("case.tif");
  WriteCaseFile(FileName, GetParam().Layout);
  TBitmap Bitmap = MakeRaster({"#"});
  testing::internal::CaptureStderr();
  try {
    LoadImageFile(FileName, Bitmap);
    // Reached only if the load did not throw; without it a load that wrongly succeeds or returns
    // false would pass unnoticed.
    ADD_FAILURE() << "loaded from the file";
  } catch (const EImageFileError& Error) {
    EXPECT_EQ(std::string(Error.what()), GetParam().Message);
  }
  try {
    DecodeTiff(FileBytes(FileName), Bitmap);
    ADD_FAILURE() << "decoded from bytes";
  } catch (const EImageFileError& Error) {
    EXPECT_EQ(std::string(Error.what()), GetParam().Message);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Bitmap, MakeRaster({"#"}));
}

// These texts must match the reader's messages letter for letter. They keep the ending " are not
// read" that TiffCorpusTest looks for in its NotRead cases.
constexpr const char* kFloat = "TIFF samples in floating point are not read";
constexpr const char* kSigned = "Signed TIFF samples are not read";
constexpr const char* kComplex = "Complex TIFF samples are not read";
constexpr uint16_t kIeee = SAMPLEFORMAT_IEEEFP;
constexpr uint16_t kInt = SAMPLEFORMAT_INT;

// clang-format off
const TSampleKindCase kSampleKinds[] = {
    {{.Name = "Float16",              .Bits = 16, .Samples = 1, .Photometric = kBlack, .Compression = kNone, .SampleFormat = kIeee}, kFloat},
    {{.Name = "Float32",              .Bits = 32, .Samples = 1, .Photometric = kBlack, .Compression = kNone, .SampleFormat = kIeee}, kFloat},
    {{.Name = "Float64_Lzw",          .Bits = 64, .Samples = 1, .Photometric = kBlack, .Compression = kLzw,  .SampleFormat = kIeee}, kFloat},
    {{.Name = "Float32_Rgb_Tiled",    .Bits = 32, .Samples = 3, .Photometric = kRgb,   .Compression = kNone, .Tiled = true, .SampleFormat = kIeee}, kFloat},
    {{.Name = "Float32_Rgb_Separate", .Bits = 32, .Samples = 3, .Photometric = kRgb,   .Compression = kLzw,  .Separate = true, .SampleFormat = kIeee}, kFloat},
    {{.Name = "Int8",                 .Bits = 8,  .Samples = 1, .Photometric = kBlack, .Compression = kNone, .SampleFormat = kInt}, kSigned},
    {{.Name = "Int16_Tiled",          .Bits = 16, .Samples = 1, .Photometric = kBlack, .Compression = kLzw,  .Tiled = true, .SampleFormat = kInt}, kSigned},
    {{.Name = "Int32",                .Bits = 32, .Samples = 1, .Photometric = kBlack, .Compression = kNone, .SampleFormat = kInt}, kSigned},
    {{.Name = "Int16_Rgb_BigTiff",    .Bits = 16, .Samples = 3, .Photometric = kRgb,   .Compression = kNone, .BigTiff = true, .SampleFormat = kInt}, kSigned},
    {{.Name = "ComplexInt32",         .Bits = 32, .Samples = 1, .Photometric = kBlack, .Compression = kNone, .SampleFormat = SAMPLEFORMAT_COMPLEXINT}, kComplex},
    {{.Name = "ComplexFloat64",       .Bits = 64, .Samples = 1, .Photometric = kBlack, .Compression = kNone, .SampleFormat = SAMPLEFORMAT_COMPLEXIEEEFP}, kComplex},
    {{.Name = "UInt64",               .Bits = 64, .Samples = 1, .Photometric = kBlack, .Compression = kNone}, "TIFF samples of more than 32 bits are not read"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Kinds, TiffSampleKindTest, testing::ValuesIn(kSampleKinds),
                         [](const auto& Info) { return std::string(Info.param.Layout.Name); });

// A minimal little-endian TIFF header and one directory of gray tags, Width by Height, Bits
// per sample, compressed by Compression (1 none, 4 Group 4), in strips of RowsPerStrip rows
// that follow each other in Data, each StripBytes long (the last one may be cut short).
std::vector<uint8_t> TinyTiff(uint32_t Width, uint32_t Height, uint16_t Bits, uint16_t Compression,
                              uint32_t RowsPerStrip, uint32_t StripBytes,
                              const std::vector<uint8_t>& Data) {
  // One directory entry, 12 bytes in the file. The fields are written one at a time through Put,
  // so neither padding in this struct nor the machine's byte order reaches the file.
  struct TEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    // Holds the value itself when it fits in four bytes, otherwise the offset of a table elsewhere
    // in the file.
    uint32_t Value;
  };
  // Rounds up so that a last strip with fewer rows counts: 5 rows in strips of 2 make 3 strips.
  const uint32_t Strips = (Height + RowsPerStrip - 1) / RowsPerStrip;
  // Header, entry count, nine entries and the link to the next directory: 122 bytes. The nine
  // appears again in the list of entries and in the count at the end of the header bytes, and the
  // three must change together.
  const uint32_t Tables = 8 + 2 + 9 * 12 + 4;
  // The two tables, offsets and byte counts, take four bytes each per strip. With three strips the
  // data begins at 122 + 24 = 146.
  const uint32_t DataOffset = Tables + 8 * Strips;
  const bool OneStrip = Strips == 1;
  // Tags must stand in rising order in a TIFF directory. Type 3 is a 16-bit and type 4 a 32-bit
  // number. A single strip has its offset and size right in the entry, because one 32-bit value
  // fits there and a reader would not look for a table.
  const TEntry Entries[] = {{256, 4, 1, Width},
                            {257, 4, 1, Height},
                            {258, 3, 1, Bits},
                            {259, 3, 1, Compression},
                            {262, 3, 1, 0},
                            {273, 4, Strips, OneStrip ? DataOffset : Tables},
                            {277, 3, 1, 1},
                            {278, 4, 1, RowsPerStrip},
                            {279, 4, Strips, OneStrip ? StripBytes : Tables + 4 * Strips}};
  // The mark "II" for little-endian, the number 42, the directory's offset 8, then the directory's
  // entry count.
  std::vector<uint8_t> File{'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0};
  // Appends the lowest byte first, so Put(256, 2) writes 0 and then 1.
  const auto Put = [&File](uint32_t Value, int Bytes) {
    for (int I = 0; I < Bytes; ++I) File.push_back(static_cast<uint8_t>(Value >> (8 * I)));
  };
  for (const TEntry& Entry : Entries) {
    Put(Entry.Tag, 2);
    Put(Entry.Type, 2);
    Put(Entry.Count, 4);
    // This also suits the 16-bit entries: in little-endian order the low two bytes come first,
    // which is where a short value belongs within the four-byte field.
    Put(Entry.Value, 4);
  }
  // An offset of 0 ends the chain of directories, so the file has one page.
  Put(0, 4);
  // The tables promise StripBytes for each strip whatever the size of Data, which lets a test
  // describe more data than the file holds. They are written for a single strip too, though no
  // entry points to them, so that the data begins at DataOffset in either case.
  for (uint32_t Strip = 0; Strip < Strips; ++Strip) Put(DataOffset + Strip * StripBytes, 4);
  for (uint32_t Strip = 0; Strip < Strips; ++Strip) Put(StripBytes, 4);
  File.resize(OneStrip ? DataOffset : File.size());
  File.insert(File.end(), Data.begin(), Data.end());
  return File;
}

// The same for a 1-bit Group 4 page in a single strip that holds Data.
std::vector<uint8_t> TinyGroup4Tiff(uint32_t Width, uint32_t Height,
                                    const std::vector<uint8_t>& Data) {
  // The strip's size is the true size of Data, so the file is not cut short. RowsPerStrip equals
  // Height, which makes one strip; the rounding sum in TinyTiff stays below 2^32 even for a height
  // of 2'000'000'000.
  return TinyTiff(Width, Height, 1, 4, Height, static_cast<uint32_t>(Data.size()), Data);
}

// A file that ends inside its image data says so, with the row where it stops being readable,
// never libtiff's "Read error at scanline 4294967295".
struct TCutCase {
  const char* Name;
  uint32_t RowsPerStrip;
  size_t DataBytes;  // of the 10 by 6 rows' 60
  const char* Message;
};

class TiffCutTest : public testing::TestWithParam<TCutCase> {};

// The file claims 60 bytes of uncompressed gray, 10 per row, and holds only DataBytes of them. The
// zeros are valid samples, so the missing bytes are the only thing to complain about.
TEST_P(TiffCutTest, SaysWhereTheDataEnds) {
  const TCutCase& Case = GetParam();
  const std::vector<uint8_t> Data(Case.DataBytes, 0);
  TBitmap Bitmap = MakeRaster({"#"});
  testing::internal::CaptureStderr();
  try {
    DecodeTiff(TinyTiff(10, 6, 8, 1, Case.RowsPerStrip, 10 * Case.RowsPerStrip, Data), Bitmap);
    ADD_FAILURE() << "loaded";
  } catch (const EImageFileError& Error) {
    EXPECT_EQ(std::string(Error.what()), Case.Message);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The row reported is the first row, counted from 1, of the first strip that is not complete. With
// 35 bytes in a single strip that is row 1, although three rows are there. In strips of 20 bytes,
// 45 bytes leave the third strip short, which begins at row 5, and 20 bytes end before the second,
// at row 3.
INSTANTIATE_TEST_SUITE_P(
    Cuts, TiffCutTest,
    testing::Values(TCutCase{"OneStripCutShort", 6, 35,
                             "TIFF image is not valid: the image data ends early (row 1 of 6)"},
                    TCutCase{"ThirdStripCutShort", 2, 45,
                             "TIFF image is not valid: the image data ends early (row 5 of 6)"},
                    TCutCase{"SecondStripMissing", 2, 20,
                             "TIFF image is not valid: the image data ends early (row 3 of 6)"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TiffFileTest, AHugeGroup4PageInAFewBytesMeetsTheSizeLimitBeforeAllocation) {
  TBitmap Bitmap = MakeRaster({"#"});
  const TBitmap Before = Bitmap;
  // At one bit per pixel this page would need 5 * 10^17 bytes. The exception is EBitmapError, not
  // the EImageFileError of a damaged file, because it is the bitmap's size that is refused.
  EXPECT_THROW(DecodeTiff(TinyGroup4Tiff(2'000'000'000, 2'000'000'000, {0, 0}), Bitmap),
               EBitmapError);
  EXPECT_EQ(Bitmap, Before);
}

TEST(TiffFileTest, RefusesTruncationsWithAMessageAndNothingOnStandardError) {
  TTempDir Dir;
  // Row 14 of kLayouts is Gray8_Lzw, picked by position like the row in the multi-page test.
  WriteCaseFile(Dir.File("whole.tif"), kLayouts[14]);
  const std::vector<uint8_t> Whole = FileBytes(Dir.File("whole.tif"));
  TBitmap Bitmap = MakeRaster({"#"});
  const TBitmap Before = Bitmap;
  testing::internal::CaptureStderr();
  // Starts with an empty input and stays below the full size, so every part is really cut. libtiff
  // writes the directory and its tables after the strips, so each part lacks at least some of them
  // and has to be refused.
  for (size_t Size = 0; Size < Whole.size(); Size += 97) {
    const std::vector<uint8_t> Part(Whole.begin(), Whole.begin() + static_cast<ptrdiff_t>(Size));
    try {
      DecodeTiff(Part, Bitmap);
      ADD_FAILURE() << "loaded " << Size << " bytes";
    } catch (const EImageFileError& Error) {
      EXPECT_NE(std::string(Error.what()).find("TIFF image is not valid"), std::string::npos);
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Bitmap, Before);
}

TEST(TiffFileTest, ErrorsStayWithTheirOwnFileUnderSeveralThreads) {
  // Three inputs that fail in different ways: a stream without a TIFF header, a little-endian
  // header whose directory offset 255 lies past the end of its 8 bytes, and a big-endian file that
  // ends right after announcing one directory entry.
  const std::vector<std::vector<uint8_t>> Files = {
      FileBytes(CorpusDir() + "/libtiff/miniswhite-1c-1b.g3"),
      {'I', 'I', 42, 0, 0xFF, 0, 0, 0},
      {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1}};
  // The message each input gives when decoded by itself, in the order of Files; the threads
  // compare theirs with these.
  std::vector<std::string> Alone;
  for (const auto& File : Files) {
    TBitmap Bitmap;
    try {
      DecodeTiff(File, Bitmap);
    } catch (const EImageFileError& Error) {
      Alone.push_back(Error.what());
    }
  }
  // A file that loaded without an error would leave Alone shorter and shift the messages against
  // Files.
  ASSERT_EQ(Alone.size(), Files.size());
  // If these two were equal, a message that strayed from one thread to the other could not be
  // noticed.
  EXPECT_NE(Alone[0], Alone[1]);
  // One counter for each thread. A thread changes only its own element and the total is read after
  // the joins, so no lock is needed.
  std::vector<int> Mismatches(Files.size());
  std::vector<std::thread> Threads;
  for (size_t I = 0; I < Files.size(); ++I)
    Threads.emplace_back([&, I] {
      // Many rounds make it likely that the decodes overlap in time; a single one could finish
      // before the next thread starts.
      for (int Round = 0; Round < 200; ++Round) {
        TBitmap Bitmap;
        try {
          DecodeTiff(Files[I], Bitmap);
          ++Mismatches[I];
        } catch (const EImageFileError& Error) {
          // Compares the text, since one side is a std::string, and adds 1 when it differs.
          Mismatches[I] += Error.what() != Alone[I];
        }
      }
    });
  for (std::thread& Thread : Threads) Thread.join();
  EXPECT_EQ(Mismatches, std::vector<int>(Files.size(), 0));
}

// ---- Writing ----

struct TSaveCase {
  const char* Name;
  TPixelFormat Format;
  TPalette Palette;
  // The format after loading the saved file again. It differs from Format for 15, 16 and 32 bits,
  // which come back as 24-bit colour.
  TPixelFormat Loaded;
  uint16_t Compression;
  uint16_t Photometric;
};

class TiffSaveTest : public testing::TestWithParam<TSaveCase> {};

TPalette Ramp(size_t Count, bool Gray) {
  TPalette Palette;
  for (size_t I = 0; I < Count; ++I) {
    // Spreads the entries evenly from 0 to 255: 16 entries are 17 apart. Count must be at least 2,
    // because the divisor is Count - 1. Up to 256 entries no two levels are equal, so each index
    // keeps a colour of its own.
    const auto V = static_cast<uint8_t>(I * 255 / (Count - 1));
    Palette.push_back(Gray ? TRGBColor{V, V, V} : TRGBColor{V, static_cast<uint8_t>(255 - V), 9});
  }
  return Palette;
}

// Saves a pattern, looks at the tags that were written, then loads the file and compares the
// pixels. The tags are read with libtiff directly, so the choice of compression and photometric is
// checked without help from the reader under test.
TEST_P(TiffSaveTest, WritesTheFormatsCompressionAndRoundTripsEveryPixel) {
  const TSaveCase& Case = GetParam();
  const TBitmap Source = PatternBitmap(Case.Format, Case.Palette);
  TTempDir Dir;
  // The extension is in mixed case on purpose of the check: it must lead to a TIFF file all the
  // same.
  const std::string FileName = Dir.File("x.Tif");
  SaveImageFile(Source, FileName);
  TIFFSetErrorHandler(nullptr);
  TIFF* Tif = TIFFOpen(FileName.c_str(), "r");
  ASSERT_NE(Tif, nullptr);
  uint16_t Compression = 0;
  uint16_t Photometric = 0;
  TIFFGetField(Tif, TIFFTAG_COMPRESSION, &Compression);
  TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &Photometric);
  TIFFClose(Tif);
  EXPECT_EQ(Compression, Case.Compression);
  EXPECT_EQ(Photometric, Case.Photometric);
  TBitmap Loaded;
  ASSERT_TRUE(LoadImageFile(FileName, Loaded));
  EXPECT_EQ(Loaded.PixelFormat(), Case.Loaded);
  ASSERT_EQ(Loaded.Width(), Source.Width());
  ASSERT_EQ(Loaded.Height(), Source.Height());
  for (int32_t Y = 0; Y < Source.Height(); ++Y) {
    for (int32_t X = 0; X < Source.Width(); ++X)
      ASSERT_EQ(Loaded.PixelColor(X, Y), Source.PixelColor(X, Y)) << X << ", " << Y;
    // Equal colours do not prove equal indices, since a palette can be reordered without changing
    // the picture. The raw rows are therefore compared as well, over the whole stride, which takes
    // in any padding after the last pixel.
    if (HasPalette(Source.PixelFormat())) {
      EXPECT_EQ(std::memcmp(Loaded.ScanLine(Y), Source.ScanLine(Y), Source.Stride()), 0);
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Formats, TiffSaveTest, testing::Values(
    TSaveCase{"BlackOnWhite", pf1, {{255, 255, 255}, {0, 0, 0}}, pf1, COMPRESSION_CCITTFAX4, kWhite},
    TSaveCase{"WhiteOnBlack", pf1, {{0, 0, 0}, {255, 255, 255}}, pf1, COMPRESSION_CCITTFAX4, kBlack},
    TSaveCase{"TwoColours", pf1, {{200, 0, 0}, {0, 0, 90}}, pf1, COMPRESSION_CCITTFAX4, kPalette},
    TSaveCase{"FourBit", pf4, Ramp(16, false), pf4, COMPRESSION_ADOBE_DEFLATE, kPalette},
    TSaveCase{"Gray", pf8, Ramp(256, true), pf8, COMPRESSION_ADOBE_DEFLATE, kBlack},
    TSaveCase{"EightBitPalette", pf8, Ramp(200, false), pf8, COMPRESSION_ADOBE_DEFLATE, kPalette},
    TSaveCase{"CodesRaster", pf8, {{255, 255, 255}, {0, 0, 0}, {0, 255, 0}, {255, 0, 0}}, pf8, COMPRESSION_ADOBE_DEFLATE, kPalette},
    TSaveCase{"Rgb15", TPixelFormat::pf15bit, {}, pf24, COMPRESSION_ADOBE_DEFLATE, kRgb},
    TSaveCase{"Rgb16", TPixelFormat::pf16bit, {}, pf24, COMPRESSION_ADOBE_DEFLATE, kRgb},
    TSaveCase{"Rgb24", pf24, {}, pf24, COMPRESSION_ADOBE_DEFLATE, kRgb},
    TSaveCase{"Rgb32", TPixelFormat::pf32bit, {}, pf24, COMPRESSION_ADOBE_DEFLATE, kRgb}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

TEST(TiffFileTest, AFailedSaveKeepsTheOldFile) {
  TTempDir Dir;
  const std::string Name = Dir.File("keep.tiff");
  // A file already stands under the name, so the failed save has something to lose.
  WriteFileBytes(Name, "old");
  // The save must report its failure by an exception. The check after it then shows that the new
  // image was not written over the old content before the failure.
  EXPECT_TRUE(ThrowsUnderFileSizeLimit([&] { SaveImageFile(PatternBitmap(pf24, {}), Name); }, 20));
  EXPECT_EQ(ReadFileBytes(Name), "old");
}

}  // namespace
