// The refinement's skeleton: two-step parallel thinning, spur pruning, and the branch points.

#include "RefinementSkeleton.h"

#include <algorithm>
#include <array>

#include "RefinementGeometry.h"

namespace {

// Ends of the skeleton shorter than this many sites that branch off a line are spurs.
constexpr size_t kSpurLength = 8;

// The number of branches leaving site (X, Y): groups of skeleton sites on the border of its 5 by 5
// block that connect to it inside the block.
int32_t BranchesAround(const TBitmap& Skeleton, int32_t X, int32_t Y) {
  std::array<std::array<bool, 5>, 5> Reached{};
  std::vector<TPoint> Stack{{2, 2}};
  Reached[2][2] = true;
  while (!Stack.empty()) {
    const TPoint P = Stack.back();
    Stack.pop_back();
    for (int32_t Dy = -1; Dy <= 1; ++Dy)
      for (int32_t Dx = -1; Dx <= 1; ++Dx) {
        const int32_t Bx = P.X + Dx;
        const int32_t By = P.Y + Dy;
        if (Bx < 0 || By < 0 || Bx > 4 || By > 4 || Reached[By][Bx]) continue;
        if (!IsSkeleton(Skeleton, X + Bx - 2, Y + By - 2)) continue;
        Reached[By][Bx] = true;
        if (Bx != 0 && By != 0 && Bx != 4 && By != 4) Stack.push_back({Bx, By});
      }
  }
  std::vector<TPoint> Border;
  for (int32_t By = 0; By < 5; ++By)
    for (int32_t Bx = 0; Bx < 5; ++Bx)
      if ((Bx == 0 || By == 0 || Bx == 4 || By == 4) && Reached[By][Bx]) Border.push_back({Bx, By});
  return static_cast<int32_t>(ConnectedGroups(Border).size());
}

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
// kSpurLength sites, grown from the bumps of a ragged edge. Longer ends are left alone.
void PruneSpurs(TBitmap& Skeleton) {
  auto On = [&](TPoint P) { return IsSkeleton(Skeleton, P.X, P.Y); };
  std::vector<TPoint> Path;
  for (int32_t Y = 0; Y < Skeleton.Height(); ++Y)
    for (int32_t X = 0; X < Skeleton.Width(); ++X) {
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
        std::vector<TPoint> Next;
        for (int32_t Dy = -1; Dy <= 1; ++Dy)
          for (int32_t Dx = -1; Dx <= 1; ++Dx) {
            const TPoint N{Current.X + Dx, Current.Y + Dy};
            // Sites beside the previous one are where the line came from (around a corner).
            const bool Visited = std::any_of(Path.begin(), Path.end(),
                                             [&](TPoint S) { return S.X == N.X && S.Y == N.Y; }) ||
                                 (Path.size() >= 2 && Adjacent(N, Path[Path.size() - 2]));
            if ((Dx != 0 || Dy != 0) && On(N) && !Visited) Next.push_back(N);
          }
        const size_t Groups = ConnectedGroups(Next).size();
        if (Groups == 0) break;
        if (Groups >= 2) {
          for (size_t K = 0; K + 1 < Path.size(); ++K) Skeleton.ScanLine(Path[K].Y)[Path[K].X] = 0;
          break;
        }
        Path.push_back(Next.front());
      }
    }
}

}  // namespace

TBitmap ThinToSkeleton(const TBitmap& Region) {
  const int32_t Width = Region.Width();
  const int32_t Height = Region.Height();
  TBitmap Skeleton(Width, Height, TPixelFormat::pf8bit);
  // A pixel unlike all of its eight neighbours (a speck of dust, a hole in a line) is taken as its
  // neighbours are: a hole would thin into a loop with two junctions.
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) {
      const bool Line = IsLine(Region, X, Y);
      bool Alone = X > 0 && Y > 0 && X < Width - 1 && Y < Height - 1;
      for (int32_t Dy = -1; Dy <= 1 && Alone; ++Dy)
        for (int32_t Dx = -1; Dx <= 1 && Alone; ++Dx)
          Alone = (Dx == 0 && Dy == 0) || IsLine(Region, X + Dx, Y + Dy) != Line;
      Skeleton.ScanLine(Y)[X] = Line != Alone ? 1 : 0;
    }
  // Neighbours in the order north, north-east, east, south-east, south, south-west, west,
  // north-west. A pixel outside the raster repeats the nearest one inside, so that a line leaving
  // the raster thins as if it went on, without the forks a cut end would grow.
  constexpr std::array<TPoint, 8> kRing{
      {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};
  // Only skeleton sites can be removed, and no site is ever added: each step tests the sites
  // left by the one before.
  std::vector<TPoint> Sites;
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X)
      if (Skeleton.ScanLine(Y)[X]) Sites.push_back({X, Y});
  std::vector<TPoint> Removed;
  for (bool Changed = true; Changed;) {
    Changed = false;
    for (const bool FirstStep : {true, false}) {
      Removed.clear();
      for (const auto [X, Y] : Sites) {
        std::array<bool, 8> On{};
        for (size_t K = 0; K < 8; ++K) {
          const int32_t Nx = std::clamp(X + kRing[K].X, 0, Width - 1);
          const int32_t Ny = std::clamp(Y + kRing[K].Y, 0, Height - 1);
          On[K] = Skeleton.ScanLine(Ny)[Nx] != 0;
        }
        const auto [N, NE, E, SE, S, SW, W, NW] = On;
        const int32_t Bridges =
            (!N && (NE || E)) + (!E && (SE || S)) + (!S && (SW || W)) + (!W && (NW || N));
        const int32_t Pairs1 = (NW || N) + (NE || E) + (SE || S) + (SW || W);
        const int32_t Pairs2 = (N || NE) + (E || SE) + (S || SW) + (W || NW);
        const int32_t Ends = std::min(Pairs1, Pairs2);
        const bool Side = FirstStep ? (S || SW || !NW) && W : (N || NE || !SE) && E;
        if (Bridges == 1 && Ends >= 2 && Ends <= 3 && !Side) Removed.push_back({X, Y});
      }
      for (const TPoint& P : Removed) Skeleton.ScanLine(P.Y)[P.X] = 0;
      if (!Removed.empty())
        std::erase_if(Sites, [&](TPoint P) { return Skeleton.ScanLine(P.Y)[P.X] == 0; });
      Changed = Changed || !Removed.empty();
    }
  }
  PruneSpurs(Skeleton);
  return Skeleton;
}

std::vector<TPoint> FindBranchPoints(const TBitmap& Skeleton) {
  std::vector<TPoint> Points;
  // Sites whose 5 by 5 block leaves the raster are not considered.
  for (int32_t Y = 2; Y < Skeleton.Height() - 2; ++Y)
    for (int32_t X = 2; X < Skeleton.Width() - 2; ++X)
      if (IsBranchPoint(Skeleton, X, Y)) Points.push_back({X, Y});
  return Points;
}
