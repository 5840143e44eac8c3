#include "SheetGenerator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <utility>

#include "KavroGraph.h"
#include "SheetDrawing.h"

namespace {

constexpr double kTextStroke = 1.5;
constexpr double kGlyphWidth = 7;
constexpr double kGlyphHeight = 11;
constexpr double kGlyphAdvance = 9;

struct TGlyphStroke {
  double X0, Y0, X1, Y1;  // in the glyph's box, 0 to 1, Y down
};

// Digits as strokes: "1", "4" and a crossed "7" (each with a junction of its own) and "0".
// clang-format off
constexpr TGlyphStroke kGlyphs[][3] = {
  {{0.5, 0, 0.5, 1},   {0.5, 0, 0.2, 0.25}, {0.2, 1, 0.8, 1}},      // 1
  {{0.7, 1, 0.7, 0},   {0.7, 0, 0, 0.7},    {0, 0.7, 1, 0.7}},  // 4
  {{0, 0, 1, 0},       {1, 0, 0.3, 1},      {0.4, 0.55, 0.95, 0.55}},  // 7, crossed
  {{0, 0, 1, 0},       {1, 0, 1, 1},        {1, 1, 0, 1}},      // 0, closed below
};
// clang-format on

double Distance(TPointF A, TPointF B) {
  return std::hypot(A.X - B.X, A.Y - B.Y);
}

constexpr int32_t kCoverSide = 8;
constexpr int32_t kCoverSamples = kCoverSide * kCoverSide;

struct TSampleOffset {
  double X, Y;  // from the pixel's centre
};

// The sample points of a pixel: an 8 by 8 grid, each point moved within its cell so that no two
// share a column or a row of 1/64 pixel. A line along the rows or the columns then covers the
// share of the points it covers of the area to 1/64 of a pixel, not to 1/8.
std::array<TSampleOffset, kCoverSamples> CoverOffsets() {
  std::array<TSampleOffset, kCoverSamples> Offsets{};
  for (int32_t J = 0; J < kCoverSide; ++J)
    for (int32_t I = 0; I < kCoverSide; ++I)
      Offsets[static_cast<size_t>(J * kCoverSide + I)] = {
          (kCoverSide * I + J + 0.5) / kCoverSamples - 0.5,
          (kCoverSide * J + I + 0.5) / kCoverSamples - 0.5};
  return Offsets;
}

const std::array<TSampleOffset, kCoverSamples> kCoverOffsets = CoverOffsets();

// The distance from (X, Y) to the segment A-B.
double DistanceToSegment(double X, double Y, TPointF A, TPointF B) {
  const double Dx = B.X - A.X;
  const double Dy = B.Y - A.Y;
  const double Length2 = Dx * Dx + Dy * Dy;
  const double T =
      Length2 > 0 ? std::clamp(((X - A.X) * Dx + (Y - A.Y) * Dy) / Length2, 0.0, 1.0) : 0;
  return std::hypot(X - (A.X + T * Dx), Y - (A.Y + T * Dy));
}

// The sample points of pixel (X, Y) within Half of the segment A-B, whose centre lies Centre from
// it.
uint64_t CoveredSamples(int32_t X, int32_t Y, TPointF A, TPointF B, double Half, double Centre) {
  constexpr double kCornerReach = 0.7072;  // from a pixel's centre to its corners, and a little
  if (Centre <= Half - kCornerReach) return ~uint64_t{0};
  if (Centre > Half + kCornerReach) return 0;
  uint64_t Covered = 0;
  for (size_t K = 0; K < kCoverOffsets.size(); ++K)
    if (DistanceToSegment(X + kCoverOffsets[K].X, Y + kCoverOffsets[K].Y, A, B) <= Half)
      Covered |= uint64_t{1} << K;
  return Covered;
}

// Positions from From to To (both included) with every Origin + k * Step among them, no two
// farther apart than about kSampleSpacing.
std::vector<double> AlignedSamples(double From, double To, double Origin, double Step) {
  const double Spacing = Step / std::ceil(Step / kSampleSpacing);
  std::vector<double> Samples{From};
  for (double T = Origin + std::ceil((From - Origin) / Spacing) * Spacing; T < To; T += Spacing)
    if (T > From) Samples.push_back(T);
  Samples.push_back(To);
  return Samples;
}

}  // namespace

