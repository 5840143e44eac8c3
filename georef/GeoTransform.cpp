#include "GeoTransform.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "FileMessages.h"

namespace {

// Texts of the "no fit" reasons; %s is the transform's name.
constexpr const char* kNoFitTooFew =
    "the %s transform needs at least %d enabled points with map coordinates; the table has %d";
constexpr const char* kNoFitDegenerate =
    "the points' layout leaves the %s transform undetermined (all on one line, on too few lines "
    "for a polynomial of its order, or too close together)";
constexpr const char* kNoFitUnstable = "the %s transform puts some points at infinity";

// A pivot (QR) or singular value (SVD) below this fraction of the largest one counts as zero:
// the inputs are normalised to about [-1, 1] first, so this flags layouts that are degenerate
// or nearly so, not merely large coordinates.
constexpr double kRankTolerance = 1e-9;

struct TPair {
  double X;
  double Y;
};

struct TCorrespondences {
  std::vector<TPair> Pixel;
  std::vector<TPair> Map;
};

std::string Reason(const char* Format, TTransformType Type, int32_t Need = 0, int32_t Have = 0) {
  std::string Text = FormatMessage(Format, TransformInfo(Type).Name);
  for (const int32_t Value : {Need, Have}) {
    const size_t At = Text.find("%d");
    if (At != std::string::npos) Text.replace(At, 2, std::to_string(Value));
  }
  return Text;
}

// The mean of the points and the largest distance of a coordinate from it (0 when all
// points coincide).
struct TNormalisation {
  double ShiftX = 0;
  double ShiftY = 0;
  double Scale = 0;
};

TNormalisation Normalisation(const std::vector<TPair>& Points) {
  TNormalisation N;
  for (const TPair& P : Points) {
    N.ShiftX += P.X;
    N.ShiftY += P.Y;
  }
  N.ShiftX /= static_cast<double>(Points.size());
  N.ShiftY /= static_cast<double>(Points.size());
  for (const TPair& P : Points)
    N.Scale = std::max({N.Scale, std::abs(P.X - N.ShiftX), std::abs(P.Y - N.ShiftY)});
  return N;
}

// The order of a polynomial transform; 0 for the others.
int32_t PolynomialOrder(TTransformType Type) {
  switch (Type) {
    case TTransformType::ttAffine:
      return 1;
    case TTransformType::ttPolynomial2:
      return 2;
    case TTransformType::ttPolynomial3:
      return 3;
    default:
      return 0;
  }
}

constexpr size_t kMaxTerms = 10;
using TTerms = std::array<double, kMaxTerms>;

// The powers of u and v in each term of a polynomial, in the order of its coefficients; a
// polynomial of order n has the first (n + 1)(n + 2) / 2 of them.
struct TPowers {
  int32_t OfU;
  int32_t OfV;
};

// clang-format off
constexpr TPowers kTermPowers[kMaxTerms] = {
  {0, 0},                          // 1
  {1, 0}, {0, 1},                  // u, v
  {2, 0}, {1, 1}, {0, 2},          // u², uv, v²
  {3, 0}, {2, 1}, {1, 2}, {0, 3},  // u³, u²v, uv², v³
};
// clang-format on

int32_t TermCount(int32_t Order) {
  return (Order + 1) * (Order + 2) / 2;
}

// The position of the term u^OfU v^OfV in kTermPowers.
size_t TermIndex(int32_t OfU, int32_t OfV) {
  size_t K = 0;
  while (kTermPowers[K].OfU != OfU || kTermPowers[K].OfV != OfV) ++K;
  return K;
}

double Power(double Base, int32_t Exponent) {
  double Result = 1;
  for (int32_t I = 0; I < Exponent; ++I) Result *= Base;
  return Result;
}

TTerms Terms(double U, double V) {
  TTerms T{};
  for (size_t K = 0; K < kMaxTerms; ++K)
    T[K] = Power(U, kTermPowers[K].OfU) * Power(V, kTermPowers[K].OfV);
  return T;
}

// Least-squares polynomial from In to Out, each output coordinate on its own; nothing when the
// layout of In leaves it undetermined.
std::optional<TPolynomial2D> FitPolynomial(int32_t Order, const std::vector<TPair>& In,
                                           const std::vector<TPair>& Out) {
  const TNormalisation N = Normalisation(In);
  if (N.Scale == 0) return std::nullopt;
  const int32_t Count = TermCount(Order);
  const Eigen::Index Rows = static_cast<Eigen::Index>(In.size());
  Eigen::MatrixXd A(Rows, Count);
  Eigen::MatrixXd B(Rows, 2);
  for (Eigen::Index I = 0; I < Rows; ++I) {
    const TPair& P = In[static_cast<size_t>(I)];
    const TTerms T = Terms((P.X - N.ShiftX) / N.Scale, (P.Y - N.ShiftY) / N.Scale);
    for (int32_t K = 0; K < Count; ++K) A(I, K) = T[static_cast<size_t>(K)];
    B(I, 0) = Out[static_cast<size_t>(I)].X;
    B(I, 1) = Out[static_cast<size_t>(I)].Y;
  }
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> Qr(A);
  Qr.setThreshold(kRankTolerance);
  if (Qr.rank() < Count) return std::nullopt;
  const Eigen::MatrixXd C = Qr.solve(B);
  TPolynomial2D Poly{Order, N.ShiftX, N.ShiftY, N.Scale, {}, {}};
  for (int32_t K = 0; K < Count; ++K) {
    Poly.ForX[static_cast<size_t>(K)] = C(K, 0);
    Poly.ForY[static_cast<size_t>(K)] = C(K, 1);
  }
  return Poly;
}

TPair Evaluate(const TPolynomial2D& Poly, double X, double Y) {
  const TTerms T = Terms((X - Poly.ShiftX) / Poly.Scale, (Y - Poly.ShiftY) / Poly.Scale);
  TPair Result{0, 0};
  for (int32_t K = 0; K < TermCount(Poly.Order); ++K) {
    Result.X += Poly.ForX[static_cast<size_t>(K)] * T[static_cast<size_t>(K)];
    Result.Y += Poly.ForY[static_cast<size_t>(K)] * T[static_cast<size_t>(K)];
  }
  return Result;
}

double Binomial(int32_t N, int32_t K) {
  double Result = 1;
  for (int32_t I = 1; I <= K; ++I) Result = Result * (N - K + I) / I;
  return Result;
}

// The coefficients of C on the raw inputs (x, y) instead of the normalised (u, v): each term
// u^p v^q = (A x + B)^p (A y + D)^q expanded binomially.
TTerms RawCoefficients(const TPolynomial2D& Poly, const TTerms& C) {
  const double A = 1 / Poly.Scale;
  const double B = -Poly.ShiftX / Poly.Scale;
  const double D = -Poly.ShiftY / Poly.Scale;
  TTerms Raw{};
  for (size_t K = 0; K < static_cast<size_t>(TermCount(Poly.Order)); ++K) {
    const TPowers P = kTermPowers[K];
    for (int32_t I = 0; I <= P.OfU; ++I)
      for (int32_t J = 0; J <= P.OfV; ++J)
        Raw[TermIndex(I, J)] += C[K] * Binomial(P.OfU, I) * Binomial(P.OfV, J) * Power(A, I + J) *
                                Power(B, P.OfU - I) * Power(D, P.OfV - J);
  }
  return Raw;
}

// The radial term of a thin plate spline between two points d apart in normalised units:
// r² ln r² with r = Scale * d in input units, divided by Scale² to keep the numbers near 1.
double Radial(double Du, double Dv, double Scale) {
  const double D2 = Du * Du + Dv * Dv;
  return D2 > 0 ? D2 * std::log(Scale * Scale * D2) : 0;
}

// The thin plate spline from In to Out through every point, both outputs at once: the square
// system of the interpolation conditions and the three conditions that the weights add
// nothing affine. Nothing when the layout of In leaves it undetermined (points on one line,
// two at one place).
std::optional<TThinPlateSpline> FitThinPlateSpline(const std::vector<TPair>& In,
                                                   const std::vector<TPair>& Out) {
  const TNormalisation N = Normalisation(In);
  if (N.Scale == 0) return std::nullopt;
  // The outputs are centred too, so that large map coordinates do not swamp the weights.
  const TNormalisation M = Normalisation(Out);
  TThinPlateSpline Spline{{1, N.ShiftX, N.ShiftY, N.Scale, {}, {}}, {}};
  for (const TPair& P : In)
    Spline.Nodes.push_back({(P.X - N.ShiftX) / N.Scale, (P.Y - N.ShiftY) / N.Scale, 0, 0});
  const Eigen::Index Count = static_cast<Eigen::Index>(In.size());
  const Eigen::Index Size = Count + 3;
  Eigen::MatrixXd A = Eigen::MatrixXd::Zero(Size, Size);
  Eigen::MatrixXd B = Eigen::MatrixXd::Zero(Size, 2);
  for (Eigen::Index I = 0; I < Count; ++I) {
    const TThinPlateSpline::TNode& P = Spline.Nodes[static_cast<size_t>(I)];
    for (Eigen::Index J = 0; J < Count; ++J) {
      const TThinPlateSpline::TNode& Q = Spline.Nodes[static_cast<size_t>(J)];
      A(I, J) = Radial(P.U - Q.U, P.V - Q.V, N.Scale);
    }
    A(I, Count) = A(Count, I) = 1;
    A(I, Count + 1) = A(Count + 1, I) = P.U;
    A(I, Count + 2) = A(Count + 2, I) = P.V;
    B(I, 0) = Out[static_cast<size_t>(I)].X - M.ShiftX;
    B(I, 1) = Out[static_cast<size_t>(I)].Y - M.ShiftY;
  }
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> Qr(A);
  Qr.setThreshold(kRankTolerance);
  if (Qr.rank() < Size) return std::nullopt;
  const Eigen::MatrixXd C = Qr.solve(B);
  for (Eigen::Index I = 0; I < Count; ++I) {
    Spline.Nodes[static_cast<size_t>(I)].WeightX = C(I, 0);
    Spline.Nodes[static_cast<size_t>(I)].WeightY = C(I, 1);
  }
  Spline.Affine.ForX = {C(Count, 0) + M.ShiftX, C(Count + 1, 0), C(Count + 2, 0)};
  Spline.Affine.ForY = {C(Count, 1) + M.ShiftY, C(Count + 1, 1), C(Count + 2, 1)};
  return Spline;
}

// "a0", "h12" and the like.
std::string ParameterName(char Letter, size_t Index) {
  std::string Name(1, Letter);
  Name += std::to_string(Index);
  return Name;
}

using TMatrix3 = Eigen::Matrix3d;

TMatrix3 ToMatrix(const std::array<double, 9>& H) {
  TMatrix3 M;
  for (int R = 0; R < 3; ++R)
    for (int C = 0; C < 3; ++C) M(R, C) = H[static_cast<size_t>(3 * R + C)];
  return M;
}

std::array<double, 9> FromMatrix(TMatrix3 M) {
  if (std::abs(M(2, 2)) > 1e-300) M /= M(2, 2);
  std::array<double, 9> H{};
  for (int R = 0; R < 3; ++R)
    for (int C = 0; C < 3; ++C) H[static_cast<size_t>(3 * R + C)] = M(R, C);
  return H;
}

TPair Evaluate(const TThinPlateSpline& Spline, double X, double Y) {
  const TPolynomial2D& Affine = Spline.Affine;
  const double U = (X - Affine.ShiftX) / Affine.Scale;
  const double V = (Y - Affine.ShiftY) / Affine.Scale;
  TPair Result = Evaluate(Affine, X, Y);
  for (const TThinPlateSpline::TNode& Node : Spline.Nodes) {
    const double Phi = Radial(U - Node.U, V - Node.V, Affine.Scale);
    Result.X += Node.WeightX * Phi;
    Result.Y += Node.WeightY * Phi;
  }
  return Result;
}

TPair ApplyHomography(const std::array<double, 9>& H, double X, double Y) {
  const double W = H[6] * X + H[7] * Y + H[8];
  return {(H[0] * X + H[1] * Y + H[2]) / W, (H[3] * X + H[4] * Y + H[5]) / W};
}

// A similarity with the map's Y axis up: X = a + c*col + d*row, Y = b + d*col - c*row, fitted
// on centred, scaled coordinates.
std::optional<std::array<double, 9>> FitHelmert(const TCorrespondences& Points) {
  const TNormalisation P = Normalisation(Points.Pixel);
  const TNormalisation M = Normalisation(Points.Map);
  if (P.Scale == 0 || M.Scale == 0) return std::nullopt;
  const Eigen::Index Count = static_cast<Eigen::Index>(Points.Pixel.size());
  Eigen::MatrixXd A(2 * Count, 2);
  Eigen::VectorXd B(2 * Count);
  for (Eigen::Index I = 0; I < Count; ++I) {
    const TPair& Px = Points.Pixel[static_cast<size_t>(I)];
    const TPair& Mp = Points.Map[static_cast<size_t>(I)];
    const double Col = (Px.X - P.ShiftX) / P.Scale;
    const double Row = (Px.Y - P.ShiftY) / P.Scale;
    A.row(2 * I) << Col, Row;
    A.row(2 * I + 1) << -Row, Col;
    B(2 * I) = (Mp.X - M.ShiftX) / M.Scale;
    B(2 * I + 1) = (Mp.Y - M.ShiftY) / M.Scale;
  }
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> Qr(A);
  Qr.setThreshold(kRankTolerance);
  if (Qr.rank() < 2) return std::nullopt;
  const Eigen::Vector2d S = Qr.solve(B);
  if (std::hypot(S(0), S(1)) < kRankTolerance) return std::nullopt;
  const double C = S(0) * M.Scale / P.Scale;
  const double D = S(1) * M.Scale / P.Scale;
  const double A0 = M.ShiftX - C * P.ShiftX - D * P.ShiftY;
  const double B0 = M.ShiftY - D * P.ShiftX + C * P.ShiftY;
  return std::array<double, 9>{C, D, A0, D, -C, B0, 0, 0, 1};
}

// Moves the points' mean to the origin and scales them into about [-1, 1].
TMatrix3 NormalisingMatrix(const TNormalisation& N) {
  TMatrix3 T;
  T << 1 / N.Scale, 0, -N.ShiftX / N.Scale, 0, 1 / N.Scale, -N.ShiftY / N.Scale, 0, 0, 1;
  return T;
}

// Direct linear transformation on normalised points, solved by SVD.
std::optional<std::array<double, 9>> FitProjective(const TCorrespondences& Points) {
  const TNormalisation P = Normalisation(Points.Pixel);
  const TNormalisation M = Normalisation(Points.Map);
  if (P.Scale == 0 || M.Scale == 0) return std::nullopt;
  const TMatrix3 Tp = NormalisingMatrix(P);
  const TMatrix3 Tm = NormalisingMatrix(M);
  const Eigen::Index Count = static_cast<Eigen::Index>(Points.Pixel.size());
  Eigen::MatrixXd A(2 * Count, 9);
  for (Eigen::Index I = 0; I < Count; ++I) {
    const TPair& Px = Points.Pixel[static_cast<size_t>(I)];
    const TPair& Mp = Points.Map[static_cast<size_t>(I)];
    const double X = (Px.X - P.ShiftX) / P.Scale;
    const double Y = (Px.Y - P.ShiftY) / P.Scale;
    const double U = (Mp.X - M.ShiftX) / M.Scale;
    const double V = (Mp.Y - M.ShiftY) / M.Scale;
    A.row(2 * I) << X, Y, 1, 0, 0, 0, -U * X, -U * Y, -U;
    A.row(2 * I + 1) << 0, 0, 0, X, Y, 1, -V * X, -V * Y, -V;
  }
  const Eigen::JacobiSVD<Eigen::MatrixXd> Svd(A, Eigen::ComputeFullV);
  const Eigen::VectorXd& Sigma = Svd.singularValues();
  // Eight independent equations fix the homography up to scale.
  if (Sigma.size() < 8 || Sigma(7) <= kRankTolerance * Sigma(0)) return std::nullopt;
  const Eigen::VectorXd H = Svd.matrixV().col(8);
  TMatrix3 Normalised;
  Normalised << H(0), H(1), H(2), H(3), H(4), H(5), H(6), H(7), H(8);
  const TMatrix3 Forward = Tm.inverse() * Normalised * Tp;
  const Eigen::FullPivLU<TMatrix3> Lu(Normalised);
  if (!Lu.isInvertible()) return std::nullopt;
  return FromMatrix(Forward);
}

// One direction of a transform of type Type applied to (X, Y): of the homography, polynomial
// and spline given, the one the type uses.
TPair Apply(TTransformType Type, const std::array<double, 9>& Homography,
            const TPolynomial2D& Polynomial, const TThinPlateSpline& Spline, double X, double Y) {
  if (Type == TTransformType::ttThinPlateSpline) return Evaluate(Spline, X, Y);
  if (PolynomialOrder(Type) > 0) return Evaluate(Polynomial, X, Y);
  return ApplyHomography(Homography, X, Y);
}

TCorrespondences UsedPoints(const TControlPointTable& Table) {
  TCorrespondences Points;
  for (const TTablePoint& P : Table.Points()) {
    if (!P.Enabled || !P.Map) continue;
    Points.Pixel.push_back({P.Pixel.X, P.Pixel.Y});
    Points.Map.push_back({P.Map->X, P.Map->Y});
  }
  return Points;
}

std::optional<TGeoTransform> Fit(TTransformType Type, const TCorrespondences& Points) {
  switch (Type) {
    case TTransformType::ttHelmert:
    case TTransformType::ttProjective: {
      const std::optional<std::array<double, 9>> H =
          Type == TTransformType::ttHelmert ? FitHelmert(Points) : FitProjective(Points);
      if (!H) return std::nullopt;
      return TGeoTransform(Type, *H);
    }
    case TTransformType::ttAffine:
    case TTransformType::ttPolynomial2:
    case TTransformType::ttPolynomial3: {
      const int32_t Order = PolynomialOrder(Type);
      const std::optional<TPolynomial2D> Forward = FitPolynomial(Order, Points.Pixel, Points.Map);
      const std::optional<TPolynomial2D> Backward = FitPolynomial(Order, Points.Map, Points.Pixel);
      if (!Forward || !Backward) return std::nullopt;
      return TGeoTransform(Type, *Forward, *Backward);
    }
    case TTransformType::ttThinPlateSpline: {
      const std::optional<TThinPlateSpline> Forward = FitThinPlateSpline(Points.Pixel, Points.Map);
      const std::optional<TThinPlateSpline> Backward = FitThinPlateSpline(Points.Map, Points.Pixel);
      if (!Forward || !Backward) return std::nullopt;
      return TGeoTransform(*Forward, *Backward);
    }
  }
  return std::nullopt;
}

}  // namespace

