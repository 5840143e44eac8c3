// JPEG 2000 reading through OpenJPEG: JP2 files and raw J2K codestreams, told apart by their
// first bytes.
//
// - One component gives an 8-bit gray bitmap, three give 24-bit colour; each sample of p bits is
//   scaled to 8 bits with rounding, v * 255 / (2^p - 1).
// - A JP2 palette (a pclr box over one component) of up to 256 entries gives an 8-bit bitmap
//   with that palette (entries scaled the same way); a larger one gives 24-bit colour.
// - Signed samples, subsampled components, other numbers of components and YCC or CMYK colour
//   spaces are refused with the reason. ICC profiles are ignored: pixels are taken as stored.
// Decoding goes straight into the new bitmap: a tiled image tile by tile, so besides the bitmap
// only one tile is held; a single-tile image whole when OpenJPEG's buffers for it (4 bytes a
// sample) stay within kMaxDecodedSamples, otherwise in bands of rows (slower: OpenJPEG reads
// every packet header and the code-blocks a band touches again for each band). OpenJPEG decodes
// on every hardware thread. Its messages go through handlers of this file, never to standard
// error; the latest error is the cause given in EImageFileError.
#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "FileIo.h"
#include "ImageFileErrors.h"
#include "KavroGraph.h"
#include "SampleConversion.h"

namespace {

// The most samples decoded at once, a tile or a single-tile image: OpenJPEG holds 4 bytes each.
constexpr int64_t kMaxDecodedSamples = int64_t{1} << 27;
// A band of a larger single-tile image holds about this many pixels, in whole multiples of 64
// rows (the tallest usual code-block), so few code-blocks straddle two bands.
constexpr int64_t kBandPixels = int64_t{1} << 22;
constexpr int64_t kBandRowStep = 64;

constexpr uint8_t kJp2Signature[] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
constexpr uint8_t kJ2kSignature[] = {0xFF, 0x4F, 0xFF, 0x51};

[[noreturn]] void ThrowJp2(const std::string& Cause) {
  throw EImageFileError(std::string(kMsgJp2Invalid) + ": " + Cause);
}

// A valid file whose layout the bitmap layer has no pixels for.
[[noreturn]] void ThrowJp2NotRead(const std::string& What) {
  throw EImageFileError(std::string(kMsgJp2NotRead) + ": " + What);
}

// ---- OpenJPEG plumbing ----

// The latest error OpenJPEG reported: the cause of a failure that follows.
void CollectJp2Error(const char* Message, void* User) {
  std::string Text = Message;
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' ')) Text.pop_back();
  *static_cast<std::string*>(User) = Text;
}

void DropJp2Message(const char*, void*) {}

// Bytes in memory as an OpenJPEG input stream.
struct TJp2Input {
  std::span<const uint8_t> Bytes;
  uint64_t Position = 0;
};

OPJ_SIZE_T ReadJp2Input(void* Buffer, OPJ_SIZE_T Count, void* User) {
  auto* Input = static_cast<TJp2Input*>(User);
  if (Input->Position >= Input->Bytes.size()) return static_cast<OPJ_SIZE_T>(-1);
  const size_t Got = std::min<uint64_t>(Count, Input->Bytes.size() - Input->Position);
  std::memcpy(Buffer, Input->Bytes.data() + Input->Position, Got);
  Input->Position += Got;
  return Got;
}

OPJ_OFF_T SkipJp2Input(OPJ_OFF_T Count, void* User) {
  auto* Input = static_cast<TJp2Input*>(User);
  const auto Size = static_cast<int64_t>(Input->Bytes.size());
  const auto From = static_cast<int64_t>(Input->Position);
  if ((Count > 0 && From >= Size) || (Count < 0 && -Count > From)) return -1;
  const int64_t To = std::min(Size, From + Count);
  Input->Position = static_cast<uint64_t>(To);
  return To - From;
}

