// TIFF samples to bitmap pixels: the rows of a file whose layout TiffFile.cpp has read.
//
// Samples are unpacked here from contiguous pixels or separate planes, in strips or tiles, and
// each sample of b bits is scaled to 8 with rounding, v * 255 / (2^b - 1); every other layout goes
// through libtiff's RGBA interface. Rows are decoded one at a time (a band of one strip or tile
// row where the planes are separate or the file is tiled) straight into the new bitmap.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ImageFileErrors.h"
#include "SampleConversion.h"
#include "TiffSupport.h"

namespace {

constexpr const char* kCauseUndecodable = "its image data cannot be decoded";

// Throws for image data that could not be read from row Row (0-based) on. libtiff reports a
// file that ends inside the data as "Read error at scanline ..." with a row number that means
// nothing to a user (-1 for a whole strip); that is said in words here.
[[noreturn]] void ThrowTiffData(const TTiffErrors& Errors, uint32_t Row, uint32_t Height) {
  if (Errors.Last.starts_with("Read error"))
    throw EImageFileError(std::string(kMsgTiffInvalid) + ": the image data ends early (row " +
                          std::to_string(uint64_t{Row} + 1) + " of " + std::to_string(Height) +
                          ")");
  ThrowTiff(kMsgTiffInvalid, Errors, kCauseUndecodable);
}

// Hands out the rows of an image in order, each plane's as the file's packed samples:
// scanline by scanline from contiguous strips, otherwise from a band of one strip (of every
// plane) or one tile row.
class TTiffRowReader {
 public:
  TTiffRowReader(TIFF* Tif, const TTiffLayout& Layout, const TTiffErrors& Errors)
      : FTif(Tif), FErrors(Errors), FLayout(Layout) {
    FRowBytes = static_cast<size_t>(TIFFScanlineSize64(Tif));
    if (FRowBytes == 0) ThrowTiff(kMsgTiffInvalid, Errors, "its rows have no size");
    FPlanes = Layout.Separate ? Layout.Samples : 1;
    if (Layout.Tiled) {
      TIFFGetField(Tif, TIFFTAG_TILEWIDTH, &FTileWidth);
      TIFFGetField(Tif, TIFFTAG_TILELENGTH, &FBandRows);
      FTileRowBytes = static_cast<size_t>(TIFFTileRowSize64(Tif));
      const auto TileBytes = static_cast<size_t>(TIFFTileSize64(Tif));
      if (FTileWidth == 0 || FBandRows == 0 || FTileRowBytes == 0 || TileBytes == 0)
        ThrowTiff(kMsgTiffInvalid, Errors, "its tiles have no size");
      CheckImageSize(static_cast<int64_t>(FRowBytes * FPlanes), FBandRows, TPixelFormat::pf8bit);
      FTile.resize(TileBytes);
    } else if (Layout.Separate) {
      FBandRows = Layout.Height;
      TIFFGetField(Tif, TIFFTAG_ROWSPERSTRIP, &FBandRows);
      FBandRows = std::clamp<uint32_t>(FBandRows, 1, Layout.Height);
      CheckImageSize(static_cast<int64_t>(FRowBytes * FPlanes), FBandRows, TPixelFormat::pf8bit);
    } else {
      return;
    }
    FBand.resize(FRowBytes * FBandRows * FPlanes);
  }

  size_t RowBytes() const { return FRowBytes; }

  // Fills Row (RowBytes() bytes at least) with row Y of Plane (0 for contiguous samples).
  void Read(uint32_t Y, uint16_t Plane, uint8_t* Row) {
    if (FBand.empty()) {
      if (TIFFReadScanline(FTif, Row, Y, 0) < 0) ThrowTiffData(FErrors, Y, FLayout.Height);
      return;
    }
    const uint32_t BandTop = Y - Y % FBandRows;
    if (!FBandLoaded || BandTop != FBandTop) LoadBand(BandTop);
    const size_t Index = static_cast<size_t>(Plane) * FBandRows + (Y - BandTop);
    std::memcpy(Row, FBand.data() + Index * FRowBytes, FRowBytes);
    // A tile holds whole tile columns: clear the bits of pixels past the right edge.
    const uint64_t PerPixel = FLayout.Separate ? 1 : FLayout.Samples;
    const uint64_t UsedBits = uint64_t{FLayout.Width} * FLayout.Bits * PerPixel % 8;
    if (UsedBits != 0) Row[FRowBytes - 1] &= static_cast<uint8_t>(0xFF00 >> UsedBits);
  }

