// TIFF reading through libtiff: the directory, what it says about the samples, and the libtiff
// plumbing the reader and the writer (TiffWrite.cpp) share.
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
//   unpacked in TiffSamples.cpp, from contiguous pixels or separate planes, in strips or tiles;
// - every other layout (8-bit CMYK, YCbCr, JPEG, LogLuv...) goes through libtiff's RGBA
//   interface and gives 24 bits. Floating-point, signed and complex samples and samples of more
//   than 32 bits are refused as not read (the file is valid), with a message naming the kind.
// The rows are decoded straight into the new bitmap, which replaces the caller's only when the
// whole image is read. Every libtiff error goes through handlers of this file's own, never to
// standard error, and ends the load with EImageFileError; warnings are dropped.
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

#include "ImageFileErrors.h"
#include "KavroGraph.h"
#include "SampleConversion.h"
#include "TiffSupport.h"

// ---- libtiff plumbing ----

namespace {

// The largest single allocation libtiff may make: a strip or tile buffer, never a whole page.
constexpr tmsize_t kTiffMaxSingleAlloc = 512 * 1024 * 1024;

int CollectTiffError(TIFF*, void* User, const char*, const char* Format, va_list Args) {
  char Text[512];
  std::vsnprintf(Text, sizeof Text, Format, Args);
  static_cast<TTiffErrors*>(User)->Last = Text;
  return 1;
}

int DropTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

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

}  // namespace

TTiffOptionsPtr MakeTiffOptions(TTiffErrors& Errors) {
  TTiffOptionsPtr Options(TIFFOpenOptionsAlloc());
  if (!Options) throw std::bad_alloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(Options.get(), kTiffMaxSingleAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(Options.get(), CollectTiffError, &Errors);
  TIFFOpenOptionsSetWarningHandlerExtR(Options.get(), DropTiffWarning, nullptr);
  return Options;
}

[[noreturn]] void ThrowTiff(const char* Message, const TTiffErrors& Errors, const char* Cause) {
  throw EImageFileError(std::string(Message) + ": " +
                        (Errors.Last.empty() ? std::string(Cause) : Errors.Last));
}

TTiffPtr OpenTiffMemory(TTiffMemory& Memory, const char* Mode, TIFFOpenOptions* Options) {
  return TTiffPtr(TIFFClientOpenExt("TIFF data", Mode, &Memory, ReadTiffMemory, WriteTiffMemory,
                                    SeekTiffMemory, CloseTiffMemory, SizeTiffMemory, MapTiffMemory,
                                    UnmapTiffMemory, Options));
}

// ---- Reading the directory ----

namespace {

// The message refusing valid samples of a kind that is not read, or nullptr when they are read.
// LogLuv data, whatever its sample format says, is libtiff's to convert.
const char* SampleRefusal(uint16_t Format, uint16_t Bits, uint16_t Photometric) {
  if (Photometric == PHOTOMETRIC_LOGLUV || Photometric == PHOTOMETRIC_LOGL) return nullptr;
  if (Format == SAMPLEFORMAT_IEEEFP) return kMsgTiffFloatSamples;
  if (Format == SAMPLEFORMAT_INT) return kMsgTiffSignedSamples;
  if (Format == SAMPLEFORMAT_COMPLEXINT || Format == SAMPLEFORMAT_COMPLEXIEEEFP)
    return kMsgTiffComplexSamples;
  if (Bits > 32) return kMsgTiffDeepSamples;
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

// Decodes the first image of an open file into Bitmap, which is replaced only on success.
void ReadTiff(TIFF* Tif, const TTiffErrors& Errors, TBitmap& Bitmap) {
  const TTiffLayout Layout = ReadTiffLayout(Tif);
  if (Layout.Width == 0 || Layout.Height == 0)
    ThrowTiff(kMsgTiffInvalid, {}, "the image has no pixels");
  if (Layout.Bits == 0) ThrowTiff(kMsgTiffInvalid, {}, "its samples have no bits");
  const char* Refusal =
      SampleRefusal(TiffField<uint16_t>(Tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT), Layout.Bits,
                    Layout.Photometric);
  if (Refusal) throw EImageFileError(Refusal);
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

}  // namespace

void DecodeTiff(std::span<const uint8_t> Bytes, TBitmap& Bitmap) {
  TTiffErrors Errors;
  const TTiffOptionsPtr Options = MakeTiffOptions(Errors);
  TTiffMemory Memory{Bytes};
  const TTiffPtr Tif = OpenTiffMemory(Memory, "r", Options.get());
  if (!Tif) ThrowTiff(kMsgTiffInvalid, Errors, "it is not a TIFF file");
  ReadTiff(Tif.get(), Errors, Bitmap);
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
