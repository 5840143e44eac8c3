// PNG reading and writing through libpng.
//
// Reading keeps the pixel format a file holds where the bitmap layer has it: palette images of
// 1, 2, 4 and 8 bits keep their indices and palette (2 bits widened to 4), gray of 1 to 8 bits
// keeps its values as indices into a gray palette, 16-bit gray becomes 8-bit indices, RGB gives
// 24 bits. Transparency (an alpha channel, or a tRNS chunk) is composited over white: for
// palette and low-depth gray images on the palette entries, for the others on each pixel.
// Gamma and colour chunks are ignored; pixels are taken as stored. Interlaced files are read
// whole, then converted.
//
// libpng reports errors by a long jump back to the function that set it up. The functions that
// set a jump point below hold only plain locals, and every buffer they fill is allocated before
// them, so no C++ object is skipped by a jump.
#include <png.h>
#include <sys/stat.h>

#include <bit>
#include <csetjmp>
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

// libpng's own limits: the sides it accepts and the largest ancillary chunk it keeps in memory.
constexpr uint32_t kPngMaxSide = 1'000'000;
constexpr png_alloc_size_t kPngMaxChunkBytes = 8 * 1024 * 1024;
constexpr png_uint_32 kPngMaxCachedChunks = 1000;

// ---- libpng plumbing ----

void OnPngError(png_structp Png, png_const_charp Message) {
  auto* Error = static_cast<std::string*>(png_get_error_ptr(Png));
  if (Error->empty()) *Error = Message;
  png_longjmp(Png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// A read or write structure with its info, destroyed together.
class TPngHandle {
 public:
  explicit TPngHandle(bool Writing) : FWriting(Writing) {
    FPng = Writing
               ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &FError, OnPngError, OnPngWarning)
               : png_create_read_struct(PNG_LIBPNG_VER_STRING, &FError, OnPngError, OnPngWarning);
    if (FPng) FInfo = png_create_info_struct(FPng);
    if (!FPng || !FInfo) {
      Destroy();
      throw std::bad_alloc();
    }
  }
  ~TPngHandle() { Destroy(); }
  TPngHandle(const TPngHandle&) = delete;
  TPngHandle& operator=(const TPngHandle&) = delete;

  png_structp Png() const { return FPng; }
  png_infop Info() const { return FInfo; }
  const std::string& Error() const { return FError; }

 private:
  void Destroy() {
    if (FWriting)
      png_destroy_write_struct(&FPng, &FInfo);
    else
      png_destroy_read_struct(&FPng, &FInfo, nullptr);
  }

  bool FWriting;
  png_structp FPng = nullptr;
  png_infop FInfo = nullptr;
  std::string FError;
};

[[noreturn]] void ThrowPng(const char* Message, const TPngHandle& Handle) {
  throw EImageFileError(Handle.Error().empty() ? std::string(Message)
                                               : std::string(Message) + ": " + Handle.Error());
}

struct TPngInput {
  std::span<const uint8_t> Bytes;
  size_t Position = 0;
};

void ReadPngMemory(png_structp Png, png_bytep Data, size_t Size) {
  auto* Input = static_cast<TPngInput*>(png_get_io_ptr(Png));
  if (Input->Bytes.size() - Input->Position < Size) png_error(Png, "the file is truncated");
  std::memcpy(Data, Input->Bytes.data() + Input->Position, Size);
  Input->Position += Size;
}

void ReadPngFile(png_structp Png, png_bytep Data, size_t Size) {
  if (std::fread(Data, 1, Size, static_cast<FILE*>(png_get_io_ptr(Png))) != Size)
    png_error(Png, "the file is truncated");
}

// ---- Reading ----

enum class TPngRoute {
  Indexed,     // palette or gray of 1, 4 or 8 bits: rows read as they are
  TwoBit,      // palette or gray of 2 bits, widened to 4-bit indices
  Gray16,      // 16-bit gray to 8-bit gray indices
  GrayAlpha,   // gray with alpha (8 or 16 bits) composited to 8-bit gray indices
  Rgb,         // 8-bit RGB without transparency, read as B, G, R
  RgbGeneral,  // RGB of 16 bits, with alpha or with a transparent colour
};

struct TPngLayout {
  uint32_t Width = 0;
  uint32_t Height = 0;
  int Depth = 8;
  int ColorType = 0;
  bool Interlaced = false;
  bool HasTransparentColor = false;  // a tRNS colour on a gray or RGB image
  png_color_16 Transparent{};
  TPngRoute Route = TPngRoute::Indexed;
  TPixelFormat Format = TPixelFormat::pf8bit;
};

// Reads the chunks up to the image data and sets the transformations. Returns false on error.
bool ReadPngInfo(png_structp Png, png_infop Info) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_user_limits(Png, kPngMaxSide, kPngMaxSide);
  png_set_chunk_malloc_max(Png, kPngMaxChunkBytes);
  png_set_chunk_cache_max(Png, kPngMaxCachedChunks);
  png_read_info(Png, Info);
  const int ColorType = png_get_color_type(Png, Info);
  if (ColorType & PNG_COLOR_MASK_COLOR && !(ColorType & PNG_COLOR_MASK_PALETTE)) png_set_bgr(Png);
  if (png_get_bit_depth(Png, Info) == 16 && std::endian::native == std::endian::little)
    png_set_swap(Png);
  if (png_get_interlace_type(Png, Info) != PNG_INTERLACE_NONE) png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  return true;
}

