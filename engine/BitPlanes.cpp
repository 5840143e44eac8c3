#include "BitPlanes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Bitmap.h"

namespace {

// The flags of up to 64 pixels, bit i for pixel i.
struct TChunkFlags {
  TWord Zero = 0;
  TWord One = 0;
  TWord Three = 0;
  TWord Neither = 0;  // 4 to 255
};

#if defined(__SSE2__)
// Sixteen pixels at a time, one byte comparison and one mask extraction per flag.
constexpr int32_t kChunkPixels = 16;

TChunkFlags ClassifyChunk(const uint8_t* Pixels) {
  const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Pixels));
  auto Equal = [&Bytes](uint8_t Value) {
    return static_cast<TWord>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8(static_cast<char>(Value)))));
  };
  TChunkFlags Flags;
  Flags.Zero = Equal(0);
  if (Flags.Zero == 0xFFFF) return Flags;
  Flags.One = Equal(pxObject);
  Flags.Three = Equal(pxMarked);
  // A byte above 3 is not 0 after subtracting 3 with saturation.
  const __m128i Above = _mm_subs_epu8(Bytes, _mm_set1_epi8(pxMarked));
  Flags.Neither =
      ~static_cast<TWord>(_mm_movemask_epi8(_mm_cmpeq_epi8(Above, _mm_setzero_si128()))) & 0xFFFF;
  return Flags;
}
#endif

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

// The flags of the pixels of word K of a row of Width pixels. Without SSE2, and in the row's
// last word, the pixels are classified one by one.
TChunkFlags ClassifyWord(const uint8_t* Pixels, int32_t Width, size_t K) {
  TChunkFlags Word;
  const int64_t First = static_cast<int64_t>(K) * kWordBits;
#if defined(__SSE2__)
  if (First + kWordBits <= Width) {
    for (int32_t Shift = 0; Shift < kWordBits; Shift += kChunkPixels) {
      const TChunkFlags Chunk = ClassifyChunk(Pixels + First + Shift);
      Word.Zero |= Chunk.Zero << Shift;
      Word.One |= Chunk.One << Shift;
      Word.Three |= Chunk.Three << Shift;
      Word.Neither |= Chunk.Neither << Shift;
    }
    return Word;
  }
#endif
  return ClassifyPixels(Pixels + First,
                        static_cast<int32_t>(std::min<int64_t>(kWordBits, Width - First)));
}

}  // namespace

size_t WordsForWidth(int32_t Width) {
  return (static_cast<size_t>(std::max(Width, 0)) + kWordBits - 1) / kWordBits;
}

TBitPlane::TBitPlane(int32_t Width, int32_t Height)
    : FWordsPerRow(WordsForWidth(Width)),
      FStride(FWordsPerRow + 2),
      FWords(FStride * static_cast<size_t>(Height) + 1) {}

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
    if (Neither != nullptr) Neither[K] = Flags.Neither;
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
