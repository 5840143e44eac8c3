// The Windows bitmap reader and writer.
//
// Reading accepts the OS/2 core header (12 bytes) and the Windows info headers of 40, 52, 56,
// 108 and 124 bytes; 1, 4, 8, 16, 24 and 32 bits per pixel; uncompressed, RLE8, RLE4 and
// bit-field data; bottom-up and top-down rows. Every offset and size taken from the file is
// checked in 64-bit arithmetic against the bytes actually present before it is used, and the
// image size is checked against the memory limit before anything is allocated. The image is
// decoded into a bitmap of its own and moved into the caller's bitmap only when complete.
//
// Decisions for files that the format leaves open:
// - The palette is read from the end of the headers up to the pixel data: at most the declared
//   number of entries, at most 2^bits for palette images, at most 256. A palette shorter than
//   the depth allows is kept short; indices past it read as black.
// - RLE data starts from an image of index 0. A run or delta that reaches past the right edge
//   is clipped there; a delta past the top ends decoding. Data that ends without an
//   end-of-bitmap code keeps what was decoded.
// - The fields for file size, image size, density and important colours are ignored.
//
// The pixel data is read from front to back, and the decoder reports how far it got, so that a
// mapped file can give back the pages already decoded.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "FileIo.h"
#include "KavroGraph.h"

namespace {

constexpr uint64_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr std::array<uint32_t, 5> kInfoHeaderSizes = {40, 52, 56, 108, 124};
constexpr uint64_t kMaskBytes = 12;        // red, green and blue masks after a 40-byte header
constexpr int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;

// Names of the compression codes that are refused, for the message.
constexpr std::array<std::pair<uint32_t, const char*>, 6> kCompressionNames = {{
    {4, "JPEG"},
    {5, "PNG"},
    {6, "ALPHABITFIELDS"},
    {11, "CMYK"},
    {12, "CMYKRLE8"},
    {13, "CMYKRLE4"},
}};

// A file is at most a few gigabytes of pixels plus headers, so every size fits the 32-bit fields.
static_assert(kMaxImageBytes + 2048 < UINT32_MAX);

[[noreturn]] void ThrowInvalid() {
  throw EImageFileError(kMsgBitmapInvalid);
}

[[noreturn]] void ThrowUnsupported(const std::string& What) {
  throw EImageFileError(FormatMessage(kMsgBitmapUnsupported, What));
}

std::string CompressionText(uint32_t Compression) {
  std::string Text = "compression " + std::to_string(Compression);
  for (const auto& [Code, Name] : kCompressionNames)
    if (Code == Compression) Text += std::string(" (") + Name + ")";
  return Text;
}

// Little-endian reads that refuse an offset past the end of the data.
class TBytes {
 public:
  explicit TBytes(std::span<const uint8_t> Data) : FData(Data) {}
  uint64_t Size() const { return FData.size(); }
  std::span<const uint8_t> From(uint64_t Offset) const {
    Need(Offset, 0);
    return FData.subspan(Offset);
  }
  uint16_t U16(uint64_t Offset) const {
    Need(Offset, 2);
    return static_cast<uint16_t>(FData[Offset] | (FData[Offset + 1] << 8));
  }
  uint32_t U32(uint64_t Offset) const {
    return U16(Offset) | (static_cast<uint32_t>(U16(Offset + 2)) << 16);
  }
  int32_t I32(uint64_t Offset) const { return static_cast<int32_t>(U32(Offset)); }

 private:
  void Need(uint64_t Offset, uint64_t Count) const {
    if (Offset > FData.size() || Count > FData.size() - Offset) ThrowInvalid();
  }
  std::span<const uint8_t> FData;
};

// One colour channel of a bit-field pixel: its mask, where it starts and its largest value.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;

  // The channel scaled to 0..255, rounded to the nearest value.
  uint8_t Extract(uint32_t Pixel) const {
    if (Max == 0) return 0;
    const uint64_t Value = (Pixel & Mask) >> Shift;
    return static_cast<uint8_t>((Value * 255 + Max / 2) / Max);
  }
};

// Refuses a mask whose bits are not one contiguous run.
TChannel MakeChannel(uint32_t Mask) {
  TChannel Channel{Mask, 0, 0};
  if (Mask == 0) return Channel;
  while (((Mask >> Channel.Shift) & 1) == 0) ++Channel.Shift;
  Channel.Max = Mask >> Channel.Shift;
  if ((static_cast<uint64_t>(Channel.Max) & (static_cast<uint64_t>(Channel.Max) + 1)) != 0)
    ThrowInvalid();
  return Channel;
}

