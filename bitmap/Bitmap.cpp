/*
 * Gives bitmaps their storage, resizes and converts them, and reads or writes single pixels in
 * each format's byte layout. The sizing constructor, SetSize and SetPixelFormat all get their
 * pixels through Reallocate, which checks the size first and starts from zeroed rows. Size,
 * format, stride and store change together there, and ScanLine depends on their agreement to find
 * a row. Conversion to a direct-colour format goes pixel by pixel through PixelColor and
 * SetPixelColor, with TRGBColor as the common form between layouts.
 */
#include "Bitmap.h"

#include <algorithm>
#include <cstring>

namespace {

// Assembled byte by byte, so neither the host's byte order nor the alignment of P matters.
uint16_t ReadLe16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | (P[1] << 8));
}

void WriteLe16(uint8_t* P, uint16_t V) {
  P[0] = static_cast<uint8_t>(V & 0xFF);
  P[1] = static_cast<uint8_t>(V >> 8);
}

// Widens a 5- or 6-bit channel to 8 bits so that full scale maps to 255.
uint8_t Widen5(unsigned V) {
  // The top bits are repeated in the low ones: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132, and
  // 0 stays 0.
  return static_cast<uint8_t>((V << 3) | (V >> 2));
}
uint8_t Widen6(unsigned V) {
  return static_cast<uint8_t>((V << 2) | (V >> 4));
}

}  // namespace

int BitsPerPixel(TPixelFormat Format) {
  switch (Format) {
    case TPixelFormat::pf1bit:
      return 1;
    case TPixelFormat::pf4bit:
      return 4;
    case TPixelFormat::pf8bit:
      return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
      return 16;
    case TPixelFormat::pf24bit:
      return 24;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit:
    case TPixelFormat::pfCustom:
      return 32;
  }
  return 32;
}

bool HasPalette(TPixelFormat Format) {
  return Format == TPixelFormat::pf1bit || Format == TPixelFormat::pf4bit ||
         Format == TPixelFormat::pf8bit;
}

uint64_t RowStride(int64_t Width, TPixelFormat Format) {
  if (Width <= 0) return 0;
  const uint64_t Bits = static_cast<uint64_t>(Width) * BitsPerPixel(Format);
  // Rounds the bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, so 4 words or 16
  // bytes.
  return ((Bits + 31) / 32) * 4;
}

void CheckImageSize(int64_t Width, int64_t Height, TPixelFormat Format) {
  if (Width < 0 || Height < 0)
    throw EBitmapError("Invalid image size " + std::to_string(Width) + " by " +
                       std::to_string(Height));
  // Empty images pass whatever their other side is; leaving here also keeps the division below
  // from dividing by zero.
  if (Width == 0 || Height == 0) return;
  // Dividing the limit avoids a product that could overflow. A 30000 by 30000 image at 24 bits has
  // a stride of 90000, exactly the quotient, and just passes.
  const uint64_t Stride = RowStride(Width, Format);
  if (Width > INT32_MAX || Height > INT32_MAX ||
      Stride > kMaxImageBytes / static_cast<uint64_t>(Height))
    throw EBitmapError("Image of " + std::to_string(Width) + " by " + std::to_string(Height) +
                       " pixels is too large (the limit is " + std::to_string(kMaxImageBytes) +
                       " bytes of pixels)");
}

TBitmap::TBitmap(int32_t Width, int32_t Height, TPixelFormat Format) {
  Reallocate(Width, Height, Format);
}

void TBitmap::Reallocate(int32_t Width, int32_t Height, TPixelFormat Format) {
  CheckImageSize(Width, Height, Format);
  const bool Empty = Width == 0 || Height == 0;
  const size_t Stride = Empty ? 0 : RowStride(Width, Format);
  // Allocated before any member changes, so a failure here leaves the bitmap as it was. The old
  // store is freed only on return, after the swap.
  decltype(FPixels) Pixels(Stride * static_cast<size_t>(Empty ? 0 : Height));
  FPixels.swap(Pixels);
  FWidth = Width;
  FHeight = Height;
  FFormat = Format;
  FStride = Stride;
}

void TBitmap::SetSize(int32_t Width, int32_t Height) {
  if (Width == FWidth && Height == FHeight) return;
  TBitmap Old;
  // The old pixels are parked in Old, since Reallocate replaces FPixels and the rows are still
  // needed for copying.
  std::swap(Old.FPixels, FPixels);
  const size_t OldStride = FStride;
  const int32_t OldHeight = FHeight;
  try {
    Reallocate(Width, Height, FFormat);
  } catch (...) {
    // Reallocate has not touched size or stride when it throws, so handing the pixels back
    // restores the whole bitmap.
    std::swap(Old.FPixels, FPixels);
    throw;
  }
  // The format is unchanged, so a pixel keeps its byte offset within the row and only the row
  // starts move; whole row prefixes can be copied.
  const size_t Common = std::min(OldStride, FStride);
  const int32_t Rows = std::min(OldHeight, FHeight);
  for (int32_t Y = 0; Y < Rows; ++Y)
    std::memcpy(ScanLine(Y), Old.FPixels.data() + static_cast<size_t>(Y) * OldStride, Common);
}

