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
  TWord Two = 0;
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
  Flags.Two = Equal(pxBoundary);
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
    if (Pixels[I] == pxBoundary) Flags.Two |= Bit;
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
      Word.Two |= Chunk.Two << Shift;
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

std::vector<TWord> RowColumns(int32_t Width) {
  std::vector<TWord> Words(WordsForWidth(Width), ~TWord{0});
  if (Width % kWordBits != 0) Words.back() = (TWord{1} << (Width % kWordBits)) - 1;
  return Words;
}

TRowCodes PackRow(const uint8_t* Pixels, int32_t Width, TWord* Object, TWord* Neither) {
  TWord AnyNeither = 0;
  TWord AnyTwoOrThree = 0;
  for (size_t K = 0; K < WordsForWidth(Width); ++K) {
    const TChunkFlags Flags = ClassifyWord(Pixels, Width, K);
    Object[K] = Flags.One | Flags.Three;
    if (Neither != nullptr) Neither[K] = Flags.Neither;
    AnyNeither |= Flags.Neither;
    AnyTwoOrThree |= Flags.Two | Flags.Three;
  }
  return {AnyNeither != 0, AnyTwoOrThree != 0};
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

// Writes words 2J and 2J + 1 (those below Words) of a row of an interpixel expansion from word J
// of its source rows: the site on source pixel j from bit j of On, the site between pixels j and
// j + 1 from bit j of Between.
void WriteSites(TWord On, TWord Between, size_t J, size_t Words, TWord* Row) {
  for (size_t Half = 0; Half < 2 && 2 * J + Half < Words; ++Half) {
    const int32_t Shift = 32 * static_cast<int32_t>(Half);
    Row[2 * J + Half] = SpreadToEvenBits(static_cast<uint32_t>(On >> Shift)) |
                        (SpreadToEvenBits(static_cast<uint32_t>(Between >> Shift)) << 1);
  }
}

}  // namespace

void ClassifyRow(const uint8_t* Pixels, int32_t Width, TClassifiedRow& Row) {
  const size_t Words = WordsForWidth(Width);
  Row.One.resize(Words);
  Row.Three.resize(Words);
  TWord AnyNeither = 0;
  TWord AnyTwoOrThree = 0;
  for (size_t K = 0; K < Words; ++K) {
    const TChunkFlags Flags = ClassifyWord(Pixels, Width, K);
    Row.One[K] = Flags.One;
    Row.Three[K] = Flags.Three;
    AnyNeither |= Flags.Neither;
    AnyTwoOrThree |= Flags.Two | Flags.Three;
  }
  Row.Codes = {AnyNeither != 0, AnyTwoOrThree != 0};
}

void PackInterpixelRow(const TClassifiedRow& Upper, const TClassifiedRow* Lower,
                       int32_t SourceWidth, TWord* Object) {
  const size_t SourceWords = WordsForWidth(SourceWidth);
  const size_t Words = WordsForWidth(2 * SourceWidth - 1);
  // The source pixels of word J that are 1 (One) or 3 (Three), in both rows when there are two.
  auto Classes = [&](size_t J, TWord& One, TWord& Three) {
    One = 0;
    Three = 0;
    if (J >= SourceWords) return;
    One = Upper.One[J];
    Three = Upper.Three[J];
    if (Lower == nullptr) return;
    One &= Lower->One[J];
    Three &= Lower->Three[J];
  };
  TWord One;
  TWord Three;
  Classes(0, One, Three);
  for (size_t J = 0; J < SourceWords; ++J) {
    TWord NextOne;
    TWord NextThree;
    Classes(J + 1, NextOne, NextThree);
    // A site takes the value of the pixels it lies on or between when they are equal.
    const TWord On = One | Three;
    const TWord Between = (One & ((One >> 1) | (NextOne << (kWordBits - 1)))) |
                          (Three & ((Three >> 1) | (NextThree << (kWordBits - 1))));
    WriteSites(On, Between, J, Words, Object);
    One = NextOne;
    Three = NextThree;
  }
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

void InterpixelBoundaryRow(const TClassifiedRow& Upper, const TClassifiedRow* Lower,
                           int32_t SourceWidth, TWord* Boundary) {
  const size_t SourceWords = WordsForWidth(SourceWidth);
  const int32_t Width = 2 * SourceWidth - 1;
  const size_t Words = WordsForWidth(Width);
  // The pixels of word J of the source row or rows, the upper row's and the lower's (the same
  // row's on a row lying on a source row).
  const TClassifiedRow& Below = Lower == nullptr ? Upper : *Lower;
  auto Ones = [SourceWords](const TClassifiedRow& Row, size_t J) {
    return J < SourceWords ? Row.One[J] : TWord{0};
  };
  TWord Up = Ones(Upper, 0);
  TWord Down = Ones(Below, 0);
  for (size_t J = 0; J < SourceWords; ++J) {
    const TWord NextUp = Ones(Upper, J + 1);
    const TWord NextDown = Ones(Below, J + 1);
    // A site on a column of pixels is 2 where its upper and lower pixels differ; a site
    // between columns, unless its four pixels (two on a row lying on a source row) are equal.
    const TWord On = Up ^ Down;
    const TWord NextOn = NextUp ^ NextDown;
    const TWord Between = On | (On >> 1) | (NextOn << (kWordBits - 1)) |
                          (Up ^ ((Up >> 1) | (NextUp << (kWordBits - 1))));
    WriteSites(On, Between, J, Words, Boundary);
    Up = NextUp;
    Down = NextDown;
  }
  // The site after the last pixel lies beyond the row.
  Boundary[Words - 1] &= (TWord{1} << (Width % kWordBits)) - 1;
}
