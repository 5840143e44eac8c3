// The word operations of the junction engine: one mask pass over one row of bit planes, and the
// junction tests of one row. Each mask is a template argument, so every any cell drops out at
// compile time and a pass costs a handful of operations per 64 pixels. Internal to the engine.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <utility>

#include "BitPlanes.h"
#include "MorphologyMasks.h"

// The three rows of a plane around the tested row.
struct TRowTriple {
  const TWord* Above = nullptr;
  const TWord* Own = nullptr;
  const TWord* Below = nullptr;

  const TWord* operator[](int32_t Row) const { return Row == 0 ? Above : Row == 1 ? Own : Below; }
};

// Word K of a row moved so that bit i holds the pixel of mask column Column (0 left, 1 own,
// 2 right) next to pixel 64K + i; the guard words make K-1 and K+1 readable.
template <int32_t Column>
TWord Shifted(const TWord* Row, size_t K) {
  // A signed index: word -1 is the guard word before the row, not an unsigned wrap-around.
  if constexpr (Column == 0)
    return (Row[K] << 1) | (Row[static_cast<ptrdiff_t>(K) - 1] >> (kWordBits - 1));
  if constexpr (Column == 1) return Row[K];
  if constexpr (Column == 2) return (Row[K] >> 1) | (Row[K + 1] << (kWordBits - 1));
}

// The pixels of word K whose cell Cell of the mask passes: for the mask passes an object cell
// passes 1 and 3, a background cell 0 and 2 (neither object nor one of 4 to 255).
template <TMaskValues Mask, size_t Cell, bool HasNeither>
TWord PassesCell(const TRowTriple& Object, const TRowTriple& Neither, size_t K) {
  constexpr int32_t Value = Mask[Cell];
  constexpr int32_t Row = Cell / 3;
  constexpr int32_t Column = Cell % 3;
  if constexpr (Value == kAny) {
    return ~TWord{0};
  } else if constexpr (Value == 1) {
    return Shifted<Column>(Object[Row], K);
  } else if constexpr (HasNeither) {
    return ~(Shifted<Column>(Object[Row], K) | Shifted<Column>(Neither[Row], K));
  } else {
    return ~Shifted<Column>(Object[Row], K);
  }
}

template <TMaskValues Mask, bool HasNeither, size_t... Cells>
TWord PassesMask(const TRowTriple& Object, const TRowTriple& Neither, size_t K,
                 std::index_sequence<Cells...>) {
  return (PassesCell<Mask, Cells, HasNeither>(Object, Neither, K) & ...);
}

// The matched pixels of one word of a row.
struct TWordHits {
  size_t Word;
  TWord Bits;
};

// Lists the words of a row that hold an interior object pixel, among words Begin to End - 1
// (Words receives them in order) and returns their number. Every mask has an object centre, so
// only these words can match; most words of a row hold none, and listing them costs no branch.
inline size_t ListObjectWords(const TWord* Own, const TWord* Interior, size_t Begin, size_t End,
                              uint32_t* Words) {
  size_t Count = 0;
  for (size_t K = Begin; K < End; ++K) {
    Words[Count] = static_cast<uint32_t>(K);
    Count += (Own[K] & Interior[K]) != 0;
  }
  return Count;
}

// The same among the words whose bits are set in Selected, one bit per word of the row (bit j
// of Selected[i] for word 64i + j), of which there are SelectedWords.
inline size_t ListSelectedObjectWords(const TWord* Own, const TWord* Interior,
                                      const TWord* Selected, size_t SelectedWords,
                                      uint32_t* Words) {
  size_t Count = 0;
  for (size_t I = 0; I < SelectedWords; ++I)
    for (TWord Bits = Selected[I]; Bits != 0; Bits &= Bits - 1) {
      const size_t K = I * kWordBits + static_cast<size_t>(std::countr_zero(Bits));
      Words[Count] = static_cast<uint32_t>(K);
      Count += (Own[K] & Interior[K]) != 0;
    }
  return Count;
}

// One pass of Mask over the interior pixels of the Count words of one row listed in Words:
// Hits receives the words with matched pixels, in order, and the function returns their number
// (at most Count).
template <TMaskValues Mask, bool HasNeither>
size_t PassRow(const TRowTriple& Object, const TRowTriple& Neither, const TWord* Interior,
               const uint32_t* Words, size_t Count, TWordHits* Hits) {
  static_assert(Mask[kCentreCell] == 1);
  size_t Found = 0;
  for (size_t I = 0; I < Count; ++I) {
    const size_t K = Words[I];
    const TWord Hit =
        Object.Own[K] & Interior[K] &
        PassesMask<Mask, HasNeither>(Object, Neither, K, std::make_index_sequence<9>());
    Hits[Found] = {K, Hit};
    Found += Hit != 0;
  }
  return Found;
}

using TPassRowFunction = size_t (*)(const TRowTriple&, const TRowTriple&, const TWord*,
                                    const uint32_t*, size_t, TWordHits*);
using TPassRowFunctions = std::array<TPassRowFunction, 8>;

template <TPassMasks Masks, bool HasNeither, size_t... Passes>
constexpr TPassRowFunctions MakePassRowFunctions(std::index_sequence<Passes...>) {
  return {&PassRow<Masks[Passes], HasNeither>...};
}

// The row functions of the eight passes of Masks, in order.
template <TPassMasks Masks, bool HasNeither>
constexpr TPassRowFunctions PassRowFunctions() {
  return MakePassRowFunctions<Masks, HasNeither>(std::make_index_sequence<8>());
}

// A word of a plane: word K of row Y.
struct TPlaneWord {
  int32_t Y;
  uint32_t K;
};

