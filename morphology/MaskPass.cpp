// Mask filling, the single-pixel mask test, one full pass, and the border clearing.

#include <algorithm>

#include "MorphologyMasks.h"
#include "MorphologyProcsUnit.h"

namespace {

// Mask matching treats pxBoundary as background and pxMarked as object.
bool CellAccepts(int32_t Cell, uint8_t Pixel) {
  return Cell == -1 || Cell == Pixel || (Cell == 0 && Pixel == pxBoundary) ||
         (Cell == 1 && Pixel == pxMarked);
}

}  // namespace

bool HasPixelBytes(const TBitmap* Bitmap) {
  return Bitmap != nullptr && !Bitmap->Empty() && BitsPerPixel(Bitmap->PixelFormat()) >= 8;
}

void SetMask(TMask3x3& Mask, const TMaskValues& Values) {
  for (size_t Row = 0; Row < 3; ++Row)
    for (size_t Column = 0; Column < 3; ++Column)
      Mask.Cells[Column][Row] = Values[3 * Row + Column];
}

bool MatchMask(const TBitmap& Src, TBitmap& Dst, const TMask3x3& Mask, int32_t X, int32_t Y) {
  for (int32_t J = 0; J < 3; ++J) {
    const uint8_t* Row = Src.ScanLine(Y + J - 1);
    for (int32_t I = 0; I < 3; ++I)
      if (!CellAccepts(Mask.Cells[I][J], Row[X + I - 1])) return false;
  }
  Dst.ScanLine(Y)[X] = pxBackground;
  return true;
}

bool ApplyMask(TBitmap& Src, TBitmap& Dst, const TMask3x3& Mask) {
  bool Matched = false;
  for (int32_t Y = 1; Y <= Src.Height() - 2; ++Y)
    for (int32_t X = 1; X <= Src.Width() - 2; ++X)
      if (MatchMask(Src, Dst, Mask, X, Y)) Matched = true;
  Src.Assign(Dst);
  return Matched;
}

void ClearBorder(TBitmap* Bitmap) {
  if (!HasPixelBytes(Bitmap)) return;
  const int32_t Width = Bitmap->Width();
  const int32_t Height = Bitmap->Height();
  std::fill_n(Bitmap->ScanLine(0), Width, pxBackground);
  std::fill_n(Bitmap->ScanLine(Height - 1), Width, pxBackground);
  for (int32_t Y = 0; Y < Height; ++Y) {
    Bitmap->ScanLine(Y)[0] = pxBackground;
    Bitmap->ScanLine(Y)[Width - 1] = pxBackground;
  }
}

void RunPassIterations(TBitmap& Bitmap, const TPassMasks& Masks) {
  TBitmap Dst;
  Dst.Assign(Bitmap);
  TMask3x3 Mask;
  bool LastPassMatched = true;
  while (LastPassMatched) {
    for (const TMaskValues& Values : Masks) {
      SetMask(Mask, Values);
      LastPassMatched = ApplyMask(Bitmap, Dst, Mask);
    }
  }
}
