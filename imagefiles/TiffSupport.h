// What the TIFF files of this folder share: the libtiff plumbing (errors, options, a stream over
// bytes in memory) of TiffFile.cpp, used by the writer in TiffWrite.cpp too, and the layout of an
// image that TiffFile.cpp reads from the directory and TiffSamples.cpp decodes rows by.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Bitmap.h"

// ---- libtiff plumbing ----

// The latest error libtiff reported for one open file: the cause of a failure that follows.
// libtiff also reports some errors it recovers from, so only a failed call ends a load.
struct TTiffErrors {
  std::string Last;
};

struct TTiffOptionsFree {
  void operator()(TIFFOpenOptions* Options) const { TIFFOpenOptionsFree(Options); }
};
struct TTiffClose {
  void operator()(TIFF* Tif) const { TIFFClose(Tif); }
};
using TTiffPtr = std::unique_ptr<TIFF, TTiffClose>;
using TTiffOptionsPtr = std::unique_ptr<TIFFOpenOptions, TTiffOptionsFree>;

// Options that cap libtiff's single allocations, collect its errors in Errors and drop its
// warnings, so nothing goes to standard error.
TTiffOptionsPtr MakeTiffOptions(TTiffErrors& Errors);

// Throws Message with libtiff's latest error, or Cause when libtiff gave none.
[[noreturn]] void ThrowTiff(const char* Message, const TTiffErrors& Errors,
                            const char* Cause = "libtiff cannot read it");

// A TIFF stream over bytes in memory: read from a span, or written into a growing vector.
struct TTiffMemory {
  std::span<const uint8_t> Input;
  std::vector<uint8_t>* Output = nullptr;
  uint64_t Position = 0;

  uint64_t Size() const { return Output ? Output->size() : Input.size(); }
  const uint8_t* Data() const { return Output ? Output->data() : Input.data(); }
};

// Opens Memory with libtiff's Mode ("r" or "w"); null when libtiff refuses.
TTiffPtr OpenTiffMemory(TTiffMemory& Memory, const char* Mode, TIFFOpenOptions* Options);

template <typename T>
T TiffField(TIFF* Tif, ttag_t Tag, T Default) {
  T Value = Default;
  return TIFFGetField(Tif, Tag, &Value) == 1 ? Value : Default;
}

// ---- The layout the reader decodes by ----

// How the samples of a file become bitmap pixels.
enum class TTiffRoute {
  Indexed,    // one sample of 1, 2, 4 or 8 bits kept as a palette index
  Palette,    // palette indices of other depths: 8-bit indices, or 24 bits through the map
  Gray,       // one gray sample scaled to an 8-bit index
  GrayAlpha,  // gray and alpha composited to an 8-bit gray index
  Rgb,        // RGB, with or without alpha, to 24 bits
  Cmyk,       // CMYK of other than 8 bits, to 24 bits
  Rgba,       // anything else, through libtiff's RGBA interface, to 24 bits
};

struct TTiffLayout {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint16_t Bits = 1;
  uint16_t Samples = 1;
  uint16_t Photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t AlphaKind = EXTRASAMPLE_UNSPECIFIED;  // of the first extra sample
  bool Tiled = false;
  bool Separate = false;  // one plane per sample
  TTiffRoute Route = TTiffRoute::Rgba;
};

// Decodes every row of an image of any route but Rgba into Image, which has the size and pixel
// format of Layout (and its palette); Map is the colour map deep palette indices look up.
// Throws EImageFileError when the data cannot be read.
void ReadTiffRows(TIFF* Tif, const TTiffLayout& Layout, const TTiffErrors& Errors,
                  const TPalette& Map, TBitmap& Image);

// Decodes an image of the Rgba route through libtiff's RGBA interface into the 24-bit Image.
// Throws EImageFileError when libtiff cannot convert or read it.
void ReadTiffRgbaRows(TIFF* Tif, const TTiffLayout& Layout, const TTiffErrors& Errors,
                      TBitmap& Image);
