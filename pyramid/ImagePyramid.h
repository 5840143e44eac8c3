// Reductions of a bitmap for showing it smaller than its size, as a pyramid: level 1 is half
// the image's size (rounded up), each further level half the one below, down to one pixel.
//
// A bilevel or palette image (1, 4 or 8 bits) is reduced to the darkest colour (as shown, see
// DisplayColors) of each block, so that a line one pixel wide survives every reduction. Its
// levels hold ranks, not colours: the shown colours sorted from dark to light, packed 1 bit a
// pixel for two colours, 4 bits for up to 16 and a byte for more, so that the levels take at most
// a third of the image's memory. The darkest of four darkest values is the darkest of the whole
// block, so each level is reduced from the one below. A direct-colour image is reduced to the
// rounded average of each block of the level below instead: a 15- or 16-bit image keeps its own
// pixel layout (each 5- or 6-bit channel averaged), so that its levels too take a third of its
// memory; 24- and 32-bit images are stored as B, G, R bytes.
// Pixel (x, y) of level k covers the image pixels [x * 2^k, (x + 1) * 2^k) by
// [y * 2^k, (y + 1) * 2^k), cut at the image's right and bottom edges.
//
// A picture reduced to any size (ReducedRowColors) is read from the smallest level, the image
// itself being level 0, that is no smaller than it: each of its pixels takes the darkest (or the
// average) of a span of that level's pixels, and the spans of neighbouring pixels neither overlap
// nor leave gaps. So every image pixel lands in exactly one pixel of the picture, and a line one
// pixel wide is drawn one pixel wide at every reduction, whether or not the reduction is a power
// of two.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "Bitmap.h"

enum class TReduction : uint8_t { rdDarkest, rdAverage };

struct TPyramidLevel {
  int32_t Width = 0;
  int32_t Height = 0;
  size_t Stride = 0;
  std::vector<uint8_t, TPixelAllocator<uint8_t>> Pixels;
};

// The colour shown for each palette index of a 1-, 4- or 8-bit bitmap (2, 16 or 256 entries):
// the palette's colour, black past the palette, except that the processing codes pxBoundary and
// pxMarked show grey and red when the palette has no entry for them. Empty for direct colour.
TPalette DisplayColors(const TBitmap& Bitmap);

class TImagePyramid {
 public:
  TImagePyramid() = default;
  // Builds every level of Source. When Cancel is given and becomes true, the build stops early
  // and the pyramid is left empty.
  explicit TImagePyramid(const TBitmap& Source, const std::atomic<bool>* Cancel = nullptr);

  TReduction Reduction() const { return FReduction; }
  // Whether Image has the size and pixel format of the bitmap the pyramid was built from.
  bool Fits(const TBitmap& Image) const {
    return Image.Width() == FWidth && Image.Height() == FHeight && Image.PixelFormat() == FFormat;
  }
  // Levels 1 to LevelCount(); 0 for an empty or one-pixel image.
  int32_t LevelCount() const { return static_cast<int32_t>(FLevels.size()); }
  const TPyramidLevel& Level(int32_t K) const { return FLevels[static_cast<size_t>(K - 1)]; }
  // The colour of each rank, darkest first (rdDarkest only).
  const TPalette& RankColors() const { return FRankColors; }
  // Bytes held by all levels.
  uint64_t Bytes() const;

  TRGBColor LevelColor(int32_t K, int32_t X, int32_t Y) const;
  // The colours of Count pixels of row Y of level K from column X, as 0xFFRRGGBB.
  void LevelRowColors(int32_t K, int32_t Y, int32_t X, int32_t Count, uint32_t* Colors) const;

  // The level a picture of TargetWidth by TargetHeight pixels is read from: the highest whose
  // size is at least the target's in both directions; 0, the image itself, when none is.
  int32_t LevelFor(int64_t TargetWidth, int64_t TargetHeight) const;
  // The colours of Count pixels of row Y, from column X, of Image (the bitmap this pyramid was
  // built from) reduced to TargetWidth by TargetHeight pixels, as 0xFFRRGGBB. Pixel (x, y) takes
  // the darkest or the rounded average of the pixels of level LevelFor in columns
  // [x * W / TargetWidth, (x + 1) * W / TargetWidth) and the rows likewise, W being the level's
  // width and the bounds rounded down; a span that would be empty (a target larger than the
  // level in that direction) takes the one pixel at its start. An empty picture writes nothing.
  void ReducedRowColors(const TBitmap& Image, int64_t TargetWidth, int64_t TargetHeight, int32_t Y,
                        int32_t X, int32_t Count, uint32_t* Colors) const;

 private:
  TReduction FReduction = TReduction::rdDarkest;
  // How a level stores its pixels, as a bitmap of this format would: ranks packed in 1, 4 or 8
  // bits, 15- or 16-bit colour, or B, G, R bytes.
  TPixelFormat FLevelFormat = TPixelFormat::pf1bit;
  TPalette FRankColors;
  // The rank of each palette index of the image (rdDarkest only).
  std::array<uint8_t, 256> FRankOfIndex{};
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TPixelFormat FFormat = TPixelFormat::pfDevice;
  std::vector<TPyramidLevel> FLevels;
};
