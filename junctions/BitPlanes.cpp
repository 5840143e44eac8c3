#include "BitPlanes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Bitmap.h"

namespace {

constexpr TWord kLowBits = 0x0101010101010101ull;
constexpr TWord kHighBits = 0x8080808080808080ull;

// The flags of eight pixels packed into one byte: bit i is pixel i.
struct TChunkFlags {
  TWord Zero = 0;
  TWord One = 0;
  TWord Three = 0;
  TWord Neither = 0;  // 4 to 255
};

// The high bit of each byte of Bytes that is 0.
TWord ZeroBytes(TWord Bytes) {
  return ~(((Bytes & ~kHighBits) + ~kHighBits) | Bytes) & kHighBits;
}

// The high bits of the bytes gathered into the low byte, byte 0 to bit 0: the multiplier moves
// the flag of byte k to bit 56 + k, and no two partial products meet.
TWord GatherFlags(TWord ByteFlags) {
  return ((ByteFlags >> 7) * 0x0102040810204080ull) >> 56;
}

TChunkFlags ClassifyChunk(const uint8_t* Pixels) {
  TWord Bytes;
  std::memcpy(&Bytes, Pixels, sizeof Bytes);
  if (Bytes == 0) return {0xFF, 0, 0, 0};
  TChunkFlags Flags;
  Flags.Zero = GatherFlags(ZeroBytes(Bytes));
  Flags.One = GatherFlags(ZeroBytes(Bytes ^ kLowBits));
  Flags.Three = GatherFlags(ZeroBytes(Bytes ^ (3 * kLowBits)));
  Flags.Neither = GatherFlags(~ZeroBytes(Bytes & (0xFC * kLowBits)) & kHighBits);
  return Flags;
}

TChunkFlags ClassifyPixels(const uint8_t* Pixels, int32_t Count) {
  TChunkFlags Flags;
  for (int32_t I = 0; I < Count; ++I) {
    const TWord Bit = TWord{1} << I;
    if (Pixels[I] == pxBackground) Flags.Zero |= Bit;
    if (Pixels[I] == pxObject) Flags.One |= Bit;
    if (Pixels[I] == pxMarked) Flags.Three |= Bit;
    if (Pixels[I] > pxMarked) Flags.Neither |= Bit;
  }
  return Flags;
}

// The flags of the pixels of word K of a row of Width pixels.
TChunkFlags ClassifyWord(const uint8_t* Pixels, int32_t Width, size_t K) {
  TChunkFlags Word;
  const int64_t First = static_cast<int64_t>(K) * kWordBits;
  for (int32_t Shift = 0; Shift < kWordBits; Shift += 8) {
    const int64_t Start = First + Shift;
    if (Start >= Width) break;
    const TChunkFlags Chunk =
        Start + 8 <= Width ? ClassifyChunk(Pixels + Start)
                           : ClassifyPixels(Pixels + Start, static_cast<int32_t>(Width - Start));
    Word.Zero |= Chunk.Zero << Shift;
    Word.One |= Chunk.One << Shift;
    Word.Three |= Chunk.Three << Shift;
    Word.Neither |= Chunk.Neither << Shift;
  }
  return Word;
}

}  // namespace

size_t WordsForWidth(int32_t Width) {
  return (static_cast<size_t>(std::max(Width, 0)) + kWordBits - 1) / kWordBits;
}

TBitPlane::TBitPlane(int32_t Width, int32_t Height)
    : FWordsPerRow(WordsForWidth(Width)),
      FStride(FWordsPerRow + 2),
      FWords(FStride * static_cast<size_t>(Height) + 1, 0) {}

std::vector<TWord> InteriorColumns(int32_t Width) {
  std::vector<TWord> Words(WordsForWidth(Width), 0);
  for (int32_t X = 1; X <= Width - 2; ++X) Words[X / kWordBits] |= TWord{1} << (X % kWordBits);
  return Words;
}

bool PackRow(const uint8_t* Pixels, int32_t Width, TWord* Object, TWord* Neither) {
  TWord AnyNeither = 0;
  for (size_t K = 0; K < WordsForWidth(Width); ++K) {
    const TChunkFlags Flags = ClassifyWord(Pixels, Width, K);
    Object[K] = Flags.One | Flags.Three;
    Neither[K] = Flags.Neither;
    AnyNeither |= Flags.Neither;
  }
  return AnyNeither != 0;
}

void WriteBackRow(uint8_t* Pixels, int32_t Width, const TWord* Object, TWord* Ones, TWord* Zeros) {
  for (size_t K = 0; K < WordsForWidth(Width); ++K) {
    const TWord Kept = Object[K];
    const TChunkFlags Flags = ClassifyWord(Pixels, Width, K);
    const TWord Removed = (Flags.One | Flags.Three) & ~Kept;
    for (TWord Bits = Removed; Bits != 0; Bits &= Bits - 1)
      Pixels[K * kWordBits + std::countr_zero(Bits)] = pxBackground;
    Ones[K] = Flags.One & Kept;
    Zeros[K] = Flags.Zero | Removed;
  }
}
