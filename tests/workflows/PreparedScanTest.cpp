/*
 * Checks how a scan is made ready for processing: the loaded bitmap is kept, a binary raster is
 * made beside it on request, and the source file is described. The file cases save a pattern in
 * several pixel formats, load it back as the reference and compare it with what PrepareScanFile
 * returns. The bitmap cases call PrepareScan directly and follow the pixel buffer through the
 * move. The remaining tests pin the exact error texts for files and images that can't be used and
 * for picked points off the image.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "ImageFileErrors.h"
#include "PatternBitmap.h"
#include "PreparedScan.h"
#include "TempDir.h"
#include "ThrownMessage.h"

namespace {

TPalette GrayRamp() {
  TPalette Ramp;
  for (int I = 0; I < 256; ++I) Ramp.push_back({uint8_t(I), uint8_t(I), uint8_t(I)});
  return Ramp;
}

struct TPrepareCase {
  const char* Name;
  TPixelFormat Format;
  const char* FileName;
  std::optional<TBinarizeMethod> Binarize;
  // A palette image counts as one band and a 24-bit one as three, and this stays so after
  // binarising: ColourOtsu still expects 3.
  int32_t Bands;  // of the file's description: the scan's, whatever the raster
};

class PrepareScanFileTest : public testing::TestWithParam<TPrepareCase> {};

// The scan is kept as the file holds it and described as it is; the raster is its binary raster
// when binarising was asked, else the scan itself.
TEST_P(PrepareScanFileTest, KeepsTheScanBesideTheRaster) {
  const TPrepareCase& Case = GetParam();
  TTempDir Dir;
  const std::string FileName = Dir.File(Case.FileName);
  const bool Gray = Case.Format == TPixelFormat::pf8bit;
  SaveImageFile(PatternBitmap(Case.Format, Gray ? GrayRamp() : TPalette()), FileName);
  // The reference is the file loaded back, not the pattern that was saved, so a change of format
  // or palette made by the file format doesn't count as a difference.
  TBitmap AsLoaded;
  ASSERT_TRUE(LoadImageFile(FileName, AsLoaded));

  const TPreparedScan Prepared = PrepareScanFile(FileName, Case.Binarize);
  EXPECT_TRUE(Prepared.Scan == AsLoaded);
  EXPECT_EQ(Prepared.Binarized, Case.Binarize);
  if (Case.Binarize) {
    // BinarizeBitmap changes its argument, so it works on a copy and AsLoaded stays usable for the
    // size and palette checks below.
    TBitmap Binary = AsLoaded;
    BinarizeBitmap(Binary, *Case.Binarize);
    EXPECT_TRUE(Prepared.Binary == Binary);
    // The addresses are compared because Raster() must refer to the member itself; equal pixels in
    // a copy would not be enough.
    EXPECT_EQ(&Prepared.Raster(), &Prepared.Binary);
  } else {
    EXPECT_TRUE(Prepared.Binary.Empty());
    EXPECT_EQ(&Prepared.Raster(), &Prepared.Scan);
  }
  EXPECT_EQ(Prepared.File.FileName, FileName);
  EXPECT_EQ(Prepared.File.Width, AsLoaded.Width());
  EXPECT_EQ(Prepared.File.Height, AsLoaded.Height());
  EXPECT_EQ(Prepared.File.Bands, Case.Bands);
  // Only a one-band file carries its palette into the description; for three bands the palette
  // must be empty.
  EXPECT_EQ(Prepared.File.Palette, Case.Bands == 1 ? AsLoaded.Palette() : TPalette());
}

INSTANTIATE_TEST_SUITE_P(
    Scans, PrepareScanFileTest,
    testing::Values(
        TPrepareCase{"GrayAsLoaded", TPixelFormat::pf8bit, "gray.bmp", std::nullopt, 1},
        TPrepareCase{"GrayOtsu", TPixelFormat::pf8bit, "gray.bmp", TBinarizeMethod::Otsu, 1},
        TPrepareCase{"GraySauvola", TPixelFormat::pf8bit, "gray.png", TBinarizeMethod::Sauvola, 1},
        TPrepareCase{"ColourAsLoaded", TPixelFormat::pf24bit, "colour.png", std::nullopt, 3},
        TPrepareCase{"ColourOtsu", TPixelFormat::pf24bit, "colour.bmp", TBinarizeMethod::Otsu, 3},
        TPrepareCase{"ColourSauvola", TPixelFormat::pf24bit, "colour.tif", TBinarizeMethod::Sauvola,
                     3},
        TPrepareCase{"PaletteAsLoaded", TPixelFormat::pf4bit, "palette.bmp", std::nullopt, 1},
        TPrepareCase{"PaletteOtsu", TPixelFormat::pf4bit, "palette.bmp", TBinarizeMethod::Otsu, 1},
        TPrepareCase{"OneBitSauvola", TPixelFormat::pf1bit, "line.gif", TBinarizeMethod::Sauvola,
                     1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A bitmap already loaded is moved into the prepared scan, not copied.
TEST(PrepareScanTest, TakesTheBitmapsOwnPixels) {
  for (const std::optional<TBinarizeMethod> Binarize :
       {std::optional<TBinarizeMethod>(), std::optional(TBinarizeMethod::Otsu)}) {
    TBitmap Scan = PatternBitmap(TPixelFormat::pf24bit);
    // The address is taken before the move, since Scan may not be relied on afterwards. Finding it
    // again in Prepared.Scan shows that the buffer was handed over. With Otsu it also shows that
    // binarising left the scan in its own buffer.
    const uint8_t* Pixels = Scan.ScanLine(0);
    const TPreparedScan Prepared = PrepareScan(std::move(Scan), "", Binarize);
    EXPECT_EQ(Prepared.Scan.ScanLine(0), Pixels);
    EXPECT_EQ(Prepared.File.FileName, "");
    EXPECT_EQ(Prepared.File.Bands, 3);
  }
}

struct TErrorCase {
  const char* Name;
  // A function, because the temporary folder exists only while the test runs, long after the table
  // of cases was built.
  std::function<void(const TTempDir& Dir)> Prepare;
  std::string Message;  // "@" stands for the folder
};

class PrepareScanErrorTest : public testing::TestWithParam<TErrorCase> {};

TEST_P(PrepareScanErrorTest, ThrowsAnImageFileErrorNamingTheFile) {
  TTempDir Dir;
  // Written for every case, though only BrokenFile reads it. It has the "BM" signature of a bitmap
  // but no valid header after it.
  WriteFileBytes(Dir.File("broken.bmp"), "BM broken");
  std::string Expected = GetParam().Message;
  // Only a leading "@" is replaced: "@/none.bmp: no such file" becomes the folder's path followed
  // by "/none.bmp: no such file". The cases that pass a bitmap have no "@" and stay as they are.
  if (Expected.starts_with("@")) Expected.replace(0, 1, Dir.Path());
  EXPECT_EQ(ThrownMessage<EImageFileError>([&] { GetParam().Prepare(Dir); }), Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, PrepareScanErrorTest,
    testing::Values(
        TErrorCase{"MissingFile",
                   [](const TTempDir& Dir) { PrepareScanFile(Dir.File("none.bmp"), {}); },
                   "@/none.bmp: no such file"},
        TErrorCase{"MissingFileLoaded", [](const TTempDir& Dir) { LoadScan(Dir.File("none.png")); },
                   "@/none.png: no such file"},
        TErrorCase{"BrokenFile",
                   [](const TTempDir& Dir) {
                     PrepareScanFile(Dir.File("broken.bmp"), TBinarizeMethod::Otsu);
                   },
                   "@/broken.bmp: Bitmap image is not valid"},
        TErrorCase{"EmptyImage", [](const TTempDir&) { PrepareScan(TBitmap(), "scan.bmp", {}); },
                   "scan.bmp: the image is empty"},
        TErrorCase{"EmptyImageWithoutFile",
                   [](const TTempDir&) { PrepareScan(TBitmap(), "", TBinarizeMethod::Otsu); },
                   "the image is empty"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TPickCase {
  const char* Name;
  TPoint P;
  const char* Message;  // nullptr: inside
};

class CheckPointInImageTest : public testing::TestWithParam<TPickCase> {};

// The image is 40 by 30, so the valid pixels run from 0 to 39 across and 0 to 29 down. The cases
// take the two extreme corners and one step beyond each side.
TEST_P(CheckPointInImageTest, RefusesAPointOffTheImage) {
  const TBitmap Image(40, 30, TPixelFormat::pf8bit);
  const std::optional<std::string> Message =
      ThrownMessage<std::invalid_argument>([&] { CheckPointInImage(Image, GetParam().P); });
  // The two outcomes need separate comparisons: an empty optional never equals a const char*, so
  // comparing with a null Message would fail for the points inside.
  if (GetParam().Message)
    EXPECT_EQ(Message, GetParam().Message);
  else
    EXPECT_EQ(Message, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Picks, CheckPointInImageTest,
    testing::Values(
        TPickCase{"TopLeft", {0, 0}, nullptr}, TPickCase{"BottomRight", {39, 29}, nullptr},
        TPickCase{
            "RightOfTheLastColumn", {40, 0}, "40,0: the point lies outside the image (40 by 30)"},
        TPickCase{"BelowTheLastRow", {0, 30}, "0,30: the point lies outside the image (40 by 30)"},
        TPickCase{
            "LeftOfTheFirstColumn", {-1, 5}, "-1,5: the point lies outside the image (40 by 30)"},
        TPickCase{
            "AboveTheFirstRow", {5, -1}, "5,-1: the point lies outside the image (40 by 30)"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
