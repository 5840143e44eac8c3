/*
 * Looks up the display names of a pixel format in one constant table, using the enum value as the
 * index.
 */
#include "PixelFormatNames.h"

#include <array>

namespace {

struct TPixelFormatName {
  const char* Short;
  const char* Long;
};

// Indexed by TPixelFormat. The long names use a point as thousands separator.
constexpr std::array<TPixelFormatName, 9> kNames{{
    {"Device", "Device"},
    {"1bpp", "1 bit - 2"},
    {"4bpp", "4 bit - 16"},
    {"8bpp", "8 bit - 256"},
    {"15bpp", "15 bit - 32.768"},
    {"16bpp", "16 bit - 65.535"},
    {"24bpp", "24 bit - 16.777.216"},
    {"32bpp", "32 bit - 4.294.967.296"},
    {"Custom", "Custom"},
}};

}  // namespace

// The index is not checked, so a new TPixelFormat value needs its entry at the same position in
// kNames.
const char* PixelFormatShortName(TPixelFormat Format) {
  return kNames[static_cast<size_t>(Format)].Short;
}

const char* PixelFormatLongName(TPixelFormat Format) {
  return kNames[static_cast<size_t>(Format)].Long;
}
