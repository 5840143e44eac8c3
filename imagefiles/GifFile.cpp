// GIF reading and writing through giflib.
//
// Reading takes the first frame only and reads the bytes from front to back, so nothing past that
// frame is read; the decoder reports how far it got, so that a mapped file can give back the
// pages already decoded and memory stays bounded by the picture. The result is an 8-bit bitmap of
// the logical screen's size (widened when the frame reaches past it) filled with the background
// index, with the frame at its place; indices are kept unchanged, a transparent index included.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FileIo.h"
#include "KavroGraph.h"

namespace {

constexpr int kGifMaxSide = 65535;
// An LZW code takes at least 3 bits and stands for at most 4096 pixels, so a byte of image data
// carries fewer than 11000 pixels; the bound leaves room to spare.
constexpr uint64_t kMaxGifPixelsPerByte = 16384;

// The rows of an interlaced frame come in four passes: first row and step of each.
struct TInterlacePass {
  int32_t First;
  int32_t Step;
};
constexpr std::array<TInterlacePass, 4> kInterlacePasses{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};

// The six levels of each channel in the fixed palette of colour images.
constexpr std::array<uint8_t, 6> kWebLevels{0, 51, 102, 153, 204, 255};

int MaxIndex(const TBitmap& Bitmap) {
  int Max = 0;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    const uint8_t* Row = Bitmap.ScanLine(Y);
    Max = std::max<int>(Max, *std::max_element(Row, Row + Bitmap.Width()));
  }
  return Max;
}

// A GIF colour table has a power-of-two size from 2 to 256.
int ColorTableSize(size_t Needed) {
  int Size = 2;
  while (static_cast<size_t>(Size) < Needed) Size *= 2;
  return Size;
}

// ---- Reading ----

// The bytes giflib reads, from front to back. Consumed, when given, is told how far they were read.
struct TGifSource {
  std::span<const uint8_t> Bytes;
  size_t Next;
  bool ReachedEnd;
  const TBytesConsumed* Consumed;
};

int ReadGifBytes(GifFileType* Gif, GifByteType* Buffer, int Size) {
  auto* Source = static_cast<TGifSource*>(Gif->UserData);
  if (Size <= 0) return 0;
  if (*Source->Consumed) (*Source->Consumed)(Source->Next);
  const size_t Got = std::min(static_cast<size_t>(Size), Source->Bytes.size() - Source->Next);
  if (Got > 0) std::memcpy(Buffer, Source->Bytes.data() + Source->Next, Got);
  Source->Next += Got;
  if (Got < static_cast<size_t>(Size)) Source->ReachedEnd = true;
  return static_cast<int>(Got);
}

std::string GifErrorMessage(int Code) {
  const char* Text = GifErrorString(Code);
  return FormatMessage(kMsgGifError, std::to_string(Code)) + " (" +
         (Text ? Text : "unknown error") + ")";
}

struct TGifReaderClose {
  void operator()(GifFileType* Gif) const { DGifCloseFile(Gif, nullptr); }
};
using TGifReader = std::unique_ptr<GifFileType, TGifReaderClose>;

// Throws for a failed giflib call; a failure at the end of the file means it was cut short.
void CheckRead(int Result, const GifFileType& Gif, const TGifSource& Source) {
  if (Result != GIF_ERROR) return;
  if (Source.ReachedEnd) throw EImageFileError(kMsgGifTruncated);
  throw EImageFileError(GifErrorMessage(Gif.Error));
}

// giflib checks only the "GIF" of the six-byte signature; the version is checked here.
void CheckSignature(std::span<const uint8_t> Bytes) {
  constexpr size_t kSignatureSize = 6;
  const std::string Signature(reinterpret_cast<const char*>(Bytes.data()),
                              std::min(Bytes.size(), kSignatureSize));
  if (Signature.size() < kSignatureSize || Signature.compare(0, 3, "GIF") != 0)
    throw EImageFileError(kMsgGifSignature);
  if (Signature != GIF87_STAMP && Signature != GIF89_STAMP) throw EImageFileError(kMsgGifVersion);
}

