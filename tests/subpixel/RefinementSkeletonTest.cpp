// The refinement's own skeleton and its branch points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "RasterArt.h"
#include "RefinementSkeleton.h"

namespace {

// The refinement's skeleton worked out the plain way, every pixel tested in every step: the
// reference that ThinToSkeleton, which tests again only the sites beside a removed one, must
// match.
class TPlainSkeleton {
 public:
  explicit TPlainSkeleton(const TBitmap& Region)
      : FWidth(Region.Width()),
        FHeight(Region.Height()),
        FSkeleton(Region.Width(), Region.Height(), TPixelFormat::pf8bit) {
    auto Line = [&](int32_t X, int32_t Y) {
      return Region.ScanLine(Y)[X] == pxObject || Region.ScanLine(Y)[X] == pxMarked;
    };
    for (int32_t Y = 0; Y < FHeight; ++Y)
      for (int32_t X = 0; X < FWidth; ++X) {
        bool Alone = X > 0 && Y > 0 && X < FWidth - 1 && Y < FHeight - 1;
        for (int32_t Dy = -1; Dy <= 1; ++Dy)
          for (int32_t Dx = -1; Dx <= 1; ++Dx)
            Alone = Alone && ((Dx == 0 && Dy == 0) || Line(X + Dx, Y + Dy) != Line(X, Y));
        FSkeleton.ScanLine(Y)[X] = Line(X, Y) != Alone ? 1 : 0;
      }
    Thin();
    PruneSpurs();
  }
  const TBitmap& Skeleton() const { return FSkeleton; }

 private:
  bool On(int32_t X, int32_t Y) const {
    return X >= 0 && Y >= 0 && X < FWidth && Y < FHeight && FSkeleton.ScanLine(Y)[X] != 0;
  }
  // Outside the raster the nearest pixel inside.
  bool Clamped(int32_t X, int32_t Y) const {
    return On(std::clamp(X, 0, FWidth - 1), std::clamp(Y, 0, FHeight - 1));
  }
  void Thin() {
    for (bool Changed = true; Changed;) {
      Changed = false;
      for (const bool FirstStep : {true, false}) {
        std::vector<TPoint> Removed;
        for (int32_t Y = 0; Y < FHeight; ++Y)
          for (int32_t X = 0; X < FWidth; ++X) {
            if (!On(X, Y)) continue;
            const bool N = Clamped(X, Y - 1), NE = Clamped(X + 1, Y - 1), E = Clamped(X + 1, Y),
                       SE = Clamped(X + 1, Y + 1), S = Clamped(X, Y + 1),
                       SW = Clamped(X - 1, Y + 1), W = Clamped(X - 1, Y),
                       NW = Clamped(X - 1, Y - 1);
            const int32_t Bridges =
                (!N && (NE || E)) + (!E && (SE || S)) + (!S && (SW || W)) + (!W && (NW || N));
            const int32_t Ends = std::min((NW || N) + (NE || E) + (SE || S) + (SW || W),
                                          (N || NE) + (E || SE) + (S || SW) + (W || NW));
            const bool Side = FirstStep ? (S || SW || !NW) && W : (N || NE || !SE) && E;
            if (Bridges == 1 && Ends >= 2 && Ends <= 3 && !Side) Removed.push_back({X, Y});
          }
        for (const TPoint& P : Removed) FSkeleton.ScanLine(P.Y)[P.X] = 0;
        Changed = Changed || !Removed.empty();
      }
    }
  }
  int32_t Neighbours(int32_t X, int32_t Y) const {
    int32_t Count = 0;
    for (int32_t Dy = -1; Dy <= 1; ++Dy)
      for (int32_t Dx = -1; Dx <= 1; ++Dx) Count += (Dx != 0 || Dy != 0) && On(X + Dx, Y + Dy);
    return Count;
  }
  // Groups of 8-adjacent sites among Sites.
  static int32_t Groups(const std::vector<TPoint>& Sites) {
    std::vector<int32_t> Group(Sites.size(), -1);
    int32_t Count = 0;
    for (size_t I = 0; I < Sites.size(); ++I) {
      if (Group[I] >= 0) continue;
      std::vector<size_t> Stack{I};
      Group[I] = Count;
      while (!Stack.empty()) {
        const TPoint P = Sites[Stack.back()];
        Stack.pop_back();
        for (size_t J = 0; J < Sites.size(); ++J)
          if (Group[J] < 0 && std::abs(Sites[J].X - P.X) <= 1 && std::abs(Sites[J].Y - P.Y) <= 1) {
            Group[J] = Count;
            Stack.push_back(J);
          }
      }
      ++Count;
    }
    return Count;
  }

 public:
  bool IsBranchPoint(int32_t X, int32_t Y) const {
    if (!On(X, Y) || Neighbours(X, Y) < 3) return false;
    // Sites on the border of the 5 by 5 block reached from the centre inside the block.
    std::array<std::array<bool, 5>, 5> Reached{};
    Reached[2][2] = true;
    for (bool Grew = true; Grew;) {
      Grew = false;
      for (int32_t By = 0; By < 5; ++By)
        for (int32_t Bx = 0; Bx < 5; ++Bx) {
          if (Reached[By][Bx] || !On(X + Bx - 2, Y + By - 2)) continue;
          for (int32_t Dy = -1; Dy <= 1 && !Reached[By][Bx]; ++Dy)
            for (int32_t Dx = -1; Dx <= 1 && !Reached[By][Bx]; ++Dx) {
              const int32_t Fx = Bx + Dx, Fy = By + Dy;
              const bool Inner = Fx >= 1 && Fy >= 1 && Fx <= 3 && Fy <= 3;
              if (Inner && Reached[Fy][Fx]) Reached[By][Bx] = Grew = true;
            }
        }
    }
    std::vector<TPoint> Border;
    for (int32_t By = 0; By < 5; ++By)
      for (int32_t Bx = 0; Bx < 5; ++Bx)
        if ((Bx == 0 || By == 0 || Bx == 4 || By == 4) && Reached[By][Bx])
          Border.push_back({Bx, By});
    return Groups(Border) >= 3;
  }

