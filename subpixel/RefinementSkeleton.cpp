// The refinement's skeleton: two-step parallel thinning, spur pruning, and the branch points.

#include "RefinementSkeleton.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <vector>

#include "RefinementGeometry.h"

namespace {

// Ends of the skeleton shorter than this many sites that branch off a line are spurs.
constexpr size_t kSpurLength = 8;

// A few sites, kept without allocating: the sites around one site or on the border of its 5 by 5
// block.
class TFewSites {
 public:
  void Push(TPoint P) { FSites[FSize++] = P; }
  TPoint Pop() { return FSites[--FSize]; }
  bool Empty() const { return FSize == 0; }
  std::span<const TPoint> All() const { return {FSites.data(), FSize}; }

 private:
  std::array<TPoint, 16> FSites;
  size_t FSize = 0;
};

// The number of 8-connected groups among Sites, as ConnectedGroups would give them.
size_t CountConnectedGroups(std::span<const TPoint> Sites) {
  std::array<size_t, 16> Parent;
  std::iota(Parent.begin(), Parent.begin() + Sites.size(), 0);
  auto Find = [&](size_t I) {
    while (Parent[I] != I) I = Parent[I];
    return I;
  };
  size_t Groups = Sites.size();
  for (size_t I = 0; I < Sites.size(); ++I)
    for (size_t J = I + 1; J < Sites.size(); ++J) {
      if (!Adjacent(Sites[I], Sites[J])) continue;
      const size_t A = Find(I);
      const size_t B = Find(J);
      if (A == B) continue;
      Parent[A] = B;
      --Groups;
    }
  return Groups;
}

// The number of branches leaving site (X, Y): groups of skeleton sites on the border of its 5 by 5
// block that connect to it inside the block.
int32_t BranchesAround(const TBitmap& Skeleton, int32_t X, int32_t Y) {
  std::array<std::array<bool, 5>, 5> Reached{};
  TFewSites Stack;  // each of the nine inner sites at most once
  Stack.Push({2, 2});
  Reached[2][2] = true;
  while (!Stack.Empty()) {
    const TPoint P = Stack.Pop();
    for (int32_t Dy = -1; Dy <= 1; ++Dy)
      for (int32_t Dx = -1; Dx <= 1; ++Dx) {
        const int32_t Bx = P.X + Dx;
        const int32_t By = P.Y + Dy;
        if (Bx < 0 || By < 0 || Bx > 4 || By > 4 || Reached[By][Bx]) continue;
        if (!IsSkeleton(Skeleton, X + Bx - 2, Y + By - 2)) continue;
        Reached[By][Bx] = true;
        if (Bx != 0 && By != 0 && Bx != 4 && By != 4) Stack.Push({Bx, By});
      }
  }
  TFewSites Border;
  for (int32_t By = 0; By < 5; ++By)
    for (int32_t Bx = 0; Bx < 5; ++Bx)
      if ((Bx == 0 || By == 0 || Bx == 4 || By == 4) && Reached[By][Bx]) Border.Push({Bx, By});
  return static_cast<int32_t>(CountConnectedGroups(Border.All()));
}

// The eight neighbours of the sites of one word of a row, bit K of each for the site at bit K:
// from the rows above, at and below it (as many words each). A site outside the raster's sides
// repeats the nearest one inside.
struct TNeighbourBits {
  uint64_t N, NE, E, SE, S, SW, W, NW;
};

// The sites the thinning removes in its first step (peeling the south and west sides) or its
// second, 64 at a time, from their neighbours. A site goes when one bridge joins groups of its
// neighbours, it has two or three ends, and it is not on the side the step keeps.
constexpr uint64_t Removable(const TNeighbourBits& B, bool FirstStep) {
  const auto [N, NE, E, SE, S, SW, W, NW] = B;
  auto TwoOrMore = [](uint64_t A1, uint64_t A2, uint64_t A3, uint64_t A4) {
    return (A1 & A2) | (A3 & A4) | ((A1 | A2) & (A3 | A4));
  };
  const uint64_t B1 = ~N & (NE | E), B2 = ~E & (SE | S), B3 = ~S & (SW | W), B4 = ~W & (NW | N);
  // Of four: an odd number and not two or more is exactly one.
  const uint64_t OneBridge = (B1 ^ B2 ^ B3 ^ B4) & ~TwoOrMore(B1, B2, B3, B4);
  // Ends: the fewer of the two ways of pairing the neighbours, each counting the pairs with a
  // site on; two or three when both count two or more and not both four.
  const uint64_t P1 = NW | N, P2 = NE | E, P3 = SE | S, P4 = SW | W;
  const uint64_t Q1 = N | NE, Q2 = E | SE, Q3 = S | SW, Q4 = W | NW;
  const uint64_t Ends = TwoOrMore(P1, P2, P3, P4) & TwoOrMore(Q1, Q2, Q3, Q4) &
                        ~(P1 & P2 & P3 & P4 & Q1 & Q2 & Q3 & Q4);
  const uint64_t Side = FirstStep ? (S | SW | ~NW) & W : (N | NE | ~SE) & E;
  return OneBridge & Ends & ~Side;
}

// Bit K set for each of the eight bytes at Bytes whose byte K is 1 or 3.
uint64_t LineBytes(const uint8_t* Bytes) {
  constexpr uint64_t kEach = 0x0101010101010101;
  uint64_t Word;
  std::memcpy(&Word, Bytes, sizeof Word);
  const uint64_t Zero = (Word | 2 * kEach) ^ 3 * kEach;  // a byte of a line pixel is 0
  // 0x80 in every byte that is 0, nothing elsewhere (no carry crosses a byte).
  const uint64_t Low = 0x7f * kEach;
  const uint64_t High = ~(((Zero & Low) + Low) | Zero | Low);
  // Gathers bit 7 of byte K into bit 56 + K: the products land on distinct bits.
  return ((High >> 7) * 0x0102040810204080) >> 56;
}

// Raster sites as bits: bit X % 64 of word X / 64 of a row for site X, and nothing past the last.
class TBitRows {
 public:
  TBitRows(int32_t Width, int32_t Height)
      : FWidth(Width),
        FHeight(Height),
        FWords((Width + 63) / 64),
        FBits(static_cast<size_t>(FWords) * Height, 0) {}