void StrokeSegment(TDrawing& Drawing, TPointF A, TPointF B, double Width, uint8_t Value) {
  TBitmap& Image = Drawing.Codes;
  const double Half = Width / 2;
  const int32_t X0 = std::max(0, static_cast<int32_t>(std::floor(std::min(A.X, B.X) - Half)));
  const int32_t Y0 = std::max(0, static_cast<int32_t>(std::floor(std::min(A.Y, B.Y) - Half)));
  const int32_t X1 =
      std::min(Image.Width() - 1, static_cast<int32_t>(std::ceil(std::max(A.X, B.X) + Half)));
  const int32_t Y1 =
      std::min(Image.Height() - 1, static_cast<int32_t>(std::ceil(std::max(A.Y, B.Y) + Half)));
  for (int32_t Y = Y0; Y <= Y1; ++Y) {
    uint8_t* Row = Image.ScanLine(Y);
    for (int32_t X = X0; X <= X1; ++X) {
      const double Centre = DistanceToSegment(X, Y, A, B);
      if (Centre <= Half) Row[X] = Value;
      if (Drawing.Cover.empty()) continue;
      uint64_t& Cover = Drawing.Cover[static_cast<size_t>(Y) * Image.Width() + X];
      const uint64_t Covered = CoveredSamples(X, Y, A, B, Half, Centre);
      Cover = Value ? Cover | Covered : Cover & ~Covered;
    }
  }
}

void StrokeSheetPath(TDrawing& Drawing, const TSheetLayout& Layout,
                     const std::vector<TPointF>& Path, double Width) {
  for (size_t K = 1; K < Path.size(); ++K)
    StrokeSegment(Drawing, Layout.ToImage(Path[K - 1].X, Path[K - 1].Y),
                  Layout.ToImage(Path[K].X, Path[K].Y), Width, 1);
}

void DrawGrid(TDrawing& Drawing, const TSheetLayout& Layout, const TSheetShape& Shape) {
  for (int32_t I = 0; I < Layout.Columns(); ++I) {
    std::vector<TPointF> Path;
    for (double V : AlignedSamples(Layout.Top(), Layout.Bottom(), Layout.V(0), Shape.StepY))
      Path.push_back({Layout.U(I), V});
    StrokeSheetPath(Drawing, Layout, Path, Shape.LineWidth);
  }
  for (int32_t J = 0; J < Layout.Rows(); ++J) {
    std::vector<TPointF> Path;
    for (double U : AlignedSamples(Layout.Left(), Layout.Right(), Layout.U(0), Shape.StepX))
      Path.push_back({U, Layout.V(J)});
    StrokeSheetPath(Drawing, Layout, Path, Shape.LineWidth);
  }
}

void DrawNeatline(TDrawing& Drawing, const TSheetLayout& Layout, double Width) {
  std::vector<TPointF> Frame;
  for (double U : AlignedSamples(Layout.Left(), Layout.Right(), 0, kSampleSpacing))
    Frame.push_back({U, Layout.Top()});
  for (double V : AlignedSamples(Layout.Top(), Layout.Bottom(), 0, kSampleSpacing))
    Frame.push_back({Layout.Right(), V});
  for (double U : AlignedSamples(Layout.Left(), Layout.Right(), 0, kSampleSpacing))
    Frame.push_back({Layout.Right() + Layout.Left() - U, Layout.Bottom()});
  for (double V : AlignedSamples(Layout.Top(), Layout.Bottom(), 0, kSampleSpacing))
    Frame.push_back({Layout.Left(), Layout.Bottom() + Layout.Top() - V});
  StrokeSheetPath(Drawing, Layout, Frame, Width);
}

bool KeepsClear(const std::vector<TPointF>& Path, const TSheetLayout& Layout, double Clearance) {
  for (const TPointF& P : Path) {
    // The nearest crossing of the lattice, inside the grid or beyond it.
    const double I = std::round((P.X - Layout.U(0)) / (Layout.U(1) - Layout.U(0)));
    const double J = std::round((Layout.V(0) - P.Y) / (Layout.V(0) - Layout.V(1)));
    if (Distance(P, {Layout.U(0) + I * (Layout.U(1) - Layout.U(0)),
                     Layout.V(0) - J * (Layout.V(0) - Layout.V(1))}) < Clearance)
      return false;
  }
  return true;
}

double LineworkClearance(const TSheetShape& Shape) {
  return std::max(0.12 * std::min(Shape.StepX, Shape.StepY), 5 * Shape.LineWidth + 6);
}