OPJ_BOOL SeekJp2Input(OPJ_OFF_T Offset, void* User) {
  auto* Input = static_cast<TJp2Input*>(User);
  if (Offset < 0 || static_cast<uint64_t>(Offset) > Input->Bytes.size()) return OPJ_FALSE;
  Input->Position = static_cast<uint64_t>(Offset);
  return OPJ_TRUE;
}

struct TJp2CodecFree {
  void operator()(opj_codec_t* Codec) const { opj_destroy_codec(Codec); }
};
struct TJp2StreamFree {
  void operator()(opj_stream_t* Stream) const { opj_stream_destroy(Stream); }
};
struct TJp2ImageFree {
  void operator()(opj_image_t* Image) const { opj_image_destroy(Image); }
};
using TJp2CodecPtr = std::unique_ptr<opj_codec_t, TJp2CodecFree>;
using TJp2StreamPtr = std::unique_ptr<opj_stream_t, TJp2StreamFree>;
using TJp2ImagePtr = std::unique_ptr<opj_image_t, TJp2ImageFree>;

// ---- The JP2 palette box ----

uint64_t ReadBigEndian(const uint8_t* Bytes, size_t Count) {
  uint64_t Value = 0;
  for (size_t I = 0; I < Count; ++I) Value = Value << 8 | Bytes[I];
  return Value;
}

// The content of the first box of type Type among the boxes that fill Bytes; empty when there
// is none or the boxes do not add up.
std::span<const uint8_t> FindBox(std::span<const uint8_t> Bytes, const char* Type) {
  while (Bytes.size() >= 8) {
    uint64_t Length = ReadBigEndian(Bytes.data(), 4);
    size_t Header = 8;
    if (Length == 1) {
      if (Bytes.size() < 16) return {};
      Length = ReadBigEndian(Bytes.data() + 8, 8);
      Header = 16;
    } else if (Length == 0) {
      Length = Bytes.size();
    }
    if (Length < Header || Length > Bytes.size()) return {};
    if (std::memcmp(Bytes.data() + 4, Type, 4) == 0)
      return Bytes.subspan(Header, static_cast<size_t>(Length) - Header);
    Bytes = Bytes.subspan(static_cast<size_t>(Length));
  }
  return {};
}

// The colours of a JP2 file's palette box, each column scaled to 8 bits; empty when the file has
// none. Throws for a palette of other than three unsigned columns or one that does not fit its box.
TPalette ReadJp2Palette(std::span<const uint8_t> File) {
  const std::span<const uint8_t> Box = FindBox(FindBox(File, "jp2h"), "pclr");
  if (Box.empty()) return {};
  if (Box.size() < 3) ThrowJp2("its palette box is cut short");
  const auto Entries = static_cast<size_t>(ReadBigEndian(Box.data(), 2));
  const size_t Columns = Box[2];
  if (Columns != 3) ThrowJp2("its palette has " + std::to_string(Columns) + " columns, not 3");
  if (Entries == 0) ThrowJp2("its palette has no entries");
  int Bits[3];
  size_t EntryBytes = 0;
  for (size_t C = 0; C < 3; ++C) {
    if (Box.size() < 3 + Columns || (Box[3 + C] & 0x80) != 0)
      ThrowJp2("its palette holds signed or missing colours");
    Bits[C] = (Box[3 + C] & 0x7F) + 1;
    if (Bits[C] > 32) ThrowJp2("its palette colours have more than 32 bits");
    EntryBytes += static_cast<size_t>(Bits[C] + 7) / 8;
  }
  if (Box.size() - 3 - Columns < Entries * EntryBytes) ThrowJp2("its palette box is cut short");
  TPalette Palette(Entries);
  const uint8_t* Entry = Box.data() + 3 + Columns;
  for (TRGBColor& Color : Palette) {
    uint8_t Levels[3];
    for (size_t C = 0; C < 3; ++C) {
      const auto Bytes = static_cast<size_t>(Bits[C] + 7) / 8;
      Levels[C] = ScaleTo8(ReadBigEndian(Entry, Bytes), Bits[C]);
      Entry += Bytes;
    }
    Color = {Levels[0], Levels[1], Levels[2]};
  }
  return Palette;
}

