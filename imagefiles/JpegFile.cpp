// JPEG reading and writing through libjpeg.
//
// libjpeg reports an error by calling error_exit, which must not return. Ours jumps back with
// longjmp to the setjmp of TJpegSession::Run, which wraps every libjpeg call; Run then throws.
// The frames that longjmp skips are libjpeg's own and the small lambdas given to Run, which hold
// no object with a destructor. The session object destroys the libjpeg state on every exit.
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "FileIo.h"
#include "KavroGraph.h"
// libjpeg's headers use FILE and size_t without declaring them.
#include <jerror.h>
#include <jpeglib.h>

namespace {

// The 8-bit output of the decoder's colour quantiser holds at most this many colours.
constexpr int kJpegPaletteColors = 236;
constexpr int kJpegQuality = 90;

struct TJpegErrorManager {
  jpeg_error_mgr Base;  // first, so that libjpeg's err pointer converts back to ours
  std::jmp_buf Jump;
  int Code;
  char Text[JMSG_LENGTH_MAX];
};

[[noreturn]] void ExitOnError(j_common_ptr Info) {
  auto* Error = reinterpret_cast<TJpegErrorManager*>(Info->err);
  Error->Code = Error->Base.msg_code;
  Error->Base.format_message(Info, Error->Text);
  std::longjmp(Error->Jump, 1);
}

// Warnings that mean part of the picture could not be decoded. libjpeg would go on and fill the
// gap with gray; a picture with such holes is refused instead.
bool IsLostData(int Code) {
  return Code == JWRN_JPEG_EOF || Code == JWRN_HIT_MARKER || Code == JWRN_MUST_RESYNC ||
         Code == JWRN_HUFF_BAD_CODE;
}

// Level -1 is a warning, higher levels are trace messages; only lost data ends the work.
void EmitMessage(j_common_ptr Info, int Level) {
  if (Level < 0 && IsLostData(Info->err->msg_code)) Info->err->error_exit(Info);
}

std::string JpegErrorMessage(int Code, const std::string& Detail) {
  return FormatMessage(kMsgJpegError, std::to_string(Code)) + " (" + Detail + ")";
}

// One libjpeg compressor or decompressor with our error manager.
template <typename TInfo>
class TJpegSession {
 public:
  TJpegSession() {
    Info.err = jpeg_std_error(&Error.Base);
    Error.Base.error_exit = ExitOnError;
    Error.Base.emit_message = EmitMessage;
  }
  // Safe also when the create call never ran or failed: libjpeg then holds no memory.
  ~TJpegSession() { jpeg_destroy(reinterpret_cast<j_common_ptr>(&Info)); }
  TJpegSession(const TJpegSession&) = delete;
  TJpegSession& operator=(const TJpegSession&) = delete;

  // Runs Step, which calls libjpeg; a libjpeg error becomes EImageFileError "JPEG error #n".
  template <typename TStep>
  void Run(TStep&& Step) {
    if (setjmp(Error.Jump) == 0) {
      Step();
      return;
    }
    throw EImageFileError(JpegErrorMessage(Error.Code, Error.Text));
  }

  TInfo Info{};

