// TIFF reading and writing through libtiff.
//
// Reading takes the first image of the file and keeps its pixel format where the bitmap layer
// has it:
// - one sample of 1 bit (min-is-white or min-is-black) gives a 1-bit bitmap whose two palette
//   entries show the photometric; gray of 2, 4 or 8 bits keeps its values as indices into a
//   gray palette (2 bits widened to 4); gray of any other depth up to 32 bits is scaled to 8;
// - palette images of 1, 2, 4 and 8 bits keep their indices and colour map, those of 3, 5, 6
//   and 7 bits give 8-bit indices, deeper ones (up to 16 bits) give 24 bits through the map;
// - RGB of any depth up to 32 bits gives 24 bits; an alpha sample is composited over white, as
//   it is for gray with alpha; CMYK of other than 8 bits gives 24 bits as libtiff converts 8;
// - each sample of b bits is scaled to 8 with rounding, v * 255 / (2^b - 1); these samples are
//   unpacked here, from contiguous pixels or separate planes, in strips or tiles;
// - every other layout (8-bit CMYK, YCbCr, JPEG, LogLuv...) goes through libtiff's RGBA
//   interface and gives 24 bits. Floating-point and signed samples are refused.
// Rows are decoded one at a time (a band of one strip or tile row where the planes are separate
// or the file is tiled) straight into the new bitmap, which replaces the caller's only when the
// whole image is read. Every libtiff error goes through handlers of this file's own, never to
// standard error, and ends the load with EImageFileError; warnings are dropped.
//
// Writing: 1-bit bitmaps with CCITT Group 4, 4- and 8-bit palette images with Deflate (an 8-bit
// image whose palette is the plain gray ramp as min-is-black gray), everything else as 8-bit RGB
// with Deflate.
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FileIo.h"
#include "ImageFileErrors.h"
#include "KavroGraph.h"
#include "SampleConversion.h"