TPngLayout PngLayoutOf(png_structp Png, png_infop Info) {
  TPngLayout Layout;
  Layout.Width = png_get_image_width(Png, Info);
  Layout.Height = png_get_image_height(Png, Info);
  Layout.Depth = png_get_bit_depth(Png, Info);
  Layout.ColorType = png_get_color_type(Png, Info);
  Layout.Interlaced = png_get_interlace_type(Png, Info) != PNG_INTERLACE_NONE;
  png_color_16p Transparent = nullptr;
  if (Layout.ColorType != PNG_COLOR_TYPE_PALETTE &&
      png_get_tRNS(Png, Info, nullptr, nullptr, &Transparent) && Transparent) {
    Layout.HasTransparentColor = true;
    Layout.Transparent = *Transparent;
  }
  const int Depth = Layout.Depth;
  switch (Layout.ColorType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY:
      if (Depth == 16) {
        Layout.Route = TPngRoute::Gray16;
      } else {
        Layout.Route = Depth == 2 ? TPngRoute::TwoBit : TPngRoute::Indexed;
        Layout.Format = Depth == 1   ? TPixelFormat::pf1bit
                        : Depth == 8 ? TPixelFormat::pf8bit
                                     : TPixelFormat::pf4bit;
      }
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      Layout.Route = TPngRoute::GrayAlpha;
      break;
    default:
      Layout.Route =
          Depth == 8 && Layout.ColorType == PNG_COLOR_TYPE_RGB && !Layout.HasTransparentColor
              ? TPngRoute::Rgb
              : TPngRoute::RgbGeneral;
      Layout.Format = TPixelFormat::pf24bit;
      break;
  }
  return Layout;
}

