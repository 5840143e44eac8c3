// The raster container shared by every part of the tool.
//
// Conventions a reader needs first:
// - Pixel (x, y) is column x of row y; row 0 is the top row, column 0 the left column.
// - Rows are stored top-down, each padded to a multiple of four bytes (the same layout as a
//   Windows DIB row), so a row can be handed to a display toolkit without copying.
// - Pixel layouts per format: 1 and 4 bits are palette indices packed from the most significant
//   bit; 8 bits one palette index per byte; 15 bits little-endian x-R5-G5-B5; 16 bits
//   little-endian R5-G6-B5; 24 bits B, G, R; 32 bits B, G, R, X. The device and custom formats
//   are stored like 32 bits.
// - The pixel codes of the processing rasters (8 bits, one code per byte) are named here, so
//   that the processing, the files and the views share them: 0 background, 1 object (line),
//   2 boundary (between differing interpixel sites), 3 marked (a junction).
// - A bitmap is empty when its width or height is 0. Sizes are 32-bit signed.
// - A size whose pixel storage would exceed kMaxImageBytes is refused with EBitmapError before
//   anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "PixelAllocator.h"

enum : uint8_t { pxBackground = 0, pxObject = 1, pxBoundary = 2, pxMarked = 3 };

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A position to a fraction of a pixel, in the same axes: pixel (x, y) has its centre at (x, y).
// Refined junctions, whole-image results and control-point tables all use it.
struct TPointF {
  double X = 0;
  double Y = 0;
  friend bool operator==(const TPointF&, const TPointF&) = default;
};

inline TPointF ToPointF(TPoint P) {
  return {static_cast<double>(P.X), static_cast<double>(P.Y)};
}

enum class TPixelFormat : uint8_t {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom,
};

struct TRGBColor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  friend bool operator==(const TRGBColor&, const TRGBColor&) = default;
};

using TPalette = std::vector<TRGBColor>;

inline constexpr size_t kMaxPaletteSize = 256;

// The largest pixel storage a bitmap may hold: room for a 30000 by 30000 scan at 24 bits.
inline constexpr uint64_t kMaxImageBytes = 2'700'000'000ull;

class EBitmapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

int BitsPerPixel(TPixelFormat Format);
bool HasPalette(TPixelFormat Format);

// Bytes of one stored row (padded to four bytes), or 0 when Width is not positive.
uint64_t RowStride(int64_t Width, TPixelFormat Format);

// Throws EBitmapError when a Width by Height image of Format would exceed kMaxImageBytes,
// or when a side is negative. Callers that size a bitmap from file headers use it first.
void CheckImageSize(int64_t Width, int64_t Height, TPixelFormat Format);

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int32_t Width, int32_t Height, TPixelFormat Format);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
  TPixelFormat PixelFormat() const { return FFormat; }
  size_t Stride() const { return FStride; }

  // Makes this bitmap an independent copy of Source: size, format, palette and pixels.
  void Assign(const TBitmap& Source) { *this = Source; }

  // Resizing keeps the top-left content; new pixels are 0.
  void SetWidth(int32_t Width) { SetSize(Width, FHeight); }
  void SetHeight(int32_t Height) { SetSize(FWidth, Height); }
  void SetSize(int32_t Width, int32_t Height);

  // Changes the pixel format. A direct-colour target (15 to 32 bits) keeps every pixel's colour;
  // a palette target (1, 4, 8 bits) of another format starts from zeroed indices and keeps the
  // palette.
  void SetPixelFormat(TPixelFormat Format);

  // Entries beyond kMaxPaletteSize are dropped.
  const TPalette& Palette() const { return FPalette; }
  void SetPalette(TPalette Palette);

  uint8_t* ScanLine(int32_t Row) { return FPixels.data() + static_cast<size_t>(Row) * FStride; }
  const uint8_t* ScanLine(int32_t Row) const {
    return FPixels.data() + static_cast<size_t>(Row) * FStride;
  }

  // The colour of one pixel in any format; an index past the palette reads as black.
  TRGBColor PixelColor(int32_t X, int32_t Y) const;

  // Writes a colour into one pixel of a direct-colour bitmap (15 to 32 bits); does nothing
  // for a palette format or a point outside the bitmap. Returns whether it wrote.
  bool SetPixelColor(int32_t X, int32_t Y, TRGBColor Color);

  friend bool operator==(const TBitmap&, const TBitmap&) = default;

 private:
  void Reallocate(int32_t Width, int32_t Height, TPixelFormat Format);

  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TPixelFormat FFormat = TPixelFormat::pfDevice;
  size_t FStride = 0;
  TPalette FPalette;
  std::vector<uint8_t, TPixelAllocator<uint8_t>> FPixels;
};

// The palette index of pixel X in a row of Bits (1, 4 or 8) bits per pixel, packed from the most
// significant bit; and its writer, which leaves the other pixels of the byte as they are. The
// reader is inline: the display unpacks whole images through it, one pixel at a time.
inline uint8_t GetPaletteIndex(const uint8_t* Row, int64_t X, int Bits) {
  if (Bits == 8) return Row[X];
  const int PerByte = 8 / Bits;
  const int Shift = (PerByte - 1 - static_cast<int>(X % PerByte)) * Bits;
  return static_cast<uint8_t>((Row[X / PerByte] >> Shift) & ((1 << Bits) - 1));
}
void SetPaletteIndex(uint8_t* Row, int64_t X, int Bits, uint8_t Index);

// The colour of one pixel value of a 15-bit (x-R5-G5-B5) or 16-bit (R5-G6-B5) bitmap, each
// channel widened so that its full scale is 255.
TRGBColor ColorOf15BitPixel(uint16_t Value);
TRGBColor ColorOf16BitPixel(uint16_t Value);

// Copies the rectangle (X, Y, Width, Height) of Source into Destination, which becomes exactly
// as large as the copied part, with Source's format and palette. A negative X or Y is raised to
// 0 and written back; the size is cut at Source's right and bottom edges. A corner at or beyond
// those edges leaves Destination empty (with Source's format and palette).
void CopyRegion(const TBitmap& Source, TBitmap& Destination, int32_t& X, int32_t& Y, int32_t Width,
                int32_t Height);

// Converts Bitmap in place to pf24bit, keeping every pixel's colour.
void ConvertTo24Bit(TBitmap& Bitmap);
