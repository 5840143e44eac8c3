#include "CrossingModelFit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "RefinementGeometry.h"

namespace {

// Pixels farther than this from every band's edge take no part in the fit.
constexpr double kMargin = 3;
// The fit runs first with a soft edge, which reaches a start a pixel or two off, then with the
// edge one pixel wide.
constexpr double kRamps[] = {4.0, 2.0, 1.0};

constexpr bool IsPowerOfTwo(double V) {
  while (V > 1) V /= 2;
  while (V > 0 && V < 1) V *= 2;
  return V == 1;
}
// Each ramp is a power of two, so that multiplying by its inverse divides by it exactly.
static_assert(std::all_of(std::begin(kRamps), std::end(kRamps), IsPowerOfTwo));
constexpr int kMaxSteps = 40;
// A step smaller than this in every parameter (pixels, radians) ends the fit.
constexpr double kSettled = 1e-4;
// A fitted half width may grow to at most twice the widest start and this many pixels.
constexpr double kMaxWidthGrowth = 2;

// The pixels the model is fitted to, a field at a time, so that each pass over them works on
// several at once.
struct TSamples {
  std::vector<double> X;
  std::vector<double> Y;
  std::vector<double> Observed;  // 1 line, 0 background
};

// The model's parameters: the crossing, then the lines' angles, then their half widths.
using TParameters = Eigen::VectorXd;

size_t LineCount(const TParameters& P) {
  return static_cast<size_t>((P.size() - 2) / 2);
}

// The model as Parameters give it, with each line's direction worked out once.
struct TModel {
  double X;
  double Y;
  struct TLineFrame {
    double Ux;
    double Uy;
    double HalfWidth;
    bool HalfLine;
  };
  std::vector<TLineFrame> Lines;
};

TModel ModelOf(const TParameters& P, const std::vector<TModelLine>& Lines) {
  const size_t Count = LineCount(P);
  TModel Model{P[0], P[1], {}};
  for (size_t K = 0; K < Count; ++K) {
    const double Angle = P[static_cast<Eigen::Index>(2 + K)];
    Model.Lines.push_back({std::cos(Angle), std::sin(Angle),
                           P[static_cast<Eigen::Index>(2 + Count + K)], Lines[K].HalfLine});
  }
  return Model;
}

// Distance from (X, Y) to the centre of a line and its derivatives by the crossing's X, Y and
// the line's angle.
struct TDistance {
  double Value;
  double ByX;
  double ByY;
  double ByAngle;
};

TDistance DistanceToLine(const TModel& Model, const TModel::TLineFrame& L, double X, double Y) {
  const double Vx = X - Model.X;
  const double Vy = Y - Model.Y;
  const double T = Vx * L.Ux + Vy * L.Uy;
  const double D = -Vx * L.Uy + Vy * L.Ux;
  if (L.HalfLine && T < 0) {
    // Behind a half-line's end: the distance to the crossing, which turning leaves alone.
    const double R = std::max(std::sqrt(Vx * Vx + Vy * Vy), 1e-9);
    return {R, -Vx / R, -Vy / R, 0};
  }
  const double Sign = D < 0 ? -1 : 1;
  return {std::abs(D), Sign * L.Uy, -Sign * L.Ux, -Sign * T};
}

// The model's coverage of each sample (clamped to 0 to 1; on the ramp strictly between), and the
// line it comes from: a pixel's coverage comes from one line, so that on the ramp only four
// parameters move it (GradientOf).
struct TCoverages {
  std::vector<double> Value;
  std::vector<int64_t> Line;
};

bool OnRamp(double Coverage) {
  return Coverage > 0 && Coverage < 1;
}

// Raises each sample's level (the coverage before clamping, in Out.Value) to that of line K where
// that is higher, and notes the line. The distances are those DistanceToLine gives.
void RaiseLevels(const TModel& Model, size_t K, double PerRamp, const TSamples& Samples,
                 TCoverages& Out) {
  const TModel::TLineFrame& L = Model.Lines[K];
  const size_t Count = Samples.X.size();
  const auto Index = static_cast<int64_t>(K);
  for (size_t I = 0; I < Count; ++I) {
    const double Vx = Samples.X[I] - Model.X;
    const double Vy = Samples.Y[I] - Model.Y;
    double Distance = std::abs(-Vx * L.Uy + Vy * L.Ux);
    // Behind a half-line's end: the distance to the crossing.
    if (L.HalfLine && Vx * L.Ux + Vy * L.Uy < 0)
      Distance = std::max(std::sqrt(Vx * Vx + Vy * Vy), 1e-9);
    const double Level = (L.HalfWidth - Distance) * PerRamp + 0.5;
    if (Level > Out.Value[I]) {
      Out.Value[I] = Level;
      Out.Line[I] = Index;
    }
  }
}

// The parameters that move a coverage on the ramp (the crossing's X and Y, the angle and the half
// width of line Line) and its derivatives by them.
struct TGradient {
  std::array<Eigen::Index, 4> Parameters;
  std::array<double, 4> Derivatives;
};

TGradient GradientOf(const TModel& Model, double Ramp, double X, double Y, int64_t Line) {
  const double PerRamp = 1 / Ramp;
  const TDistance D = DistanceToLine(Model, Model.Lines[static_cast<size_t>(Line)], X, Y);
  return {{0, 1, 2 + Line, 2 + static_cast<Eigen::Index>(Model.Lines.size()) + Line},
          {-D.ByX * PerRamp, -D.ByY * PerRamp, -D.ByAngle * PerRamp, PerRamp}};
}

// The sum of squared residuals of the model at P over Samples; Coverages receives each sample's
// coverage, for the step from P should it be taken. A sample's coverage is the highest level of
// the lines (the first line of the highest), clamped.
double Cost(const TParameters& P, const std::vector<TModelLine>& Lines, double Ramp,
            const TSamples& Samples, TCoverages& Coverages) {
  const TModel Model = ModelOf(P, Lines);
  const size_t Count = Samples.X.size();
  Coverages.Value.assign(Count, -1e9);
  Coverages.Line.assign(Count, 0);
  for (size_t K = 0; K < Model.Lines.size(); ++K)
    RaiseLevels(Model, K, 1 / Ramp, Samples, Coverages);
  double Sum = 0;
  for (size_t I = 0; I < Count; ++I) {
    double& Value = Coverages.Value[I];
    Value = std::clamp(Value, 0.0, 1.0);
    const double R = Value - Samples.Observed[I];
    Sum += R * R;
  }
  return Sum;
}

// Levenberg-Marquardt steps from P until the steps become negligible; false when it cannot go
// downhill from the start.
bool Minimise(TParameters& P, const std::vector<TModelLine>& Lines, double Ramp,
              const TSamples& Samples) {
  const Eigen::Index Size = P.size();
  TCoverages Coverages;  // at P
  TCoverages Trial;      // at the step being tried
  double Current = Cost(P, Lines, Ramp, Samples, Coverages);
  double Damping = 1e-3;
  for (int Step = 0; Step < kMaxSteps; ++Step) {
    Eigen::MatrixXd Normal = Eigen::MatrixXd::Zero(Size, Size);
    Eigen::VectorXd Right = Eigen::VectorXd::Zero(Size);
    const TModel Model = ModelOf(P, Lines);
    for (size_t K = 0; K < Samples.X.size(); ++K) {
      const double Value = Coverages.Value[K];
      if (!OnRamp(Value)) continue;
      const double R = Value - Samples.Observed[K];
      const auto [Parameters, Derivatives] =
          GradientOf(Model, Ramp, Samples.X[K], Samples.Y[K], Coverages.Line[K]);
      for (size_t I = 0; I < 4; ++I) {
        Right[Parameters[I]] -= Derivatives[I] * R;
        for (size_t J = 0; J < 4; ++J)
          Normal(Parameters[I], Parameters[J]) += Derivatives[I] * Derivatives[J];
      }
    }
    bool Moved = false;
    for (int Try = 0; Try < 10 && !Moved; ++Try) {
      Eigen::MatrixXd Damped = Normal;
      Damped.diagonal() += Damping * (Normal.diagonal().array() + 1e-6).matrix();
      const Eigen::VectorXd Delta = Damped.ldlt().solve(Right);
      if (!Delta.allFinite()) return false;
      const TParameters Next = P + Delta;
      const double NextCost = Cost(Next, Lines, Ramp, Samples, Trial);
      if (NextCost < Current) {
        P = Next;
        Current = NextCost;
        std::swap(Coverages, Trial);
        Damping = std::max(Damping / 3, 1e-7);
        Moved = true;
        if (Delta.cwiseAbs().maxCoeff() < kSettled) return true;
      } else {
        Damping *= 4;
      }
    }
    if (!Moved) return true;
  }
  return true;
}

}  // namespace