namespace {

constexpr const char* kCauseUndecodable = "its image data cannot be decoded";
// The largest single allocation libtiff may make: a strip or tile buffer, never a whole page.
constexpr tmsize_t kTiffMaxSingleAlloc = 512 * 1024 * 1024;
// Written strips hold about this many bytes of pixels before compression.
constexpr uint64_t kTiffStripBytes = 256 * 1024;

// ---- libtiff plumbing ----

// The latest error libtiff reported for one open file: the cause of a failure that follows.
// libtiff also reports some errors it recovers from, so only a failed call ends a load.
struct TTiffErrors {
  std::string Last;
};

int CollectTiffError(TIFF*, void* User, const char*, const char* Format, va_list Args) {
  char Text[512];
  std::vsnprintf(Text, sizeof Text, Format, Args);
  static_cast<TTiffErrors*>(User)->Last = Text;
  return 1;
}

int DropTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TTiffOptionsFree {
  void operator()(TIFFOpenOptions* Options) const { TIFFOpenOptionsFree(Options); }
};
struct TTiffClose {
  void operator()(TIFF* Tif) const { TIFFClose(Tif); }
};
using TTiffPtr = std::unique_ptr<TIFF, TTiffClose>;
using TTiffOptionsPtr = std::unique_ptr<TIFFOpenOptions, TTiffOptionsFree>;

TTiffOptionsPtr MakeTiffOptions(TTiffErrors& Errors) {
  TTiffOptionsPtr Options(TIFFOpenOptionsAlloc());
  if (!Options) throw std::bad_alloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(Options.get(), kTiffMaxSingleAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(Options.get(), CollectTiffError, &Errors);
  TIFFOpenOptionsSetWarningHandlerExtR(Options.get(), DropTiffWarning, nullptr);
  return Options;
}

// Throws Message with libtiff's latest error, or Cause when libtiff gave none.
[[noreturn]] void ThrowTiff(const char* Message, const TTiffErrors& Errors,
                            const char* Cause = "libtiff cannot read it") {
  throw EImageFileError(std::string(Message) + ": " +
                        (Errors.Last.empty() ? std::string(Cause) : Errors.Last));
}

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

// A TIFF stream over bytes in memory: read from a span, or written into a growing vector.
struct TTiffMemory {
  std::span<const uint8_t> Input;
  std::vector<uint8_t>* Output = nullptr;
  uint64_t Position = 0;

  uint64_t Size() const { return Output ? Output->size() : Input.size(); }
  const uint8_t* Data() const { return Output ? Output->data() : Input.data(); }
};

tmsize_t ReadTiffMemory(thandle_t Handle, void* Buffer, tmsize_t Size) {
  auto* Memory = static_cast<TTiffMemory*>(Handle);
  if (Size <= 0 || Memory->Position >= Memory->Size()) return 0;
  const uint64_t Count =
      std::min<uint64_t>(static_cast<uint64_t>(Size), Memory->Size() - Memory->Position);
  std::memcpy(Buffer, Memory->Data() + Memory->Position, Count);
  Memory->Position += Count;
  return static_cast<tmsize_t>(Count);
}

tmsize_t WriteTiffMemory(thandle_t Handle, void* Buffer, tmsize_t Size) {
  auto* Memory = static_cast<TTiffMemory*>(Handle);
  if (!Memory->Output || Size < 0) return -1;
  const uint64_t End = Memory->Position + static_cast<uint64_t>(Size);
  if (End > Memory->Output->size()) Memory->Output->resize(End);
  std::memcpy(Memory->Output->data() + Memory->Position, Buffer, static_cast<size_t>(Size));
  Memory->Position = End;
  return Size;
}

toff_t SeekTiffMemory(thandle_t Handle, toff_t Offset, int Whence) {
  auto* Memory = static_cast<TTiffMemory*>(Handle);
  uint64_t Base = 0;
  if (Whence == SEEK_CUR) Base = Memory->Position;
  if (Whence == SEEK_END) Base = Memory->Size();
  const uint64_t Target = Base + Offset;
  if (Target < Base || Target > (uint64_t{1} << 62)) return static_cast<toff_t>(-1);
  Memory->Position = Target;
  return Target;
}

int CloseTiffMemory(thandle_t) {
  return 0;
}

toff_t SizeTiffMemory(thandle_t Handle) {
  return static_cast<TTiffMemory*>(Handle)->Size();
}

int MapTiffMemory(thandle_t Handle, void** Base, toff_t* Size) {
  auto* Memory = static_cast<TTiffMemory*>(Handle);
  if (Memory->Output) return 0;
  *Base = const_cast<uint8_t*>(Memory->Input.data());
  *Size = Memory->Input.size();
  return 1;
}

void UnmapTiffMemory(thandle_t, void*, toff_t) {}

TTiffPtr OpenTiffMemory(TTiffMemory& Memory, const char* Mode, TIFFOpenOptions* Options) {
  return TTiffPtr(TIFFClientOpenExt("TIFF data", Mode, &Memory, ReadTiffMemory, WriteTiffMemory,
                                    SeekTiffMemory, CloseTiffMemory, SizeTiffMemory, MapTiffMemory,
                                    UnmapTiffMemory, Options));
}

template <typename T>
T TiffField(TIFF* Tif, ttag_t Tag, T Default) {
  T Value = Default;
  return TIFFGetField(Tif, Tag, &Value) == 1 ? Value : Default;
}

// ---- Reading ----

// How the samples of a file become bitmap pixels.
enum class TTiffRoute {
  Indexed,    // one sample of 1, 2, 4 or 8 bits kept as a palette index
  Palette,    // palette indices of other depths: 8-bit indices, or 24 bits through the map
  Gray,       // one gray sample scaled to an 8-bit index
  GrayAlpha,  // gray and alpha composited to an 8-bit gray index
  Rgb,        // RGB, with or without alpha, to 24 bits
  Cmyk,       // CMYK of other than 8 bits, to 24 bits
  Rgba,       // anything else, through libtiff's RGBA interface, to 24 bits
};

struct TTiffLayout {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint16_t Bits = 1;
  uint16_t Samples = 1;
  uint16_t Photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t AlphaKind = EXTRASAMPLE_UNSPECIFIED;  // of the first extra sample
  bool Tiled = false;
  bool Separate = false;  // one plane per sample
  TTiffRoute Route = TTiffRoute::Rgba;
};

// Why a file's samples cannot be read, or nullptr when they can. LogLuv data, whatever its
// sample format says, is libtiff's to convert.
const char* SampleRefusal(uint16_t Format, uint16_t Bits, uint16_t Photometric) {
  if (Photometric == PHOTOMETRIC_LOGLUV || Photometric == PHOTOMETRIC_LOGL) return nullptr;
  if (Format == SAMPLEFORMAT_IEEEFP) return "its samples are floating-point numbers";
  if (Format == SAMPLEFORMAT_INT) return "its samples are signed integers";
  if (Format == SAMPLEFORMAT_COMPLEXINT || Format == SAMPLEFORMAT_COMPLEXIEEEFP)
    return "its samples are complex numbers";
  if (Bits == 0 || Bits > 32) return "its samples have more than 32 bits";
  return nullptr;
}

TTiffLayout ReadTiffLayout(TIFF* Tif) {
  TTiffLayout Layout;
  Layout.Width = TiffField<uint32_t>(Tif, TIFFTAG_IMAGEWIDTH, 0);
  Layout.Height = TiffField<uint32_t>(Tif, TIFFTAG_IMAGELENGTH, 0);
  Layout.Bits = TiffField<uint16_t>(Tif, TIFFTAG_BITSPERSAMPLE, 1);
  Layout.Samples = TiffField<uint16_t>(Tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  Layout.Photometric = TiffField<uint16_t>(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  Layout.Tiled = TIFFIsTiled(Tif) != 0;
  uint16_t ExtraCount = 0;
  const uint16_t* Extra = nullptr;
  if (TIFFGetField(Tif, TIFFTAG_EXTRASAMPLES, &ExtraCount, &Extra) == 1 && ExtraCount > 0)
    Layout.AlphaKind = Extra[0];
  // A colour image's fourth sample of unspecified kind is associated alpha, as libtiff's RGBA
  // interface takes it.
  if (Layout.Samples > 3 && Layout.AlphaKind == EXTRASAMPLE_UNSPECIFIED && ExtraCount > 0)
    Layout.AlphaKind = EXTRASAMPLE_ASSOCALPHA;
  const auto Planar = TiffField<uint16_t>(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  const uint16_t Compression = TiffField<uint16_t>(Tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);

  Layout.Separate = Planar == PLANARCONFIG_SEPARATE && Layout.Samples > 1;
  if (Compression == COMPRESSION_OJPEG) return Layout;
  const bool Gray =
      Layout.Photometric == PHOTOMETRIC_MINISBLACK || Layout.Photometric == PHOTOMETRIC_MINISWHITE;
  const bool Alpha =
      Layout.AlphaKind == EXTRASAMPLE_ASSOCALPHA || Layout.AlphaKind == EXTRASAMPLE_UNASSALPHA;
  const uint16_t Bits = Layout.Bits;
  const bool IndexDepth = Bits == 1 || Bits == 2 || Bits == 4 || Bits == 8;
  const bool Cmyk = Layout.Photometric == PHOTOMETRIC_SEPARATED && Layout.Samples >= 4 &&
                    TiffField<uint16_t>(Tif, TIFFTAG_INKSET, INKSET_CMYK) == INKSET_CMYK;
  if (Layout.Samples == 1 && (Gray || Layout.Photometric == PHOTOMETRIC_PALETTE) && IndexDepth)
    Layout.Route = TTiffRoute::Indexed;
  else if (Layout.Samples == 1 && Layout.Photometric == PHOTOMETRIC_PALETTE && Bits <= 16)
    Layout.Route = TTiffRoute::Palette;
  else if (Layout.Samples == 1 && Gray)
    Layout.Route = TTiffRoute::Gray;
  else if (Layout.Samples == 2 && Gray && Alpha)
    Layout.Route = TTiffRoute::GrayAlpha;
  else if (Layout.Samples >= 3 && Layout.Photometric == PHOTOMETRIC_RGB)
    Layout.Route = TTiffRoute::Rgb;
  else if (Cmyk && Bits != 8)
    Layout.Route = TTiffRoute::Cmyk;
  return Layout;
}

TPixelFormat BitmapFormatOf(const TTiffLayout& Layout) {
  switch (Layout.Route) {
    case TTiffRoute::Indexed:
      return Layout.Bits == 1   ? TPixelFormat::pf1bit
             : Layout.Bits == 8 ? TPixelFormat::pf8bit
                                : TPixelFormat::pf4bit;
    case TTiffRoute::Palette:
      return Layout.Bits < 8 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
    case TTiffRoute::Gray:
    case TTiffRoute::GrayAlpha:
      return TPixelFormat::pf8bit;
    case TTiffRoute::Rgb:
    case TTiffRoute::Cmyk:
    case TTiffRoute::Rgba:
      break;
  }
  return TPixelFormat::pf24bit;
}

// A colour map of 16-bit entries, or of 8-bit entries in files that write them so (every entry
// below 256), as 8-bit colours.
TPalette ReadTiffColorMap(TIFF* Tif, int Bits, const TTiffErrors& Errors) {
  uint16_t* Red = nullptr;
  uint16_t* Green = nullptr;
  uint16_t* Blue = nullptr;
  if (TIFFGetField(Tif, TIFFTAG_COLORMAP, &Red, &Green, &Blue) != 1)
    ThrowTiff(kMsgTiffInvalid, Errors, "the palette image has no colour map");
  const size_t Count = size_t{1} << Bits;
  bool Wide = false;
  for (size_t I = 0; I < Count; ++I) Wide = Wide || Red[I] > 255 || Green[I] > 255 || Blue[I] > 255;
  const auto Level = [Wide](uint16_t V) { return Wide ? Scale16To8(V) : static_cast<uint8_t>(V); };
  TPalette Palette(Count);
  for (size_t I = 0; I < Count; ++I) Palette[I] = {Level(Red[I]), Level(Green[I]), Level(Blue[I])};
  return Palette;
}

TPalette PaletteOf(TIFF* Tif, const TTiffLayout& Layout, const TTiffErrors& Errors) {
  if (Layout.Photometric == PHOTOMETRIC_PALETTE) return ReadTiffColorMap(Tif, Layout.Bits, Errors);
  const bool Inverted = Layout.Photometric == PHOTOMETRIC_MINISWHITE;
  if (Layout.Route == TTiffRoute::Indexed) return GrayPalette(Layout.Bits, Inverted);
  if (Layout.Route == TTiffRoute::Gray) return GrayPalette(8, Inverted);
  return GrayPalette(8, false);  // composited gray is stored as shown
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

// Decodes the first image of an open file into Bitmap, which is replaced only on success.
void ReadTiff(TIFF* Tif, const TTiffErrors& Errors, TBitmap& Bitmap) {
  const TTiffLayout Layout = ReadTiffLayout(Tif);
  if (Layout.Width == 0 || Layout.Height == 0)
    ThrowTiff(kMsgTiffInvalid, {}, "the image has no pixels");
  const char* Refusal =
      SampleRefusal(TiffField<uint16_t>(Tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT), Layout.Bits,
                    Layout.Photometric);
  if (Refusal) ThrowTiff(kMsgTiffInvalid, {}, Refusal);
  const TPixelFormat Format = BitmapFormatOf(Layout);
  CheckImageSize(Layout.Width, Layout.Height, Format);
  TBitmap Image(static_cast<int32_t>(Layout.Width), static_cast<int32_t>(Layout.Height), Format);
  if (Layout.Route == TTiffRoute::Rgba) {
    ReadTiffRgbaRows(Tif, Layout, Errors, Image);
  } else {
    // The colour map of deep palette indices is looked up, not kept.
    const TPalette Palette = PaletteOf(Tif, Layout, Errors);
    if (HasPalette(Format)) Image.SetPalette(Palette);
    ReadTiffRows(Tif, Layout, Errors, Palette, Image);
  }
  Bitmap = std::move(Image);
}

// Opens a file descriptor read-only; closed on destruction unless released to libtiff.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(const std::string& FileName)
      : FFd(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (FFd < 0) throw EImageFileError(FormatMessage(kMsgCannotOpen, FileName));
  }
  ~TFileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return FFd; }
  void Release() { FFd = -1; }

 private:
  int FFd;
};

// ---- Writing ----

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
  if (Photometric == PHOTOMETRIC_PALETTE) SetTiffColorMap(Tif, Bitmap.Palette(), Bits);
  const uint64_t RowBytes = (static_cast<uint64_t>(Bitmap.Width()) * Bits + 7) / 8;
  const uint64_t RowsPerStrip = std::max<uint64_t>(1, kTiffStripBytes / RowBytes);
  TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP,
               static_cast<uint32_t>(std::min<uint64_t>(RowsPerStrip, Bitmap.Height())));
  return Bits;
}

// Row Y of Bitmap in the file's layout: palette rows as stored, colour as R, G, B.
void FillTiffRow(const TBitmap& Bitmap, int32_t Y, int Bits, std::vector<uint8_t>& Row) {
  const uint8_t* Source = Bitmap.ScanLine(Y);
  if (Bits != 24) {
    std::memcpy(Row.data(), Source, Row.size());
    return;
  }
  for (int32_t X = 0; X < Bitmap.Width(); ++X) {
    const TRGBColor Color = Bitmap.PixelFormat() == TPixelFormat::pf24bit
                                ? TRGBColor{Source[3 * X + 2], Source[3 * X + 1], Source[3 * X]}
                                : Bitmap.PixelColor(X, Y);
    Row[3 * X] = Color.R;
    Row[3 * X + 1] = Color.G;
    Row[3 * X + 2] = Color.B;
  }
}

}  // namespace

void DecodeTiff(std::span<const uint8_t> Bytes, TBitmap& Bitmap) {
  TTiffErrors Errors;
  const TTiffOptionsPtr Options = MakeTiffOptions(Errors);
  TTiffMemory Memory{Bytes};
  const TTiffPtr Tif = OpenTiffMemory(Memory, "r", Options.get());
  if (!Tif) ThrowTiff(kMsgTiffInvalid, Errors, "it is not a TIFF file");
  ReadTiff(Tif.get(), Errors, Bitmap);
}

std::vector<uint8_t> EncodeTiff(const TBitmap& Bitmap) {
  TTiffErrors Errors;
  const TTiffOptionsPtr Options = MakeTiffOptions(Errors);
  std::vector<uint8_t> Bytes;
  TTiffMemory Memory{{}, &Bytes};
  {
    const TTiffPtr Tif = OpenTiffMemory(Memory, "w", Options.get());
    if (!Tif) ThrowTiff(kMsgTiffWrite, Errors);
    const int Bits = SetTiffLayout(Tif.get(), Bitmap);
    std::vector<uint8_t> Row(
        static_cast<size_t>((static_cast<int64_t>(Bitmap.Width()) * Bits + 7) / 8));
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
      FillTiffRow(Bitmap, Y, Bits, Row);
      if (TIFFWriteScanline(Tif.get(), Row.data(), static_cast<uint32_t>(Y), 0) < 0)
        ThrowTiff(kMsgTiffWrite, Errors);
    }
    if (!TIFFWriteDirectory(Tif.get())) ThrowTiff(kMsgTiffWrite, Errors);
  }
  return Bytes;
}

void LoadTiffFile(const std::string& FileName, TBitmap& Bitmap) {
  TFileDescriptor File(FileName);
  TTiffErrors Errors;
  const TTiffOptionsPtr Options = MakeTiffOptions(Errors);
  // Read without mapping, so only the strip being decoded is resident besides the bitmap.
  const TTiffPtr Tif(TIFFFdOpenExt(File.Get(), FileName.c_str(), "rm", Options.get()));
  if (!Tif) ThrowTiff(kMsgTiffInvalid, Errors, "it is not a TIFF file");
  File.Release();
  ReadTiff(Tif.get(), Errors, Bitmap);
}

void SaveTiffFile(const std::string& FileName, const TBitmap& Bitmap) {
  const std::vector<uint8_t> Bytes = EncodeTiff(Bitmap);
  WriteFileAtomicallyAs<EImageFileError>(
      FileName, [&Bytes](FILE* File) { std::fwrite(Bytes.data(), 1, Bytes.size(), File); });
}
