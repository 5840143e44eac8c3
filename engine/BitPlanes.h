// Bit planes of a raster: one bit per pixel, 64 pixels to a word, bit i of word k being pixel
// 64k + i of the row. Internal to the junction engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PixelAllocator.h"

using TWord = uint64_t;
inline constexpr int32_t kWordBits = 64;

// Height rows of WordsPerRow words, each row with a zero guard word on either side, so that
// the neighbours of a row's first and last words can be read without a test.
class TBitPlane {
 public:
  TBitPlane() = default;
  TBitPlane(int32_t Width, int32_t Height);

  size_t WordsPerRow() const { return FWordsPerRow; }
  TWord* Row(int32_t Y) { return FWords.data() + static_cast<size_t>(Y) * FStride + 1; }
  const TWord* Row(int32_t Y) const { return FWords.data() + static_cast<size_t>(Y) * FStride + 1; }

 private:
  size_t FWordsPerRow = 0;
  size_t FStride = 0;
  std::vector<TWord, TPixelAllocator<TWord>> FWords;
};

size_t WordsForWidth(int32_t Width);

// The words of a row whose bits are the interior columns 1 to Width-2.
std::vector<TWord> InteriorColumns(int32_t Width);

// The words of a row whose bits are its columns 0 to Width-1.
std::vector<TWord> RowColumns(int32_t Width);

// The codes beside 0 and 1 that a packed row holds.
struct TRowCodes {
  bool Neither = false;     // 4 to 255
  bool TwoOrThree = false;  // pxBoundary or pxMarked
};

// Packs one row of Width pixel bytes: Object receives the pixels that pass a mask's object
// cell (1 and 3), Neither the pixels that pass neither an object nor a background cell
// (4 to 255); a null Neither is not written. Returns the codes the row holds beside 0 and 1.
TRowCodes PackRow(const uint8_t* Pixels, int32_t Width, TWord* Object, TWord* Neither);

// One row of pixel bytes packed as the interpixel rows on and next to it read it: its 1s and
// its 3s, and the codes it holds beside 0 and 1.
struct TClassifiedRow {
  std::vector<TWord> One;
  std::vector<TWord> Three;
  TRowCodes Codes;
};

// Packs one row of Width pixel bytes into Row.
void ClassifyRow(const uint8_t* Pixels, int32_t Width, TClassifiedRow& Row);

// Packs the object plane of one row of the interpixel expansion of a raster of SourceWidth
// pixels without unpacking the row: Upper is the source row it lies on, or with Lower, the two
// it lies between, as ClassifyRow packs them. When either holds a value 4 to 255, Object is not
// of use, and the row must be expanded and packed with PackRow.
void PackInterpixelRow(const TClassifiedRow& Upper, const TClassifiedRow* Lower,
                       int32_t SourceWidth, TWord* Object);

// Brings one row of pixel bytes up to date with the object plane left by the passes: every
// pixel that was 1 or 3 and is no longer an object becomes 0. Then writes the planes of the
// exact codes the junction search compares with: Ones (value 1) and Zeros (value 0).
// Object may be the same row as Ones or Zeros: each word is read before either is written.
void WriteBackRow(uint8_t* Pixels, int32_t Width, const TWord* Object, TWord* Ones, TWord* Zeros);

// The 2s of one row of the interpixel expansion of a raster of the codes 0 and 1 alone, without
// expanding the row: the sites between unequal pixels. Upper and Lower are as for
// PackInterpixelRow.
void InterpixelBoundaryRow(const TClassifiedRow& Upper, const TClassifiedRow* Lower,
                           int32_t SourceWidth, TWord* Boundary);
