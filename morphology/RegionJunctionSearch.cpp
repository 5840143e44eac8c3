// The region junction search, the reference: exact-comparison mask tests that count object
// pixels, the crossing and intersection searches built on them, and the choice of the junction
// nearest a reference point. The whole-image engine searches the same way on bit planes
// (engine/JunctionEngine.h); the refinement's FindBranchPoints (subpixel/RefinementSkeleton.h)
// finds branch points of its own skeleton instead.

#include <cmath>
#include <limits>

#include "MorphologyMasks.h"
#include "MorphologyProcsUnit.h"

namespace {

// A pixel is a junction when the mask matches and its block holds more than three units of the
// object code (for code 1: the pixel and at least three neighbours).
constexpr int32_t kJunctionSum = 3;

bool IsJunction(const TBitmap& Bitmap, const TMask3x3& Mask, int32_t X, int32_t Y) {
  int32_t Sum = 0;
  return MatchMaskCount(Bitmap, Mask, X, Y, Sum) && Sum > kJunctionSum;
}

// The distance from Centre to P rounded half to even. The squares are summed in 64 bits so that
// a far reference point cannot overflow.
int64_t RoundedDistance(TPoint P, TPoint Centre) {
  const int64_t Dx = int64_t{P.X} - Centre.X;
  const int64_t Dy = int64_t{P.Y} - Centre.Y;
  return std::llrint(std::sqrt(static_cast<double>(Dx * Dx + Dy * Dy)));
}

// Marks every junction of List in Bitmap and returns the nearest to Centre, the first in list
// order among equal rounded distances; (-1, -1) for an empty list.
TPoint MarkAndChooseNearest(TBitmap& Bitmap, const TPointList& List, TPoint Centre) {
  TPoint Nearest{-1, -1};
  int64_t Best = std::numeric_limits<int32_t>::max();
  for (int32_t I = 0; I < List.Count(); ++I) {
    const TPoint P = List.GetPoint(I);
    const int64_t Distance = RoundedDistance(P, Centre);
    if (Distance < Best) {
      Best = Distance;
      Nearest = P;
    }
    Bitmap.ScanLine(P.Y)[P.X] = pxMarked;
  }
  return Nearest;
}

}  // namespace

bool MatchMaskCount(const TBitmap& Bitmap, const TMask3x3& Mask, int32_t X, int32_t Y,
                    int32_t& Sum) {
  const int32_t Centre = Mask.Cells[1][1];
  Sum = 0;
  for (int32_t J = 0; J < 3; ++J) {
    const uint8_t* Row = Bitmap.ScanLine(Y + J - 1);
    for (int32_t I = 0; I < 3; ++I) {
      const int32_t Pixel = Row[X + I - 1];
      if (Pixel == Centre) Sum += Centre;
      const int32_t Cell = Mask.Cells[I][J];
      if (Cell != -1 && Pixel != Cell) return false;
    }
  }
  return true;
}

void FindCrossingPoints(const TBitmap* Bitmap, TPointList& List, int32_t Value) {
  if (!HasPixelBytes(Bitmap)) return;
  List.Clear();
  TMask3x3 MaskA;
  TMask3x3 MaskB;
  SetMask(MaskA, WithCentre(kCrossingMaskA, Value));
  SetMask(MaskB, WithCentre(kCrossingMaskB, Value));
  for (int32_t Y = 1; Y <= Bitmap->Height() - 2; ++Y)
    for (int32_t X = 1; X <= Bitmap->Width() - 2; ++X) {
      const bool A = IsJunction(*Bitmap, MaskA, X, Y);
      const bool B = IsJunction(*Bitmap, MaskB, X, Y);
      if (A || B) List.AddPoint({X, Y});
    }
}

void FindIntersectionPoints(const TBitmap* Bitmap, TPointList& List, int32_t Value) {
  if (!HasPixelBytes(Bitmap)) return;
  List.Clear();
  TMask3x3 Mask;
  SetMask(Mask, WithCentre(kIntersectionMask, Value));
  for (int32_t Y = 1; Y <= Bitmap->Height() - 2; ++Y)
    for (int32_t X = 1; X <= Bitmap->Width() - 2; ++X)
      if (IsJunction(*Bitmap, Mask, X, Y)) List.AddPoint({X, Y});
}

TPoint NearestCrossingPoint(TBitmap* Bitmap, TPoint Centre, int32_t Value) {
  if (!HasPixelBytes(Bitmap)) return {-1, -1};
  TPointList List;
  FindCrossingPoints(Bitmap, List, Value);
  return MarkAndChooseNearest(*Bitmap, List, Centre);
}

TPoint NearestIntersectionPoint(TBitmap* Bitmap, TPoint Centre, int32_t Value) {
  if (!HasPixelBytes(Bitmap)) return {-1, -1};
  TPointList List;
  FindIntersectionPoints(Bitmap, List, Value);
  return MarkAndChooseNearest(*Bitmap, List, Centre);
}