void TBitmap::SetPalette(TPalette Palette) {
  if (Palette.size() > kMaxPaletteSize) Palette.resize(kMaxPaletteSize);
  FPalette = std::move(Palette);
}

// Does not check X and Y: the caller must keep them inside the bitmap, unlike with SetPixelColor.
TRGBColor TBitmap::PixelColor(int32_t X, int32_t Y) const {
  const uint8_t* Row = ScanLine(Y);
  auto Indexed = [this](unsigned Index) {
    return Index < FPalette.size() ? FPalette[Index] : TRGBColor{};
  };
  switch (FFormat) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
      return Indexed(GetPaletteIndex(Row, X, BitsPerPixel(FFormat)));
    case TPixelFormat::pf15bit:
      return ColorOf15BitPixel(ReadLe16(Row + 2 * X));
    case TPixelFormat::pf16bit:
      return ColorOf16BitPixel(ReadLe16(Row + 2 * X));
    case TPixelFormat::pf24bit:
      return {Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]};
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit:
    case TPixelFormat::pfCustom:
      return {Row[4 * X + 2], Row[4 * X + 1], Row[4 * X]};
  }
  return {};
}

TRGBColor ColorOf15BitPixel(uint16_t Value) {
  return {Widen5((Value >> 10) & 31), Widen5((Value >> 5) & 31), Widen5(Value & 31)};
}

TRGBColor ColorOf16BitPixel(uint16_t Value) {
  return {Widen5((Value >> 11) & 31), Widen6((Value >> 5) & 63), Widen5(Value & 31)};
}

bool TBitmap::SetPixelColor(int32_t X, int32_t Y, TRGBColor Color) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight || HasPalette(FFormat)) return false;
  uint8_t* Row = ScanLine(Y);
  switch (FFormat) {
    case TPixelFormat::pf15bit:
      // The low bits of each channel are cut off, so a colour may read back slightly changed: 200
      // is stored as 25 and widened to 206.
      WriteLe16(Row + 2 * X, static_cast<uint16_t>(((Color.R >> 3) << 10) | ((Color.G >> 3) << 5) |
                                                   (Color.B >> 3)));
      break;
    case TPixelFormat::pf16bit:
      WriteLe16(Row + 2 * X, static_cast<uint16_t>(((Color.R >> 3) << 11) | ((Color.G >> 2) << 5) |
                                                   (Color.B >> 3)));
      break;
    case TPixelFormat::pf24bit:
      Row[3 * X] = Color.B;
      Row[3 * X + 1] = Color.G;
      Row[3 * X + 2] = Color.R;
      break;
    default:
      Row[4 * X] = Color.B;
      Row[4 * X + 1] = Color.G;
      Row[4 * X + 2] = Color.R;
      Row[4 * X + 3] = 0;
      break;
  }
  return true;
}

void TBitmap::SetPixelFormat(TPixelFormat Format) {
  if (Format == FFormat) return;
  TBitmap Converted(FWidth, FHeight, Format);
  Converted.FPalette = FPalette;
  // For a palette target the loop is skipped, because SetPixelColor refuses such formats; the
  // fresh zero indices and the copied palette are the result.
  if (!HasPalette(Format)) {
    for (int32_t Y = 0; Y < FHeight; ++Y)
      for (int32_t X = 0; X < FWidth; ++X) Converted.SetPixelColor(X, Y, PixelColor(X, Y));
    Converted.FPalette.clear();
  }
  *this = std::move(Converted);
}

void ConvertTo24Bit(TBitmap& Bitmap) {
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
}

void SetPaletteIndex(uint8_t* Row, int64_t X, int Bits, uint8_t Index) {
  if (Bits == 8) {
    Row[X] = Index;
    return;
  }
  const int PerByte = 8 / Bits;
  // Pixel 0 sits in the highest bits. With 1 bit, X = 3 gives shift 4 and mask 0x10; with 4 bits,
  // X = 5 is the low half of byte 2.
  const int Shift = (PerByte - 1 - static_cast<int>(X % PerByte)) * Bits;
  const uint8_t Mask = static_cast<uint8_t>(((1 << Bits) - 1) << Shift);
  uint8_t& Byte = Row[X / PerByte];
  Byte = static_cast<uint8_t>((Byte & ~Mask) | ((Index << Shift) & Mask));
}
