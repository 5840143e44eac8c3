// TIFF writing through libtiff: 1-bit bitmaps with CCITT Group 4, 4- and 8-bit palette images
// with Deflate (an 8-bit image whose palette is the plain gray ramp as min-is-black gray),
// everything else as 8-bit RGB with Deflate.
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FileIo.h"
#include "ImageFileErrors.h"
#include "KavroGraph.h"
#include "TiffSupport.h"

namespace {

// Written strips hold about this many bytes of pixels before compression.
constexpr uint64_t kTiffStripBytes = 256 * 1024;

// A plain ramp makes every index its own gray level, so SetTiffLayout can leave out the colour
// map. Only the full 256 entries count: a ramp of 16 grays returns false and is written with its
// map.
bool IsPlainGrayRamp(const TPalette& Palette) {
  if (Palette.size() != 256) return false;
  for (size_t I = 0; I < Palette.size(); ++I) {
    const auto Level = static_cast<uint8_t>(I);
    if (Palette[I] != TRGBColor{Level, Level, Level}) return false;
  }
  return true;
}

void SetTiffColorMap(TIFF* Tif, const TPalette& Palette, int Bits) {
  const size_t Count = size_t{1} << Bits;
  std::vector<uint16_t> Red(Count), Green(Count), Blue(Count);
  for (size_t I = 0; I < Count && I < Palette.size(); ++I) {
    Red[I] = static_cast<uint16_t>(Palette[I].R * 257);
    Green[I] = static_cast<uint16_t>(Palette[I].G * 257);
    Blue[I] = static_cast<uint16_t>(Palette[I].B * 257);
  }
  TIFFSetField(Tif, TIFFTAG_COLORMAP, Red.data(), Green.data(), Blue.data());
}

// The stored bits are never inverted; the tag alone tells readers which bit value is black. Any
// palette but exact black and white, in either order, needs a colour map.
uint16_t BilevelPhotometric(const TPalette& Palette) {
  constexpr TRGBColor Black{0, 0, 0};
  constexpr TRGBColor White{255, 255, 255};
  if (Palette.size() == 2 && Palette[0] == Black && Palette[1] == White)
    return PHOTOMETRIC_MINISBLACK;
  if (Palette.size() == 2 && Palette[0] == White && Palette[1] == Black)
    return PHOTOMETRIC_MINISWHITE;
  return PHOTOMETRIC_PALETTE;
}

// Sets the tags of Bitmap's layout and returns the bits per pixel written.
int SetTiffLayout(TIFF* Tif, const TBitmap& Bitmap) {
  const TPixelFormat Format = Bitmap.PixelFormat();
  // Every format without a palette of 1, 4 or 8 bits counts as 24 here; FillTiffRow converts its
  // pixels to match.
  const int Bits = Format == TPixelFormat::pf1bit   ? 1
                   : Format == TPixelFormat::pf4bit ? 4
                   : Format == TPixelFormat::pf8bit ? 8
                                                    : 24;
  TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(Bitmap.Width()));
  TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(Bitmap.Height()));
  TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, Bits == 24 ? 3 : 1);
  TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, Bits == 24 ? 8 : Bits);
  TIFFSetField(Tif, TIFFTAG_COMPRESSION,
               Bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_ADOBE_DEFLATE);
  uint16_t Photometric = PHOTOMETRIC_RGB;
  if (Bits == 1) Photometric = BilevelPhotometric(Bitmap.Palette());
  if (Bits == 4) Photometric = PHOTOMETRIC_PALETTE;
  if (Bits == 8)
    Photometric = IsPlainGrayRamp(Bitmap.Palette()) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
  TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, Photometric);
  // libtiff takes the length of the map's arrays from the bits per sample, so that tag has to be
  // set before this call.
  if (Photometric == PHOTOMETRIC_PALETTE) SetTiffColorMap(Tif, Bitmap.Palette(), Bits);
  const uint64_t RowBytes = (static_cast<uint64_t>(Bitmap.Width()) * Bits + 7) / 8;
  // A 24-bit row of 1000 pixels takes 3000 bytes, which gives 262144 / 3000 = 87 rows per strip. A
  // row longer than the target still gets a strip of its own.
  const uint64_t RowsPerStrip = std::max<uint64_t>(1, kTiffStripBytes / RowBytes);
  TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP,
               static_cast<uint32_t>(std::min<uint64_t>(RowsPerStrip, Bitmap.Height())));
  return Bits;
}

// Row Y of Bitmap in the file's layout: palette rows as stored, colour as R, G, B.
void FillTiffRow(const TBitmap& Bitmap, int32_t Y, int Bits, std::vector<uint8_t>& Row) {
  const uint8_t* Source = Bitmap.ScanLine(Y);
  // Row's size is the packed row without the bitmap's padding, so it bounds the copy.
  if (Bits != 24) {
    std::memcpy(Row.data(), Source, Row.size());
    return;
  }
  for (int32_t X = 0; X < Bitmap.Width(); ++X) {
    // 24-bit pixels lie in memory as B, G, R and are swapped directly; other formats go through
    // PixelColor.
    const TRGBColor Color = Bitmap.PixelFormat() == TPixelFormat::pf24bit
                                ? TRGBColor{Source[3 * X + 2], Source[3 * X + 1], Source[3 * X]}
                                : Bitmap.PixelColor(X, Y);
    Row[3 * X] = Color.R;
    Row[3 * X + 1] = Color.G;
    Row[3 * X + 2] = Color.B;
  }
}

}  // namespace

std::vector<uint8_t> EncodeTiff(const TBitmap& Bitmap) {
  TTiffErrors Errors;
  const TTiffOptionsPtr Options = MakeTiffOptions(Errors);
  std::vector<uint8_t> Bytes;
  TTiffMemory Memory{{}, &Bytes};
  {
    // The inner block closes the stream before Bytes is returned. Errors, Options and Memory are
    // declared outside it, so they outlive the handle that uses them.
    const TTiffPtr Tif = OpenTiffMemory(Memory, "w", Options.get());
    if (!Tif) ThrowTiff(kMsgTiffWrite, Errors);
    const int Bits = SetTiffLayout(Tif.get(), Bitmap);
    // Rounded up to whole bytes as in SetTiffLayout: 10 pixels of 1 bit take 2 bytes.
    std::vector<uint8_t> Row(
        static_cast<size_t>((static_cast<int64_t>(Bitmap.Width()) * Bits + 7) / 8));
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
      FillTiffRow(Bitmap, Y, Bits, Row);
      if (TIFFWriteScanline(Tif.get(), Row.data(), static_cast<uint32_t>(Y), 0) < 0)
        ThrowTiff(kMsgTiffWrite, Errors);
    }
    // Flushes the last strip and writes the directory here, where failure can be reported;
    // TIFFClose returns no result.
    if (!TIFFWriteDirectory(Tif.get())) ThrowTiff(kMsgTiffWrite, Errors);
  }
  return Bytes;
}

void SaveTiffFile(const std::string& FileName, const TBitmap& Bitmap) {
  // Encoding finishes in memory first, so an encoding error is thrown before any file is written.
  const std::vector<uint8_t> Bytes = EncodeTiff(Bitmap);
  WriteFileAtomicallyAs<EImageFileError>(
      FileName, [&Bytes](FILE* File) { std::fwrite(Bytes.data(), 1, Bytes.size(), File); });
}