// ---- Samples to pixels ----

// What the bitmap is made of: the components read and how their samples become pixels.
struct TJp2Layout {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Left = 0;  // the image's origin on OpenJPEG's reference grid
  int32_t Top = 0;
  int Components = 1;             // read: 1 (gray or palette index) or 3 (colour)
  std::vector<uint8_t> Scale[3];  // 8-bit value of each sample value, per component
  std::vector<int> Bits;          // per component
  TPalette Palette;               // of the JP2 palette box, when there is one
  TPixelFormat Format = TPixelFormat::pf8bit;
};

// Component C's 8-bit value of Value.
inline uint8_t Level(const TJp2Layout& Layout, int C, uint32_t Value) {
  const std::vector<uint8_t>& Table = Layout.Scale[C];
  if (!Table.empty()) return Table[std::min<size_t>(Value, Table.size() - 1)];
  return ScaleTo8(Value, Layout.Bits[static_cast<size_t>(C)]);
}

// Writes a Width by Height region of decoded samples whose top left pixel is (X, Y) into Image.
// Planes[c] holds component c's samples row after row, Stride samples apart.
template <typename T>
void StoreRegion(const TJp2Layout& Layout, const T* const* Planes, size_t Stride, int32_t X,
                 int32_t Y, int32_t Width, int32_t Height, TBitmap& Image) {
  const bool Indexed = !Layout.Palette.empty();
  const size_t LastEntry = Layout.Palette.size() - 1;
  for (int32_t R = 0; R < Height; ++R) {
    uint8_t* Out = Image.ScanLine(Y + R) + (Layout.Format == TPixelFormat::pf8bit ? X : 3 * X);
    const size_t Row = static_cast<size_t>(R) * Stride;
    if (Indexed && Layout.Format == TPixelFormat::pf8bit) {
      for (int32_t I = 0; I < Width; ++I)
        Out[I] = static_cast<uint8_t>(
            std::min<size_t>(static_cast<uint32_t>(Planes[0][Row + I]), LastEntry));
    } else if (Indexed) {
      for (int32_t I = 0; I < Width; ++I) {
        const TRGBColor& Color =
            Layout.Palette[std::min<size_t>(static_cast<uint32_t>(Planes[0][Row + I]), LastEntry)];
        Out[3 * I] = Color.B;
        Out[3 * I + 1] = Color.G;
        Out[3 * I + 2] = Color.R;
      }
    } else if (Layout.Components == 1) {
      for (int32_t I = 0; I < Width; ++I)
        Out[I] = Level(Layout, 0, static_cast<uint32_t>(Planes[0][Row + I]));
    } else {
      for (int32_t I = 0; I < Width; ++I) {
        Out[3 * I] = Level(Layout, 2, static_cast<uint32_t>(Planes[2][Row + I]));
        Out[3 * I + 1] = Level(Layout, 1, static_cast<uint32_t>(Planes[1][Row + I]));
        Out[3 * I + 2] = Level(Layout, 0, static_cast<uint32_t>(Planes[0][Row + I]));
      }
    }
  }
}