// What the headers say, checked for consistency.
struct TBmpLayout {
  int32_t Width = 0;
  int32_t Height = 0;  // always positive; TopDown tells the row order
  bool TopDown = false;
  uint16_t BitCount = 0;
  uint32_t Compression = kCompressionRgb;
  std::array<uint32_t, 3> Masks{};  // red, green, blue for kCompressionBitFields
  uint64_t PaletteOffset = 0;
  uint64_t PaletteEntrySize = 4;
  uint64_t PaletteCount = 0;
  uint64_t PixelOffset = 0;
  TPixelFormat Format = TPixelFormat::pf24bit;
};

bool IsInfoHeaderSize(uint32_t Size) {
  return std::find(kInfoHeaderSizes.begin(), kInfoHeaderSizes.end(), Size) !=
         kInfoHeaderSizes.end();
}

void CheckCompression(uint32_t Compression, uint16_t BitCount) {
  if (Compression > kCompressionBitFields) ThrowUnsupported(CompressionText(Compression));
  switch (BitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      ThrowUnsupported("bit depth " + std::to_string(BitCount));
  }
  const bool Fits = Compression == kCompressionRgb ||
                    (Compression == kCompressionRle8 && BitCount == 8) ||
                    (Compression == kCompressionRle4 && BitCount == 4) ||
                    (Compression == kCompressionBitFields && (BitCount == 16 || BitCount == 32));
  if (!Fits) ThrowInvalid();
}

// The bitmap format for bit-field data: the standard layouts are kept, others become 24 bits.
TPixelFormat BitFieldFormat(uint16_t BitCount, const std::array<uint32_t, 3>& Masks) {
  using M = std::array<uint32_t, 3>;
  if (BitCount == 16 && Masks == M{0x7C00, 0x03E0, 0x001F}) return TPixelFormat::pf15bit;
  if (BitCount == 16 && Masks == M{0xF800, 0x07E0, 0x001F}) return TPixelFormat::pf16bit;
  if (BitCount == 32 && Masks == M{0x00FF0000, 0x0000FF00, 0x000000FF})
    return TPixelFormat::pf32bit;
  return TPixelFormat::pf24bit;
}

void CheckMasks(uint16_t BitCount, const std::array<uint32_t, 3>& Masks) {
  const uint64_t Limit = (uint64_t{1} << BitCount) - 1;
  uint32_t Seen = 0;
  for (uint32_t Mask : Masks) {
    MakeChannel(Mask);
    if (Mask > Limit || (Mask & Seen) != 0) ThrowInvalid();
    Seen |= Mask;
  }
}

TPixelFormat FormatOf(const TBmpLayout& Layout) {
  switch (Layout.BitCount) {
    case 1:
      return TPixelFormat::pf1bit;
    case 4:
      return TPixelFormat::pf4bit;
    case 8:
      return TPixelFormat::pf8bit;
    case 16:
      return Layout.Compression == kCompressionBitFields ? BitFieldFormat(16, Layout.Masks)
                                                         : TPixelFormat::pf15bit;
    case 24:
      return TPixelFormat::pf24bit;
    default:
      return Layout.Compression == kCompressionBitFields ? BitFieldFormat(32, Layout.Masks)
                                                         : TPixelFormat::pf32bit;
  }
}