// The palette of a palette or gray image, with its transparency composited over white.
TPalette PngPalette(png_structp Png, png_infop Info, const TPngLayout& Layout) {
  if (Layout.Format == TPixelFormat::pf24bit) return {};
  if (Layout.ColorType != PNG_COLOR_TYPE_PALETTE) {
    TPalette Palette = GrayPalette(
        Layout.Route == TPngRoute::Indexed || Layout.Route == TPngRoute::TwoBit ? Layout.Depth : 8,
        false);
    if (Layout.HasTransparentColor && Layout.Depth < 16 && Layout.Transparent.gray < Palette.size())
      Palette[Layout.Transparent.gray] = {255, 255, 255};
    return Palette;
  }
  png_colorp Colors = nullptr;
  int Count = 0;
  png_get_PLTE(Png, Info, &Colors, &Count);
  png_bytep Alpha = nullptr;
  int AlphaCount = 0;
  png_get_tRNS(Png, Info, &Alpha, &AlphaCount, nullptr);
  TPalette Palette(static_cast<size_t>(Count));
  for (int I = 0; I < Count; ++I) {
    const uint8_t A = I < AlphaCount ? Alpha[I] : 255;
    Palette[static_cast<size_t>(I)] = {CompositeOverWhite(Colors[I].red, A),
                                       CompositeOverWhite(Colors[I].green, A),
                                       CompositeOverWhite(Colors[I].blue, A)};
  }
  return Palette;
}

uint16_t PngSample(const uint8_t* Row, size_t Index, int Depth) {
  if (Depth == 8) return Row[Index];
  uint16_t Value;
  std::memcpy(&Value, Row + 2 * Index, 2);
  return Value;
}

uint8_t PngLevel(uint16_t Sample, int Depth) {
  return Depth == 16 ? Scale16To8(Sample) : static_cast<uint8_t>(Sample);
}

// Converts one row as libpng gives it (B, G, R order, native 16-bit samples) to bitmap pixels.
void ConvertPngRow(const TPngLayout& Layout, const uint8_t* Row, uint8_t* Out) {
  const int Depth = Layout.Depth;
  const png_color_16& Key = Layout.Transparent;
  switch (Layout.Route) {
    case TPngRoute::Indexed:
    case TPngRoute::Rgb:
      break;  // read straight into the bitmap
    case TPngRoute::TwoBit:
      WidenTwoBitRow(Row, Layout.Width, Out);
      break;
    case TPngRoute::Gray16:
      for (uint32_t X = 0; X < Layout.Width; ++X) {
        const uint16_t Gray = PngSample(Row, X, 16);
        Out[X] = Layout.HasTransparentColor && Gray == Key.gray ? 255 : Scale16To8(Gray);
      }
      break;
    case TPngRoute::GrayAlpha:
      for (uint32_t X = 0; X < Layout.Width; ++X)
        Out[X] = CompositeOverWhite(PngLevel(PngSample(Row, 2 * X, Depth), Depth),
                                    PngLevel(PngSample(Row, 2 * X + 1, Depth), Depth));
      break;
    case TPngRoute::RgbGeneral: {
      const bool Alpha = Layout.ColorType == PNG_COLOR_TYPE_RGB_ALPHA;
      const size_t Step = Alpha ? 4 : 3;
      for (uint32_t X = 0; X < Layout.Width; ++X) {
        const size_t At = X * Step;
        const uint16_t B = PngSample(Row, At, Depth);
        const uint16_t G = PngSample(Row, At + 1, Depth);
        const uint16_t R = PngSample(Row, At + 2, Depth);
        uint8_t* Pixel = Out + 3 * X;
        if (Layout.HasTransparentColor && R == Key.red && G == Key.green && B == Key.blue) {
          Pixel[0] = Pixel[1] = Pixel[2] = 255;
          continue;
        }
        const uint8_t A = Alpha ? PngLevel(PngSample(Row, At + 3, Depth), Depth) : 255;
        Pixel[0] = CompositeOverWhite(PngLevel(B, Depth), A);
        Pixel[1] = CompositeOverWhite(PngLevel(G, Depth), A);
        Pixel[2] = CompositeOverWhite(PngLevel(R, Depth), A);
      }
      break;
    }
  }
}

bool Converted(const TPngLayout& Layout) {
  return Layout.Route != TPngRoute::Indexed && Layout.Route != TPngRoute::Rgb;
}