TGifReader OpenGif(TGifSource& Source) {
  int Error = 0;
  TGifReader Gif(DGifOpen(&Source, ReadGifBytes, &Error));
  if (Gif) return Gif;
  if (Error == D_GIF_ERR_NOT_GIF_FILE) throw EImageFileError(kMsgGifSignature);
  if (Source.ReachedEnd) throw EImageFileError(kMsgGifTruncated);
  throw EImageFileError(GifErrorMessage(Error));
}

// Reads records up to the first image descriptor, skipping extensions.
void SkipToFirstFrame(GifFileType& Gif, const TGifSource& Source) {
  for (;;) {
    GifRecordType Record = UNDEFINED_RECORD_TYPE;
    CheckRead(DGifGetRecordType(&Gif, &Record), Gif, Source);
    if (Record == IMAGE_DESC_RECORD_TYPE) return;
    if (Record == TERMINATE_RECORD_TYPE) throw EImageFileError(kMsgGifNoImage);
    if (Record == EXTENSION_RECORD_TYPE) {
      int Code = 0;
      GifByteType* Block = nullptr;
      CheckRead(DGifGetExtension(&Gif, &Code, &Block), Gif, Source);
      while (Block) CheckRead(DGifGetExtensionNext(&Gif, &Block), Gif, Source);
    }
  }
}

// Reads the frame's rows, in interlaced order when the frame says so, into a bitmap of the
// frame's own size.
TBitmap ReadFrame(GifFileType& Gif, const TGifSource& Source) {
  const GifImageDesc& Frame = Gif.Image;
  TBitmap Pixels(Frame.Width, Frame.Height, TPixelFormat::pf8bit);
  auto ReadRow = [&](int32_t Y) {
    CheckRead(DGifGetLine(&Gif, Pixels.ScanLine(Y), Frame.Width), Gif, Source);
  };
  if (!Frame.Interlace) {
    for (int32_t Y = 0; Y < Frame.Height; ++Y) ReadRow(Y);
    return Pixels;
  }
  for (const TInterlacePass& Pass : kInterlacePasses)
    for (int32_t Y = Pass.First; Y < Frame.Height; Y += Pass.Step) ReadRow(Y);
  return Pixels;
}

// The frame at its place on a Width by Height picture filled with the background index.
TBitmap PlaceFrame(TBitmap Pixels, const GifImageDesc& Frame, int32_t Width, int32_t Height,
                   uint8_t Background) {
  if (Frame.Left == 0 && Frame.Top == 0 && Pixels.Width() == Width && Pixels.Height() == Height)
    return Pixels;
  TBitmap Canvas(Width, Height, TPixelFormat::pf8bit);
  for (int32_t Y = 0; Y < Height; ++Y)
    std::memset(Canvas.ScanLine(Y), Background, static_cast<size_t>(Width));
  for (int32_t Y = 0; Y < Pixels.Height(); ++Y)
    std::memcpy(Canvas.ScanLine(Frame.Top + Y) + Frame.Left, Pixels.ScanLine(Y),
                static_cast<size_t>(Pixels.Width()));
  return Canvas;
}

// The frame's local colour table, else the global one. A file with neither gets a gray ramp
// from black to white over the indices it uses, so a two-colour picture reads as black and white.
TPalette FramePalette(const GifFileType& Gif, const TBitmap& Canvas) {
  const ColorMapObject* Map = Gif.Image.ColorMap ? Gif.Image.ColorMap : Gif.SColorMap;
  TPalette Palette;
  if (Map) {
    for (int I = 0; I < Map->ColorCount; ++I)
      Palette.push_back({Map->Colors[I].Red, Map->Colors[I].Green, Map->Colors[I].Blue});
    return Palette;
  }
  const int Size = ColorTableSize(static_cast<size_t>(MaxIndex(Canvas)) + 1);
  for (int I = 0; I < Size; ++I) {
    const auto Level = static_cast<uint8_t>(I * 255 / (Size - 1));
    Palette.push_back({Level, Level, Level});
  }
  return Palette;
}