// Checks the header's image against what the bitmap layer can show and settles the layout.
TJp2Layout ReadJp2Layout(const opj_image_t& Image, TPalette Palette) {
  TJp2Layout Layout;
  if (Image.x1 <= Image.x0 || Image.y1 <= Image.y0 || Image.numcomps == 0)
    ThrowJp2("the image has no pixels");
  // OpenJPEG takes decode areas as signed 32-bit coordinates.
  if (Image.x1 > INT32_MAX || Image.y1 > INT32_MAX)
    ThrowJp2("the image lies beyond 2^31 on its reference grid");
  const uint32_t Count = Image.numcomps;
  if (Palette.empty() && Count != 1 && Count != 3)
    ThrowJp2NotRead("it has " + std::to_string(Count) +
                    " components; gray (1) and colour (3) are read");
  if (Image.color_space == OPJ_CLRSPC_SYCC || Image.color_space == OPJ_CLRSPC_EYCC ||
      Image.color_space == OPJ_CLRSPC_CMYK)
    ThrowJp2NotRead("its colours are YCC or CMYK");
  Layout.Components = Palette.empty() ? static_cast<int>(Count) : 1;
  for (int C = 0; C < Layout.Components; ++C) {
    const opj_image_comp_t& Component = Image.comps[C];
    if (Component.dx != 1 || Component.dy != 1) ThrowJp2NotRead("its components are subsampled");
    if (Component.sgnd) ThrowJp2NotRead("its samples are signed");
    if (Component.prec < 1 || Component.prec > 31)
      ThrowJp2("its samples have " + std::to_string(Component.prec) + " bits");
    const auto Bits = static_cast<int>(Component.prec);
    Layout.Bits.push_back(Bits);
    if (Bits <= 16) Layout.Scale[C] = ScaleTable(Bits);
  }
  Layout.Left = static_cast<int32_t>(Image.x0);
  Layout.Top = static_cast<int32_t>(Image.y0);
  const int64_t Width = int64_t{Image.x1} - Image.x0;
  const int64_t Height = int64_t{Image.y1} - Image.y0;
  Layout.Format =
      Layout.Components == 3 || Palette.size() > 256 ? TPixelFormat::pf24bit : TPixelFormat::pf8bit;
  CheckImageSize(Width, Height, Layout.Format);
  Layout.Width = static_cast<int32_t>(Width);
  Layout.Height = static_cast<int32_t>(Height);
  Layout.Palette = std::move(Palette);
  return Layout;
}

TPalette BitmapPaletteOf(const TJp2Layout& Layout) {
  if (Layout.Format != TPixelFormat::pf8bit) return {};
  if (!Layout.Palette.empty()) return Layout.Palette;
  return GrayPalette(8, false);
}

// ---- Decoding ----

