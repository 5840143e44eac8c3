// Fuzz target: the byte-level decoder FUZZ_DECODE (DecodeTiff or DecodePng) on the input. A
// decoded image must encode with the matching FUZZ_ENCODE and decode again to the same colours.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <vector>

#include "KavroGraph.h"

namespace {

// Round trips are checked on images up to this many pixels, to keep each run short.
constexpr int64_t kMaxCheckedPixels = 1 << 20;

bool SameColors(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int32_t Y = 0; Y < A.Height(); ++Y)
    for (int32_t X = 0; X < A.Width(); ++X)
      if (A.PixelColor(X, Y) != B.PixelColor(X, Y)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TBitmap Bitmap;
  try {
    FUZZ_DECODE(std::span<const uint8_t>(Data, Size), Bitmap);
  } catch (const std::exception&) {
    return 0;  // refusing the input is the expected outcome for most inputs
  }
  if (static_cast<int64_t>(Bitmap.Width()) * Bitmap.Height() > kMaxCheckedPixels) return 0;
  TBitmap Again;
  FUZZ_DECODE(FUZZ_ENCODE(Bitmap), Again);
  if (!SameColors(Bitmap, Again)) std::abort();
  return 0;
}
