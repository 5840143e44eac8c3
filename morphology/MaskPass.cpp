// Mask filling, the single-pixel mask test, one full pass, and the border clearing.

#include <algorithm>
#include <array>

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
  // A match needs every cell to accept its pixel, so testing the centre first changes nothing
  // but the time: most pixels of a line drawing are background and fail there.
  if (!CellAccepts(Mask.Cells[1][1], Src.ScanLine(Y)[X])) return false;
  for (int32_t J = 0; J < 3; ++J) {
    const uint8_t* Row = Src.ScanLine(Y + J - 1);
    for (int32_t I = 0; I < 3; ++I)
      if (!CellAccepts(Mask.Cells[I][J], Row[X + I - 1])) return false;
  }
  Dst.ScanLine(Y)[X] = pxBackground;
  return true;
}

// For each of the nine cells, whether it accepts each byte value: one pass asks this of
// every interior pixel, so the cell rules are evaluated once per pass instead of per pixel.
using TAcceptTable = std::array<std::array<bool, 256>, 9>;

TAcceptTable MakeAcceptTable(const TMask3x3& Mask) {
  TAcceptTable Table;
  for (int32_t J = 0; J < 3; ++J)
    for (int32_t I = 0; I < 3; ++I) {
      const int32_t Cell = Mask.Cells[I][J];
      // Values 4 to 255 pass only an any cell; the codes 0 to 3 follow the cell rules.
      std::array<bool, 256>& Row = Table[3 * J + I];
      Row.fill(Cell == -1);
      for (uint8_t Pixel = 0; Pixel <= pxMarked; ++Pixel) Row[Pixel] = CellAccepts(Cell, Pixel);
    }
  return Table;
}

bool ApplyMask(TBitmap& Src, TBitmap& Dst, const TMask3x3& Mask) {
  // The same test as MatchMask, centre first, read from the table.
  const TAcceptTable Accepts = MakeAcceptTable(Mask);
  bool Matched = false;
  for (int32_t Y = 1; Y <= Src.Height() - 2; ++Y) {
    const uint8_t* Above = Src.ScanLine(Y - 1);
    const uint8_t* Own = Src.ScanLine(Y);
    const uint8_t* Below = Src.ScanLine(Y + 1);
    uint8_t* Out = Dst.ScanLine(Y);
    for (int32_t X = 1; X <= Src.Width() - 2; ++X) {
      if (!Accepts[4][Own[X]]) continue;
      if (Accepts[0][Above[X - 1]] && Accepts[1][Above[X]] && Accepts[2][Above[X + 1]] &&
          Accepts[3][Own[X - 1]] && Accepts[5][Own[X + 1]] && Accepts[6][Below[X - 1]] &&
          Accepts[7][Below[X]] && Accepts[8][Below[X + 1]]) {
        Out[X] = pxBackground;
        Matched = true;
      }
    }
  }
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
