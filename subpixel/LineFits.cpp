#include "LineFits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Lines crossing at less than this many degrees are too close to parallel to intersect.
constexpr double kMinCrossingAngle = 10;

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

}  // namespace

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