TBmpLayout ReadLayout(const TBytes& File) {
  if (File.Size() < kFileHeaderSize + 4 || File.U16(0) != 0x4D42) ThrowInvalid();  // "BM"
  TBmpLayout Layout;
  Layout.PixelOffset = File.U32(10);
  const uint32_t HeaderSize = File.U32(14);
  if (HeaderSize != kCoreHeaderSize && !IsInfoHeaderSize(HeaderSize))
    ThrowUnsupported("header size " + std::to_string(HeaderSize));
  const uint64_t Info = kFileHeaderSize;
  if (File.Size() < Info + HeaderSize) ThrowInvalid();

  int64_t Width = 0;
  int64_t Height = 0;
  uint16_t Planes = 0;
  uint64_t DeclaredColors = 0;
  if (HeaderSize == kCoreHeaderSize) {
    Width = File.U16(Info + 4);
    Height = File.U16(Info + 6);
    Planes = File.U16(Info + 8);
    Layout.BitCount = File.U16(Info + 10);
    Layout.PaletteEntrySize = 3;
  } else {
    Width = File.I32(Info + 4);
    Height = File.I32(Info + 8);
    Planes = File.U16(Info + 12);
    Layout.BitCount = File.U16(Info + 14);
    Layout.Compression = File.U32(Info + 16);
    DeclaredColors = File.U32(Info + 32);
  }
  if (Planes != 1) ThrowInvalid();
  CheckCompression(Layout.Compression, Layout.BitCount);

  Layout.TopDown = Height < 0;
  Height = Layout.TopDown ? -Height : Height;
  if (Width <= 0 || Height <= 0 || Height > INT32_MAX) ThrowInvalid();
  if (Layout.TopDown && Layout.Compression != kCompressionRgb &&
      Layout.Compression != kCompressionBitFields)
    ThrowInvalid();
  Layout.Width = static_cast<int32_t>(Width);
  Layout.Height = static_cast<int32_t>(Height);

  Layout.PaletteOffset = Info + HeaderSize;
  if (Layout.Compression == kCompressionBitFields) {
    const uint64_t MaskOffset = Info + kInfoHeaderSize;
    for (size_t I = 0; I < Layout.Masks.size(); ++I) Layout.Masks[I] = File.U32(MaskOffset + 4 * I);
    if (HeaderSize == kInfoHeaderSize) Layout.PaletteOffset += kMaskBytes;
    CheckMasks(Layout.BitCount, Layout.Masks);
  }
  if (Layout.PixelOffset < Layout.PaletteOffset || Layout.PixelOffset >= File.Size())
    ThrowInvalid();

  Layout.Format = FormatOf(Layout);
  if (HasPalette(Layout.Format)) {
    const uint64_t DepthColors = uint64_t{1} << Layout.BitCount;
    const uint64_t Room = (Layout.PixelOffset - Layout.PaletteOffset) / Layout.PaletteEntrySize;
    Layout.PaletteCount =
        std::min({DeclaredColors == 0 ? DepthColors : DeclaredColors, DepthColors, Room});
  }
  return Layout;
}

TPalette ReadPalette(const TBytes& File, const TBmpLayout& Layout) {
  TPalette Palette(Layout.PaletteCount);
  const std::span<const uint8_t> Entries = File.From(Layout.PaletteOffset);
  for (size_t I = 0; I < Palette.size(); ++I) {
    const uint8_t* Entry = Entries.data() + I * Layout.PaletteEntrySize;
    Palette[I] = {Entry[2], Entry[1], Entry[0]};
  }
  return Palette;
}

uint64_t FileRowStride(const TBmpLayout& Layout) {
  return (static_cast<uint64_t>(Layout.Width) * Layout.BitCount + 31) / 32 * 4;
}

// Converts rows of bit-field pixels (16 or 32 bits) to 24 bits.
class TBitFieldConverter {
 public:
  explicit TBitFieldConverter(const TBmpLayout& Layout)
      : FRed(MakeChannel(Layout.Masks[0])),
        FGreen(MakeChannel(Layout.Masks[1])),
        FBlue(MakeChannel(Layout.Masks[2])),
        FBytes(Layout.BitCount / 8),
        FWidth(Layout.Width) {}

  void ConvertRow(const uint8_t* Source, uint8_t* Target) const {
    for (int32_t X = 0; X < FWidth; ++X) {
      uint32_t Pixel = 0;
      for (size_t I = 0; I < FBytes; ++I) Pixel |= static_cast<uint32_t>(Source[I]) << (8 * I);
      Source += FBytes;
      *Target++ = FBlue.Extract(Pixel);
      *Target++ = FGreen.Extract(Pixel);
      *Target++ = FRed.Extract(Pixel);
    }
  }

 private:
  TChannel FRed;
  TChannel FGreen;
  TChannel FBlue;
  size_t FBytes;
  int32_t FWidth;
};

// Rows whose depth the bitmap keeps are copied as stored; other bit fields are converted.
// Consumed is told the offset in Data past each row.
void DecodeUncompressed(std::span<const uint8_t> Data, const TBmpLayout& Layout, TBitmap& Bitmap,
                        const TBytesConsumed& Consumed) {
  const uint64_t Stride = FileRowStride(Layout);
  const bool Convert = BitsPerPixel(Layout.Format) != Layout.BitCount;
  const TBitFieldConverter Converter(Layout);
  for (int32_t Row = 0; Row < Layout.Height; ++Row) {
    const uint8_t* Source = Data.data() + Row * Stride;
    uint8_t* Target = Bitmap.ScanLine(Layout.TopDown ? Row : Layout.Height - 1 - Row);
    if (Convert)
      Converter.ConvertRow(Source, Target);
    else
      std::memcpy(Target, Source, Bitmap.Stride());
    Consumed((Row + 1) * Stride);
  }
}

