// Sample conversions shared by the TIFF, PNG and JPEG 2000 readers.
//
// The readers keep the pixel format a file holds where the bitmap layer has it, and reduce the
// rest by the same rules: a sample of b bits becomes round(v * 255 / (2^b - 1)), so a 16-bit
// sample becomes round(v / 257); alpha is applied by
// compositing over white (16-bit colour and alpha are each scaled to 8 bits first); two-bit
// indices are widened to four bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Bitmap.h"

// round(Value / 257): 65535 maps to 255, and no value lies halfway between two results.
inline uint8_t Scale16To8(uint16_t Value) {
  return static_cast<uint8_t>((Value + 128u) / 257u);
}

// round(Value * 255 / (2^Bits - 1)) for a sample of 1 to 32 bits; values above the largest of
// Bits bits count as that largest. No value lies halfway between two results (2^Bits - 1 is odd).
inline uint8_t ScaleTo8(uint64_t Value, int Bits) {
  const uint64_t Max = (uint64_t{1} << Bits) - 1;
  if (Value > Max) Value = Max;
  return static_cast<uint8_t>((Value * 510 + Max) / (2 * Max));
}

// ScaleTo8 of every value of Bits (at most 16) bits, by value.
inline std::vector<uint8_t> ScaleTable(int Bits) {
  std::vector<uint8_t> Table(size_t{1} << Bits);
  for (size_t V = 0; V < Table.size(); ++V) Table[V] = ScaleTo8(V, Bits);
  return Table;
}

// Colour C with unassociated alpha A drawn over white, rounded.
inline uint8_t CompositeOverWhite(uint8_t C, uint8_t A) {
  return static_cast<uint8_t>((C * A + 255 * (255 - A) + 127) / 255);
}

// Colour C already multiplied by its alpha A, drawn over white.
inline uint8_t CompositePremultipliedOverWhite(uint8_t C, uint8_t A) {
  const int Value = C + 255 - A;
  return static_cast<uint8_t>(Value > 255 ? 255 : Value);
}

// Replaces Count native-endian 16-bit samples at Samples by their 8-bit values at Out (which may
// be Samples itself: each output byte lies at or before the input it comes from).
inline void ScaleSamplesTo8(const uint8_t* Samples, size_t Count, uint8_t* Out) {
  for (size_t I = 0; I < Count; ++I) {
    uint16_t Value;
    std::memcpy(&Value, Samples + 2 * I, 2);
    Out[I] = Scale16To8(Value);
  }
}

// Writes Width two-bit indices of Source as four-bit indices into Destination.
inline void WidenTwoBitRow(const uint8_t* Source, int64_t Width, uint8_t* Destination) {
  for (int64_t X = 0; X < Width; ++X)
    SetPaletteIndex(Destination, X, 4, GetPaletteIndex(Source, X, 2));
}

// A gray ramp of 2^Bits levels from black to white, or from white to black when Inverted.
inline TPalette GrayPalette(int Bits, bool Inverted) {
  const int Count = 1 << Bits;
  TPalette Palette(static_cast<size_t>(Count));
  for (int I = 0; I < Count; ++I) {
    const auto Level = static_cast<uint8_t>(I * 255 / (Count - 1));
    const auto Shown = static_cast<uint8_t>(Inverted ? 255 - Level : Level);
    Palette[static_cast<size_t>(I)] = {Shown, Shown, Shown};
  }
  return Palette;
}
