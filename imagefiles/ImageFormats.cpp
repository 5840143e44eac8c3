/*
 * Maps file extensions to load and save functions through one constant table. Small adapters give
 * functions with other parameters the table's two signatures, and both choosing functions share
 * FindImageFormat, turning its null result into row 0. That row must therefore stay first and keep
 * both a loader and a saver.
 */
#include "ImageFormats.h"

#include <algorithm>

namespace {

// The loaders and savers whose own parameters differ from the table's.
void LoadJpeg(const std::string& FileName, TBitmap& Bitmap, TJpegPixelFormat PixelFormat,
              bool Grayscale) {
  LoadJpegFile(FileName, Bitmap, PixelFormat, Grayscale);
}
void SaveJpeg(const std::string& FileName, const TBitmap& Bitmap) {
  // The table's saver signature carries no JPEG options, so they are fixed here.
  SaveJpegFile(FileName, Bitmap, TJpegPixelFormat::jf24Bit, false);
}
void SaveDat(const std::string& FileName, const TBitmap& Bitmap) {
  SaveAsciiDat(Bitmap, FileName, " ");
}
// Load is a template argument, so each instantiation is a plain function whose address fits
// TImageLoader; the JPEG options are dropped.
template <void (*Load)(const std::string&, TBitmap&)>
void LoadWithoutOptions(const std::string& FileName, TBitmap& Bitmap, TJpegPixelFormat, bool) {
  Load(FileName, Bitmap);
}

// clang-format off
constexpr TImageFormat kImageFormats[] = {
  {"BitMap",    "a Windows bitmap",      {".bmp"},                         LoadWithoutOptions<LoadBmpFile>,  SaveBmpFile,  false, ".bpw"},
  {"JPEG",      "JPEG",                  {".jpg", ".jpeg"},                LoadJpeg,                         SaveJpeg,     false, ".jgw"},
  {"ASCII",     "the ASCII DAT listing", {".dat"},                         nullptr,                          SaveDat,      true,  nullptr},
  {"GIF",       "GIF",                   {".gif"},                         LoadWithoutOptions<LoadGifFile>,  SaveGifFile,  false, ".gfw"},
  {"TIFF",      "TIFF",                  {".tif", ".tiff"},                LoadWithoutOptions<LoadTiffFile>, SaveTiffFile, false, ".tfw"},
  {"PNG",       "PNG",                   {".png"},                         LoadWithoutOptions<LoadPngFile>,  SavePngFile,  false, ".pgw"},
  {"JPEG 2000", "JPEG 2000",             {".jp2", ".j2k", ".j2c", ".jpx"}, LoadWithoutOptions<LoadJp2File>,  nullptr,      false, nullptr},
};
// clang-format on

}  // namespace

std::span<const TImageFormat> ImageFormats() {
  return kImageFormats;
}

const TImageFormat* FindImageFormat(std::string_view Extension) {
  // The match is exact, so ".BMP" finds nothing; callers must lower-case first.
  for (const TImageFormat& Format : kImageFormats)
    if (std::ranges::any_of(Format.Extensions, [&](std::string_view E) { return E == Extension; }))
      return &Format;
  return nullptr;
}

const TImageFormat& ImageFormatToLoad(const std::string& FileName) {
  const TImageFormat* Format = FindImageFormat(ExtractFileExtLower(FileName));
  // "a.dat" finds the ASCII row, but its null Load leads to row 0.
  return Format && Format->Load ? *Format : kImageFormats[0];
}

const TImageFormat& ImageFormatToSave(const std::string& FileName) {
  const TImageFormat* Format = FindImageFormat(ExtractFileExtLower(FileName));
  // Likewise "a.jp2" finds a row without a saver and gets the bitmap row.
  return Format && Format->Save ? *Format : kImageFormats[0];
}
