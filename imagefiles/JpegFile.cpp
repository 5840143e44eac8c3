// JPEG reading and writing through libjpeg.
//
// libjpeg reports an error by calling error_exit, which must not return. Ours jumps back with
// longjmp to the setjmp of TJpegSession::Run, which wraps every libjpeg call; Run then throws.
// The frames that longjmp skips are libjpeg's own and the small lambdas given to Run, which hold
// no object with a destructor. The session object destroys the libjpeg state on every exit.
//
// The compressed bytes come from memory through our own source manager, which hands them to
// libjpeg in pieces and reports how far it got, so that a mapped file can give back the pages
// already decoded. The output goes through our own destination manager to a byte sink.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <span>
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
// The size of the pieces in which the source hands bytes to libjpeg and the destination collects
// them.
constexpr size_t kJpegChunkSize = 65536;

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

// ---- Reading ----

// A source manager over bytes in memory. libjpeg gets them a piece at a time; when it asks for
// the next piece it needs no byte before it any more.
struct TSpanSource {
  jpeg_source_mgr Base;  // first, so that libjpeg's src pointer converts back to ours
  std::span<const uint8_t> Bytes;
  size_t Next;  // where the next piece starts
  const TBytesConsumed* Consumed;
};

// The end of image marker that ends data cut short, as libjpeg's own sources do.
constexpr JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr Info) {
  auto* Source = reinterpret_cast<TSpanSource*>(Info->src);
  if (Source->Next >= Source->Bytes.size()) {
    if (Source->Next == 0) ERREXIT(Info, JERR_INPUT_EMPTY);
    WARNMS(Info, JWRN_JPEG_EOF);
    Source->Base.next_input_byte = kEndOfImage;
    Source->Base.bytes_in_buffer = sizeof(kEndOfImage);
    return TRUE;
  }
  if (*Source->Consumed) (*Source->Consumed)(Source->Next);
  const size_t Count = std::min(kJpegChunkSize, Source->Bytes.size() - Source->Next);
  Source->Base.next_input_byte = Source->Bytes.data() + Source->Next;
  Source->Base.bytes_in_buffer = Count;
  Source->Next += Count;
  return TRUE;
}

void SkipInputData(j_decompress_ptr Info, long Count) {
  jpeg_source_mgr& Base = *Info->src;
  if (Count <= 0) return;
  while (static_cast<size_t>(Count) > Base.bytes_in_buffer) {
    Count -= static_cast<long>(Base.bytes_in_buffer);
    FillInputBuffer(Info);
  }
  Base.next_input_byte += Count;
  Base.bytes_in_buffer -= static_cast<size_t>(Count);
}