TGeoTransform::TGeoTransform(TTransformType Type, const std::array<double, 9>& PixelToMap)
    : FType(Type), FForward(PixelToMap) {
  const Eigen::FullPivLU<TMatrix3> Lu(ToMatrix(PixelToMap));
  if (!Lu.isInvertible()) throw std::invalid_argument("the transform is not invertible");
  FInverse = FromMatrix(Lu.inverse());
}

TGeoTransform::TGeoTransform(TTransformType Type, const TPolynomial2D& PixelToMap,
                             const TPolynomial2D& MapToPixel)
    : FType(Type), FPixelToMap(PixelToMap), FMapToPixel(MapToPixel) {}

TGeoTransform::TGeoTransform(const TThinPlateSpline& PixelToMap, const TThinPlateSpline& MapToPixel)
    : FType(TTransformType::ttThinPlateSpline),
      FSplinePixelToMap(PixelToMap),
      FSplineMapToPixel(MapToPixel) {}

TMapPoint TGeoTransform::PixelToMap(TPointF Pixel) const {
  const TPair R = Apply(FType, FForward, FPixelToMap, FSplinePixelToMap, Pixel.X, Pixel.Y);
  return {R.X, R.Y};
}

TPointF TGeoTransform::MapToPixel(TMapPoint Map) const {
  const TPair R = Apply(FType, FInverse, FMapToPixel, FSplineMapToPixel, Map.X, Map.Y);
  return {R.X, R.Y};
}

