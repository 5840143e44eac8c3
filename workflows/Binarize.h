// Binarising: turning a scan of any pixel format into a raster of pixel codes for the
// processing sequence.
//
// The result is always an 8-bit raster of 0 (background) and 1 (line) whose palette maps 0 to
// white and 1 to black. A pixel is line when its luminance (BT.601 weights, 0 to 255, through
// the palette for palette images) lies below the threshold:
// - Otsu: one threshold for the whole image, the one that best separates two classes of
//   luminance; an image of one luminance becomes all background.
// - Sauvola: a threshold per pixel from the mean m and standard deviation s of the luminances in
//   the kSauvolaWindow square around it (cut at the image's edges):
//   m * (1 + kSauvolaK * (s / kSauvolaRange - 1)). It follows unevenly lit scans.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Bitmap.h"

enum class TBinarizeMethod : uint8_t { Otsu, Sauvola };

inline constexpr int32_t kSauvolaWindow = 31;
inline constexpr double kSauvolaK = 0.2;
inline constexpr double kSauvolaRange = 128.0;

// The binary raster of Scan, which is only read. An empty bitmap gives an empty 8-bit one. Throws
// EBitmapError for a raster over the size limit.
TBitmap BinaryRaster(const TBitmap& Scan, TBinarizeMethod Method);

// Replaces Bitmap by its binary raster (BinaryRaster). An empty bitmap becomes an empty 8-bit
// one. On failure (EBitmapError for a raster over the size limit) Bitmap is left as it was.
void BinarizeBitmap(TBitmap& Bitmap, TBinarizeMethod Method);

// An 8-bit raster of the luminances of Source (BT.601 weights, 0 to 255), with the white/black
// palette of BinarizeBitmap's result: its bytes are luminances, not pixel codes.
TBitmap LuminanceRaster(const TBitmap& Source);

// The method named "otsu" or "sauvola"; nothing for any other name.
std::optional<TBinarizeMethod> BinarizeMethodFromName(const std::string& Name);