 private:
  TJpegErrorManager Error{};
};

using TJpegDecoder = TJpegSession<jpeg_decompress_struct>;
using TJpegEncoder = TJpegSession<jpeg_compress_struct>;

bool IsCmyk(const jpeg_decompress_struct& Info) {
  return Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
}

// Chooses the output of the decoder; returns the pixel format of the bitmap it fills.
TPixelFormat SetOutput(jpeg_decompress_struct& Info, TJpegPixelFormat PixelFormat, bool Grayscale) {
  Info.dct_method = JDCT_ISLOW;
  Info.do_fancy_upsampling = TRUE;
  Info.do_block_smoothing = TRUE;
  Info.scale_num = 1;
  Info.scale_denom = 1;
  Info.buffered_image = FALSE;
  const bool GrayOutput = Grayscale || Info.jpeg_color_space == JCS_GRAYSCALE;
  if (IsCmyk(Info)) {
    // libjpeg converts CMYK to nothing else; the colours are converted here, to 24 bits only.
    if (GrayOutput || PixelFormat != TJpegPixelFormat::jf24Bit)
      throw EImageFileError(JpegErrorMessage(JERR_CONVERSION_NOTIMPL,
                                             "a CMYK image can only be decoded to 24-bit colour"));
    Info.out_color_space = JCS_CMYK;
    return TPixelFormat::pf24bit;
  }
  if (!GrayOutput && PixelFormat == TJpegPixelFormat::jf24Bit) {
    Info.out_color_space = JCS_EXT_BGR;  // the byte order of our 24-bit rows
    return TPixelFormat::pf24bit;
  }
  Info.out_color_space = GrayOutput ? JCS_GRAYSCALE : JCS_RGB;
  Info.quantize_colors = TRUE;
  Info.desired_number_of_colors = kJpegPaletteColors;
  Info.two_pass_quantize = GrayOutput ? FALSE : TRUE;
  Info.dither_mode = JDITHER_FS;
  return TPixelFormat::pf8bit;
}

// The quantiser's colour map: one component for gray, else R, G and B.
TPalette QuantizerPalette(const jpeg_decompress_struct& Info) {
  TPalette Palette(static_cast<size_t>(Info.actual_number_of_colors));
  const bool Gray = Info.out_color_components == 1;
  for (size_t I = 0; I < Palette.size(); ++I) {
    const uint8_t R = Info.colormap[0][I];
    Palette[I] = Gray ? TRGBColor{R, R, R} : TRGBColor{R, Info.colormap[1][I], Info.colormap[2][I]};
  }
  return Palette;
}

uint8_t ScaleByInk(unsigned Value, unsigned Black) {
  return static_cast<uint8_t>((Value * Black + 127) / 255);
}

// Adobe applications store CMYK inverted (255 is no ink) and mark the file with their APP14
// marker; other writers store the amount of ink.
void CmykToBgr(const uint8_t* Cmyk, uint8_t* Bgr, JDIMENSION Width, bool Inverted) {
  for (JDIMENSION X = 0; X < Width; ++X, Cmyk += 4, Bgr += 3) {
    const unsigned Flip = Inverted ? 0 : 255;
    const unsigned K = Cmyk[3] ^ Flip;
    Bgr[0] = ScaleByInk(Cmyk[2] ^ Flip, K);
    Bgr[1] = ScaleByInk(Cmyk[1] ^ Flip, K);
    Bgr[2] = ScaleByInk(Cmyk[0] ^ Flip, K);
  }
}

// Huffman coding needs at least one bit per 8 by 8 block of each component, so a file cannot
// hold more than 512 pixels per byte. Arithmetic coding could pack a plain picture tighter, but a
// header that declares far more pixels than its data can carry would make the decoder invent
// the whole picture; such a file is refused before decoding.
constexpr uint64_t kMaxPixelsPerByte = 4096;

void CheckDataCanCodeSize(FILE* File, JDIMENSION Width, JDIMENSION Height) {
  struct stat Info {};
  if (::fstat(::fileno(File), &Info) != 0) return;
  const uint64_t Pixels = uint64_t{Width} * Height;
  if (Pixels / kMaxPixelsPerByte > static_cast<uint64_t>(Info.st_size))
    throw EImageFileError("JPEG image is not valid: " + std::to_string(Width) + " by " +
                          std::to_string(Height) + " pixels cannot be coded in " +
                          std::to_string(Info.st_size) + " bytes");
}

TBitmap DecodeJpeg(FILE* File, TJpegPixelFormat PixelFormat, bool Grayscale) {
  TJpegDecoder Jpeg;
  jpeg_decompress_struct& Info = Jpeg.Info;
  Jpeg.Run([&] {
    jpeg_create_decompress(&Info);
    // Progressive files keep every coefficient in memory; no more than an image may take.
    Info.mem->max_memory_to_use = static_cast<long>(kMaxImageBytes);
    jpeg_stdio_src(&Info, File);
    jpeg_read_header(&Info, TRUE);
  });
  const TPixelFormat Format = SetOutput(Info, PixelFormat, Grayscale);
  // The two-pass quantiser keeps the whole image in colour, so colour input is checked at 24 bits.
  CheckImageSize(Info.image_width, Info.image_height,
                 Info.out_color_space == JCS_GRAYSCALE ? Format : TPixelFormat::pf24bit);
  CheckDataCanCodeSize(File, Info.image_width, Info.image_height);
  Jpeg.Run([&] { jpeg_start_decompress(&Info); });

  TBitmap Result(static_cast<int32_t>(Info.output_width), static_cast<int32_t>(Info.output_height),
                 Format);
  if (Info.quantize_colors) Result.SetPalette(QuantizerPalette(Info));
  const bool Cmyk = Info.out_color_space == JCS_CMYK;
  std::vector<uint8_t> CmykRow(Cmyk ? size_t{4} * Info.output_width : 0);
  while (Info.output_scanline < Info.output_height) {
    const auto Y = static_cast<int32_t>(Info.output_scanline);
    JSAMPROW Row = Cmyk ? CmykRow.data() : Result.ScanLine(Y);
    Jpeg.Run([&] { jpeg_read_scanlines(&Info, &Row, 1); });
    if (Cmyk) CmykToBgr(Row, Result.ScanLine(Y), Info.output_width, Info.saw_Adobe_marker);
  }
  Jpeg.Run([&] { jpeg_finish_decompress(&Info); });
  return Result;
}

void EncodeJpeg(FILE* File, TBitmap& Bitmap, bool Grayscale) {
  TJpegEncoder Jpeg;
  jpeg_compress_struct& Info = Jpeg.Info;
  Jpeg.Run([&] {
    jpeg_create_compress(&Info);
    jpeg_stdio_dest(&Info, File);
    Info.image_width = static_cast<JDIMENSION>(Bitmap.Width());
    Info.image_height = static_cast<JDIMENSION>(Bitmap.Height());
    Info.input_components = 3;
    Info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&Info);
    if (Grayscale) jpeg_set_colorspace(&Info, JCS_GRAYSCALE);
    jpeg_set_quality(&Info, kJpegQuality, TRUE);
    jpeg_start_compress(&Info, TRUE);
  });
  while (Info.next_scanline < Info.image_height) {
    JSAMPROW Row = Bitmap.ScanLine(static_cast<int32_t>(Info.next_scanline));
    Jpeg.Run([&] { jpeg_write_scanlines(&Info, &Row, 1); });
  }
  Jpeg.Run([&] { jpeg_finish_compress(&Info); });
}

}  // namespace

void LoadJpegFile(const std::string& FileName, TBitmap& Bitmap, TJpegPixelFormat PixelFormat,
                  bool Grayscale) {
  TInputFile File(FileName);
  TBitmap Decoded = DecodeJpeg(File.Get(), PixelFormat, Grayscale);
  Bitmap = std::move(Decoded);
}

// PixelFormat only concerns decoding; it is accepted for symmetry with LoadJpegFile.
void SaveJpegFile(const std::string& FileName, const TBitmap& Bitmap, TJpegPixelFormat PixelFormat,
                  bool Grayscale) {
  static_cast<void>(PixelFormat);
  TBitmap Copy(Bitmap);
  ConvertTo24Bit(Copy);
  WriteFileAtomically(FileName, [&](FILE* File) { EncodeJpeg(File, Copy, Grayscale); });
}