class TJp2Decoder {
 public:
  explicit TJp2Decoder(std::span<const uint8_t> Bytes) : FInput{Bytes} {
    const bool Jp2 = Bytes.size() >= sizeof kJp2Signature &&
                     std::memcmp(Bytes.data(), kJp2Signature, sizeof kJp2Signature) == 0;
    const bool J2k = Bytes.size() >= sizeof kJ2kSignature &&
                     std::memcmp(Bytes.data(), kJ2kSignature, sizeof kJ2kSignature) == 0;
    if (!Jp2 && !J2k) ThrowJp2("it is not a JPEG 2000 file");
    FCodec.reset(opj_create_decompress(Jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!FCodec) throw std::bad_alloc();
    opj_set_error_handler(FCodec.get(), CollectJp2Error, &FError);
    opj_set_warning_handler(FCodec.get(), DropJp2Message, nullptr);
    opj_set_info_handler(FCodec.get(), DropJp2Message, nullptr);
    opj_dparameters_t Parameters;
    opj_set_default_decoder_parameters(&Parameters);
    // The palette is applied here, so that a small one stays a palette.
    Parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    if (!opj_setup_decoder(FCodec.get(), &Parameters)) Fail("the decoder cannot be set up");
    opj_decoder_set_strict_mode(FCodec.get(), OPJ_TRUE);
    if (opj_has_thread_support())
      opj_codec_set_threads(FCodec.get(),
                            static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    FStream.reset(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_STREAM_READ));
    if (!FStream) throw std::bad_alloc();
    opj_stream_set_user_data(FStream.get(), &FInput, nullptr);
    opj_stream_set_user_data_length(FStream.get(), Bytes.size());
    opj_stream_set_read_function(FStream.get(), ReadJp2Input);
    opj_stream_set_skip_function(FStream.get(), SkipJp2Input);
    opj_stream_set_seek_function(FStream.get(), SeekJp2Input);
    TPalette Palette = Jp2 ? ReadJp2Palette(Bytes) : TPalette{};
    opj_image_t* Image = nullptr;
    const bool Read = opj_read_header(FStream.get(), FCodec.get(), &Image);
    FImage.reset(Image);
    if (!Read || !FImage) Fail("its header cannot be read");
    FLayout = ReadJp2Layout(*FImage, std::move(Palette));
  }

  // OpenJPEG's stream keeps the address of FInput.
  TJp2Decoder(const TJp2Decoder&) = delete;
  TJp2Decoder& operator=(const TJp2Decoder&) = delete;

  void Decode(TBitmap& Bitmap) {
    TBitmap Image(FLayout.Width, FLayout.Height, FLayout.Format);
    if (FLayout.Format == TPixelFormat::pf8bit) Image.SetPalette(BitmapPaletteOf(FLayout));
    opj_codestream_info_v2_t* Info = opj_get_cstr_info(FCodec.get());
    if (!Info) Fail("its header cannot be read");
    const bool OneTile = Info->tw * Info->th == 1;
    opj_destroy_cstr_info(&Info);
    if (OneTile)
      DecodeBands(Image);
    else
      DecodeTiles(Image);
    if (!opj_end_decompress(FCodec.get(), FStream.get())) Fail(kCauseUndecodable);
    Bitmap = std::move(Image);
  }

 private:
  static constexpr const char* kCauseUndecodable = "its image data cannot be decoded";

  [[noreturn]] void Fail(const char* Cause) const { ThrowJp2(FError.empty() ? Cause : FError); }

  // A single tile, decoded whole or a band of rows at a time into the image's own component
  // buffers.
  void DecodeBands(TBitmap& Image) {
    const int64_t Samples = int64_t{FLayout.Width} * FLayout.Height * FLayout.Components;
    const int64_t Rows =
        Samples <= kMaxDecodedSamples
            ? FLayout.Height
            : std::max(kBandRowStep, kBandPixels / FLayout.Width / kBandRowStep * kBandRowStep);
    for (int64_t Y = 0; Y < FLayout.Height; Y += Rows) {
      const auto Band = static_cast<int32_t>(std::min<int64_t>(Rows, FLayout.Height - Y));
      const auto Top = static_cast<int32_t>(FLayout.Top + Y);
      if (!opj_set_decode_area(FCodec.get(), FImage.get(), FLayout.Left, Top,
                               FLayout.Left + FLayout.Width, Top + Band) ||
          !opj_decode(FCodec.get(), FStream.get(), FImage.get()))
        Fail(kCauseUndecodable);
      const OPJ_INT32* Planes[3] = {};
      for (int C = 0; C < FLayout.Components; ++C) {
        const opj_image_comp_t& Component = FImage->comps[C];
        if (!Component.data || Component.w != static_cast<uint32_t>(FLayout.Width) ||
            Component.h != static_cast<uint32_t>(Band))
          Fail(kCauseUndecodable);
        Planes[C] = Component.data;
      }
      StoreRegion(FLayout, Planes, static_cast<size_t>(FLayout.Width), 0, static_cast<int32_t>(Y),
                  FLayout.Width, Band, Image);
    }
  }

  // Tile after tile as the codestream holds them, each decoded into one buffer of its own size.
  void DecodeTiles(TBitmap& Image) {
    std::vector<uint8_t> Tile;
    for (;;) {
      OPJ_UINT32 Index = 0;
      OPJ_UINT32 Size = 0;
      OPJ_INT32 X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
      OPJ_UINT32 Components = 0;
      OPJ_BOOL More = OPJ_FALSE;
      if (!opj_read_tile_header(FCodec.get(), FStream.get(), &Index, &Size, &X0, &Y0, &X1, &Y1,
                                &Components, &More))
        Fail(kCauseUndecodable);
      if (!More) return;
      const int64_t Width = int64_t{X1} - X0;
      const int64_t Height = int64_t{Y1} - Y0;
      if (X0 < FLayout.Left || Y0 < FLayout.Top || Width <= 0 || Height <= 0 ||
          X1 - FLayout.Left > FLayout.Width || Y1 - FLayout.Top > FLayout.Height ||
          Components < static_cast<OPJ_UINT32>(FLayout.Components))
        Fail(kCauseUndecodable);
      if (Width * Height * Components > kMaxDecodedSamples)
        ThrowJp2("its tiles of " + std::to_string(Width) + " by " + std::to_string(Height) +
                 " pixels are too large");
      Tile.resize(Size);
      if (!opj_decode_tile_data(FCodec.get(), Index, Tile.data(), Size, FStream.get()))
        Fail(kCauseUndecodable);
      StoreTile(Tile, Width, Height, X0 - FLayout.Left, Y0 - FLayout.Top, Image);
    }
  }

  // A decoded tile holds each component's samples in turn, 1, 2 or 4 bytes each by precision.
  void StoreTile(const std::vector<uint8_t>& Tile, int64_t Width, int64_t Height, int32_t X,
                 int32_t Y, TBitmap& Image) const {
    const auto Samples = static_cast<size_t>(Width * Height);
    size_t Offset = 0;
    const uint8_t* Starts[3] = {};
    int SampleBytes = 0;
    for (int C = 0; C < FLayout.Components; ++C) {
      const uint32_t Bits = FImage->comps[C].prec;
      const int Bytes = Bits <= 8 ? 1 : Bits <= 16 ? 2 : 4;
      if (C > 0 && Bytes != SampleBytes) ThrowJp2("its components differ in precision");
      SampleBytes = Bytes;
      if (Offset + Samples * static_cast<size_t>(Bytes) > Tile.size()) Fail(kCauseUndecodable);
      Starts[C] = Tile.data() + Offset;
      Offset += Samples * static_cast<size_t>(Bytes);
    }
    const auto W = static_cast<int32_t>(Width);
    const auto H = static_cast<int32_t>(Height);
    const auto Stride = static_cast<size_t>(Width);
    if (SampleBytes == 1) {
      const uint8_t* Planes[3] = {Starts[0], Starts[1], Starts[2]};
      StoreRegion(FLayout, Planes, Stride, X, Y, W, H, Image);
    } else if (SampleBytes == 2) {
      const uint16_t* Planes[3] = {reinterpret_cast<const uint16_t*>(Starts[0]),
                                   reinterpret_cast<const uint16_t*>(Starts[1]),
                                   reinterpret_cast<const uint16_t*>(Starts[2])};
      StoreRegion(FLayout, Planes, Stride, X, Y, W, H, Image);
    } else {
      const uint32_t* Planes[3] = {reinterpret_cast<const uint32_t*>(Starts[0]),
                                   reinterpret_cast<const uint32_t*>(Starts[1]),
                                   reinterpret_cast<const uint32_t*>(Starts[2])};
      StoreRegion(FLayout, Planes, Stride, X, Y, W, H, Image);
    }
  }

  TJp2Input FInput;
  std::string FError;
  TJp2CodecPtr FCodec;
  TJp2StreamPtr FStream;
  TJp2ImagePtr FImage;
  TJp2Layout FLayout;
};

}  // namespace

void DecodeJp2(std::span<const uint8_t> Bytes, TBitmap& Bitmap) {
  TJp2Decoder Decoder(Bytes);
  Decoder.Decode(Bitmap);
}

void LoadJp2File(const std::string& FileName, TBitmap& Bitmap) {
  const TMappedFile File(FileName);
  DecodeJp2(File.Bytes(), Bitmap);
}