// Reads the rows of a progressive file in order into Rows[Y], converting each into Image when
// it needs converting, then the chunks after the image. Returns false on error.
bool ReadPngProgressive(png_structp Png, const TPngLayout& Layout, uint8_t* Scratch,
                        TBitmap& Image) {
  if (setjmp(png_jmpbuf(Png))) return false;
  const bool Convert = Converted(Layout);
  for (uint32_t Y = 0; Y < Layout.Height; ++Y) {
    uint8_t* Out = Image.ScanLine(static_cast<int32_t>(Y));
    png_read_row(Png, Convert ? Scratch : Out, nullptr);
    if (Convert) ConvertPngRow(Layout, Scratch, Out);
  }
  png_read_end(Png, nullptr);
  return true;
}

// Reads an interlaced file whole into Rows, then the chunks after the image.
bool ReadPngInterlaced(png_structp Png, png_bytepp Rows) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_image(Png, Rows);
  png_read_end(Png, nullptr);
  return true;
}

// Decodes a PNG whose reader is set up on Handle into Bitmap, replaced only on success.
void ReadPng(const TPngHandle& Handle, TBitmap& Bitmap) {
  png_structp Png = Handle.Png();
  png_infop Info = Handle.Info();
  if (!ReadPngInfo(Png, Info)) ThrowPng(kMsgPngInvalid, Handle);
  const TPngLayout Layout = PngLayoutOf(Png, Info);
  CheckImageSize(Layout.Width, Layout.Height, Layout.Format);
  const size_t RowBytes = png_get_rowbytes(Png, Info);
  TBitmap Image(static_cast<int32_t>(Layout.Width), static_cast<int32_t>(Layout.Height),
                Layout.Format);
  Image.SetPalette(PngPalette(Png, Info, Layout));
  if (!Layout.Interlaced) {
    std::vector<uint8_t> Scratch(Converted(Layout) ? RowBytes : 0);
    if (!ReadPngProgressive(Png, Layout, Scratch.data(), Image)) ThrowPng(kMsgPngInvalid, Handle);
  } else {
    // The passes fill every row in turn, so rows that need converting are kept whole first.
    const bool Convert = Converted(Layout);
    if (Convert)
      CheckImageSize(static_cast<int64_t>(RowBytes), Layout.Height, TPixelFormat::pf8bit);
    std::vector<uint8_t> Whole(Convert ? RowBytes * Layout.Height : 0);
    std::vector<png_bytep> Rows(Layout.Height);
    for (uint32_t Y = 0; Y < Layout.Height; ++Y)
      Rows[Y] = Convert ? Whole.data() + Y * RowBytes : Image.ScanLine(static_cast<int32_t>(Y));
    if (!ReadPngInterlaced(Png, Rows.data())) ThrowPng(kMsgPngInvalid, Handle);
    if (Convert)
      for (uint32_t Y = 0; Y < Layout.Height; ++Y)
        ConvertPngRow(Layout, Rows[Y], Image.ScanLine(static_cast<int32_t>(Y)));
  }
  Bitmap = std::move(Image);
}

// ---- Writing ----

void WritePngMemory(png_structp Png, png_bytep Data, size_t Size) {
  auto* Output = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(Png));
  try {
    Output->insert(Output->end(), Data, Data + Size);
  } catch (const std::bad_alloc&) {
    png_error(Png, "out of memory");
  }
}

void FlushPngMemory(png_structp) {}

struct TPngWriteLayout {
  int Depth = 8;
  int ColorType = PNG_COLOR_TYPE_PALETTE;
  std::vector<png_color> Palette;
};

TPngWriteLayout PngWriteLayoutOf(const TBitmap& Bitmap) {
  TPngWriteLayout Layout;
  switch (Bitmap.PixelFormat()) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
      Layout.Depth = BitsPerPixel(Bitmap.PixelFormat());
      // Every index the depth can hold gets an entry, so no index points past the palette.
      Layout.Palette.resize(size_t{1} << Layout.Depth);
      const TPalette& Palette = Bitmap.Palette();
      for (size_t I = 0; I < Palette.size() && I < Layout.Palette.size(); ++I)
        Layout.Palette[I] = {Palette[I].R, Palette[I].G, Palette[I].B};
      break;
    }
    case TPixelFormat::pf32bit:
    case TPixelFormat::pfDevice:
    case TPixelFormat::pfCustom:
      Layout.ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
      break;
    default:
      Layout.ColorType = PNG_COLOR_TYPE_RGB;
      break;
  }
  return Layout;
}