void DrawText(TDrawing& Drawing, const TSheetLayout& Layout, const TSheetShape& Shape,
              TSheetRandom& Random) {
  const double Gap = Shape.LineWidth / 2 + kTextGap;
  for (int32_t J = 0; J < Layout.Rows(); ++J)
    for (int32_t I = 0; I < Layout.Columns(); ++I) {
      if (Random.Uniform(0, 1) > 0.35) continue;
      const int32_t Count = Random.Uniform(0, 1) < 0.5 ? 2 : 3;
      const double Width = (Count - 1) * kGlyphAdvance + kGlyphWidth;
      const double Left =
          Random.Uniform(0, 1) < 0.5 ? Layout.U(I) + Gap : Layout.U(I) - Gap - Width;
      const double Top =
          Random.Uniform(0, 1) < 0.5 ? Layout.V(J) + Gap : Layout.V(J) - Gap - kGlyphHeight;
      for (int32_t K = 0; K < Count; ++K) {
        const auto Glyph = static_cast<size_t>(Random.Uniform(0, std::size(kGlyphs)));
        for (const TGlyphStroke& S : kGlyphs[Glyph]) {
          const double X = Left + K * kGlyphAdvance;
          StrokeSheetPath(Drawing, Layout,
                          {{X + S.X0 * kGlyphWidth, Top + S.Y0 * kGlyphHeight},
                           {X + S.X1 * kGlyphWidth, Top + S.Y1 * kGlyphHeight}},
                          kTextStroke);
        }
      }
    }
}

std::vector<double> InkOf(const TDrawing& Drawing) {
  const TBitmap& Codes = Drawing.Codes;
  std::vector<double> Ink(static_cast<size_t>(Codes.Width()) * Codes.Height());
  for (int32_t Y = 0; Y < Codes.Height(); ++Y)
    for (int32_t X = 0; X < Codes.Width(); ++X) {
      const size_t K = static_cast<size_t>(Y) * Codes.Width() + X;
      Ink[K] = Drawing.Cover.empty() ? Codes.ScanLine(Y)[X]
                                     : std::popcount(Drawing.Cover[K]) / double(kCoverSamples);
    }
  return Ink;
}

std::vector<double> Blurred(const std::vector<double>& Ink, int32_t W, int32_t H) {
  std::vector<double> Out(Ink.size());
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      double Sum = 0;
      double Weights = 0;
      for (int32_t Dy = -1; Dy <= 1; ++Dy)
        for (int32_t Dx = -1; Dx <= 1; ++Dx) {
          if (X + Dx < 0 || Y + Dy < 0 || X + Dx >= W || Y + Dy >= H) continue;
          const double Weight = (2 - std::abs(Dx)) * (2 - std::abs(Dy));
          Sum += Weight * Ink[static_cast<size_t>(Y + Dy) * W + X + Dx];
          Weights += Weight;
        }
      Out[static_cast<size_t>(Y) * W + X] = Sum / Weights;
    }
  return Out;
}

namespace {

// Contours (wavy, thin) and roads (straight, thicker) across the sheet inside the neatline, each
// drawn at the first of a few random placements that keeps clear of the crossings.
void DrawLinework(TDrawing& Drawing, const TSheetLayout& Layout, const TSheetShape& Shape,
                  TSheetRandom& Random) {
  const double Clearance = LineworkClearance(Shape);
  auto Inside = [&](TPointF P) {
    return P.X > Layout.Left() && P.X < Layout.Right() && P.Y > Layout.Top() &&
           P.Y < Layout.Bottom();
  };
  for (int32_t Kind = 0; Kind < 5; ++Kind) {
    const bool Road = Kind >= 3;
    for (int32_t Try = 0; Try < 200; ++Try) {
      const double Centre = Random.Uniform(Layout.Top(), Layout.Bottom());
      const double Amplitude = Road ? 0 : Random.Uniform(10, 0.4 * Shape.StepY);
      const double Period = Random.Uniform(1.5, 4) * Shape.StepX;
      const double Phase = Random.Uniform(0, 2 * std::numbers::pi);
      const double Slope = Road ? Random.Uniform(-0.8, 0.8) : Random.Uniform(-0.15, 0.15);
      std::vector<TPointF> Path;
      for (double U = Layout.Left(); U <= Layout.Right(); U += kSampleSpacing / 2) {
        const TPointF P{U, Centre + Slope * U +
                               Amplitude * std::sin(U * 2 * std::numbers::pi / Period + Phase)};
        if (Inside(P)) Path.push_back(P);
      }
      if (Path.size() < 10 || !KeepsClear(Path, Layout, Clearance)) continue;
      StrokeSheetPath(Drawing, Layout, Path, Road ? 3 : 1.5);
      break;
    }
  }
}

// The paper's gray at (X, Y): darkening towards the right edge, and for a worn scan with
// blotches some hundred pixels across.
double PaperAt(int32_t X, int32_t Y, int32_t W, bool Worn) {
  const double Paper = 240 - 50.0 * X / W;
  if (!Worn) return Paper;
  return Paper - 10 * (1 + std::sin(X / 37.0) * std::cos(Y / 53.0 + 1.3));
}

// The scan of the drawing: its ink blurred, with noise, on paper darkening to the right; a worn
// one as TSheetShape says. Image becomes the scan.
void RenderGray(const TDrawing& Drawing, TBitmap& Image, bool Worn, TSheetRandom& Random) {
  const int32_t W = Drawing.Codes.Width();
  const int32_t H = Drawing.Codes.Height();
  const std::vector<double> Ink = Blurred(InkOf(Drawing), W, H);
  const double Noise = Worn ? 24 : 12;
  TPalette Grays;
  for (int32_t Level = 0; Level < 256; ++Level) {
    const auto L = static_cast<uint8_t>(Level);
    Grays.push_back({L, L, L});
  }
  Image = TBitmap(W, H, TPixelFormat::pf8bit);
  Image.SetPalette(Grays);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      const double Paper = PaperAt(X, Y, W, Worn);
      const double Value = Paper - (Paper - 35) * Ink[static_cast<size_t>(Y) * W + X] +
                           Random.Uniform(-Noise, Noise);
      Image.ScanLine(Y)[X] = static_cast<uint8_t>(std::clamp(std::lround(Value), 0L, 255L));
    }
  if (Worn) DecodeJpeg(EncodeJpeg(Image, true), Image, TJpegPixelFormat::jf8Bit, true);
}