std::string TGeoTransform::Formula() const {
  switch (FType) {
    case TTransformType::ttHelmert:
      return "X = X0 + scale*(cos(rotation)*col + sin(rotation)*row), "
             "Y = Y0 + scale*(sin(rotation)*col - cos(rotation)*row)";
    case TTransformType::ttAffine:
      return "X = a0 + a1*col + a2*row, Y = b0 + b1*col + b2*row";
    case TTransformType::ttPolynomial2:
      return "X = a0 + a1*col + a2*row + a3*col^2 + a4*col*row + a5*row^2, "
             "Y = b0 + b1*col + b2*row + b3*col^2 + b4*col*row + b5*row^2";
    case TTransformType::ttPolynomial3:
      return "X = a0 + a1*col + a2*row + a3*col^2 + a4*col*row + a5*row^2 + a6*col^3 + "
             "a7*col^2*row + a8*col*row^2 + a9*row^3, "
             "Y = b0 + b1*col + b2*row + b3*col^2 + b4*col*row + b5*row^2 + b6*col^3 + "
             "b7*col^2*row + b8*col*row^2 + b9*row^3";
    case TTransformType::ttProjective:
      return "X = (h11*col + h12*row + h13) / (h31*col + h32*row + h33), "
             "Y = (h21*col + h22*row + h23) / (h31*col + h32*row + h33)";
    case TTransformType::ttThinPlateSpline:
      return "X = a0 + a1*col + a2*row + sum of wX_i*r_i^2*ln(r_i^2), "
             "Y = b0 + b1*col + b2*row + sum of wY_i*r_i^2*ln(r_i^2), "
             "r_i the distance in pixels from point i, through every point";
  }
  return {};
}