// The matched pixels of one word of a plane.
struct TPlaneHits {
  TPlaneWord Word;
  TWord Bits;
};

// One pass of Mask over the Count words listed in Words, all of interior rows of Object (and of
// Neither, which is read only when HasNeither): Hits receives the words with matched pixels, in
// the order of the list, and the function returns their number (at most Count).
template <TMaskValues Mask, bool HasNeither>
size_t PassWords(const TBitPlane& Object, const TBitPlane* Neither, const TWord* Interior,
                 const TPlaneWord* Words, size_t Count, TPlaneHits* Hits) {
  static_assert(Mask[kCentreCell] == 1);
  // The words of a list lie far apart in the plane: their rows are fetched ahead.
  constexpr size_t kAhead = 8;
  size_t Found = 0;
  for (size_t I = 0; I < Count; ++I) {
    if (I + kAhead < Count) {
      const auto [AheadY, AheadK] = Words[I + kAhead];
      for (int32_t Row = AheadY - 1; Row <= AheadY + 1; ++Row)
        __builtin_prefetch(Object.Row(Row) + AheadK);
    }
    const auto [Y, K] = Words[I];
    TWord Hit = Object.Row(Y)[K] & Interior[K];
    if (Hit == 0) continue;
    const TRowTriple ObjectRows{Object.Row(Y - 1), Object.Row(Y), Object.Row(Y + 1)};
    TRowTriple NeitherRows;
    if constexpr (HasNeither)
      NeitherRows = {Neither->Row(Y - 1), Neither->Row(Y), Neither->Row(Y + 1)};
    Hit &= PassesMask<Mask, HasNeither>(ObjectRows, NeitherRows, K, std::make_index_sequence<9>());
    Hits[Found] = {Words[I], Hit};
    Found += Hit != 0;
  }
  return Found;
}

using TPassWordsFunction = size_t (*)(const TBitPlane&, const TBitPlane*, const TWord*,
                                      const TPlaneWord*, size_t, TPlaneHits*);
using TPassWordsFunctions = std::array<TPassWordsFunction, 8>;

template <TPassMasks Masks, bool HasNeither, size_t... Passes>
constexpr TPassWordsFunctions MakePassWordsFunctions(std::index_sequence<Passes...>) {
  return {&PassWords<Masks[Passes], HasNeither>...};
}

// The word-list functions of the eight passes of Masks, in order.
template <TPassMasks Masks, bool HasNeither>
constexpr TPassWordsFunctions PassWordsFunctions() {
  return MakePassWordsFunctions<Masks, HasNeither>(std::make_index_sequence<8>());
}

// The junction tests compare exactly: a background cell passes only 0 (Zeros), and the count
// is of the pixels equal to 1 (Ones).
template <TMaskValues Mask, size_t Cell>
TWord HoldsCell(const TRowTriple& Ones, const TRowTriple& Zeros, size_t K) {
  constexpr int32_t Value = Mask[Cell];
  if constexpr (Value == kAny) return ~TWord{0};
  if constexpr (Value == 1) return Shifted<Cell % 3>(Ones[Cell / 3], K);
  if constexpr (Value == 0) return Shifted<Cell % 3>(Zeros[Cell / 3], K);
}

template <TMaskValues Mask, size_t... Cells>
TWord HoldsMask(const TRowTriple& Ones, const TRowTriple& Zeros, size_t K,
                std::index_sequence<Cells...>) {
  return (HoldsCell<Mask, Cells>(Ones, Zeros, K) & ...);
}

// The pixels of word K with at least three of their eight neighbours equal to 1: with the mask
// matched, the block's sum of 1s exceeds 3 exactly then, since the fixed cells hold 0.
inline TWord ThreeNeighbours(const TRowTriple& Ones, size_t K) {
  const std::array<TWord, 8> Neighbours{Shifted<0>(Ones.Above, K), Shifted<1>(Ones.Above, K),
                                        Shifted<2>(Ones.Above, K), Shifted<0>(Ones.Own, K),
                                        Shifted<2>(Ones.Own, K),   Shifted<0>(Ones.Below, K),
                                        Shifted<1>(Ones.Below, K), Shifted<2>(Ones.Below, K)};
  TWord AtLeastOne = 0;
  TWord AtLeastTwo = 0;
  TWord AtLeastThree = 0;
  for (const TWord N : Neighbours) {
    AtLeastThree |= AtLeastTwo & N;
    AtLeastTwo |= AtLeastOne & N;
    AtLeastOne |= N;
  }
  return AtLeastThree;
}

// The junctions of word K of a row: crossings (mask A or mask B) or any intersections.
template <bool Crossing>
TWord JunctionsOfWord(const TRowTriple& Ones, const TRowTriple& Zeros, TWord Interior, size_t K) {
  constexpr TMaskValues MaskA = WithCentre(kCrossingMaskA, pxObject);
  constexpr TMaskValues MaskB = WithCentre(kCrossingMaskB, pxObject);
  constexpr TMaskValues MaskAny = WithCentre(kIntersectionMask, pxObject);
  const TWord Candidates = Ones.Own[K] & Interior;
  if (Candidates == 0) return 0;
  const auto Cells = std::make_index_sequence<9>();
  TWord Matched;
  if constexpr (Crossing)
    Matched = HoldsMask<MaskA>(Ones, Zeros, K, Cells) | HoldsMask<MaskB>(Ones, Zeros, K, Cells);
  else
    Matched = HoldsMask<MaskAny>(Ones, Zeros, K, Cells);
  Matched &= Candidates;
  return Matched == 0 ? 0 : Matched & ThreeNeighbours(Ones, K);
}