 private:
  void LoadBand(uint32_t Top) {
    const uint32_t Rows = std::min(FBandRows, FLayout.Height - Top);
    for (uint16_t Plane = 0; Plane < FPlanes; ++Plane) {
      uint8_t* Band = FBand.data() + static_cast<size_t>(Plane) * FBandRows * FRowBytes;
      if (!FLayout.Tiled) {
        if (TIFFReadEncodedStrip(FTif, TIFFComputeStrip(FTif, Top, Plane), Band,
                                 static_cast<tmsize_t>(FRowBytes * Rows)) < 0)
          ThrowTiffData(FErrors, Top, FLayout.Height);
        continue;
      }
      for (uint32_t X = 0; X < FLayout.Width; X += FTileWidth) {
        const tmsize_t Got = TIFFReadEncodedTile(FTif, TIFFComputeTile(FTif, X, Top, 0, Plane),
                                                 FTile.data(), static_cast<tmsize_t>(FTile.size()));
        if (Got < 0) ThrowTiffData(FErrors, Top, FLayout.Height);
        // Tile widths are multiples of 16 pixels, so every tile starts on a byte.
        const size_t Offset = static_cast<size_t>(X / FTileWidth) * FTileRowBytes;
        const size_t Count = std::min(FTileRowBytes, FRowBytes - Offset);
        for (uint32_t R = 0; R < Rows; ++R)
          std::memcpy(Band + R * FRowBytes + Offset, FTile.data() + R * FTileRowBytes, Count);
      }
    }
    FBandTop = Top;
    FBandLoaded = true;
  }