std::vector<TTransformParameter> TGeoTransform::Parameters() const {
  std::vector<TTransformParameter> List;
  if (FType == TTransformType::ttHelmert) {
    List = {{"X0", FForward[2]},
            {"Y0", FForward[5]},
            {"scale", std::hypot(FForward[0], FForward[3])},
            {"rotation", std::atan2(FForward[3], FForward[0]) * 180 / M_PI}};
  } else if (FType == TTransformType::ttProjective) {
    for (size_t I = 0; I < 9; ++I)
      List.push_back({ParameterName('h', 10 * (I / 3 + 1) + I % 3 + 1), FForward[I]});
  } else {
    // A spline shows its affine part only: its weights are as many as its points.
    const bool Spline = FType == TTransformType::ttThinPlateSpline;
    const TPolynomial2D& Poly = Spline ? FSplinePixelToMap.Affine : FPixelToMap;
    if (Spline) List.push_back({"points", static_cast<double>(FSplinePixelToMap.Nodes.size())});
    const int32_t Count = TermCount(Poly.Order);
    const TTerms A = RawCoefficients(Poly, Poly.ForX);
    const TTerms B = RawCoefficients(Poly, Poly.ForY);
    for (size_t K = 0; K < static_cast<size_t>(Count); ++K)
      List.push_back({ParameterName('a', K), A[K]});
    for (size_t K = 0; K < static_cast<size_t>(Count); ++K)
      List.push_back({ParameterName('b', K), B[K]});
  }
  return List;
}