// Refuses an empty frame, and a frame with more pixels than the rest of the file can code, before
// the picture is allocated.
void CheckFrameFitsTheData(const GifImageDesc& Frame, const TGifSource& Source) {
  if (Frame.Width <= 0 || Frame.Height <= 0) throw EImageFileError(kMsgGifEmptyFrame);
  const uint64_t Left = Source.Bytes.size() - Source.Next;
  const uint64_t Pixels = uint64_t(Frame.Width) * uint64_t(Frame.Height);
  if (Pixels / kMaxGifPixelsPerByte > Left) throw EImageFileError(kMsgGifTruncated);
}

// Decodes a whole file; Consumed (which may be empty) is told how far the bytes were read.
TBitmap ReadGif(std::span<const uint8_t> Bytes, const TBytesConsumed& Consumed) {
  CheckSignature(Bytes);
  TGifSource Source{Bytes, 0, false, &Consumed};
  TGifReader Gif = OpenGif(Source);
  SkipToFirstFrame(*Gif, Source);
  CheckRead(DGifGetImageDesc(Gif.get()), *Gif, Source);
  const GifImageDesc& Frame = Gif->Image;
  // A frame reaching past the logical screen widens the picture instead of losing pixels.
  const int64_t Width = std::max<int64_t>(Gif->SWidth, int64_t{Frame.Left} + Frame.Width);
  const int64_t Height = std::max<int64_t>(Gif->SHeight, int64_t{Frame.Top} + Frame.Height);
  CheckImageSize(Width, Height, TPixelFormat::pf8bit);
  CheckFrameFitsTheData(Frame, Source);
  // The frame is decoded before the picture around it is made, so a file whose data ends early
  // is refused before the picture is allocated.
  TBitmap Canvas = PlaceFrame(ReadFrame(*Gif, Source), Frame, static_cast<int32_t>(Width),
                              static_cast<int32_t>(Height), Gif->SBackGroundColor);
  Canvas.SetPalette(FramePalette(*Gif, Canvas));
  return Canvas;
}

// ---- Writing ----

// Index of a colour in WebPalette(): the nearest level of each channel, red first.
uint8_t WebPaletteIndex(TRGBColor Color) {
  auto Level = [](uint8_t Value) { return (Value + 25) / 51; };
  return static_cast<uint8_t>(Level(Color.R) * 36 + Level(Color.G) * 6 + Level(Color.B));
}

TPalette WebPalette() {
  TPalette Palette;
  for (uint8_t R : kWebLevels)
    for (uint8_t G : kWebLevels)
      for (uint8_t B : kWebLevels) Palette.push_back({R, G, B});
  return Palette;
}

// The picture as one palette index per byte: a palette bitmap keeps its palette and indices,
// any other is reduced to the fixed palette without dithering.
TBitmap GifFrameOf(const TBitmap& Bitmap) {
  TBitmap Frame(Bitmap.Width(), Bitmap.Height(), TPixelFormat::pf8bit);
  const bool Indexed = HasPalette(Bitmap.PixelFormat());
  const int Bits = BitsPerPixel(Bitmap.PixelFormat());
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    const uint8_t* Source = Bitmap.ScanLine(Y);
    uint8_t* Target = Frame.ScanLine(Y);
    for (int32_t X = 0; X < Bitmap.Width(); ++X)
      Target[X] =
          Indexed ? GetPaletteIndex(Source, X, Bits) : WebPaletteIndex(Bitmap.PixelColor(X, Y));
  }
  Frame.SetPalette(Indexed ? Bitmap.Palette() : WebPalette());
  return Frame;
}

struct TColorMapFree {
  void operator()(ColorMapObject* Map) const { GifFreeMapObject(Map); }
};
using TColorMap = std::unique_ptr<ColorMapObject, TColorMapFree>;