// Cuts a gap across one arm of the crossing at Pixel: east, north, west or south, a sixth to a
// third of a step from it.
void CutArmNear(TDrawing& Drawing, const TSheetLayout& Layout, const TSheetShape& Shape, int32_t I,
                int32_t J, TSheetRandom& Random) {
  const auto Arm = static_cast<int32_t>(Random.Uniform(0, 4));
  const double Share = Random.Uniform(1 / 6.0, 1 / 3.0);
  const double U = Layout.U(I) + (Arm == 0 ? 1 : Arm == 2 ? -1 : 0) * Share * Shape.StepX;
  const double V = Layout.V(J) + (Arm == 1 ? -1 : Arm == 3 ? 1 : 0) * Share * Shape.StepY;
  const TPointF At = Layout.ToImage(U, V);
  StrokeSegment(Drawing, At, At, 2 * Shape.LineWidth + 4, 0);
}

}  // namespace

TSheet DrawSheet(const TSheetShape& Shape) {
  const TSheetLayout Layout(Shape);
  TSheetRandom Random(Shape.Seed);
  TSheet Sheet;
  TDrawing Drawing{TBitmap(Shape.Width, Shape.Height, TPixelFormat::pf8bit), {}};
  Drawing.Codes.SetPalette({{255, 255, 255}, {0, 0, 0}});
  if (Shape.AreaCoverage) Drawing.Cover.resize(static_cast<size_t>(Shape.Width) * Shape.Height);
  DrawGrid(Drawing, Layout, Shape);
  DrawNeatline(Drawing, Layout, Shape.LineWidth + 1);
  if (Shape.Clutter) {
    DrawLinework(Drawing, Layout, Shape, Random);
    DrawText(Drawing, Layout, Shape, Random);
  }
  for (int32_t J = 0; J < Layout.Rows(); ++J)
    for (int32_t I = 0; I < Layout.Columns(); ++I) {
      TSheetCrossing Crossing{I, J, Layout.ToImage(Layout.U(I), Layout.V(J)), false};
      if (Shape.GapRate > 0 && Random.Uniform(0, 1) < Shape.GapRate) {
        // The crossing and the ends of its arms cut out.
        Crossing.Erased = true;
        StrokeSegment(Drawing, Crossing.Pixel, Crossing.Pixel, 2 * Shape.LineWidth + 16, 0);
      }
      if (Shape.GapRate > 0 && I + 1 < Layout.Columns() && Random.Uniform(0, 1) < Shape.GapRate) {
        // A break in the grid line halfway to the next crossing east.
        const TPointF Halfway = Layout.ToImage(Layout.U(I) + Shape.StepX / 2, Layout.V(J));
        StrokeSegment(Drawing, Halfway, Halfway, 2 * Shape.LineWidth + 4, 0);
      }
      if (Shape.NearGapRate > 0 && !Crossing.Erased && Random.Uniform(0, 1) < Shape.NearGapRate)
        CutArmNear(Drawing, Layout, Shape, I, J, Random);
      Sheet.Crossings.push_back(Crossing);
    }
  if (Shape.Gray)
    RenderGray(Drawing, Sheet.Image, Shape.Worn, Random);
  else
    Sheet.Image = std::move(Drawing.Codes);
  return Sheet;
}

TBitmap CodesToOneBit(const TBitmap& Codes) {
  TBitmap Bits(Codes.Width(), Codes.Height(), TPixelFormat::pf1bit);
  Bits.SetPalette({Codes.Palette()[0], Codes.Palette()[1]});
  for (int32_t Y = 0; Y < Codes.Height(); ++Y)
    for (int32_t X = 0; X < Codes.Width(); ++X)
      SetPaletteIndex(Bits.ScanLine(Y), X, 1, Codes.ScanLine(Y)[X]);
  return Bits;
}
