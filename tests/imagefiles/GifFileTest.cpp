/*
 * Checks EncodeGif, SaveGifFile and DecodeGif, mostly on GIF bytes held in memory. Palette and
 * direct-colour bitmaps go through the encoder and back and are compared with their source.
 * Loading is tried on files that MakeGif writes through giflib from a screen and a list of frames,
 * or on such bytes after they are cut or patched at fixed offsets. Pictures are drawn as text,
 * where '.', '#', 'b' and 'm' are the palette indices 0 to 3. Refused input must leave the bitmap
 * or the old file as it was.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ByteText.h"
#include "KavroGraph.h"
#include "RasterArt.h"
#include "TempDir.h"

namespace {

struct TGifFrame {
  int Left = 0;
  int Top = 0;
  TRasterArt Art;
  bool Interlace = false;
  TPalette LocalPalette;  // none when empty
};

struct TGifScreen {
  int Width = 0;
  int Height = 0;
  int Background = 0;
  TPalette GlobalPalette;  // none when empty
};

// The table takes 4 * 3 = 12 bytes in a file; ValidGifBytes and the tests that patch its result
// count on that length.
const TPalette kFourColours{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};

// GifMakeMapObject gives nullptr unless the count is a power of two, so a palette of 5 colours
// would end up as no table. The caller frees the map.
ColorMapObject* MakeMap(const TPalette& Palette) {
  if (Palette.empty()) return nullptr;
  std::vector<GifColorType> Colors;
  for (const TRGBColor& C : Palette) Colors.push_back({C.R, C.G, C.B});
  return GifMakeMapObject(static_cast<int>(Colors.size()), Colors.data());
}

// giflib calls this for each piece of output. UserData is the string pointer given to EGifOpen,
// and a result other than Size would be taken as a failed write.
int AppendGifBytes(GifFileType* Gif, const GifByteType* Buffer, int Size) {
  static_cast<std::string*>(Gif->UserData)
      ->append(reinterpret_cast<const char*>(Buffer), static_cast<size_t>(Size));
  return Size;
}

// Makes a GIF with giflib directly, for kinds of file our writer never makes. Every frame is
// preceded by a graphic control extension, as in an animation.
void WriteGif(std::string& Bytes, const TGifScreen& Screen, const std::vector<TGifFrame>& Frames) {
  int Error = 0;
  GifFileType* Gif = EGifOpen(&Bytes, AppendGifBytes, &Error);
  // The ASSERT macros leave by a plain return, which compiles only in a void function; so the
  // bytes come back through a parameter and MakeGif turns them into a return value.
  ASSERT_NE(Gif, nullptr);
  // Selects GIF89a, the version that has extensions. It must be set before EGifPutScreenDesc,
  // which writes the signature.
  EGifSetGifVersion(Gif, true);
  ColorMapObject* Global = MakeMap(Screen.GlobalPalette);
  ASSERT_EQ(EGifPutScreenDesc(Gif, Screen.Width, Screen.Height, 8, Screen.Background, Global),
            GIF_OK);
  GifFreeMapObject(Global);
  for (const TGifFrame& Frame : Frames) {
    const GraphicsControlBlock Control{DISPOSAL_UNSPECIFIED, false, 10, NO_TRANSPARENT_COLOR};
    GifByteType Extension[4];
    EGifGCBToExtension(&Control, Extension);
    ASSERT_EQ(EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, 4, Extension), GIF_OK);
    const TBitmap Raster = MakeRaster(Frame.Art);
    ColorMapObject* Local = MakeMap(Frame.LocalPalette);
    ASSERT_EQ(EGifPutImageDesc(Gif, Frame.Left, Frame.Top, Raster.Width(), Raster.Height(),
                               Frame.Interlace, Local),
              GIF_OK);
    GifFreeMapObject(Local);
    std::vector<int> Rows;
    if (Frame.Interlace) {
      // Each pair is the first row and the step of a pass. giflib writes lines in the order it
      // gets them, so the rows are sorted here: 13 rows go out as 0, 8, then 4, 12, then 2, 6, 10,
      // then 1, 3, 5, 7, 9, 11.
      constexpr std::pair<int, int> kPasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
      for (const auto& [First, Step] : kPasses)
        for (int Y = First; Y < Raster.Height(); Y += Step) Rows.push_back(Y);
    } else {
      for (int Y = 0; Y < Raster.Height(); ++Y) Rows.push_back(Y);
    }
    for (int Y : Rows) {
      std::vector<GifPixelType> Line(Raster.ScanLine(Y), Raster.ScanLine(Y) + Raster.Width());
      ASSERT_EQ(EGifPutLine(Gif, Line.data(), Raster.Width()), GIF_OK);
    }
  }
  ASSERT_EQ(EGifCloseFile(Gif, &Error), GIF_OK);
}

std::string MakeGif(const TGifScreen& Screen, const std::vector<TGifFrame>& Frames) {
  std::string Bytes;
  WriteGif(Bytes, Screen, Frames);
  return Bytes;
}

// A small valid file: a 3 by 2 frame on its screen, global palette of four colours.
std::string ValidGifBytes() {
  // Before the first block stand 6 bytes of signature, 7 of screen descriptor and 12 of palette,
  // 25 in all; tests below cut and patch at these offsets.
  return MakeGif({3, 2, 0, kFourColours}, {{0, 0, {"#b.", "m.#"}, false, {}}});
}

TBitmap Decoded(const std::string& Bytes) {
  TBitmap Loaded;
  DecodeGif(AsBytes(Bytes), Loaded);
  return Loaded;
}

// ---- Saving palette images ----

struct TPaletteCase {
  const char* Name;
  TPixelFormat Format;
  TPalette Palette;
  TRasterArt Art;
  // Entries after loading, a power of two large enough for the palette and for the indices used: 5
  // colours give 8, and 2 colours with a pixel of index 7 also give 8.
  size_t ColourTableSize;
};

class GifPaletteSaveTest : public testing::TestWithParam<TPaletteCase> {};

TEST_P(GifPaletteSaveTest, KeepsPaletteAndIndices) {
  const TPaletteCase& Case = GetParam();
  const TBitmap Art = MakeRaster(Case.Art);
  TBitmap Bitmap(Art.Width(), Art.Height(), Case.Format);
  Bitmap.SetPalette(Case.Palette);
  const int Bits = BitsPerPixel(Case.Format);
  for (int32_t Y = 0; Y < Art.Height(); ++Y)
    for (int32_t X = 0; X < Art.Width(); ++X)
      SetPaletteIndex(Bitmap.ScanLine(Y), X, Bits, Art.ScanLine(Y)[X]);

  const TBitmap Loaded = Decoded(AsText(EncodeGif(Bitmap)));
  ASSERT_EQ(Loaded.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(RasterToArt(Loaded), Case.Art);
  TPalette Expected = Case.Palette;
  Expected.resize(Case.ColourTableSize);  // padded with black
  EXPECT_EQ(Loaded.Palette(), Expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Formats, GifPaletteSaveTest, testing::Values(
    TPaletteCase{"EightBit", TPixelFormat::pf8bit,
                 {{0, 0, 0}, {255, 255, 255}, {9, 8, 7}, {1, 2, 3}, {200, 0, 100}},
                 {"#b.4m", "4.mb#", "....#"}, 8},
    TPaletteCase{"EightBitFullPalette", TPixelFormat::pf8bit, TPalette(256, {1, 2, 3}),
                 {"9.", ".9"}, 256},
    TPaletteCase{"EightBitIndexPastPalette", TPixelFormat::pf8bit, {{5, 5, 5}, {6, 6, 6}},
                 {"#.", ".7"}, 8},
    TPaletteCase{"FourBit", TPixelFormat::pf4bit,
                 {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6},
                  {7, 7, 7}, {8, 8, 8}, {9, 9, 9}},
                 {".#bm456", "987654m", "..#.#.."}, 16},
    TPaletteCase{"OneBit", TPixelFormat::pf1bit, {{255, 255, 255}, {0, 0, 0}},
                 {"#........#", ".#.#.#.#.#", "##########"}, 2}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

// ---- Saving direct-colour images ----

uint8_t NearestLevel(uint8_t V) {
  // The levels are 51 apart, an odd step, so no value lies midway: 25 goes to 0 and 26 to 51. Best
  // starts at the lowest level and is replaced only by a strictly nearer one.
  uint8_t Best = 0;
  for (uint8_t Level : {0, 51, 102, 153, 204, 255})
    if (std::abs(V - Level) < std::abs(V - Best)) Best = Level;
  return Best;
}

class GifColourSaveTest : public testing::TestWithParam<TPixelFormat> {};

TEST_P(GifColourSaveTest, ReducesToTheNearestOfTheFixedColours) {
  // The ramps stay within a byte: red and green reach 63 * 4 = 252, and blue falls no lower than
  // 255 - 126 - 126 = 3.
  TBitmap Bitmap(64, 64, GetParam());
  for (int32_t Y = 0; Y < 64; ++Y)
    for (int32_t X = 0; X < 64; ++X)
      Bitmap.SetPixelColor(X, Y,
                           {static_cast<uint8_t>(X * 4), static_cast<uint8_t>(Y * 4),
                            static_cast<uint8_t>(255 - X * 2 - Y * 2)});
  const TBitmap Loaded = Decoded(AsText(EncodeGif(Bitmap)));
  ASSERT_EQ(Loaded.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(Loaded.Palette().size(), 256u);
  std::set<std::tuple<int, int, int>> Distinct;
  for (int32_t Y = 0; Y < 64; ++Y)
    for (int32_t X = 0; X < 64; ++X) {
      // Read back from the bitmap, not computed again, because pf16bit has already rounded the
      // colour when it was set.
      const TRGBColor Original = Bitmap.PixelColor(X, Y);
      const TRGBColor Saved = Loaded.PixelColor(X, Y);
      ASSERT_EQ(Saved, (TRGBColor{NearestLevel(Original.R), NearestLevel(Original.G),
                                  NearestLevel(Original.B)}))
          << "at " << X << ", " << Y;
      Distinct.insert({Saved.R, Saved.G, Saved.B});
    }
  // Six levels in three channels allow 6 * 6 * 6 = 216 colours, though the table has 256 entries.
  EXPECT_LE(Distinct.size(), 216u);
}

INSTANTIATE_TEST_SUITE_P(Formats, GifColourSaveTest,
                         testing::Values(TPixelFormat::pf24bit, TPixelFormat::pf32bit,
                                         TPixelFormat::pf16bit));

// ---- Loading ----

TEST(GifFileTest, AnimationGivesItsFirstFrameOnly) {
  const std::string Bytes = MakeGif({3, 2, 0, kFourColours}, {{0, 0, {"#..", "..#"}, false, {}},
                                                              {0, 0, {"mmm", "bbb"}, false, {}}});
  EXPECT_EQ(RasterToArt(Decoded(Bytes)), (TRasterArt{"#..", "..#"}));
}

TEST(GifFileTest, InterlacedRowsComeInPictureOrder) {
  // Thirteen rows reach every pass; each row holds its number modulo 10.
  const TRasterArt Art{"..", "##", "bb", "mm", "44", "55", "66",
                       "77", "88", "99", "..", "##", "bb"};
  EXPECT_EQ(RasterToArt(Decoded(MakeGif({2, 13, 0, TPalette(16)}, {{0, 0, Art, true, {}}}))), Art);
}

TEST(GifFileTest, LocalColourTableWins) {
  const TPalette Local{{1, 1, 1}, {2, 2, 2}};
  EXPECT_EQ(Decoded(MakeGif({2, 1, 0, kFourColours}, {{0, 0, {"#."}, false, Local}})).Palette(),
            Local);
}

TEST(GifFileTest, NoColourTableGivesGrayRamp) {
  std::string Bytes = ValidGifBytes();
  // Drop the global colour table: clear its flag and remove its 4 entries after the header.
  Bytes[10] = 0;
  // The palette starts at 6 + 7 = 13. It has to go along with its flag, or the decoder would take
  // the colours for blocks.
  Bytes.erase(13, 12);
  const TBitmap Loaded = Decoded(Bytes);
  EXPECT_EQ(RasterToArt(Loaded), (TRasterArt{"#b.", "m.#"}));
  EXPECT_EQ(Loaded.Palette(),
            (TPalette{{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}));
}

struct TPlacementCase {
  const char* Name;
  TGifScreen Screen;
  TGifFrame Frame;
  TRasterArt Expected;
};

class GifPlacementTest : public testing::TestWithParam<TPlacementCase> {};

// The result spans screen and frame together: a frame 3 wide at Left 1 on a 2 by 2 screen gives 1
// + 3 = 4 columns. Pixels outside the frame take the background index, while index 0 inside the
// frame stays 0.
TEST_P(GifPlacementTest, FrameStandsAtItsPlaceOnTheBackground) {
  const TPlacementCase& Case = GetParam();
  EXPECT_EQ(RasterToArt(Decoded(MakeGif(Case.Screen, {Case.Frame}))), Case.Expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Frames, GifPlacementTest, testing::Values(
    TPlacementCase{"SmallFrameOnLargerScreen", {5, 4, 2, kFourColours}, {1, 1, {"#.", "m#"}, false, {}},
                   {"bbbbb",
                    "b#.bb",
                    "bm#bb",
                    "bbbbb"}},
    TPlacementCase{"FramePastScreenWidens", {2, 2, 3, kFourColours}, {1, 1, {"#.#"}, false, {}},
                   {"mmmm",
                    "m#.#"}},
    TPlacementCase{"EmptyScreen", {0, 0, 0, kFourColours}, {0, 0, {"#b"}, false, {}},
                   {"#b"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

// ---- Broken files ----

struct TBrokenCase {
  const char* Name;
  std::string (*Make)(const std::string& Valid);
  std::string Message;
};

class GifBrokenFileTest : public testing::TestWithParam<TBrokenCase> {};

TEST_P(GifBrokenFileTest, IsRefusedAndBitmapKept) {
  const TBrokenCase& Case = GetParam();
  const std::string Bytes = Case.Make(ValidGifBytes());
  TBitmap Bitmap = MakeRaster({"#.", ".#"});
  const TBitmap Before = Bitmap;
  try {
    DecodeGif(AsBytes(Bytes), Bitmap);
    FAIL() << "loaded";
  } catch (const EImageFileError& E) {
    EXPECT_EQ(std::string(E.what()), Case.Message);
  }
  EXPECT_EQ(Bitmap, Before);
}

std::string WithVersion88a(const std::string& V) {
  return "GIF88a" + V.substr(6);
}
std::string Bmp(const std::string&) {
  return "BM and no GIF at all";
}
// The start is right but shorter than the 6-byte signature, so it must be refused as no GIF.
std::string TooShort(const std::string&) {
  return "GIF8";
}
// Six bytes from the end take off the trailer, the block terminator and part of the pixel data.
std::string Truncated(const std::string& V) {
  return V.substr(0, V.size() - 6);
}
std::string ScreenOnly(const std::string& V) {
  return V.substr(0, 25);
}
// The semicolon is the GIF trailer: the file ends properly but holds no frame, which has a message
// of its own, unlike a cut file.
std::string NoFrame(const std::string& V) {
  return V.substr(0, 25) + ";";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, GifBrokenFileTest, testing::Values(
    TBrokenCase{"NotGif", Bmp, kMsgGifSignature},
    TBrokenCase{"TooShort", TooShort, kMsgGifSignature},
    TBrokenCase{"Version88a", WithVersion88a, kMsgGifVersion},
    TBrokenCase{"TruncatedImageData", Truncated, "Premature end of GIF file"},
    TBrokenCase{"ScreenOnly", ScreenOnly, "Premature end of GIF file"},
    TBrokenCase{"NoFrame", NoFrame, "GIF file holds no image"}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

TEST(GifFileTest, HugeScreenIsRefusedBeforeDecoding) {
  std::string Bytes = ValidGifBytes();
  // Bytes 6 to 9 are the screen's width and height, 16 bits each. The frame keeps its 3 by 2
  // pixels, so just the declared screen is too large.
  Bytes.replace(6, 4, "\xFF\xFF\xFF\xFF");  // 65535 by 65535
  TBitmap Bitmap = MakeRaster({"#"});
  EXPECT_THROW(DecodeGif(AsBytes(Bytes), Bitmap), EBitmapError);
  EXPECT_EQ(RasterToArt(Bitmap), TRasterArt{"#"});
}

// ---- Failed saves ----

struct TUnsavableCase {
  const char* Name;
  int32_t Width;
  int32_t Height;
};

class GifUnsavableTest : public testing::TestWithParam<TUnsavableCase> {};

// GIF stores sizes in 16 bits, so 65535 is the largest and 70000 cannot be written; a size of 0
// leaves nothing to write.
TEST_P(GifUnsavableTest, IsRefusedAndOldFileKept) {
  const TUnsavableCase& Case = GetParam();
  TTempDir Dir;
  const std::string FileName = Dir.File("old.gif");
  WriteFileBytes(FileName, "old content");
  const TBitmap Bitmap(Case.Width, Case.Height, TPixelFormat::pf8bit);
  EXPECT_THROW(SaveGifFile(FileName, Bitmap), EImageFileError);
  EXPECT_THROW(EncodeGif(Bitmap), EImageFileError);
  EXPECT_EQ(ReadFileBytes(FileName), "old content");
  // One entry in the folder means that the failed save left no temporary or partial file beside
  // the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GifUnsavableTest,
                         testing::Values(TUnsavableCase{"Empty", 0, 0},
                                         TUnsavableCase{"TooWide", 70000, 1},
                                         TUnsavableCase{"TooHigh", 1, 70000}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
