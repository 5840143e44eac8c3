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

namespace {

// Bit i of X moved to bit 2i.
TWord SpreadToEvenBits(uint32_t X) {
  TWord Bits = X;
  Bits = (Bits | (Bits << 16)) & 0x0000FFFF0000FFFFull;
  Bits = (Bits | (Bits << 8)) & 0x00FF00FF00FF00FFull;
  Bits = (Bits | (Bits << 4)) & 0x0F0F0F0F0F0F0F0Full;
  Bits = (Bits | (Bits << 2)) & 0x3333333333333333ull;
  return (Bits | (Bits << 1)) & 0x5555555555555555ull;
}

}  // namespace

namespace {

// The sites of one class in a word of source pixels: those on a pixel of the class (On) and
// those between it and the next pixel, also of the class (Between). Class holds the class's
// pixels of word J (of both rows when the sites lie between two), Next those of word J + 1.
struct TSites {
  TWord On;
  TWord Between;
};

TSites SitesOf(TWord Class, TWord Next) {
  return {Class, Class & ((Class >> 1) | (Next << (kWordBits - 1)))};
}

// Half (0 low, 1 high) of the sites of a word of source pixels, as a word of the expansion.
TWord ExpandedWord(const TSites& Sites, int32_t Half) {
  const int32_t Shift = 32 * Half;
  return SpreadToEvenBits(static_cast<uint32_t>(Sites.On >> Shift)) |
         (SpreadToEvenBits(static_cast<uint32_t>(Sites.Between >> Shift)) << 1);
}

// Calls Emit(K, Zero, One, Three) for every word K of a row of the interpixel expansion of a
// raster of SourceWidth pixels, with the row's sites of values 0, 1 and 3 (the other sites hold
// 2 or lie beyond the row). A site takes the value of the pixels it lies on or between when they
// are equal, else 2: Upper is the source row the expansion's row lies on, or with Lower, the two
// it lies between. Returns whether either source row holds a value 4 to 255 (Emit then got
// sites of no use).
template <class TEmit>
bool ForExpandedWords(const uint8_t* Upper, const uint8_t* Lower, int32_t SourceWidth,
                      const TEmit& Emit) {
  const size_t SourceWords = WordsForWidth(SourceWidth);
  const size_t Words = WordsForWidth(2 * SourceWidth - 1);
  TWord AnyNeither = 0;
  auto Classes = [&](size_t J) {
    if (J >= SourceWords) return TChunkFlags{};
    TChunkFlags Flags = ClassifyWord(Upper, SourceWidth, J);
    AnyNeither |= Flags.Neither;
    if (Lower != nullptr) {
      const TChunkFlags Below = ClassifyWord(Lower, SourceWidth, J);
      AnyNeither |= Below.Neither;
      Flags.Zero &= Below.Zero;
      Flags.One &= Below.One;
      Flags.Three &= Below.Three;
    }
    return Flags;
  };
  TChunkFlags Flags = Classes(0);
  for (size_t J = 0; J < SourceWords; ++J) {
    const TChunkFlags Next = Classes(J + 1);
    const TSites Zero = SitesOf(Flags.Zero, Next.Zero);
    const TSites One = SitesOf(Flags.One, Next.One);
    const TSites Three = SitesOf(Flags.Three, Next.Three);
    for (int32_t Half = 0; Half < 2 && 2 * J + Half < Words; ++Half)
      Emit(2 * J + Half, ExpandedWord(Zero, Half), ExpandedWord(One, Half),
           ExpandedWord(Three, Half));
    Flags = Next;
  }
  return AnyNeither != 0;
}

// Eight bytes of 0 or 1 from the low eight bits of Bits, byte i from bit i.
uint64_t BitsToBytes(TWord Bits) {
  const uint64_t Picked = ((Bits & 0xFF) * 0x0101010101010101ull) & 0x8040201008040201ull;
  return ((Picked + 0x7F7F7F7F7F7F7F7Full) >> 7) & 0x0101010101010101ull;
}

}  // namespace

bool PackInterpixelRow(const uint8_t* Upper, const uint8_t* Lower, int32_t SourceWidth,
                       TWord* Object) {
  return ForExpandedWords(
      Upper, Lower, SourceWidth,
      [Object](size_t K, TWord, TWord One, TWord Three) { Object[K] = One | Three; });
}

void WriteBackInterpixelRow(const uint8_t* Upper, const uint8_t* Lower, int32_t SourceWidth,
                            bool ClearEnds, const TWord* Object, uint8_t* Pixels, size_t Stride,
                            TWord* Ones, TWord* Zeros) {
  const int32_t Width = 2 * SourceWidth - 1;
  const size_t LastWord = static_cast<size_t>(Width - 1) / kWordBits;
  ForExpandedWords(Upper, Lower, SourceWidth, [&](size_t K, TWord Zero, TWord One, TWord Three) {
    const size_t First = K * kWordBits;
    const TWord Row =
        K < LastWord ? ~TWord{0} : (TWord{1} << (static_cast<size_t>(Width) - First)) - 1;
    TWord Ends = 0;  // the row's end pixels when they are cleared
    if (ClearEnds && K == 0) Ends |= 1;
    if (ClearEnds && K == LastWord) Ends |= TWord{1} << ((Width - 1) % kWordBits);
    const TWord Kept = Object[K] & ~Ends;
    const TWord Removed = (One | Three) & ~Ends & ~Kept;
    const TWord Two = Row & ~Ends & ~(Zero | One | Three);
    Ones[K] = One & Kept;
    Zeros[K] = (Zero & ~Ends) | Removed | Ends;
    for (size_t Byte = First; Byte < First + kWordBits && Byte < Stride; Byte += 8) {
      const int32_t Shift = static_cast<int32_t>(Byte - First);
      const uint64_t Values = BitsToBytes(Ones[K] >> Shift) + 2 * BitsToBytes(Two >> Shift) +
                              3 * BitsToBytes((Three & Kept) >> Shift);
      std::memcpy(Pixels + Byte, &Values, std::min<size_t>(8, Stride - Byte));
    }
  });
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