  // The line pixels of Region: codes 1 and 3.
  static TBitRows LinePixels(const TBitmap& Region) {
    TBitRows Line(Region.Width(), Region.Height());
    for (int32_t Y = 0; Y < Line.FHeight; ++Y) {
      const uint8_t* Row = Region.ScanLine(Y);
      uint64_t* Bits = Line.Row(Y);
      int32_t X = 0;
      for (; X + 8 <= Line.FWidth; X += 8) Bits[X / 64] |= LineBytes(Row + X) << (X % 64);
      for (; X < Line.FWidth; ++X)
        Bits[X / 64] |= static_cast<uint64_t>((Row[X] | 2) == (pxObject | 2)) << (X % 64);
    }
    return Line;
  }

  // A pixel unlike all of its eight neighbours (a speck of dust, a hole in a line) taken as its
  // neighbours are: a hole would thin into a loop with two junctions. Pixels on the raster's edge
  // are kept as they are.
  TBitRows WithoutLonePixels() const {
    TBitRows Out = *this;
    for (int32_t Y = 1; Y + 1 < FHeight; ++Y)
      for (int32_t K = 0; K < FWords; ++K) {
        const TNeighbourBits B = Neighbours(Row(Y - 1), Row(Y), Row(Y + 1), K);
        const uint64_t Centre = Row(Y)[K];
        const uint64_t Any = B.N | B.NE | B.E | B.SE | B.S | B.SW | B.W | B.NW;
        const uint64_t All = B.N & B.NE & B.E & B.SE & B.S & B.SW & B.W & B.NW;
        const uint64_t Lone = (Centre & ~Any) | (~Centre & All);
        Out.Row(Y)[K] ^= Lone & InsideSides(K);
      }
    return Out;
  }

