/*
 * Rasterises exact line geometry: a shape becomes two or three strokes, and a pixel becomes line
 * when at least half of its sample points fall in a stroke or in the join. A cheap distance test
 * skips pixels far from the figure before the sampling starts. One engine seeded from the shape
 * serves first the ragged edges and then the speckle, so the edges don't depend on the speckle
 * rate. Random shapes draw from the caller's engine instead and store a seed of their own, so a
 * shape alone is enough to draw its image again.
 */
#include "CrossingGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int32_t kSamplesPerAxis = 8;
// Ragged edges: one random offset per pixel of length, interpolated in between.
constexpr int32_t kRaggedHalfLength = 200;

struct TStroke {
  double OriginX;
  double OriginY;
  double Ux;  // unit direction
  double Uy;
  bool Ray;  // true: only the half t >= 0
  double HalfWidth;
  std::vector<double> LeftEdge;  // offsets per unit of t, indexed from -kRaggedHalfLength
  std::vector<double> RightEdge;
};

double EdgeOffset(const std::vector<double>& Edge, double T) {
  if (Edge.empty()) return 0;
  // Entry 200 belongs to t = 0, so t = 2.25 mixes 0.75 of entry 202 with 0.25 of entry 203.
  // Clamping to 399 keeps Index + 1 within the 401 entries; beyond the table the offset stays
  // constant.
  const double Position = std::clamp(T + kRaggedHalfLength, 0.0, 2.0 * kRaggedHalfLength - 1);
  const auto Index = static_cast<size_t>(Position);
  const double Fraction = Position - static_cast<double>(Index);
  return Edge[Index] * (1 - Fraction) + Edge[Index + 1] * Fraction;
}

// Signed distance outside the stroke's band ignoring the ragged edges (negative inside).
double OutsideDistance(const TStroke& S, double X, double Y) {
  const double Vx = X - S.OriginX;
  const double Vy = Y - S.OriginY;
  const double T = Vx * S.Ux + Vy * S.Uy;
  const double D = -Vx * S.Uy + Vy * S.Ux;
  const double Across = std::abs(D) - S.HalfWidth;
  // Behind a ray's origin -T counts as well. The larger of the two never exceeds the true distance
  // to the band, so it can't make Covered skip a pixel too early.
  return S.Ray ? std::max(Across, -T) : Across;
}

bool Inside(const TStroke& S, double X, double Y) {
  const double Vx = X - S.OriginX;
  const double Vy = Y - S.OriginY;
  const double T = Vx * S.Ux + Vy * S.Uy;
  if (S.Ray && T < 0) return false;
  const double D = -Vx * S.Uy + Vy * S.Ux;
  // Each side has its own offset, so the width varies by up to twice the ragged amplitude.
  return D <= S.HalfWidth + EdgeOffset(S.LeftEdge, T) &&
         -D <= S.HalfWidth + EdgeOffset(S.RightEdge, T);
}

std::vector<double> RaggedTable(double Amplitude, std::mt19937& Random) {
  // An empty table means no offset in EdgeOffset and no numbers taken from the engine.
  if (Amplitude <= 0) return {};
  std::uniform_real_distribution<double> Offset(-Amplitude, Amplitude);
  std::vector<double> Table(2 * kRaggedHalfLength + 1);
  for (double& Value : Table) Value = Offset(Random);
  return Table;
}

TStroke MakeStroke(const TCrossingShape& Shape, double Degrees, bool Ray, std::mt19937& Random) {
  const double Radians = Degrees * std::numbers::pi / 180;
  TStroke S{Shape.CentreX,
            Shape.CentreY,
            std::cos(Radians),
            std::sin(Radians),
            Ray,
            Shape.Width / 2,
            {},
            {}};
  S.LeftEdge = RaggedTable(Shape.RaggedEdge, Random);
  S.RightEdge = RaggedTable(Shape.RaggedEdge, Random);
  return S;
}

