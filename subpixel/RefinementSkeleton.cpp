// The refinement's skeleton: two-step parallel thinning, spur pruning, and the branch points.

#include "RefinementSkeleton.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <span>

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

// Neighbours in the order north, north-east, east, south-east, south, south-west, west,
// north-west.
constexpr std::array<TPoint, 8> kRing{
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

// Whether the thinning removes a site in its first step (peeling the south and west sides) or its
// second, from which of its neighbours are on (bit K of Code for kRing[K]): one bridge between
// groups of neighbours, two or three ends, and not on the side the step keeps.
constexpr bool Removable(uint32_t Code, bool FirstStep) {
  auto Bit = [Code](size_t K) { return ((Code >> K) & 1) != 0; };
  const bool N = Bit(0), NE = Bit(1), E = Bit(2), SE = Bit(3), S = Bit(4), SW = Bit(5), W = Bit(6),
             NW = Bit(7);
  const int32_t Bridges =
      (!N && (NE || E)) + (!E && (SE || S)) + (!S && (SW || W)) + (!W && (NW || N));
  const int32_t Pairs1 = (NW || N) + (NE || E) + (SE || S) + (SW || W);
  const int32_t Pairs2 = (N || NE) + (E || SE) + (S || SW) + (W || NW);
  const int32_t Ends = std::min(Pairs1, Pairs2);
  const bool Side = FirstStep ? (S || SW || !NW) && W : (N || NE || !SE) && E;
  return Bridges == 1 && Ends >= 2 && Ends <= 3 && !Side;
}

// Removable for every neighbourhood, by step (the first step at 0) and code.
constexpr std::array<std::array<bool, 256>, 2> kRemovable = [] {
  std::array<std::array<bool, 256>, 2> Table{};
  for (uint32_t Code = 0; Code < 256; ++Code) {
    Table[0][Code] = Removable(Code, true);
    Table[1][Code] = Removable(Code, false);
  }
  return Table;
}();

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
  const int32_t Width = Region.Width();
  const int32_t Height = Region.Height();
  TBitmap Skeleton(Width, Height, TPixelFormat::pf8bit);
  if (Skeleton.Empty()) return Skeleton;
  std::vector<uint8_t> Line(static_cast<size_t>(Width) * Height);
  for (int32_t Y = 0; Y < Height; ++Y) {
    const uint8_t* Row = Region.ScanLine(Y);
    uint8_t* Out = &Line[static_cast<size_t>(Y) * Width];
    for (int32_t X = 0; X < Width; ++X) Out[X] = (Row[X] | 2) == (pxObject | 2);  // 1 or 3
  }
  // A pixel unlike all of its eight neighbours (a speck of dust, a hole in a line) is taken as its
  // neighbours are: a hole would thin into a loop with two junctions. Pixels on the raster's edge
  // are kept as they are.
  for (int32_t Y = 0; Y < Height; ++Y) {
    const uint8_t* Centre = &Line[static_cast<size_t>(Y) * Width];
    uint8_t* Out = Skeleton.ScanLine(Y);
    if (Y == 0 || Y == Height - 1) {
      std::copy(Centre, Centre + Width, Out);
      continue;
    }
    Out[0] = Centre[0];
    Out[Width - 1] = Centre[Width - 1];
    for (int32_t X = 1; X < Width - 1; ++X) {
      const uint8_t* C = Centre + X;
      const auto Around = static_cast<uint8_t>(C[-Width - 1] + C[-Width] + C[-Width + 1] + C[-1] +
                                               C[1] + C[Width - 1] + C[Width] + C[Width + 1]);
      // Alone: no line pixel around a line pixel, or eight around a background one.
      const auto Alone = static_cast<uint8_t>(Around + 8 * C[0] == 8);
      Out[X] = C[0] ^ Alone;
    }
  }
  // Only skeleton sites can be removed, and no site is ever added.
  std::vector<TPoint> Sites(static_cast<size_t>(Width) * Height);
  size_t SiteCount = 0;
  for (int32_t Y = 0; Y < Height; ++Y) {
    const uint8_t* Row = Skeleton.ScanLine(Y);
    for (int32_t X = 0; X < Width; ++X) {
      Sites[SiteCount] = {X, Y};
      SiteCount += Row[X];
    }
  }
  Sites.resize(SiteCount);
  const auto Stride = static_cast<ptrdiff_t>(Skeleton.Stride());
  const std::array<ptrdiff_t, 8> Offsets{-Stride, -Stride + 1, 1,  Stride + 1,
                                         Stride,  Stride - 1,  -1, -Stride - 1};
  // Which of a site's neighbours are on, bit K for kRing[K]. A pixel outside the raster repeats
  // the nearest one inside, so that a line leaving the raster thins as if it went on, without the
  // forks a cut end would grow.
  auto NeighbourCode = [&](TPoint P) {
    uint32_t Code = 0;
    if (P.X > 0 && P.Y > 0 && P.X < Width - 1 && P.Y < Height - 1) {
      const uint8_t* Site = Skeleton.ScanLine(P.Y) + P.X;
      for (size_t K = 0; K < 8; ++K) Code |= static_cast<uint32_t>(Site[Offsets[K]] != 0) << K;
      return Code;
    }
    for (size_t K = 0; K < 8; ++K) {
      const int32_t Nx = std::clamp(P.X + kRing[K].X, 0, Width - 1);
      const int32_t Ny = std::clamp(P.Y + kRing[K].Y, 0, Height - 1);
      Code |= static_cast<uint32_t>(Skeleton.ScanLine(Ny)[Nx] != 0) << K;
    }
    return Code;
  };
  // A site is tested again in a step only once a neighbour has gone since it was last tested in
  // a step of the same kind: with the same neighbourhood it would stay again. Bit Step of Pending
  // marks the sites waiting in ToTest[Step].
  auto Index = [Width](TPoint P) { return static_cast<size_t>(P.Y) * Width + P.X; };
  std::vector<uint8_t> Pending(static_cast<size_t>(Width) * Height, 0);
  for (const TPoint& P : Sites) Pending[Index(P)] = 3;
  std::array<std::vector<TPoint>, 2> ToTest{Sites, Sites};
  std::vector<TPoint> Removed;
  for (bool Changed = true; Changed;) {
    Changed = false;
    for (const size_t Step : {0, 1}) {
      Removed.clear();
      for (const TPoint& P : ToTest[Step]) {
        Pending[Index(P)] &= static_cast<uint8_t>(~(1u << Step));
        if (Skeleton.ScanLine(P.Y)[P.X] && kRemovable[Step][NeighbourCode(P)]) Removed.push_back(P);
      }
      ToTest[Step].clear();
      for (const TPoint& P : Removed) Skeleton.ScanLine(P.Y)[P.X] = 0;
      for (const TPoint& P : Removed)
        for (const TPoint& D : kRing) {
          const TPoint N{P.X + D.X, P.Y + D.Y};
          if (N.X < 0 || N.Y < 0 || N.X >= Width || N.Y >= Height || !Skeleton.ScanLine(N.Y)[N.X])
            continue;
          for (size_t Kind = 0; Kind < 2; ++Kind)
            if ((Pending[Index(N)] & (1u << Kind)) == 0) {
              Pending[Index(N)] |= static_cast<uint8_t>(1u << Kind);
              ToTest[Kind].push_back(N);
            }
        }
      Changed = Changed || !Removed.empty();
    }
  }
  std::erase_if(Sites, [&](TPoint P) { return Skeleton.ScanLine(P.Y)[P.X] == 0; });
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