// Row Y in the file's layout: palette rows as stored; colour as R, G, B (and an opaque alpha).
const uint8_t* PngRowOf(const TBitmap& Bitmap, const TPngWriteLayout& Layout, int32_t Y,
                        uint8_t* Scratch) {
  if (Layout.ColorType == PNG_COLOR_TYPE_PALETTE) return Bitmap.ScanLine(Y);
  const size_t Step = Layout.ColorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
  for (int32_t X = 0; X < Bitmap.Width(); ++X) {
    const TRGBColor Color = Bitmap.PixelColor(X, Y);
    uint8_t* Pixel = Scratch + static_cast<size_t>(X) * Step;
    Pixel[0] = Color.R;
    Pixel[1] = Color.G;
    Pixel[2] = Color.B;
    if (Step == 4) Pixel[3] = 255;
  }
  return Scratch;
}

bool WritePng(png_structp Png, png_infop Info, const TBitmap& Bitmap, const TPngWriteLayout& Layout,
              uint8_t* Scratch) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_IHDR(Png, Info, static_cast<png_uint_32>(Bitmap.Width()),
               static_cast<png_uint_32>(Bitmap.Height()), Layout.Depth, Layout.ColorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!Layout.Palette.empty())
    png_set_PLTE(Png, Info, Layout.Palette.data(), static_cast<int>(Layout.Palette.size()));
  png_write_info(Png, Info);
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    png_write_row(Png, PngRowOf(Bitmap, Layout, Y, Scratch));
  png_write_end(Png, Info);
  return true;
}

}  // namespace

void DecodePng(std::span<const uint8_t> Bytes, TBitmap& Bitmap) {
  const TPngHandle Handle(false);
  TPngInput Input{Bytes};
  png_set_read_fn(Handle.Png(), &Input, ReadPngMemory);
  ReadPng(Handle, Bitmap);
}

std::vector<uint8_t> EncodePng(const TBitmap& Bitmap) {
  const TPngHandle Handle(true);
  std::vector<uint8_t> Bytes;
  png_set_write_fn(Handle.Png(), &Bytes, WritePngMemory, FlushPngMemory);
  const TPngWriteLayout Layout = PngWriteLayoutOf(Bitmap);
  std::vector<uint8_t> Scratch(static_cast<size_t>(Bitmap.Width()) * 4);
  if (!WritePng(Handle.Png(), Handle.Info(), Bitmap, Layout, Scratch.data()))
    ThrowPng(kMsgPngWrite, Handle);
  return Bytes;
}

void LoadPngFile(const std::string& FileName, TBitmap& Bitmap) {
  // Read through a stream, so only libpng's row buffers are resident besides the bitmap.
  struct stat Info {};
  const std::unique_ptr<FILE, int (*)(FILE*)> File(
      ::stat(FileName.c_str(), &Info) == 0 && S_ISREG(Info.st_mode)
          ? std::fopen(FileName.c_str(), "rb")
          : nullptr,
      std::fclose);
  if (!File) throw EImageFileError(FormatMessage(kMsgCannotOpen, FileName));
  const TPngHandle Handle(false);
  png_set_read_fn(Handle.Png(), File.get(), ReadPngFile);
  ReadPng(Handle, Bitmap);
}

void SavePngFile(const std::string& FileName, const TBitmap& Bitmap) {
  const std::vector<uint8_t> Bytes = EncodePng(Bitmap);
  WriteFileAtomicallyAs<EImageFileError>(
      FileName, [&Bytes](FILE* File) { std::fwrite(Bytes.data(), 1, Bytes.size(), File); });
}
