#include "SubpixelRefinement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

#include "CrossingModelFit.h"

namespace {

// Search radius for the nearest background pixel when measuring the line width.
constexpr int32_t kWidthSearch = 10;
// Skeleton sites within this many region pixels of a junction measure its line width.
constexpr double kWidthRadius = 12;
// Two arms of a four-arm junction pair into one line when they leave within this many degrees of
// opposite directions.
constexpr double kPairTolerance = 40;
// The two arms of a three-arm junction that leave within this many degrees of opposite directions
// form the through line of a T.
constexpr double kThroughTolerance = 15;
// Lines crossing at less than this many degrees are too close to parallel to intersect.
constexpr double kMinCrossingAngle = 10;
// Fitting stops after this many rounds, or when the crossing moves less than kConverged.
constexpr int32_t kFitRounds = 8;
constexpr double kConverged = 0.005;
// Longest stretch of an arm used for the fit, in region pixels.
constexpr double kMaxArmLength = 40;
// Ends of the skeleton shorter than this many sites that branch off a line are spurs.
constexpr size_t kSpurLength = 8;

constexpr double kPi = 3.14159265358979323846;

bool IsLine(const TBitmap& Region, int32_t X, int32_t Y) {
  const uint8_t V = Region.ScanLine(Y)[X];
  return V == pxObject || V == pxMarked;
}

bool IsSkeleton(const TBitmap& Skeleton, int32_t X, int32_t Y) {
  if (X < 0 || Y < 0 || X >= Skeleton.Width() || Y >= Skeleton.Height()) return false;
  const uint8_t V = Skeleton.ScanLine(Y)[X];
  return V == pxObject || V == pxMarked;
}

// Twice the distance from region pixel (X, Y) to the nearest background pixel, less one: the
// width of a straight line whose centre runs through (X, Y). The search grows square by square
// and gives up kWidthSearch pixels out; pixels outside the region do not count.
double LocalWidth(const TBitmap& Region, int32_t X, int32_t Y) {
  int32_t Best = (kWidthSearch + 1) * (kWidthSearch + 1);
  for (int32_t K = 1; K <= kWidthSearch && K * K < Best; ++K)
    for (int32_t Dy = -K; Dy <= K; ++Dy)
      for (int32_t Dx = -K; Dx <= K; ++Dx) {
        if (std::abs(Dx) != K && std::abs(Dy) != K) continue;
        const int32_t Px = X + Dx;
        const int32_t Py = Y + Dy;
        if (Px < 0 || Py < 0 || Px >= Region.Width() || Py >= Region.Height()) continue;
        if (!IsLine(Region, Px, Py)) Best = std::min(Best, Dx * Dx + Dy * Dy);
      }
  return std::max(1.0, 2 * std::sqrt(static_cast<double>(Best)) - 1);
}

// LocalWidth of the region's pixels, each measured once.
class TWidthMap {
 public:
  explicit TWidthMap(const TBitmap& Region)
      : Region_(Region), Cache_(static_cast<size_t>(Region.Width()) * Region.Height(), -1) {}
  double At(int32_t X, int32_t Y) {
    double& Width = Cache_[static_cast<size_t>(Y) * Region_.Width() + X];
    if (Width < 0) Width = LocalWidth(Region_, X, Y);
    return Width;
  }