std::vector<TStroke> MakeStrokes(const TCrossingShape& Shape, std::mt19937& Random) {
  std::vector<TStroke> Strokes;
  switch (Shape.Kind) {
    case TCrossingKind::X:
      Strokes.push_back(MakeStroke(Shape, Shape.Turn, false, Random));
      Strokes.push_back(MakeStroke(Shape, Shape.Turn + Shape.Angle, false, Random));
      break;
    case TCrossingKind::T:
      Strokes.push_back(MakeStroke(Shape, Shape.Turn, false, Random));
      Strokes.push_back(MakeStroke(Shape, Shape.Turn + Shape.Angle, true, Random));
      break;
    case TCrossingKind::Y:
      Strokes.push_back(MakeStroke(Shape, Shape.Turn, true, Random));
      // With Turn 0 and Angle 30 the stem points to 0 degrees and the branches to 210 and 150, 30
      // either side of the stem's extension at 180.
      Strokes.push_back(MakeStroke(Shape, Shape.Turn + 180 + Shape.Angle, true, Random));
      Strokes.push_back(MakeStroke(Shape, Shape.Turn + 180 - Shape.Angle, true, Random));
      break;
  }
  return Strokes;
}

// The join: a disc of the line's width at the junction fills the notches between ray ends.
bool InJoin(const TCrossingShape& Shape, double X, double Y) {
  return Shape.Kind != TCrossingKind::X &&
         std::hypot(X - Shape.CentreX, Y - Shape.CentreY) <= Shape.Width / 2;
}

bool Covered(const TCrossingShape& Shape, const std::vector<TStroke>& Strokes, int32_t Px,
             int32_t Py) {
  // A pixel farther than its half diagonal plus the ragged margin from every stroke is background.
  const double Margin = 0.75 + Shape.RaggedEdge;
  // The join disc gives the starting value, since it reaches past the ray ends.
  double Nearest = std::hypot(Px - Shape.CentreX, Py - Shape.CentreY) - Shape.Width / 2;
  for (const TStroke& S : Strokes) Nearest = std::min(Nearest, OutsideDistance(S, Px, Py));
  if (Nearest > Margin) return false;
  int32_t Hits = 0;
  for (int32_t J = 0; J < kSamplesPerAxis; ++J)
    for (int32_t I = 0; I < kSamplesPerAxis; ++I) {
      const double X = Px - 0.5 + (I + 0.5) / kSamplesPerAxis;
      const double Y = Py - 0.5 + (J + 0.5) / kSamplesPerAxis;
      bool In = InJoin(Shape, X, Y);
      for (size_t K = 0; K < Strokes.size() && !In; ++K) In = Inside(Strokes[K], X, Y);
      Hits += In ? 1 : 0;
    }
  // Exactly half, 32 of 64, counts as line: a vertical line of width 1 centred at x = 25.5 fills
  // columns 25 and 26, two pixels wide.
  return 2 * Hits >= kSamplesPerAxis * kSamplesPerAxis;
}

}  // namespace

TBitmap DrawCrossing(const TCrossingShape& Shape) {
  std::mt19937 Random(Shape.Seed);
  const std::vector<TStroke> Strokes = MakeStrokes(Shape, Random);
  TBitmap Image(Shape.ImageWidth, Shape.ImageHeight, TPixelFormat::pf8bit);
  Image.SetPalette({{255, 255, 255}, {0, 0, 0}});
  std::bernoulli_distribution Flip(Shape.SpeckleRate);
  for (int32_t Y = 0; Y < Image.Height(); ++Y) {
    uint8_t* Row = Image.ScanLine(Y);
    for (int32_t X = 0; X < Image.Width(); ++X) {
      bool Line = Covered(Shape, Strokes, X, Y);
      if (Shape.SpeckleRate > 0 && Flip(Random)) Line = !Line;
      Row[X] = Line ? 1 : 0;
    }
  }
  return Image;
}

TCrossingShape RandomCrossingShape(TCrossingKind Kind, double Width, double Angle,
                                   std::mt19937& Random) {
  std::uniform_real_distribution<double> Turn(0, 360);
  std::uniform_real_distribution<double> Offset(-0.5, 0.5);
  TCrossingShape Shape;
  Shape.Kind = Kind;
  Shape.Width = Width;
  Shape.Angle = Angle;
  Shape.Turn = Turn(Random);
  // The division is whole: 50 gives 25, and the offset puts the junction between 24.5 and 25.5.
  Shape.CentreX = Shape.ImageWidth / 2 + Offset(Random);
  Shape.CentreY = Shape.ImageHeight / 2 + Offset(Random);
  Shape.Seed = static_cast<uint32_t>(Random());
  return Shape;
}

const char* CrossingKindName(TCrossingKind Kind) {
  switch (Kind) {
    case TCrossingKind::X:
      return "X";
    case TCrossingKind::T:
      return "T";
    case TCrossingKind::Y:
      return "Y";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "?";
}