std::optional<std::array<double, 6>> TGeoTransform::AffineCoefficients() const {
  if (FType == TTransformType::ttHelmert)
    return std::array<double, 6>{FForward[2], FForward[0], FForward[1],
                                 FForward[5], FForward[3], FForward[4]};
  if (FType != TTransformType::ttAffine) return std::nullopt;
  const TTerms A = RawCoefficients(FPixelToMap, FPixelToMap.ForX);
  const TTerms B = RawCoefficients(FPixelToMap, FPixelToMap.ForY);
  return std::array<double, 6>{A[0], A[1], A[2], B[0], B[1], B[2]};
}

TFitResult FitTransform(const TControlPointTable& Table) {
  return FitTransform(Table, Table.Transform());
}

TFitResult FitTransform(const TControlPointTable& Table, TTransformType Type) {
  TFitResult Result;
  Result.Residuals.resize(Table.Size());
  const TCorrespondences Points = UsedPoints(Table);
  Result.PointsUsed = static_cast<int32_t>(Points.Pixel.size());
  const int32_t Need = TransformInfo(Type).MinimumPoints;
  if (Result.PointsUsed < Need) {
    Result.NoFitReason = Reason(kNoFitTooFew, Type, Need, Result.PointsUsed);
    return Result;
  }
  std::optional<TGeoTransform> Transform = Fit(Type, Points);
  if (!Transform) {
    Result.NoFitReason = Reason(kNoFitDegenerate, Type);
    return Result;
  }
  double SumSquares = 0;
  for (size_t I = 0; I < Table.Size(); ++I) {
    const TTablePoint& P = Table.At(I);
    if (!P.Map) continue;
    const TPointF At = Transform->MapToPixel(*P.Map);
    TResidual R{At.X - P.Pixel.X, At.Y - P.Pixel.Y, 0};
    R.Length = std::hypot(R.Dx, R.Dy);
    if (!std::isfinite(R.Length)) {
      TFitResult Unstable;
      Unstable.Residuals.resize(Table.Size());
      Unstable.PointsUsed = Result.PointsUsed;
      Unstable.NoFitReason = Reason(kNoFitUnstable, Type);
      return Unstable;
    }
    // A transform through every point meets the enabled ones by construction; what evaluating
    // it there leaves is rounding, which would show as -0.000.
    if (P.Enabled && TransformInfo(Type).Interpolates) R = TResidual{};
    if (P.Enabled) SumSquares += R.Length * R.Length;
    Result.Residuals[I] = R;
  }
  Result.Rms = std::sqrt(SumSquares / Result.PointsUsed);
  Result.Transform = std::move(Transform);
  return Result;
}