// Decodes RLE8 or RLE4 data into a bitmap of index 0, rows counted from the bottom. Consumed is
// told the offset in Data at each end of line.
class TRleDecoder {
 public:
  TRleDecoder(std::span<const uint8_t> Data, bool FourBit, TBitmap& Bitmap,
              const TBytesConsumed& Consumed)
      : FData(Data),
        FFourBit(FourBit),
        FBits(FourBit ? 4 : 8),
        FBitmap(Bitmap),
        FConsumed(Consumed) {}

  void Run() {
    while (FY < FBitmap.Height() && Has(2)) {
      const uint8_t Count = FData[FAt];
      const uint8_t Value = FData[FAt + 1];
      FAt += 2;
      if (Count > 0) {
        // RLE4 alternates the two indices of Value, the high one first.
        for (unsigned I = 0; I < Count; ++I)
          Put(GetPaletteIndex(&Value, FFourBit ? I % 2 : 0, FBits));
      } else if (Value == 0) {  // end of line
        FX = 0;
        ++FY;
        FConsumed(FAt);
      } else if (Value == 1) {  // end of bitmap
        return;
      } else if (Value == 2) {  // delta: move right and up
        if (!Has(2)) return;
        FX += FData[FAt];
        FY += FData[FAt + 1];
        FAt += 2;
      } else if (!Absolute(Value)) {
        return;
      }
    }
  }

 private:
  bool Has(uint64_t Count) const { return Count <= FData.size() - FAt; }

  void Put(uint8_t Index) {
    if (FX < FBitmap.Width())
      SetPaletteIndex(FBitmap.ScanLine(static_cast<int32_t>(FBitmap.Height() - 1 - FY)), FX, FBits,
                      Index);
    ++FX;
  }

  // Count literal pixels, padded to a 16-bit boundary. Returns false when the data ends first.
  bool Absolute(unsigned Count) {
    const uint64_t Bytes = FFourBit ? (Count + 1) / 2 : Count;
    if (!Has(Bytes)) return false;
    for (unsigned I = 0; I < Count; ++I) Put(GetPaletteIndex(FData.data() + FAt, I, FBits));
    FAt += Bytes + Bytes % 2;
    FAt = std::min<uint64_t>(FAt, FData.size());
    return true;
  }

  std::span<const uint8_t> FData;
  bool FFourBit;
  int FBits;
  TBitmap& FBitmap;
  const TBytesConsumed& FConsumed;
  uint64_t FAt = 0;
  int64_t FX = 0;
  int64_t FY = 0;
};

// Decodes a whole file; Consumed (which may be empty) is told how far the pixel data was read.
TBitmap ReadBmp(const TBytes& File, const TBytesConsumed& Consumed) {
  const TBmpLayout Layout = ReadLayout(File);
  CheckImageSize(Layout.Width, Layout.Height, Layout.Format);
  const std::span<const uint8_t> Data = File.From(Layout.PixelOffset);
  const bool Compressed =
      Layout.Compression == kCompressionRle8 || Layout.Compression == kCompressionRle4;
  if (!Compressed && FileRowStride(Layout) > Data.size() / static_cast<uint64_t>(Layout.Height))
    ThrowInvalid();

  TBitmap Bitmap(Layout.Width, Layout.Height, Layout.Format);
  Bitmap.SetPalette(ReadPalette(File, Layout));
  const TBytesConsumed ConsumedInFile = [&](uint64_t Offset) {
    if (Consumed) Consumed(Layout.PixelOffset + Offset);
  };
  if (Compressed)
    TRleDecoder(Data, Layout.Compression == kCompressionRle4, Bitmap, ConsumedInFile).Run();
  else
    DecodeUncompressed(Data, Layout, Bitmap, ConsumedInFile);
  return Bitmap;
}

// ---- Writing ----

void PutU16(std::vector<uint8_t>& Out, uint32_t Value) {
  Out.push_back(static_cast<uint8_t>(Value & 0xFF));
  Out.push_back(static_cast<uint8_t>((Value >> 8) & 0xFF));
}

