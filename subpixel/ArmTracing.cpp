#include "ArmTracing.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace {

// Two arms of a four-arm junction pair into one line when they leave within this many degrees of
// opposite directions.
constexpr double kPairTolerance = 40;
// The two arms of a three-arm junction that leave within this many degrees of opposite directions
// form the through line of a T.
constexpr double kThroughTolerance = 15;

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

}  // namespace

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