  TIFF* FTif;
  const TTiffErrors& FErrors;
  const TTiffLayout& FLayout;
  size_t FRowBytes = 0;
  uint16_t FPlanes = 1;
  uint32_t FTileWidth = 0;
  uint32_t FBandRows = 0;
  size_t FTileRowBytes = 0;
  std::vector<uint8_t> FTile;
  std::vector<uint8_t> FBand;  // the band's rows, plane after plane
  uint32_t FBandTop = 0;
  bool FBandLoaded = false;
};

// Sample I of a row of Bits-bit samples as libtiff hands them: samples of 8, 16 and 32 bits in
// the machine's byte order, every other depth (24 bits too, as GDAL reads them) packed from the
// most significant bit. The row must have 4 readable bytes past its last sample.
inline uint32_t UnpackSample(const uint8_t* Row, size_t I, int Bits) {
  if (Bits == 8) return Row[I];
  if (Bits == 16) {
    uint16_t Value;
    std::memcpy(&Value, Row + 2 * I, 2);
    return Value;
  }
  if (Bits == 32) {
    uint32_t Value;
    std::memcpy(&Value, Row + 4 * I, 4);
    return Value;
  }
  const uint64_t Bit = static_cast<uint64_t>(I) * static_cast<uint64_t>(Bits);
  const uint8_t* Byte = Row + Bit / 8;
  uint64_t Window = 0;
  for (int B = 0; B < 5; ++B) Window = Window << 8 | Byte[B];
  const int Shift = 40 - static_cast<int>(Bit % 8) - Bits;
  return static_cast<uint32_t>((Window >> Shift) & ((uint64_t{1} << Bits) - 1));
}

// Unpacks Count samples of Row, scaled to 8 bits, to every Step-th byte of Out.
void UnpackScaledRow(const uint8_t* Row, size_t Count, int Bits, const std::vector<uint8_t>& Scale,
                     uint8_t* Out, size_t Step) {
  // Contiguous 8- and 16-bit samples, the common case, need no unpacking.
  if (Step == 1 && Bits == 8) {
    std::memcpy(Out, Row, Count);
    return;
  }
  if (Step == 1 && Bits == 16) {
    ScaleSamplesTo8(Row, Count, Out);
    return;
  }
  for (size_t I = 0; I < Count; ++I) {
    const uint32_t Value = UnpackSample(Row, I, Bits);
    Out[I * Step] = Bits <= 16 ? Scale[Value] : ScaleTo8(Value, Bits);
  }
}

// Converts one row of file samples (already scaled to 8 bits) into bitmap pixels.
void ConvertTiffRow(const TTiffLayout& Layout, const uint8_t* Samples, uint8_t* Out) {
  const uint32_t Width = Layout.Width;
  const size_t Step = Layout.Samples;
  const bool Alpha =
      Layout.AlphaKind == EXTRASAMPLE_ASSOCALPHA || Layout.AlphaKind == EXTRASAMPLE_UNASSALPHA;
  const bool Premultiplied = Layout.AlphaKind == EXTRASAMPLE_ASSOCALPHA;
  const auto Over = [Premultiplied](uint8_t C, uint8_t A) {
    return Premultiplied ? CompositePremultipliedOverWhite(C, A) : CompositeOverWhite(C, A);
  };
  if (Layout.Route == TTiffRoute::GrayAlpha) {
    const bool Inverted = Layout.Photometric == PHOTOMETRIC_MINISWHITE;
    for (uint32_t X = 0; X < Width; ++X) {
      const uint8_t Gray = Samples[2 * X];
      Out[X] = Over(static_cast<uint8_t>(Inverted ? 255 - Gray : Gray), Samples[2 * X + 1]);
    }
    return;
  }
  for (uint32_t X = 0; X < Width; ++X) {
    const uint8_t* Pixel = Samples + X * Step;
    uint8_t* Bgr = Out + 3 * X;
    if (Alpha && Step >= 4) {
      Bgr[0] = Over(Pixel[2], Pixel[3]);
      Bgr[1] = Over(Pixel[1], Pixel[3]);
      Bgr[2] = Over(Pixel[0], Pixel[3]);
    } else {
      Bgr[0] = Pixel[2];
      Bgr[1] = Pixel[1];
      Bgr[2] = Pixel[0];
    }
  }
}

// Decodes each strip of a file whose rows are stored as the bitmap stores them straight into
// the bitmap: packed at the strip's first row, then moved apart to the padded rows from the
// last row up, so no other buffer is needed.
void ReadTiffStripsInPlace(TIFF* Tif, const TTiffLayout& Layout, const TTiffErrors& Errors,
                           TBitmap& Image) {
  const auto RowBytes = static_cast<size_t>(TIFFScanlineSize64(Tif));
  uint32_t RowsPerStrip = Layout.Height;
  TIFFGetField(Tif, TIFFTAG_ROWSPERSTRIP, &RowsPerStrip);
  RowsPerStrip = std::clamp<uint32_t>(RowsPerStrip, 1, Layout.Height);
  const size_t Stride = Image.Stride();
  for (uint32_t Top = 0; Top < Layout.Height; Top += RowsPerStrip) {
    const uint32_t Rows = std::min(RowsPerStrip, Layout.Height - Top);
    uint8_t* First = Image.ScanLine(static_cast<int32_t>(Top));
    if (TIFFReadEncodedStrip(Tif, TIFFComputeStrip(Tif, Top, 0), First,
                             static_cast<tmsize_t>(RowBytes * Rows)) < 0)
      ThrowTiffData(Errors, Top, Layout.Height);
    if (Stride == RowBytes) continue;
    for (uint32_t R = Rows; R-- > 1;) {
      std::memmove(First + R * Stride, First + R * RowBytes, RowBytes);
      std::memset(First + R * Stride + RowBytes, 0, Stride - RowBytes);
    }
    std::memset(First + RowBytes, 0, Stride - RowBytes);
  }
}

// CMYK drawn as libtiff's RGBA interface draws 8-bit CMYK: each ink taken off white, truncated.
void ConvertCmykRow(uint32_t Width, size_t Step, const uint8_t* Samples, uint8_t* Out) {
  for (uint32_t X = 0; X < Width; ++X) {
    const uint8_t* Ink = Samples + X * Step;
    const int White = 255 - Ink[3];
    Out[3 * X] = static_cast<uint8_t>(White * (255 - Ink[2]) / 255);
    Out[3 * X + 1] = static_cast<uint8_t>(White * (255 - Ink[1]) / 255);
    Out[3 * X + 2] = static_cast<uint8_t>(White * (255 - Ink[0]) / 255);
  }
}

// Palette indices of depths the bitmap layer does not keep: as 8-bit indices, or looked up in
// Map to 24 bits.
void StorePaletteRow(const TTiffLayout& Layout, const uint8_t* Row, const TPalette& Map,
                     uint8_t* Out) {
  for (uint32_t X = 0; X < Layout.Width; ++X) {
    const uint32_t Index = UnpackSample(Row, X, Layout.Bits);
    if (Layout.Bits < 8) {
      Out[X] = static_cast<uint8_t>(Index);
      continue;
    }
    const TRGBColor& Color = Map[Index];
    Out[3 * X] = Color.B;
    Out[3 * X + 1] = Color.G;
    Out[3 * X + 2] = Color.R;
  }
}

}  // namespace