void PutU32(std::vector<uint8_t>& Out, uint32_t Value) {
  PutU16(Out, Value & 0xFFFF);
  PutU16(Out, Value >> 16);
}

// The palette as written: the bitmap's entries up to 2^bits; an empty one becomes all black.
TPalette PaletteToWrite(const TBitmap& Bitmap) {
  const size_t DepthColors = size_t{1} << BitsPerPixel(Bitmap.PixelFormat());
  TPalette Palette = Bitmap.Palette();
  if (Palette.empty()) Palette.resize(DepthColors);
  if (Palette.size() > DepthColors) Palette.resize(DepthColors);
  return Palette;
}

// File header, info header, masks and palette for a bitmap that is not empty.
std::vector<uint8_t> BuildHeaders(const TBitmap& Bitmap) {
  const TPixelFormat Format = Bitmap.PixelFormat();
  const bool BitFields = Format == TPixelFormat::pf16bit;
  const TPalette Palette = HasPalette(Format) ? PaletteToWrite(Bitmap) : TPalette{};
  const uint32_t Bits = static_cast<uint32_t>(BitsPerPixel(Format));
  const uint64_t PixelOffset =
      kFileHeaderSize + kInfoHeaderSize + (BitFields ? kMaskBytes : 0) + 4 * Palette.size();
  const uint64_t ImageSize = Bitmap.Stride() * static_cast<uint64_t>(Bitmap.Height());

  std::vector<uint8_t> Out;
  PutU16(Out, 0x4D42);  // "BM"
  PutU32(Out, static_cast<uint32_t>(PixelOffset + ImageSize));
  PutU32(Out, 0);
  PutU32(Out, static_cast<uint32_t>(PixelOffset));
  PutU32(Out, kInfoHeaderSize);
  PutU32(Out, static_cast<uint32_t>(Bitmap.Width()));
  PutU32(Out, static_cast<uint32_t>(Bitmap.Height()));  // positive: rows bottom-up
  PutU16(Out, 1);                                       // planes
  PutU16(Out, Bits);
  PutU32(Out, BitFields ? kCompressionBitFields : kCompressionRgb);
  PutU32(Out, static_cast<uint32_t>(ImageSize));
  PutU32(Out, kPixelsPerMetre);
  PutU32(Out, kPixelsPerMetre);
  PutU32(Out, static_cast<uint32_t>(Palette.size()));
  PutU32(Out, 0);  // all colours important
  if (BitFields)
    for (uint32_t Mask : {0xF800u, 0x07E0u, 0x001Fu}) PutU32(Out, Mask);
  for (const TRGBColor& Colour : Palette) {
    Out.insert(Out.end(), {Colour.B, Colour.G, Colour.R, 0});
  }
  return Out;
}

// Writes the file of a bitmap that is not empty: headers, then the rows from the bottom. A failed
// write is found by the caller (WriteFileAtomically checks the file at its end).
void WriteBmp(const TBitmap& Bitmap, const TByteSink& Sink) {
  Sink(BuildHeaders(Bitmap));
  for (int32_t Row = Bitmap.Height() - 1; Row >= 0; --Row)
    Sink({Bitmap.ScanLine(Row), Bitmap.Stride()});
}

}  // namespace

void LoadBmpFile(const std::string& FileName, TBitmap& Bitmap) {
  TMappedFile File(FileName);
  Bitmap = ReadBmp(TBytes(File.Bytes()), [&](uint64_t Offset) { File.Consumed(Offset); });
}

void SaveBmpFile(const std::string& FileName, const TBitmap& Bitmap) {
  if (Bitmap.Empty()) throw EImageFileError(FormatMessage(kMsgCannotSaveEmpty, FileName));
  WriteFileAtomicallyAs<EImageFileError>(FileName,
                                         [&](FILE* File) { WriteBmp(Bitmap, WriteTo(File)); });
}

void DecodeBmp(std::span<const uint8_t> Bytes, TBitmap& Bitmap) {
  Bitmap = ReadBmp(TBytes(Bytes), nullptr);
}

std::vector<uint8_t> EncodeBmp(const TBitmap& Bitmap) {
  if (Bitmap.Empty()) throw EImageFileError(kMsgCannotEncodeEmpty);
  std::vector<uint8_t> Out;
  Out.reserve(BuildHeaders(Bitmap).size() + Bitmap.Stride() * static_cast<size_t>(Bitmap.Height()));
  WriteBmp(Bitmap, AppendTo(Out));
  return Out;
}