  // Thins until a whole iteration of both steps removes nothing. Each step tests every site as
  // the raster was before it; a row is tested again in a step only once a row beside it (or it)
  // has changed since it was last tested in a step of the same kind: with the same neighbourhood
  // its sites would stay again.
  void Thin() {
    std::vector<uint8_t> Pending(static_cast<size_t>(FHeight), 3);  // bit Step: test in Step
    std::vector<uint8_t> Changed(static_cast<size_t>(FHeight));
    std::vector<uint64_t> Before;
    for (bool Any = true; Any;) {
      Any = false;
      for (const uint8_t Step : {0, 1}) {
        Before = FBits;
        auto Old = [&](int32_t Y) {
          return &Before[static_cast<size_t>(std::clamp(Y, 0, FHeight - 1)) * FWords];
        };
        std::fill(Changed.begin(), Changed.end(), 0);
        for (int32_t Y = 0; Y < FHeight; ++Y) {
          if ((Pending[Y] & (1u << Step)) == 0) continue;
          Pending[Y] &= static_cast<uint8_t>(~(1u << Step));
          for (int32_t K = 0; K < FWords; ++K) {
            const uint64_t Gone =
                Old(Y)[K] & Removable(Neighbours(Old(Y - 1), Old(Y), Old(Y + 1), K), Step == 0);
            Row(Y)[K] &= ~Gone;
            Changed[Y] |= Gone != 0;
          }
        }
        for (int32_t Y = 0; Y < FHeight; ++Y) {
          if (!Changed[Y]) continue;
          Any = true;
          for (int32_t Near = std::max(Y - 1, 0); Near <= std::min(Y + 1, FHeight - 1); ++Near)
            Pending[Near] = 3;
        }
      }
    }
  }

  // The sites, in scan order.
  std::vector<TPoint> Sites() const {
    std::vector<TPoint> All;
    for (int32_t Y = 0; Y < FHeight; ++Y)
      for (int32_t K = 0; K < FWords; ++K)
        for (uint64_t Word = Row(Y)[K]; Word != 0; Word &= Word - 1)
          All.push_back({K * 64 + std::countr_zero(Word), Y});
    return All;
  }

 private:
  uint64_t* Row(int32_t Y) { return &FBits[static_cast<size_t>(Y) * FWords]; }
  const uint64_t* Row(int32_t Y) const { return &FBits[static_cast<size_t>(Y) * FWords]; }

  // The bits of word K for the sites that are not on the raster's left or right edge.
  uint64_t InsideSides(int32_t K) const {
    uint64_t Mask = ~uint64_t{0};
    if (K == 0) Mask &= ~uint64_t{1};
    if (K == FWords - 1) Mask &= ~(uint64_t{1} << ((FWidth - 1) % 64));
    return Mask;
  }

  TNeighbourBits Neighbours(const uint64_t* Up, const uint64_t* Here, const uint64_t* Down,
                            int32_t K) const {
    return {Up[K],   East(Up, K),   East(Here, K), East(Down, K),
            Down[K], West(Down, K), West(Here, K), West(Up, K)};
  }
  // The east and west neighbours of the sites of word K of a row.
  uint64_t East(const uint64_t* Bits, int32_t K) const {
    const uint64_t Next = Bits[K] >> 1;
    if (K + 1 < FWords) return Next | Bits[K + 1] << 63;
    return Next | (Bits[K] & uint64_t{1} << ((FWidth - 1) % 64));  // the last site repeats
  }
  uint64_t West(const uint64_t* Bits, int32_t K) const {
    return Bits[K] << 1 | (K > 0 ? Bits[K - 1] >> 63 : Bits[0] & 1);  // the first site repeats
  }