void ReadTiffRows(TIFF* Tif, const TTiffLayout& Layout, const TTiffErrors& Errors,
                  const TPalette& Map, TBitmap& Image) {
  const bool Direct = Layout.Route == TTiffRoute::Indexed && Layout.Bits != 2;
  if (Direct && !Layout.Tiled) return ReadTiffStripsInPlace(Tif, Layout, Errors, Image);
  TTiffRowReader Reader(Tif, Layout, Errors);
  // Four spare bytes let UnpackSample read whole words at the row's end.
  std::vector<uint8_t> Row(Direct ? 0 : Reader.RowBytes() + 4);
  const size_t Count = static_cast<size_t>(Layout.Width) * Layout.Samples;
  std::vector<uint8_t> Scaled(Direct ? 0 : Count);
  const std::vector<uint8_t> Scale =
      Layout.Bits <= 16 ? ScaleTable(Layout.Bits) : std::vector<uint8_t>{};
  for (uint32_t Y = 0; Y < Layout.Height; ++Y) {
    uint8_t* Out = Image.ScanLine(static_cast<int32_t>(Y));
    if (Direct) {
      Reader.Read(Y, 0, Out);
      continue;
    }
    if (Layout.Route == TTiffRoute::Indexed || Layout.Route == TTiffRoute::Palette) {
      Reader.Read(Y, 0, Row.data());
      if (Layout.Route == TTiffRoute::Indexed)
        WidenTwoBitRow(Row.data(), Layout.Width, Out);
      else
        StorePaletteRow(Layout, Row.data(), Map, Out);
      continue;
    }
    if (Layout.Separate) {
      for (uint16_t Plane = 0; Plane < Layout.Samples; ++Plane) {
        Reader.Read(Y, Plane, Row.data());
        UnpackScaledRow(Row.data(), Layout.Width, Layout.Bits, Scale, Scaled.data() + Plane,
                        Layout.Samples);
      }
    } else {
      Reader.Read(Y, 0, Row.data());
      UnpackScaledRow(Row.data(), Count, Layout.Bits, Scale, Scaled.data(), 1);
    }
    if (Layout.Route == TTiffRoute::Gray)
      std::memcpy(Out, Scaled.data(), Layout.Width);
    else if (Layout.Route == TTiffRoute::Cmyk)
      ConvertCmykRow(Layout.Width, Layout.Samples, Scaled.data(), Out);
    else
      ConvertTiffRow(Layout, Scaled.data(), Out);
  }
}

// Other layouts through libtiff's RGBA interface, a band of strips or tiles at a time. Its
// colours come premultiplied by alpha.
void ReadTiffRgbaRows(TIFF* Tif, const TTiffLayout& Layout, const TTiffErrors& Errors,
                      TBitmap& Image) {
  char Why[1024] = "";
  TIFFRGBAImage Rgba{};
  if (!TIFFRGBAImageOK(Tif, Why) || !TIFFRGBAImageBegin(&Rgba, Tif, 1, Why))
    throw EImageFileError(std::string(kMsgTiffInvalid) + ": " + Why);
  const std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> End(&Rgba, TIFFRGBAImageEnd);
  Rgba.req_orientation = ORIENTATION_TOPLEFT;
  uint32_t Band = Layout.Height;
  if (Layout.Tiled)
    TIFFGetField(Tif, TIFFTAG_TILELENGTH, &Band);
  else
    TIFFGetField(Tif, TIFFTAG_ROWSPERSTRIP, &Band);
  Band = std::clamp<uint32_t>(Band, 1, Layout.Height);
  // libtiff premultiplies colour by alpha, except for gray with unassociated alpha.
  const bool Premultiplied = !(Layout.AlphaKind == EXTRASAMPLE_UNASSALPHA &&
                               (Layout.Photometric == PHOTOMETRIC_MINISBLACK ||
                                Layout.Photometric == PHOTOMETRIC_MINISWHITE));
  const auto Over = [Premultiplied](uint32_t C, uint32_t A) {
    const auto C8 = static_cast<uint8_t>(C);
    const auto A8 = static_cast<uint8_t>(A);
    return Premultiplied ? CompositePremultipliedOverWhite(C8, A8) : CompositeOverWhite(C8, A8);
  };
  CheckImageSize(Layout.Width, Band, TPixelFormat::pf32bit);
  std::vector<uint32_t> Raster(static_cast<size_t>(Layout.Width) * Band);
  for (uint32_t Top = 0; Top < Layout.Height; Top += Band) {
    const uint32_t Rows = std::min(Band, Layout.Height - Top);
    Rgba.row_offset = static_cast<int>(Top);
    Rgba.col_offset = 0;
    if (!TIFFRGBAImageGet(&Rgba, Raster.data(), Layout.Width, Rows))
      ThrowTiff(kMsgTiffInvalid, Errors, kCauseUndecodable);
    for (uint32_t R = 0; R < Rows; ++R) {
      uint8_t* Out = Image.ScanLine(static_cast<int32_t>(Top + R));
      const uint32_t* Pixels = Raster.data() + static_cast<size_t>(R) * Layout.Width;
      for (uint32_t X = 0; X < Layout.Width; ++X) {
        const uint32_t P = Pixels[X];
        Out[3 * X] = Over(TIFFGetB(P), TIFFGetA(P));
        Out[3 * X + 1] = Over(TIFFGetG(P), TIFFGetA(P));
        Out[3 * X + 2] = Over(TIFFGetR(P), TIFFGetA(P));
      }
    }
  }
}