TSpanSource MakeSource(std::span<const uint8_t> Bytes, const TBytesConsumed& Consumed) {
  TSpanSource Source{};
  Source.Base.init_source = InitSource;
  Source.Base.fill_input_buffer = FillInputBuffer;
  Source.Base.skip_input_data = SkipInputData;
  Source.Base.resync_to_restart = jpeg_resync_to_restart;
  Source.Base.term_source = TermSource;
  Source.Bytes = Bytes;
  Source.Consumed = &Consumed;
  return Source;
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
      throw EImageFileError(JpegErrorMessage(JERR_CONVERSION_NOTIMPL, kMsgJpegCmykTo8Bit));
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

void CheckDataCanCodeSize(uint64_t Size, JDIMENSION Width, JDIMENSION Height) {
  const uint64_t Pixels = uint64_t{Width} * Height;
  if (Pixels / kMaxPixelsPerByte > Size)
    throw EImageFileError(std::string(kMsgJpegInvalid) + ": " + std::to_string(Width) + " by " +
                          std::to_string(Height) + " pixels cannot be coded in " +
                          std::to_string(Size) + " bytes");
}

// Decodes a whole file; Consumed (which may be empty) is told how far the bytes were read.
TBitmap ReadJpeg(std::span<const uint8_t> Bytes, TJpegPixelFormat PixelFormat, bool Grayscale,
                 const TBytesConsumed& Consumed) {
  TSpanSource Source = MakeSource(Bytes, Consumed);
  TJpegDecoder Jpeg;
  jpeg_decompress_struct& Info = Jpeg.Info;
  Jpeg.Run([&] {
    jpeg_create_decompress(&Info);
    // Progressive files keep every coefficient in memory; no more than an image may take.
    Info.mem->max_memory_to_use = static_cast<long>(kMaxImageBytes);
    Info.src = &Source.Base;
    jpeg_read_header(&Info, TRUE);
  });
  const TPixelFormat Format = SetOutput(Info, PixelFormat, Grayscale);
  // The two-pass quantiser keeps the whole image in colour, so colour input is checked at 24 bits.
  CheckImageSize(Info.image_width, Info.image_height,
                 Info.out_color_space == JCS_GRAYSCALE ? Format : TPixelFormat::pf24bit);
  CheckDataCanCodeSize(Bytes.size(), Info.image_width, Info.image_height);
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

// ---- Writing ----

// A destination manager that collects libjpeg's output in pieces and hands them to a sink. An
// exception of the sink is kept and rethrown once libjpeg has been left.
struct TSinkDestination {
  jpeg_destination_mgr Base;  // first, so that libjpeg's dest pointer converts back to ours
  std::vector<JOCTET> Buffer;
  const TByteSink* Sink;
  std::exception_ptr Failure;
};

void InitDestination(j_compress_ptr Info) {
  auto* Destination = reinterpret_cast<TSinkDestination*>(Info->dest);
  Destination->Base.next_output_byte = Destination->Buffer.data();
  Destination->Base.free_in_buffer = Destination->Buffer.size();
}

// Hands the first Count bytes of the buffer to the sink. A failed write ends libjpeg's work as
// its own file destination does; so does an exception, which is kept.
void Flush(j_compress_ptr Info, size_t Count) {
  auto* Destination = reinterpret_cast<TSinkDestination*>(Info->dest);
  bool Written = false;
  try {
    Written = (*Destination->Sink)({Destination->Buffer.data(), Count});
  } catch (...) {
    Destination->Failure = std::current_exception();
  }
  if (!Written) ERREXIT(Info, JERR_FILE_WRITE);
}

boolean EmptyOutputBuffer(j_compress_ptr Info) {
  auto* Destination = reinterpret_cast<TSinkDestination*>(Info->dest);
  Flush(Info, Destination->Buffer.size());
  InitDestination(Info);
  return TRUE;
}

void TermDestination(j_compress_ptr Info) {
  auto* Destination = reinterpret_cast<TSinkDestination*>(Info->dest);
  Flush(Info, Destination->Buffer.size() - Destination->Base.free_in_buffer);
}

// Writes the file of Bitmap, which is 24 bits per pixel.
void WriteJpeg24(const TBitmap& Bitmap, bool Grayscale, int32_t Quality, const TByteSink& Sink) {
  TSinkDestination Destination{};
  Destination.Base.init_destination = InitDestination;
  Destination.Base.empty_output_buffer = EmptyOutputBuffer;
  Destination.Base.term_destination = TermDestination;
  Destination.Buffer.resize(kJpegChunkSize);
  Destination.Sink = &Sink;
  TJpegEncoder Jpeg;
  jpeg_compress_struct& Info = Jpeg.Info;
  auto Run = [&](auto&& Step) {
    try {
      Jpeg.Run(Step);
    } catch (const EImageFileError&) {
      if (Destination.Failure) std::rethrow_exception(Destination.Failure);
      throw;
    }
  };
  Run([&] {
    jpeg_create_compress(&Info);
    Info.dest = &Destination.Base;
    Info.image_width = static_cast<JDIMENSION>(Bitmap.Width());
    Info.image_height = static_cast<JDIMENSION>(Bitmap.Height());
    Info.input_components = 3;
    Info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&Info);
    if (Grayscale) jpeg_set_colorspace(&Info, JCS_GRAYSCALE);
    jpeg_set_quality(&Info, Quality, TRUE);
    jpeg_start_compress(&Info, TRUE);
  });
  while (Info.next_scanline < Info.image_height) {
    // libjpeg only reads the rows it is given.
    JSAMPROW Row = const_cast<uint8_t*>(Bitmap.ScanLine(static_cast<int32_t>(Info.next_scanline)));
    Run([&] { jpeg_write_scanlines(&Info, &Row, 1); });
  }
  Run([&] { jpeg_finish_compress(&Info); });
}

// Writes the file of any bitmap: other formats than 24 bits go through a 24-bit copy.
void WriteJpeg(const TBitmap& Bitmap, bool Grayscale, int32_t Quality, const TByteSink& Sink) {
  if (Bitmap.PixelFormat() == TPixelFormat::pf24bit)
    return WriteJpeg24(Bitmap, Grayscale, Quality, Sink);
  TBitmap Copy(Bitmap);
  ConvertTo24Bit(Copy);
  WriteJpeg24(Copy, Grayscale, Quality, Sink);
}

}  // namespace

void LoadJpegFile(const std::string& FileName, TBitmap& Bitmap, TJpegPixelFormat PixelFormat,
                  bool Grayscale) {
  TMappedFile File(FileName);
  Bitmap = ReadJpeg(File.Bytes(), PixelFormat, Grayscale,
                    [&](uint64_t Offset) { File.Consumed(Offset); });
}

void SaveJpegFile(const std::string& FileName, const TBitmap& Bitmap, TJpegPixelFormat PixelFormat,
                  bool Grayscale) {
  static_cast<void>(PixelFormat);
  WriteFileAtomicallyAs<EImageFileError>(
      FileName, [&](FILE* File) { WriteJpeg(Bitmap, Grayscale, kJpegQuality, WriteTo(File)); });
}

void DecodeJpeg(std::span<const uint8_t> Bytes, TBitmap& Bitmap, TJpegPixelFormat PixelFormat,
                bool Grayscale) {
  Bitmap = ReadJpeg(Bytes, PixelFormat, Grayscale, nullptr);
}

std::vector<uint8_t> EncodeJpeg(const TBitmap& Bitmap, bool Grayscale, int32_t Quality) {
  std::vector<uint8_t> Out;
  WriteJpeg(Bitmap, Grayscale, Quality, AppendTo(Out));
  return Out;
}