  int32_t FWidth;
  int32_t FHeight;
  int32_t FWords;
  std::vector<uint64_t> FBits;
};

int32_t SkeletonNeighbours(const TBitmap& Skeleton, int32_t X, int32_t Y) {
  int32_t Count = 0;
  for (int32_t Dy = -1; Dy <= 1; ++Dy)
    for (int32_t Dx = -1; Dx <= 1; ++Dx)
      if ((Dx != 0 || Dy != 0) && IsSkeleton(Skeleton, X + Dx, Y + Dy)) ++Count;
  return Count;
}

bool IsBranchPoint(const TBitmap& Skeleton, int32_t X, int32_t Y) {
  return IsSkeleton(Skeleton, X, Y) && SkeletonNeighbours(Skeleton, X, Y) >= 3 &&
         BranchesAround(Skeleton, X, Y) >= 3;
}

// Removes the spurs of a one-pixel-wide skeleton: ends that branch off a line within
// kSpurLength sites, grown from the bumps of a ragged edge. Longer ends are left alone. Sites
// holds every skeleton site, in scan order; the ends are taken in that order.
void PruneSpurs(TBitmap& Skeleton, const std::vector<TPoint>& Sites) {
  auto On = [&](TPoint P) { return IsSkeleton(Skeleton, P.X, P.Y); };
  std::vector<TPoint> Path;
  for (const auto [X, Y] : Sites) {
    if (!On({X, Y}) || SkeletonNeighbours(Skeleton, X, Y) != 1) continue;
    Path.assign(1, {X, Y});
    // Follows the line from the end up to a branch point: one group of unvisited neighbours
    // goes on, two or more are a fork, none the end of a short piece on its own.
    while (Path.size() <= kSpurLength) {
      const TPoint Current = Path.back();
      if (Path.size() > 1 && IsBranchPoint(Skeleton, Current.X, Current.Y)) {
        for (size_t K = 0; K + 1 < Path.size(); ++K) Skeleton.ScanLine(Path[K].Y)[Path[K].X] = 0;
        break;
      }
      TFewSites Next;
      for (int32_t Dy = -1; Dy <= 1; ++Dy)
        for (int32_t Dx = -1; Dx <= 1; ++Dx) {
          const TPoint N{Current.X + Dx, Current.Y + Dy};
          // Sites beside the previous one are where the line came from (around a corner).
          const bool Visited = std::any_of(Path.begin(), Path.end(),
                                           [&](TPoint S) { return S.X == N.X && S.Y == N.Y; }) ||
                               (Path.size() >= 2 && Adjacent(N, Path[Path.size() - 2]));
          if ((Dx != 0 || Dy != 0) && On(N) && !Visited) Next.Push(N);
        }
      const size_t Groups = CountConnectedGroups(Next.All());
      if (Groups == 0) break;
      if (Groups >= 2) {
        for (size_t K = 0; K + 1 < Path.size(); ++K) Skeleton.ScanLine(Path[K].Y)[Path[K].X] = 0;
        break;
      }
      Path.push_back(Next.All().front());
    }
  }
}

}  // namespace

TBitmap ThinToSkeleton(const TBitmap& Region) {
  TBitmap Skeleton(Region.Width(), Region.Height(), TPixelFormat::pf8bit);
  if (Skeleton.Empty()) return Skeleton;
  TBitRows Bits = TBitRows::LinePixels(Region).WithoutLonePixels();
  Bits.Thin();
  const std::vector<TPoint> Sites = Bits.Sites();
  for (const TPoint& P : Sites) Skeleton.ScanLine(P.Y)[P.X] = 1;
  PruneSpurs(Skeleton, Sites);
  return Skeleton;
}

std::vector<TPoint> FindBranchPoints(const TBitmap& Skeleton) {
  std::vector<TPoint> Points;
  // Sites whose 5 by 5 block leaves the raster are not considered.
  for (int32_t Y = 2; Y < Skeleton.Height() - 2; ++Y) {
    const uint8_t* Row = Skeleton.ScanLine(Y);
    for (int32_t X = 2; X < Skeleton.Width() - 2; ++X)
      if (Row[X] != pxBackground && IsBranchPoint(Skeleton, X, Y)) Points.push_back({X, Y});
  }
  return Points;
}