// The frame's palette, padded with black to a table that covers every index used.
TColorMap MakeColorMap(const TBitmap& Frame) {
  const TPalette& Palette = Frame.Palette();
  const int Size =
      ColorTableSize(std::max(Palette.size(), static_cast<size_t>(MaxIndex(Frame)) + 1));
  std::vector<GifColorType> Colors(static_cast<size_t>(Size), GifColorType{0, 0, 0});
  for (size_t I = 0; I < Palette.size(); ++I)
    Colors[I] = {Palette[I].R, Palette[I].G, Palette[I].B};
  TColorMap Map(GifMakeMapObject(Size, Colors.data()));
  if (!Map) throw EImageFileError(GifErrorMessage(E_GIF_ERR_NOT_ENOUGH_MEM));
  return Map;
}

// Where giflib's output goes. An exception of the sink is kept and rethrown once giflib has been
// left; giflib sees a failed write.
struct TGifTarget {
  const TByteSink* Sink;
  std::exception_ptr Failure;
};

int WriteGifBytes(GifFileType* Gif, const GifByteType* Buffer, int Size) {
  if (Size <= 0) return 0;
  auto* Target = static_cast<TGifTarget*>(Gif->UserData);
  try {
    return (*Target->Sink)({Buffer, static_cast<size_t>(Size)}) ? Size : 0;
  } catch (...) {
    Target->Failure = std::current_exception();
    return 0;
  }
}

struct TGifWriterClose {
  void operator()(GifFileType* Gif) const { EGifCloseFile(Gif, nullptr); }
};
using TGifWriter = std::unique_ptr<GifFileType, TGifWriterClose>;

void CheckWrite(int Result, int Error, const TGifTarget& Target) {
  if (Result != GIF_ERROR) return;
  if (Target.Failure) std::rethrow_exception(Target.Failure);
  throw EImageFileError(GifErrorMessage(Error));
}

// Writes the file of Frame, an 8-bit bitmap of palette indices.
void WriteFrame(TBitmap& Frame, const TByteSink& Sink) {
  TGifTarget Target{&Sink, nullptr};
  int Error = 0;
  TGifWriter Gif(EGifOpen(&Target, WriteGifBytes, &Error));
  CheckWrite(Gif ? GIF_OK : GIF_ERROR, Error, Target);
  const TColorMap Map = MakeColorMap(Frame);
  const int Width = Frame.Width();
  const int Height = Frame.Height();
  CheckWrite(EGifPutScreenDesc(Gif.get(), Width, Height, Map->BitsPerPixel, 0, Map.get()),
             Gif->Error, Target);
  CheckWrite(EGifPutImageDesc(Gif.get(), 0, 0, Width, Height, false, nullptr), Gif->Error, Target);
  for (int32_t Y = 0; Y < Height; ++Y)
    CheckWrite(EGifPutLine(Gif.get(), Frame.ScanLine(Y), Width), Gif->Error, Target);
  CheckWrite(EGifCloseFile(Gif.release(), &Error), Error, Target);
}

// Refuses a bitmap that GIF cannot hold before anything is written.
void CheckGifSize(const TBitmap& Bitmap) {
  if (Bitmap.Empty() || Bitmap.Width() > kGifMaxSide || Bitmap.Height() > kGifMaxSide)
    throw EImageFileError(kMsgGifSize);
}

}  // namespace

void LoadGifFile(const std::string& FileName, TBitmap& Bitmap) {
  TMappedFile File(FileName);
  Bitmap = ReadGif(File.Bytes(), [&](uint64_t Offset) { File.Consumed(Offset); });
}

void SaveGifFile(const std::string& FileName, const TBitmap& Bitmap) {
  CheckGifSize(Bitmap);
  TBitmap Frame = GifFrameOf(Bitmap);
  WriteFileAtomicallyAs<EImageFileError>(FileName,
                                         [&](FILE* File) { WriteFrame(Frame, WriteTo(File)); });
}

void DecodeGif(std::span<const uint8_t> Bytes, TBitmap& Bitmap) {
  Bitmap = ReadGif(Bytes, nullptr);
}

std::vector<uint8_t> EncodeGif(const TBitmap& Bitmap) {
  CheckGifSize(Bitmap);
  TBitmap Frame = GifFrameOf(Bitmap);
  std::vector<uint8_t> Out;
  WriteFrame(Frame, AppendTo(Out));
  return Out;
}