 private:
  const TBitmap& Region_;
  std::vector<double> Cache_;
};

// The median line width measured at the skeleton sites from Inner to Inner + kWidthRadius region
// pixels away from Centre.
double LineWidthNear(const TBitmap& Region, TWidthMap& Widths, const TBitmap& Skeleton,
                     TPointF Centre, double Inner = 0) {
  std::vector<double> Found;
  const double Outer = Inner + kWidthRadius;
  const int32_t Reach = static_cast<int32_t>(Outer);
  const int32_t Cx = static_cast<int32_t>(std::lround(Centre.X));
  const int32_t Cy = static_cast<int32_t>(std::lround(Centre.Y));
  for (int32_t Y = Cy - Reach; Y <= Cy + Reach; ++Y)
    for (int32_t X = Cx - Reach; X <= Cx + Reach; ++X) {
      const double Distance = std::hypot(X - Centre.X, Y - Centre.Y);
      if (Distance >= Inner && Distance <= Outer && IsSkeleton(Skeleton, X, Y) &&
          IsLine(Region, X, Y))
        Found.push_back(Widths.At(X, Y));
    }
  if (Found.empty()) return 1;
  std::nth_element(Found.begin(), Found.begin() + Found.size() / 2, Found.end());
  return Found[Found.size() / 2];
}

// Union-find over indices, for grouping pixels and junctions.
struct TGroups {
  std::vector<size_t> Parent;
  explicit TGroups(size_t Count) : Parent(Count) { std::iota(Parent.begin(), Parent.end(), 0); }
  size_t Find(size_t I) {
    while (Parent[I] != I) I = Parent[I] = Parent[Parent[I]];
    return I;
  }
  void Join(size_t A, size_t B) { Parent[Find(A)] = Find(B); }
};

bool Adjacent(TPoint A, TPoint B) {
  return std::abs(A.X - B.X) <= 1 && std::abs(A.Y - B.Y) <= 1;
}

// The 8-connected groups of Points, each as a list, in the order of their first point.
std::vector<std::vector<TPoint>> ConnectedGroups(const std::vector<TPoint>& Points) {
  TGroups Groups(Points.size());
  for (size_t I = 0; I < Points.size(); ++I)
    for (size_t J = I + 1; J < Points.size(); ++J)
      if (Adjacent(Points[I], Points[J])) Groups.Join(I, J);
  std::vector<std::vector<TPoint>> Result;
  std::vector<size_t> Slot(Points.size(), SIZE_MAX);
  for (size_t I = 0; I < Points.size(); ++I) {
    const size_t Root = Groups.Find(I);
    if (Slot[Root] == SIZE_MAX) {
      Slot[Root] = Result.size();
      Result.emplace_back();
    }
    Result[Slot[Root]].push_back(Points[I]);
  }
  return Result;
}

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

// Two junctions belong to one crossing when they are closer than this, in region pixels. Thinning
// splits the crossing of two lines of width w at angle a into junctions up to about w / sin(a / 2)
// apart, which is 3.9 w at 30 degrees. The measured width of a line of even width is one less than
// its true width (its skeleton cannot run between two pixels), hence the one added.
double LinkDistance(double Width) {
  return 4 * (Width + 1) + 2;
}

TPointF Mean(const std::vector<TPoint>& Sites) {
  TPointF Sum;
  for (const TPoint& S : Sites) {
    Sum.X += S.X;
    Sum.Y += S.Y;
  }
  const double Count = static_cast<double>(Sites.size());
  return {Sum.X / Count, Sum.Y / Count};
}

// A line being fitted: a point on it, its unit direction and normal, its half width, and which of
// its halves (from the crossing along +U and along -U) carry line pixels.
struct TLine {
  TPointF Point;
  TPointF U;
  double HalfWidth = 0.5;
  bool Forward = true;
  bool Backward = true;
  TPointF Normal() const { return {-U.Y, U.X}; }
};

double Dot(TPointF A, TPointF B) {
  return A.X * B.X + A.Y * B.Y;
}

TPointF Normalised(TPointF V) {
  const double Length = std::hypot(V.X, V.Y);
  return {V.X / Length, V.Y / Length};
}

// An arm of the skeleton leaving a cluster: its direction where it crosses the ring around the
// cluster, and its sites from the ring outwards.
struct TArm {
  TPointF Direction;
  std::vector<TPoint> Sites;
};

// The skeleton's arms leaving Cluster: groups of skeleton sites connected to the cluster inside
// the disc of Radius region pixels around Centre, on its outer ring, each followed outwards for
// up to kMaxArmLength pixels.
std::vector<TArm> TraceArms(const TBitmap& Skeleton, const std::vector<TPoint>& Cluster,
                            TPointF Centre, double Radius) {
  const double Outer = Radius + 1.5;
  const double Inner = Radius - 1;
  auto SiteDistance = [&](TPoint S) { return std::hypot(S.X - Centre.X, S.Y - Centre.Y); };
  std::vector<uint8_t> Reached(static_cast<size_t>(Skeleton.Width()) * Skeleton.Height(), 0);
  auto Index = [&](TPoint S) { return static_cast<size_t>(S.Y) * Skeleton.Width() + S.X; };
  // Spreads from Seeds over the skeleton sites that Within accepts; Visit sees every site reached.
  auto Spread = [&](std::vector<TPoint> Stack, auto Within, auto Visit) {
    while (!Stack.empty()) {
      const TPoint P = Stack.back();
      Stack.pop_back();
      Visit(P);
      for (int32_t Dy = -1; Dy <= 1; ++Dy)
        for (int32_t Dx = -1; Dx <= 1; ++Dx) {
          const TPoint N{P.X + Dx, P.Y + Dy};
          if (!IsSkeleton(Skeleton, N.X, N.Y) || Reached[Index(N)] || !Within(N)) continue;
          Reached[Index(N)] = 1;
          Stack.push_back(N);
        }
    }
  };
  std::vector<TPoint> Seeds;
  for (const TPoint& S : Cluster)
    if (IsSkeleton(Skeleton, S.X, S.Y) && !Reached[Index(S)]) {
      Reached[Index(S)] = 1;
      Seeds.push_back(S);
    }
  std::vector<TPoint> Ring;
  Spread(
      Seeds, [&](TPoint N) { return SiteDistance(N) <= Outer; },
      [&](TPoint P) {
        if (SiteDistance(P) >= Inner) Ring.push_back(P);
      });
  std::vector<TArm> Arms;
  for (const std::vector<TPoint>& Group : ConnectedGroups(Ring)) {
    const TPointF End = Mean(Group);
    TArm Arm{Normalised({End.X - Centre.X, End.Y - Centre.Y}), {}};
    Spread(
        Group,
        [&](TPoint N) {
          const double D = SiteDistance(N);
          return D > Inner && D <= Outer + kMaxArmLength;
        },
        [&](TPoint P) { Arm.Sites.push_back(P); });
    Arms.push_back(std::move(Arm));
  }
  return Arms;
}

// The total-least-squares line through Sites, as a point and a unit direction turned to point
// along Along; nothing when the sites are too few or too bunched to give a direction.
std::optional<std::pair<TPointF, TPointF>> FitSites(const std::vector<TPoint>& Sites,
                                                    TPointF Along) {
  if (Sites.size() < 3) return std::nullopt;
  const TPointF M = Mean(Sites);
  double Sxx = 0, Sxy = 0, Syy = 0;
  for (const TPoint& S : Sites) {
    Sxx += (S.X - M.X) * (S.X - M.X);
    Sxy += (S.X - M.X) * (S.Y - M.Y);
    Syy += (S.Y - M.Y) * (S.Y - M.Y);
  }
  // The principal axis of the sites' scatter.
  const double Angle = 0.5 * std::atan2(2 * Sxy, Sxx - Syy);
  TPointF U{std::cos(Angle), std::sin(Angle)};
  const double Along2 = 0.5 * (Sxx + Syy) + std::hypot(0.5 * (Sxx - Syy), Sxy);
  if (Along2 < 4) return std::nullopt;
  if (Dot(U, Along) < 0) U = {-U.X, -U.Y};
  return std::pair{M, U};
}

// A line through the crossing from the arms that run along it: fitted to their skeleton sites
// when they allow it, else through Centre along the arms' directions. Forward is the first
// arm's side; Backward is set when a second arm runs the other way.
TLine ArmLine(const TArm& First, const TArm* Second, TPointF Centre, double HalfWidth) {
  TPointF Along = First.Direction;
  std::vector<TPoint> Sites = First.Sites;
  if (Second != nullptr) {
    Along = Normalised(
        {First.Direction.X - Second->Direction.X, First.Direction.Y - Second->Direction.Y});
    Sites.insert(Sites.end(), Second->Sites.begin(), Second->Sites.end());
  }
  TLine Line{Centre, Along, HalfWidth, true, Second != nullptr};
  if (const auto Fit = FitSites(Sites, Along)) std::tie(Line.Point, Line.U) = *Fit;
  return Line;
}

// The lines through the crossing: opposite arms of a four-arm junction paired into two lines; of a
// three-arm junction, the two arms that leave within kThroughTolerance of opposite directions
// paired into the through line of a T and the stem a half-line, or else (a Y) each arm a half-line
// of its own. Nothing when the arms cannot pair.
std::optional<std::vector<TLine>> PairArms(std::vector<TArm> Arms, TPointF Centre,
                                           double HalfWidth) {
  std::vector<TLine> Lines;
  if (Arms.size() == 3) {
    const double Through = -std::cos(kThroughTolerance * kPi / 180);
    for (size_t I = 0; I < 3; ++I) {
      const TArm& A = Arms[(I + 1) % 3];
      const TArm& B = Arms[(I + 2) % 3];
      if (Dot(A.Direction, B.Direction) > Through) continue;
      Lines.push_back(ArmLine(A, &B, Centre, HalfWidth));
      Lines.push_back(ArmLine(Arms[I], nullptr, Centre, HalfWidth));
      return Lines;
    }
    for (const TArm& A : Arms) Lines.push_back(ArmLine(A, nullptr, Centre, HalfWidth));
    return Lines;
  }
  std::sort(Arms.begin(), Arms.end(), [](const TArm& A, const TArm& B) {
    return std::atan2(A.Direction.Y, A.Direction.X) < std::atan2(B.Direction.Y, B.Direction.X);
  });
  const double Opposite = -std::cos(kPairTolerance * kPi / 180);
  for (size_t I = 0; I < 2; ++I) {
    if (Dot(Arms[I].Direction, Arms[I + 2].Direction) > Opposite) return std::nullopt;
    Lines.push_back(ArmLine(Arms[I], &Arms[I + 2], Centre, HalfWidth));
  }
  return Lines;
}

// The range of t for which both ends of the cross-section Crossing + t U +- Band N lie inside the
// region; false when there is none.
bool InsideRange(const TBitmap& Region, TPointF Crossing, TPointF U, TPointF N, double Band,
                 double& Low, double& High) {
  Low = -1e9;
  High = 1e9;
  for (const double Side : {-Band, Band}) {
    const TPointF E{Crossing.X + Side * N.X, Crossing.Y + Side * N.Y};
    const std::array<std::array<double, 3>, 2> Axes{
        {{E.X, U.X, Region.Width() - 1.0}, {E.Y, U.Y, Region.Height() - 1.0}}};
    for (const auto& [Start, Step, Limit] : Axes) {
      if (std::abs(Step) < 1e-12) {
        if (Start < 0 || Start > Limit) return false;
        continue;
      }
      const double A = (0 - Start) / Step;
      const double B = (Limit - Start) / Step;
      Low = std::max(Low, std::min(A, B));
      High = std::min(High, std::max(A, B));
    }
  }
  return Low < High;
}

// How far the band of half width Band around Line reaches along its half Half (+1 forward, -1
// backward) from Crossing before it leaves the zone of Other, the pixels within half a pixel of
// Other's band and, for a half-line, on its side of the crossing: the largest Half * t over the
// overlap, 0 when there is none. The overlap is a convex polygon in (t, d), the line's own frame,
// so the largest value lies at a corner: every pair of its edges is tried.
double OverlapEnd(const TLine& Line, double Band, double Half, const TLine& Other,
                  TPointF Crossing) {
  const TPointF U = Line.U;
  const TPointF N = Line.Normal();
  const TPointF Nm = Other.Normal();
  const double Zone = Other.HalfWidth + 0.5;
  const double Offset = Dot({Crossing.X - Other.Point.X, Crossing.Y - Other.Point.Y}, Nm);
  // Each constraint A t + B d <= C.
  std::vector<std::array<double, 3>> Edges{{0, 1, Band},
                                           {0, -1, Band},
                                           {-Half, 0, 0},
                                           {Dot(U, Nm), Dot(N, Nm), Zone - Offset},
                                           {-Dot(U, Nm), -Dot(N, Nm), Zone + Offset}};
  if (Other.Forward != Other.Backward) {
    const double Side = Other.Forward ? -1 : 1;
    Edges.push_back({Side * Dot(U, Other.U), Side * Dot(N, Other.U), Zone});
  }
  double Reach = 0;
  for (size_t I = 0; I < Edges.size(); ++I)
    for (size_t J = I + 1; J < Edges.size(); ++J) {
      const auto& [A1, B1, C1] = Edges[I];
      const auto& [A2, B2, C2] = Edges[J];
      const double Det = A1 * B2 - A2 * B1;
      if (std::abs(Det) < 1e-12) continue;
      const double T = (C1 * B2 - C2 * B1) / Det;
      const double D = (A1 * C2 - A2 * C1) / Det;
      const bool Inside = std::all_of(Edges.begin(), Edges.end(), [&](const auto& E) {
        return E[0] * T + E[1] * D <= E[2] + 1e-9;
      });
      if (Inside) Reach = std::max(Reach, Half * T);
    }
  return Reach;
}

// Refits Line to the region's line pixels along its used halves, outside the zone where the other
// lines run: a least-squares centre line d = a + b t in the line's own frame (t along, d across
// from Crossing), which stays well posed on short wide arms. Also re-measures the half width as
// pixel area over length. False when too little of the line is left.
bool FitLine(const TBitmap& Region, TLine& Line, const std::vector<TLine>& Lines, size_t Self,
             TPointF Crossing) {
  const TPointF U = Line.U;
  const TPointF N = Line.Normal();
  const double Band = Line.HalfWidth + 1;
  double ClearForward = 0;
  double ClearBackward = 0;
  for (size_t M = 0; M < Lines.size(); ++M) {
    // The other half of the same straight line (the through line of a T) does not get in the way.
    if (M == Self || std::abs(Dot(U, Lines[M].Normal())) < std::sin(kMinCrossingAngle * kPi / 180))
      continue;
    ClearForward = std::max(ClearForward, OverlapEnd(Line, Band, 1, Lines[M], Crossing));
    ClearBackward = std::max(ClearBackward, OverlapEnd(Line, Band, -1, Lines[M], Crossing));
  }
  double Low = 0;
  double High = 0;
  if (!InsideRange(Region, Crossing, U, N, Band, Low, High)) return false;
  const double MinLength = 3;
  std::vector<std::array<double, 2>> Ranges;  // in t, either sign
  const double Forward = ClearForward + kMaxArmLength;
  const double Backward = ClearBackward + kMaxArmLength;
  if (Line.Forward && std::min(High, Forward) - std::max(Low, ClearForward) >= MinLength)
    Ranges.push_back({std::max(Low, ClearForward), std::min(High, Forward)});
  if (Line.Backward && std::min(-Low, Backward) - std::max(-High, ClearBackward) >= MinLength)
    Ranges.push_back({-std::min(-Low, Backward), -std::max(-High, ClearBackward)});
  if (Ranges.empty()) return false;

  double Count = 0, St = 0, Sd = 0, Stt = 0, Std = 0, Length = 0;
  for (const auto& [From, To] : Ranges) {
    Length += To - From;
    const std::array<TPointF, 4> Corners{
        {{Crossing.X + From * U.X - Band * N.X, Crossing.Y + From * U.Y - Band * N.Y},
         {Crossing.X + From * U.X + Band * N.X, Crossing.Y + From * U.Y + Band * N.Y},
         {Crossing.X + To * U.X - Band * N.X, Crossing.Y + To * U.Y - Band * N.Y},
         {Crossing.X + To * U.X + Band * N.X, Crossing.Y + To * U.Y + Band * N.Y}}};
    double MinX = 1e9, MaxX = -1e9, MinY = 1e9, MaxY = -1e9;
    for (const TPointF& C : Corners) {
      MinX = std::min(MinX, C.X);
      MaxX = std::max(MaxX, C.X);
      MinY = std::min(MinY, C.Y);
      MaxY = std::max(MaxY, C.Y);
    }
    const int32_t X0 = std::max(0, static_cast<int32_t>(std::floor(MinX)));
    const int32_t X1 = std::min(Region.Width() - 1, static_cast<int32_t>(std::ceil(MaxX)));
    const int32_t Y0 = std::max(0, static_cast<int32_t>(std::floor(MinY)));
    const int32_t Y1 = std::min(Region.Height() - 1, static_cast<int32_t>(std::ceil(MaxY)));
    for (int32_t Y = Y0; Y <= Y1; ++Y)
      for (int32_t X = X0; X <= X1; ++X) {
        if (!IsLine(Region, X, Y)) continue;
        const TPointF V{X - Crossing.X, Y - Crossing.Y};
        const double T = Dot(V, U);
        const double D = Dot(V, N);
        if (T < From || T > To || std::abs(D) > Band) continue;
        Count += 1;
        St += T;
        Sd += D;
        Stt += T * T;
        Std += T * D;
      }
  }
  const double Spread = Stt - St * St / std::max(Count, 1.0);
  if (Count < 3 || Spread < 1) return false;
  const double Slope = (Std - St * Sd / Count) / Spread;
  const double Offset = (Sd - Slope * St) / Count;
  Line.Point = {Crossing.X + Offset * N.X, Crossing.Y + Offset * N.Y};
  Line.U = Normalised({U.X + Slope * N.X, U.Y + Slope * N.Y});
  Line.HalfWidth = std::max(0.5, Count / Length / 2);
  return true;
}

// The point nearest all Lines in the least-squares sense; nothing when they are nearly parallel.
std::optional<TPointF> IntersectLines(const std::vector<TLine>& Lines) {
  double A = 0, B = 0, C = 0, Bx = 0, By = 0;
  for (const TLine& L : Lines) {
    const TPointF N = L.Normal();
    const double P = Dot(N, L.Point);
    A += N.X * N.X;
    B += N.X * N.Y;
    C += N.Y * N.Y;
    Bx += N.X * P;
    By += N.Y * P;
  }
  const double Det = A * C - B * B;
  const double MinSine = std::sin(kMinCrossingAngle * kPi / 180);
  if (Det < MinSine * MinSine) return std::nullopt;
  return TPointF{(C * Bx - B * By) / Det, (A * By - B * Bx) / Det};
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
  std::vector<TPoint> Removed;
  for (bool Changed = true; Changed;) {
    Changed = false;
    for (const bool FirstStep : {true, false}) {
      Removed.clear();
      for (int32_t Y = 0; Y < Height; ++Y)
        for (int32_t X = 0; X < Width; ++X) {
          if (!Skeleton.ScanLine(Y)[X]) continue;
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

std::vector<std::vector<TPoint>> ClusterJunctions(const TBitmap& Region, const TBitmap& Skeleton,
                                                  const std::vector<TPoint>& Junctions) {
  TWidthMap Widths(Region);
  std::vector<double> Links;
  for (const TPoint& J : Junctions)
    Links.push_back(LinkDistance(LineWidthNear(Region, Widths, Skeleton, ToPointF(J))));
  TGroups Groups(Junctions.size());
  for (size_t I = 0; I < Junctions.size(); ++I)
    for (size_t J = I + 1; J < Junctions.size(); ++J) {
      const double Distance =
          std::hypot(Junctions[I].X - Junctions[J].X, Junctions[I].Y - Junctions[J].Y);
      if (Distance <= std::max(Links[I], Links[J])) Groups.Join(I, J);
    }
  std::vector<std::vector<TPoint>> Clusters;
  std::vector<size_t> Slot(Junctions.size(), SIZE_MAX);
  for (size_t I = 0; I < Junctions.size(); ++I) {
    const size_t Root = Groups.Find(I);
    if (Slot[Root] == SIZE_MAX) {
      Slot[Root] = Clusters.size();
      Clusters.emplace_back();
    }
    Clusters[Slot[Root]].push_back(Junctions[I]);
  }
  return Clusters;
}

std::optional<size_t> FindClusterNear(const TBitmap& Region, const TBitmap& Skeleton,
                                      const std::vector<std::vector<TPoint>>& Clusters,
                                      TPointF Point) {
  std::optional<size_t> Nearest;
  double Best = 0;
  for (size_t I = 0; I < Clusters.size(); ++I)
    for (const TPoint& S : Clusters[I]) {
      const double Distance = std::hypot(S.X - Point.X, S.Y - Point.Y);
      if (!Nearest || Distance < Best) {
        Nearest = I;
        Best = Distance;
      }
    }
  if (!Nearest) return std::nullopt;
  TWidthMap Widths(Region);
  if (Best > LinkDistance(LineWidthNear(Region, Widths, Skeleton, Point))) return std::nullopt;
  return Nearest;
}

TRefinedJunction RefineJunction(const TBitmap& Region, const TBitmap& Skeleton,
                                const std::vector<TPoint>& Cluster) {
  TRefinedJunction Result;
  // The centre of the cluster weighs each group of adjacent junction sites alike.
  const std::vector<std::vector<TPoint>> Groups = ConnectedGroups(Cluster);
  for (const std::vector<TPoint>& Group : Groups) {
    const TPointF M = Mean(Group);
    Result.Point.X += M.X / static_cast<double>(Groups.size());
    Result.Point.Y += M.Y / static_cast<double>(Groups.size());
  }
  const TPointF Centre = Result.Point;
  if (Region.Empty() || Skeleton.Empty()) return Result;
  double Spread = 0;
  for (const TPoint& S : Cluster)
    Spread = std::max(Spread, std::hypot(S.X - Centre.X, S.Y - Centre.Y));
  // The width of the arms, clear of the cluster where the lines overlap.
  TWidthMap Widths(Region);
  const double Width = LineWidthNear(Region, Widths, Skeleton, Centre, Spread + 1);
  const double ToEdge =
      std::min({Centre.X, Centre.Y, Region.Width() - 1 - Centre.X, Region.Height() - 1 - Centre.Y});
  const double Radius = std::min(Spread + 2 * std::max(Width, 2.0) + 2, ToEdge - 1);
  if (Radius < Spread + 2) return Result;

  const std::vector<TArm> Arms = TraceArms(Skeleton, Cluster, Centre, Radius);
  if (Arms.size() < 3 || Arms.size() > 4) return Result;
  std::optional<std::vector<TLine>> Lines = PairArms(Arms, Centre, Width / 2);
  if (!Lines) return Result;

  // The skeleton's arms give the first guess of the crossing; the skeleton's own junction can lie
  // several pixels off it where thick lines meet at a sharp angle.
  TPointF Crossing = Centre;
  if (const std::optional<TPointF> Guess = IntersectLines(*Lines);
      Guess && std::hypot(Guess->X - Centre.X, Guess->Y - Centre.Y) <= Radius)
    Crossing = *Guess;
  // Each line fitted on its own, clear of the others, and the crossing of the fits, in turn.
  bool Settled = false;
  for (int32_t Round = 0; Round < kFitRounds && !Settled; ++Round) {
    bool Fitted = true;
    for (size_t K = 0; K < Lines->size() && Fitted; ++K)
      Fitted = FitLine(Region, (*Lines)[K], *Lines, K, Crossing);
    const std::optional<TPointF> Next = Fitted ? IntersectLines(*Lines) : std::nullopt;
    if (!Next) break;
    const double Move = std::hypot(Next->X - Crossing.X, Next->Y - Crossing.Y);
    Crossing = *Next;
    Settled = Move < kConverged;
  }
  // Then the model of all lines at once, from there.
  std::vector<TModelLine> Model;
  for (const TLine& L : *Lines) Model.push_back({L.U, L.HalfWidth, !L.Backward});
  const bool ModelFitted = FitCrossingModel(Region, Crossing, Model, kMaxArmLength);
  if (!ModelFitted && !Settled) return Result;
  // Thinning moves the junction of thick lines meeting at a sharp angle well away from the
  // crossing, but not farther than it splits a crossing's junctions apart.
  if (std::hypot(Crossing.X - Centre.X, Crossing.Y - Centre.Y) > Spread + LinkDistance(Width))
    return Result;
  Result.Point = Crossing;
  Result.Refined = true;
  Result.Crossing = Arms.size() == 4;
  return Result;
}