bool FitCrossingModel(const TBitmap& Region, TPointF& Crossing, std::vector<TModelLine>& Lines,
                      double Reach) {
  const size_t Count = Lines.size();
  if (Count < 2) return false;
  TParameters P(static_cast<Eigen::Index>(2 + 2 * Count));
  P[0] = Crossing.X;
  P[1] = Crossing.Y;
  double Widest = 0;
  for (size_t K = 0; K < Count; ++K) {
    P[static_cast<Eigen::Index>(2 + K)] = std::atan2(Lines[K].U.Y, Lines[K].U.X);
    P[static_cast<Eigen::Index>(2 + Count + K)] = Lines[K].HalfWidth;
    Widest = std::max(Widest, Lines[K].HalfWidth);
  }

  // The pixels within Reach of the crossing and near the edges of the model's bands, as they are
  // at the start: those well inside a band or well outside all bands take no part.
  const TModel Start = ModelOf(P, Lines);
  TSamples Samples;
  const int32_t X0 = std::max(0, static_cast<int32_t>(std::floor(Crossing.X - Reach)));
  const int32_t X1 =
      std::min(Region.Width() - 1, static_cast<int32_t>(std::ceil(Crossing.X + Reach)));
  const int32_t Y0 = std::max(0, static_cast<int32_t>(std::floor(Crossing.Y - Reach)));
  const int32_t Y1 =
      std::min(Region.Height() - 1, static_cast<int32_t>(std::ceil(Crossing.Y + Reach)));
  for (int32_t Y = Y0; Y <= Y1; ++Y)
    for (int32_t X = X0; X <= X1; ++X) {
      const double Dx = X - Crossing.X;
      const double Dy = Y - Crossing.Y;
      if (Dx * Dx + Dy * Dy > Reach * Reach) continue;
      double Inside = -1e9;  // how far the pixel lies inside the band that reaches it most
      for (const TModel::TLineFrame& L : Start.Lines)
        Inside = std::max(Inside, L.HalfWidth - DistanceToLine(Start, L, X, Y).Value);
      if (std::abs(Inside) > kMargin) continue;
      Samples.X.push_back(X);
      Samples.Y.push_back(Y);
      Samples.Observed.push_back(IsLine(Region, X, Y) ? 1.0 : 0.0);
    }
  if (Samples.X.size() < 20 * static_cast<size_t>(P.size())) return false;

  for (const double Ramp : kRamps)
    if (!Minimise(P, Lines, Ramp, Samples)) return false;

  for (size_t K = 0; K < Count; ++K) {
    const double Half = P[static_cast<Eigen::Index>(2 + Count + K)];
    if (Half < 0.25 || Half > 2 * Widest + kMaxWidthGrowth) return false;
  }
  Crossing = {P[0], P[1]};
  for (size_t K = 0; K < Count; ++K) {
    const double Angle = P[static_cast<Eigen::Index>(2 + K)];
    Lines[K].U = {std::cos(Angle), std::sin(Angle)};
    Lines[K].HalfWidth = P[static_cast<Eigen::Index>(2 + Count + K)];
  }
  return true;
}
