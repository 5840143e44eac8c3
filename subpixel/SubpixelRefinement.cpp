#include "SubpixelRefinement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>

namespace {

// Search radius for the nearest background pixel when measuring the line width.
constexpr int32_t kWidthSearch = 10;
// Skeleton sites within this many region pixels of a junction measure its line width.
constexpr double kWidthRadius = 12;
// Two arms of a four-arm junction pair into one line when they leave within this many degrees of
// opposite directions.
constexpr double kPairTolerance = 40;
// Lines crossing at less than this many degrees are too close to parallel to intersect.
constexpr double kMinCrossingAngle = 10;
// Fitting stops after this many rounds, or when the crossing moves less than kConverged.
constexpr int32_t kFitRounds = 8;
constexpr double kConverged = 0.005;
// Longest stretch of an arm used for the fit, in region pixels.
constexpr double kMaxArmLength = 40;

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

TPointF ToRegion(TPoint Site, int32_t Scale) {
  return {static_cast<double>(Site.X) / Scale, static_cast<double>(Site.Y) / Scale};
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

// The median line width measured at the skeleton sites within kWidthRadius of Centre.
double LineWidthNear(const TBitmap& Region, TWidthMap& Widths, const TBitmap& Skeleton,
                     int32_t Scale, TPointF Centre) {
  std::vector<double> Found;
  const int32_t Reach = static_cast<int32_t>(kWidthRadius * Scale);
  const int32_t Cx = static_cast<int32_t>(std::lround(Centre.X * Scale));
  const int32_t Cy = static_cast<int32_t>(std::lround(Centre.Y * Scale));
  for (int32_t Y = Cy - Reach; Y <= Cy + Reach; ++Y)
    for (int32_t X = Cx - Reach; X <= Cx + Reach; ++X) {
      if (!IsSkeleton(Skeleton, X, Y)) continue;
      const int32_t Rx = std::clamp<int32_t>(X / Scale, 0, Region.Width() - 1);
      const int32_t Ry = std::clamp<int32_t>(Y / Scale, 0, Region.Height() - 1);
      if (IsLine(Region, Rx, Ry)) Found.push_back(Widths.At(Rx, Ry));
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

// Two junctions belong to one crossing when they are closer than this, in region pixels. Thinning
// splits the crossing of two lines of width w at angle a into junctions up to about w / sin(a / 2)
// apart, which is 3.9 w at 30 degrees.
double LinkDistance(double Width) {
  return 4 * Width + 2;
}

TPointF Mean(const std::vector<TPoint>& Sites, int32_t Scale) {
  TPointF Sum;
  for (const TPoint& S : Sites) {
    Sum.X += S.X;
    Sum.Y += S.Y;
  }
  const double Count = static_cast<double>(Sites.size()) * Scale;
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

// The directions of the skeleton's arms leaving Cluster: groups of skeleton sites connected to the
// cluster inside the disc of Radius region pixels around Centre, on its outer ring.
std::vector<TPointF> ArmDirections(const TBitmap& Skeleton, int32_t Scale,
                                   const std::vector<TPoint>& Cluster, TPointF Centre,
                                   double Radius) {
  const double Outer = (Radius + 1.5) * Scale;
  const double Inner = (Radius - 1) * Scale;
  auto SiteDistance = [&](TPoint S) {
    return std::hypot(S.X - Centre.X * Scale, S.Y - Centre.Y * Scale);
  };
  const int32_t Reach = static_cast<int32_t>(Outer) + 1;
  const int32_t Cx = static_cast<int32_t>(Centre.X * Scale);
  const int32_t Cy = static_cast<int32_t>(Centre.Y * Scale);
  const int32_t Side = 2 * Reach + 1;
  std::vector<uint8_t> Reached(static_cast<size_t>(Side) * Side, 0);
  auto Index = [&](TPoint S) {
    return static_cast<size_t>(S.Y - Cy + Reach) * Side + (S.X - Cx + Reach);
  };
  auto InWindow = [&](TPoint S) {
    return std::abs(S.X - Cx) <= Reach && std::abs(S.Y - Cy) <= Reach;
  };
  std::vector<TPoint> Stack;
  for (const TPoint& S : Cluster)
    if (InWindow(S) && !Reached[Index(S)]) {
      Reached[Index(S)] = 1;
      Stack.push_back(S);
    }
  std::vector<TPoint> Ring;
  while (!Stack.empty()) {
    const TPoint P = Stack.back();
    Stack.pop_back();
    if (SiteDistance(P) >= Inner) Ring.push_back(P);
    for (int32_t Dy = -1; Dy <= 1; ++Dy)
      for (int32_t Dx = -1; Dx <= 1; ++Dx) {
        const TPoint N{P.X + Dx, P.Y + Dy};
        if (!InWindow(N) || Reached[Index(N)] || !IsSkeleton(Skeleton, N.X, N.Y)) continue;
        if (SiteDistance(N) > Outer) continue;
        Reached[Index(N)] = 1;
        Stack.push_back(N);
      }
  }
  std::vector<TPointF> Directions;
  for (const std::vector<TPoint>& Arm : ConnectedGroups(Ring)) {
    const TPointF End = Mean(Arm, Scale);
    Directions.push_back(Normalised({End.X - Centre.X, End.Y - Centre.Y}));
  }
  return Directions;
}

// The lines through the crossing: opposite arms of a four-arm junction paired into two lines,
// each arm of a three-arm junction a half-line of its own. Nothing when the arms cannot pair.
std::optional<std::vector<TLine>> PairArms(std::vector<TPointF> Arms, TPointF Centre,
                                           double HalfWidth) {
  std::vector<TLine> Lines;
  if (Arms.size() == 3) {
    for (const TPointF& A : Arms) Lines.push_back({Centre, A, HalfWidth, true, false});
    return Lines;
  }
  std::sort(Arms.begin(), Arms.end(),
            [](TPointF A, TPointF B) { return std::atan2(A.Y, A.X) < std::atan2(B.Y, B.X); });
  const double Opposite = -std::cos(kPairTolerance * kPi / 180);
  for (size_t I = 0; I < 2; ++I) {
    const TPointF A = Arms[I];
    const TPointF B = Arms[I + 2];
    if (Dot(A, B) > Opposite) return std::nullopt;
    Lines.push_back({Centre, Normalised({A.X - B.X, A.Y - B.Y}), HalfWidth, true, true});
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

// Refits Line to the region's line pixels along its used halves, outside the zone where the other
// lines run: a least-squares centre line d = a + b t in the line's own frame (t along, d across
// from Crossing), which stays well posed on short wide arms. Also re-measures the half width as
// pixel area over length. False when too little of the line is left.
bool FitLine(const TBitmap& Region, TLine& Line, const std::vector<TLine>& Lines, size_t Self,
             TPointF Crossing) {
  const TPointF U = Line.U;
  const TPointF N = Line.Normal();
  const double Band = Line.HalfWidth + 1.5;
  double Clear = 0;
  for (size_t M = 0; M < Lines.size(); ++M) {
    if (M == Self) continue;
    const TPointF Nm = Lines[M].Normal();
    const double Sine = std::abs(Dot(U, Nm));
    // The other half of the same straight line (the through line of a T) does not get in the way.
    if (Sine < std::sin(kMinCrossingAngle * kPi / 180)) continue;
    Clear = std::max(Clear, (Lines[M].HalfWidth + 1 + Band * std::abs(Dot(N, Nm))) / Sine);
  }
  double Low = 0;
  double High = 0;
  if (!InsideRange(Region, Crossing, U, N, Band, Low, High)) return false;
  const double MinLength = std::max(3.0, Line.HalfWidth);
  std::vector<std::array<double, 2>> Ranges;  // in t, either sign
  if (Line.Forward && std::min(High, Clear + kMaxArmLength) - std::max(Low, Clear) >= MinLength)
    Ranges.push_back({std::max(Low, Clear), std::min(High, Clear + kMaxArmLength)});
  if (Line.Backward && std::min(-Low, Clear + kMaxArmLength) - std::max(-High, Clear) >= MinLength)
    Ranges.push_back({-std::min(-Low, Clear + kMaxArmLength), -std::max(-High, Clear)});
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

}  // namespace

std::vector<TPoint> FindBranchPoints(const TBitmap& Skeleton) {
  std::vector<TPoint> Points;
  // Thinning never touches the outermost pixels, so a thick line leaves a spurious branch where it
  // meets the border; sites whose 5 by 5 block leaves the raster are not considered.
  for (int32_t Y = 2; Y < Skeleton.Height() - 2; ++Y)
    for (int32_t X = 2; X < Skeleton.Width() - 2; ++X)
      if (IsSkeleton(Skeleton, X, Y) && SkeletonNeighbours(Skeleton, X, Y) >= 3 &&
          BranchesAround(Skeleton, X, Y) >= 3)
        Points.push_back({X, Y});
  return Points;
}

std::vector<std::vector<TPoint>> ClusterJunctions(const TBitmap& Region, const TBitmap& Skeleton,
                                                  int32_t Scale,
                                                  const std::vector<TPoint>& Junctions) {
  TWidthMap Widths(Region);
  std::vector<double> Links;
  for (const TPoint& J : Junctions)
    Links.push_back(
        LinkDistance(LineWidthNear(Region, Widths, Skeleton, Scale, ToRegion(J, Scale))));
  TGroups Groups(Junctions.size());
  for (size_t I = 0; I < Junctions.size(); ++I)
    for (size_t J = I + 1; J < Junctions.size(); ++J) {
      const double Distance =
          std::hypot(Junctions[I].X - Junctions[J].X, Junctions[I].Y - Junctions[J].Y) / Scale;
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

std::vector<TPoint> ClusterAround(const TBitmap& Region, const TBitmap& Skeleton, int32_t Scale,
                                  TPoint Junction) {
  std::vector<TPoint> Junctions = FindBranchPoints(Skeleton);
  if (std::find(Junctions.begin(), Junctions.end(), Junction) == Junctions.end())
    Junctions.insert(Junctions.begin(), Junction);
  for (std::vector<TPoint>& Cluster : ClusterJunctions(Region, Skeleton, Scale, Junctions))
    if (std::find(Cluster.begin(), Cluster.end(), Junction) != Cluster.end()) return Cluster;
  return {Junction};
}

TRefinedJunction RefineJunction(const TBitmap& Region, const TBitmap& Skeleton, int32_t Scale,
                                const std::vector<TPoint>& Cluster) {
  TRefinedJunction Result;
  Result.Point = Mean(Cluster, Scale);
  const TPointF Centre = Result.Point;
  if (Region.Empty() || Skeleton.Empty()) return Result;
  TWidthMap Widths(Region);
  const double Width = LineWidthNear(Region, Widths, Skeleton, Scale, Centre);
  double Spread = 0;
  for (const TPoint& S : Cluster) {
    const TPointF P = ToRegion(S, Scale);
    Spread = std::max(Spread, std::hypot(P.X - Centre.X, P.Y - Centre.Y));
  }
  const double ToEdge =
      std::min({Centre.X, Centre.Y, Region.Width() - 1 - Centre.X, Region.Height() - 1 - Centre.Y});
  const double Radius = std::min(Spread + std::max(Width, 2.0) + 2, ToEdge - 1);
  if (Radius < Spread + 2) return Result;

  const std::vector<TPointF> Arms = ArmDirections(Skeleton, Scale, Cluster, Centre, Radius);
  if (Arms.size() < 3 || Arms.size() > 4) return Result;
  std::optional<std::vector<TLine>> Lines = PairArms(Arms, Centre, Width / 2);
  if (!Lines) return Result;

  TPointF Crossing = Centre;
  for (int32_t Round = 0; Round < kFitRounds; ++Round) {
    for (size_t K = 0; K < Lines->size(); ++K)
      if (!FitLine(Region, (*Lines)[K], *Lines, K, Crossing)) return Result;
    const std::optional<TPointF> Next = IntersectLines(*Lines);
    if (!Next) return Result;
    const double Move = std::hypot(Next->X - Crossing.X, Next->Y - Crossing.Y);
    Crossing = *Next;
    if (std::hypot(Crossing.X - Centre.X, Crossing.Y - Centre.Y) > Radius) return Result;
    if (Move < kConverged) break;
  }
  Result.Point = Crossing;
  Result.Refined = true;
  Result.Crossing = Lines->size() == 2;
  return Result;
}
