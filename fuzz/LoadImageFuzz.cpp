// Fuzz target: the decoder of the format named by FUZZ_EXTENSION (".bmp", ".jpg", ".gif" or ".jp2")
// on the input's bytes, with the options a file load uses by default.
#include <cstdint>
#include <exception>
#include <span>
#include <string_view>

#include "KavroGraph.h"

namespace {

void DecodeByExtension(std::span<const uint8_t> Bytes, TBitmap& Bitmap) {
  constexpr std::string_view kExtension = FUZZ_EXTENSION;
  if constexpr (kExtension == ".jpg")
    DecodeJpeg(Bytes, Bitmap, TJpegPixelFormat::jf24Bit, false);
  else if constexpr (kExtension == ".gif")
    DecodeGif(Bytes, Bitmap);
  else if constexpr (kExtension == ".jp2")
    DecodeJp2(Bytes, Bitmap);
  else
    DecodeBmp(Bytes, Bitmap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TBitmap Bitmap;
  try {
    DecodeByExtension({Data, Size}, Bitmap);
  } catch (const std::exception&) {
    // Refusing the bytes is the expected outcome for most inputs.
  }
  return 0;
}