 private:
  void PruneSpurs() {
    for (int32_t Y = 0; Y < FHeight; ++Y)
      for (int32_t X = 0; X < FWidth; ++X) {
        if (!On(X, Y) || Neighbours(X, Y) != 1) continue;
        std::vector<TPoint> Path{{X, Y}};
        auto Cut = [&] {
          for (size_t K = 0; K + 1 < Path.size(); ++K) FSkeleton.ScanLine(Path[K].Y)[Path[K].X] = 0;
        };
        while (Path.size() <= 8) {
          const TPoint Current = Path.back();
          if (Path.size() > 1 && IsBranchPoint(Current.X, Current.Y)) {
            Cut();
            break;
          }
          std::vector<TPoint> Next;
          for (int32_t Dy = -1; Dy <= 1; ++Dy)
            for (int32_t Dx = -1; Dx <= 1; ++Dx) {
              const TPoint N{Current.X + Dx, Current.Y + Dy};
              const bool Visited =
                  std::find(Path.begin(), Path.end(), N) != Path.end() ||
                  (Path.size() >= 2 && std::abs(N.X - Path[Path.size() - 2].X) <= 1 &&
                   std::abs(N.Y - Path[Path.size() - 2].Y) <= 1);
              if ((Dx != 0 || Dy != 0) && On(N.X, N.Y) && !Visited) Next.push_back(N);
            }
          const int32_t Forks = Groups(Next);
          if (Forks == 0) break;
          if (Forks >= 2) {
            Cut();
            break;
          }
          Path.push_back(Next.front());
        }
      }
  }

  int32_t FWidth;
  int32_t FHeight;
  TBitmap FSkeleton;
};

// Random line pixels (codes 0 to 3, with a few bytes of every other value, none of them line),
// noise or thick blots, on small rasters of every shape, one and more words of 64 sites wide: the
// skeleton and its branch points are those of the plain procedure, also where lines leave the
// raster.
TEST(RefinementSkeletonTest, ThinToSkeletonMatchesThePlainProcedure) {
  std::mt19937 Random(22);
  auto Below = [&Random](int32_t Limit) {
    return std::uniform_int_distribution<int32_t>(0, Limit - 1)(Random);
  };
  for (const bool Blots : {false, true})
    for (const int32_t Width : {1, 2, 3, 5, 17, 50, 63, 64, 65, 130})
      for (const int32_t Height : {1, 2, 4, 9, 50}) {
        SCOPED_TRACE(std::to_string(Width) + " by " + std::to_string(Height) +
                     (Blots ? " blots" : " noise"));
        TBitmap Region(Width, Height, TPixelFormat::pf8bit);
        if (Blots) {
          for (int32_t I = 0; I < 1 + Width * Height / 60; ++I) {
            const int32_t Left = Below(Width), Top = Below(Height);
            const int32_t Right = std::min(Width, Left + 1 + Below(10));
            const int32_t Bottom = std::min(Height, Top + 1 + Below(10));
            for (int32_t Y = Top; Y < Bottom; ++Y)
              for (int32_t X = Left; X < Right; ++X) Region.ScanLine(Y)[X] = pxObject;
          }
        } else {
          for (int32_t Y = 0; Y < Height; ++Y)
            for (int32_t X = 0; X < Width; ++X)
              Region.ScanLine(Y)[X] = static_cast<uint8_t>(Below(16) == 0 ? Below(256) : Below(4));
        }
        const TBitmap Skeleton = ThinToSkeleton(Region);
        const TPlainSkeleton Plain(Region);
        EXPECT_EQ(RasterToArt(Skeleton), RasterToArt(Plain.Skeleton()));
        EXPECT_TRUE(Skeleton == Plain.Skeleton());
        std::vector<TPoint> PlainBranches;
        for (int32_t Y = 2; Y < Height - 2; ++Y)
          for (int32_t X = 2; X < Width - 2; ++X)
            if (Plain.IsBranchPoint(X, Y)) PlainBranches.push_back({X, Y});
        EXPECT_EQ(FindBranchPoints(Plain.Skeleton()), PlainBranches);
        if (HasFailure()) return;
      }
}

// Dust on a scan: a one-pixel hole in a line would thin into a loop with two junctions, and a speck
// touching a line's edge into a spur with one; neither is a branch point of the refinement's
// skeleton.
TEST(RefinementSkeletonTest, SkeletonIgnoresHolesAndSpecks) {
  const TBitmap Bar =
      MakeRaster({"..............................", "#############.################",
                  "##############################", "#######.######################",
                  "##############################", "##############################",
                  "...........................#..", ".......................#......",
                  ".............................."});
  const TBitmap Skeleton = ThinToSkeleton(Bar);
  EXPECT_TRUE(FindBranchPoints(Skeleton).empty()) << testing::PrintToString(RasterToArt(Skeleton));
}

// The refinement's own skeleton is one pixel wide: a bar three pixels wide thins to its middle
// row, with the ends drawn out to the raster's edges as if the bar went on.
TEST(RefinementSkeletonTest, ThinToSkeletonKeepsTheMiddleLine) {
  const TBitmap Bar = MakeRaster({".........", "#########", "#########", "#########", "........."});
  EXPECT_EQ(RasterToArt(ThinToSkeleton(Bar)),
            (TRasterArt{".........", ".........", "#########", ".........", "........."}));
}

}  // namespace
