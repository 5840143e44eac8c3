#include "InkCrossingFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "RefinementGeometry.h"

namespace {

// Pixels of a line left out on either side of the crossing, where the other line's ink lies.
constexpr double kClear = 6;
// Ink within a line's half width and kBandMargin of its centre line is centred on it, and at
// least within kMinBand. The width is measured from the ink within kWidthBand of the centre line
// over the flanks' density from there to kWidthFlank.
constexpr double kBandMargin = 1;
constexpr double kMinBand = 2;
constexpr double kWidthBand = 6;
constexpr double kWidthFlank = 11;
// A line stands out where the ink within kCore of its centre line is denser than the ink from
// kFlankFrom to kFlankTo beside it by kContrast of what the specks leave uncovered there.
constexpr double kCore = 1;
constexpr double kFlankFrom = 4;
constexpr double kFlankTo = 8;
constexpr double kContrast = 0.5;
// The crossing itself has ink when the core within kCentre of it along each line is at least
// halfway from the flanks' density to the arms' core density.
constexpr double kCentre = 3;
// A line's centring stops after this many rounds, or when it moves less than kSettled.
constexpr int32_t kRounds = 30;
constexpr double kSettled = 0.002;
// A line is searched for at most this slope off its expected direction.
constexpr double kMaxSlope = 0.1;
// On a gray scan, a line is centred on the gray within kGrayMargin beyond the raster's band (the
// blur of the scan spreads its ink about a pixel wider), and the paper measured from there to
// kPaperFlank beyond, from at least kMinPaperPixels background pixels.
constexpr double kGrayMargin = 1;
constexpr double kPaperFlank = 4;
constexpr double kMinPaperPixels = 20;

// A line in a frame around a point: T along the line's expected direction U, S across it along
// the normal N; the line is S = Offset + Slope * T.
struct TFrame {
  TPointF Origin;
  TPointF U;
  TPointF N;
};

struct TInkLine {
  double Offset = 0;
  double Slope = 0;
  double At(double T) const { return Offset + Slope * T; }
};

// The sums of a weighted least-squares fit of a line S = Offset + Slope * T.
struct TLineSums {
  double W = 0, St = 0, Ss = 0, Stt = 0, Sts = 0;
  void Add(double T, double S, double Weight = 1) {
    W += Weight;
    St += Weight * T;
    Ss += Weight * S;
    Stt += Weight * T * T;
    Sts += Weight * T * S;
  }
};

enum class TCentring { Moving, Settled, Failed };

// Moves Line to the fit of Sums, one round of a centring: Failed when the sums fit no line or
// it turns too far, Settled when it moved less than kSettled.
TCentring MoveToFit(const TLineSums& Sums, double Reach, TInkLine& Line) {
  const double Det = Sums.W * Sums.Stt - Sums.St * Sums.St;
  if (!(Det > 0)) return TCentring::Failed;
  const TInkLine Next{(Sums.Stt * Sums.Ss - Sums.St * Sums.Sts) / Det,
                      (Sums.W * Sums.Sts - Sums.St * Sums.Ss) / Det};
  const double Move =
      std::abs(Next.Offset - Line.Offset) + Reach * std::abs(Next.Slope - Line.Slope);
  Line = Next;
  if (std::abs(Line.Slope) > kMaxSlope) return TCentring::Failed;
  return Move < kSettled ? TCentring::Settled : TCentring::Moving;
}

TFrame FrameAt(TPointF Origin, TPointF Direction) {
  const TPointF U = Normalised(Direction);
  return {Origin, U, {-U.Y, U.X}};
}

// A point of Line and its direction, in raster coordinates.
TPointF PointOf(const TFrame& Frame, const TInkLine& Line) {
  return {Frame.Origin.X + Line.Offset * Frame.N.X, Frame.Origin.Y + Line.Offset * Frame.N.Y};
}

TPointF DirectionOf(const TFrame& Frame, const TInkLine& Line) {
  return {Frame.U.X + Line.Slope * Frame.N.X, Frame.U.Y + Line.Slope * Frame.N.Y};
}

bool IsInk(const TBitmap& Raster, int32_t X, int32_t Y) {
  return IsOn(Raster.ScanLine(Y)[X]);
}

// Calls Visit(T, S, X, Y) for every raster pixel (X, Y) of the frame's rectangle: T from -Reach
// to Reach, S from SFrom to STo (each a pixel wider: callers test their own bounds). The pixels
// are walked across the line, one raster column (or row, for a line closer to the columns) after
// the other, so that only the rectangle's pixels are visited.
template <typename TVisit>
void ForEachPosition(const TBitmap& Raster, const TFrame& Frame, double Reach, double SFrom,
                     double STo, TVisit Visit) {
  Reach += 1;
  SFrom -= 1;
  STo += 1;
  const bool ByColumn = std::abs(Frame.U.X) >= std::abs(Frame.U.Y);
  auto Outer = [ByColumn](TPointF P) { return ByColumn ? P.X : P.Y; };
  auto Inner = [ByColumn](TPointF P) { return ByColumn ? P.Y : P.X; };
  const int32_t OuterSize = ByColumn ? Raster.Width() : Raster.Height();
  const int32_t InnerSize = ByColumn ? Raster.Height() : Raster.Width();
  double Low = Outer(Frame.Origin);
  double High = Low;
  for (const double T : {-Reach, Reach})
    for (const double S : {SFrom, STo}) {
      const double Corner = Outer(Frame.Origin) + T * Outer(Frame.U) + S * Outer(Frame.N);
      Low = std::min(Low, Corner);
      High = std::max(High, Corner);
    }
  const int32_t From = std::max(0, static_cast<int32_t>(std::ceil(Low)));
  const int32_t To = std::min(OuterSize - 1, static_cast<int32_t>(std::floor(High)));
  for (int32_t A = From; A <= To; ++A) {
    // Along the column, T and S are Base + Rate * B for the inner coordinate B: each bounds B.
    double BLow = 0;
    double BHigh = InnerSize - 1;
    auto Clip = [&](TPointF Axis, double VLow, double VHigh) {
      const double Base =
          (A - Outer(Frame.Origin)) * Outer(Axis) - Inner(Frame.Origin) * Inner(Axis);
      const double Rate = Inner(Axis);
      if (std::abs(Rate) < 1e-9) {
        if (Base < VLow || Base > VHigh) BHigh = -1;
        return;
      }
      const double B0 = (VLow - Base) / Rate;
      const double B1 = (VHigh - Base) / Rate;
      BLow = std::max(BLow, std::min(B0, B1));
      BHigh = std::min(BHigh, std::max(B0, B1));
    };
    Clip(Frame.U, -Reach, Reach);
    Clip(Frame.N, SFrom, STo);
    for (auto B = static_cast<int32_t>(std::ceil(BLow)); B <= BHigh; ++B) {
      const int32_t X = ByColumn ? A : B;
      const int32_t Y = ByColumn ? B : A;
      const TPointF D{X - Frame.Origin.X, Y - Frame.Origin.Y};
      Visit(Dot(D, Frame.U), Dot(D, Frame.N), X, Y);
    }
  }
}

// Calls Visit(T, S, Ink) for the pixels ForEachPosition visits.
template <typename TVisit>
void ForEachPixel(const TBitmap& Raster, const TFrame& Frame, double Reach, double SFrom,
                  double STo, TVisit Visit) {
  ForEachPosition(Raster, Frame, Reach, SFrom, STo, [&](double T, double S, int32_t X, int32_t Y) {
    Visit(T, S, IsInk(Raster, X, Y));
  });
}

// Calls Visit(T, S, X, Y) for the pixels of the frame within Across of Line, out to Reach along
// it.
template <typename TVisit>
void ForEachPositionNear(const TBitmap& Raster, const TFrame& Frame, const TInkLine& Line,
                         double Reach, double Across, TVisit Visit) {
  const double Spread = std::abs(Line.Slope) * Reach + Across;
  ForEachPosition(Raster, Frame, Reach, Line.Offset - Spread, Line.Offset + Spread, Visit);
}

// Calls Visit(T, S, Ink) for the pixels of the frame within Across of Line, out to Reach along it.
template <typename TVisit>
void ForEachPixelNear(const TBitmap& Raster, const TFrame& Frame, const TInkLine& Line,
                      double Reach, double Across, TVisit Visit) {
  const double Spread = std::abs(Line.Slope) * Reach + Across;
  ForEachPixel(Raster, Frame, Reach, Line.Offset - Spread, Line.Offset + Spread, Visit);
}

bool OnArm(double T, double Reach) {
  return std::abs(T) >= kClear && std::abs(T) <= Reach;
}

// The offset within Search of the frame's origin where the ink along U runs densest over a band
// three pixels wide, on both sides of the origin out to Reach.
double DensestOffset(const TBitmap& Raster, const TFrame& Frame, double Search, double Reach) {
  const auto Bins = static_cast<int32_t>(std::ceil(Search)) + 1;
  std::vector<std::array<double, 2>> Counts(2 * static_cast<size_t>(Bins) + 1);  // ink, all
  ForEachPixel(Raster, Frame, Reach, -Bins - 0.5, Bins + 0.5, [&](double T, double S, bool Ink) {
    const auto Bin = static_cast<int32_t>(std::lround(S));
    if (!OnArm(T, Reach) || std::abs(Bin) > Bins) return;
    Counts[static_cast<size_t>(Bin + Bins)][0] += Ink;
    Counts[static_cast<size_t>(Bin + Bins)][1] += 1;
  });
  double Best = 0;
  double BestDensity = -1;
  for (int32_t Bin = -Bins + 1; Bin <= Bins - 1; ++Bin) {
    double Ink = 0;
    double All = 0;
    for (int32_t K = Bin - 1; K <= Bin + 1; ++K) {
      Ink += Counts[static_cast<size_t>(K + Bins)][0];
      All += Counts[static_cast<size_t>(K + Bins)][1];
    }
    if (All > 0 && std::abs(Bin) <= Search && Ink / All > BestDensity) {
      BestDensity = Ink / All;
      Best = Bin;
    }
  }
  return Best;
}

// The band within which the ink of the line near Line is centred: the line's width, measured on
// each arm as the ink within kWidthBand of Line beyond what the flanks' density would put there,
// and taken from the narrower arm. Among dense specks a blot beside an arm adds to its measure
// (and a wider band takes in more specks, which make the centring noisy); no arm makes the line
// look narrower than it is.
double InkBand(const TBitmap& Raster, const TFrame& Frame, double Reach, const TInkLine& Line) {
  std::array<double, 2> Ink{}, All{}, FlankInk{}, FlankAll{};  // per arm
  ForEachPixelNear(Raster, Frame, Line, Reach, kWidthFlank, [&](double T, double S, bool IsInk) {
    if (!OnArm(T, Reach)) return;
    const double Across = std::abs(S - Line.At(T));
    const size_t Arm = T > 0;
    if (Across <= kWidthBand) {
      Ink[Arm] += IsInk;
      All[Arm] += 1;
    } else if (Across <= kWidthFlank) {
      FlankInk[Arm] += IsInk;
      FlankAll[Arm] += 1;
    }
  });
  double Width = 2 * kWidthBand;
  for (size_t Arm = 0; Arm < 2; ++Arm) {
    const double Length = All[Arm] / (2 * kWidthBand);
    const double Flank = FlankAll[Arm] > 0 ? FlankInk[Arm] / FlankAll[Arm] : 0;
    if (Length <= 0 || Flank >= 1) return kMinBand;
    Width = std::min(Width, (Ink[Arm] / Length - 2 * kWidthBand * Flank) / (1 - Flank));
  }
  return std::max(kMinBand, Width / 2 + kBandMargin);
}

// Centres Line on the ink within Band of it along both arms: a straight line fitted by least
// squares to those pixels, again until it settles. The specks within the band pull it towards
// where it is, as much from either side, so where it settles the line's own ink is centred.
// False when it does not settle or turns too far.
bool CentreOnInk(const TBitmap& Raster, const TFrame& Frame, double Reach, double Band,
                 TInkLine& Line) {
  for (int32_t Round = 0; Round < kRounds; ++Round) {
    TLineSums Sums;
    ForEachPixelNear(Raster, Frame, Line, Reach, Band, [&](double T, double S, bool Ink) {
      if (!Ink || !OnArm(T, Reach) || std::abs(S - Line.At(T)) > Band) return;
      Sums.Add(T, S);
    });
    if (Sums.W < 4) return false;
    const TCentring Step = MoveToFit(Sums, Reach, Line);
    if (Step != TCentring::Moving) return Step == TCentring::Settled;
  }
  return false;
}

// The paper's gray around a line of the gray scan: a plane in the frame's T and S, so that paper
// darkening across the sheet and blotches a few times the line's width leave no slope across it.
struct TPaper {
  double Level = 0;
  double AlongT = 0;
  double AlongS = 0;
  double At(double T, double S) const { return Level + AlongT * T + AlongS * S; }
};

// The paper fitted by least squares to the background pixels of Raster from Band to
// Band + kPaperFlank beside Line on both arms; nothing with too few of them.
std::optional<TPaper> PaperBeside(const TBitmap& Raster, const TBitmap& Gray, const TFrame& Frame,
                                  double Reach, double Band, const TInkLine& Line) {
  // The normal equations of Level + AlongT * T + AlongS * (S - Line.At(T)) against the gray.
  std::array<std::array<double, 4>, 3> Sums{};
  double N = 0;
  ForEachPositionNear(Raster, Frame, Line, Reach, Band + kPaperFlank,
                      [&](double T, double S, int32_t X, int32_t Y) {
                        const double Across = S - Line.At(T);
                        if (!OnArm(T, Reach) || std::abs(Across) < Band ||
                            std::abs(Across) > Band + kPaperFlank || IsInk(Raster, X, Y))
                          return;
                        const std::array<double, 3> Row{1, T, Across};
                        const double Value = Gray.ScanLine(Y)[X];
                        for (size_t I = 0; I < 3; ++I) {
                          for (size_t J = 0; J < 3; ++J) Sums[I][J] += Row[I] * Row[J];
                          Sums[I][3] += Row[I] * Value;
                        }
                        N += 1;
                      });
  if (N < kMinPaperPixels) return std::nullopt;
  // Gaussian elimination with partial pivoting on the 3 by 4 system.
  for (size_t Col = 0; Col < 3; ++Col) {
    size_t Pivot = Col;
    for (size_t Row = Col + 1; Row < 3; ++Row)
      if (std::abs(Sums[Row][Col]) > std::abs(Sums[Pivot][Col])) Pivot = Row;
    std::swap(Sums[Col], Sums[Pivot]);
    if (std::abs(Sums[Col][Col]) < 1e-9) return std::nullopt;
    for (size_t Row = 0; Row < 3; ++Row) {
      if (Row == Col) continue;
      const double Factor = Sums[Row][Col] / Sums[Col][Col];
      for (size_t K = Col; K < 4; ++K) Sums[Row][K] -= Factor * Sums[Col][K];
    }
  }
  const double Slope = Sums[2][3] / Sums[2][2];
  // Back from S - Line.At(T) to the frame's S.
  const double AlongT = Sums[1][3] / Sums[1][1] - Slope * Line.Slope;
  return TPaper{Sums[0][3] / Sums[0][0] - Slope * Line.Offset, AlongT, Slope};
}

// Centres Line on the gray scan's ink within Band of it along both arms, as CentreOnInk does on
// the raster, but with each pixel weighted by how much darker than the paper it is: the share of
// it the line covers, blurred, so that the line's centre comes out to a fraction of a pixel even
// where it runs along the rows or the columns. The paper is measured once, beside the line as
// given. False when there is too little paper beside it to measure, or the line does not settle
// or turns too far.
bool CentreOnGray(const TBitmap& Raster, const TBitmap& Gray, const TFrame& Frame, double Reach,
                  double Band, TInkLine& Line) {
  const std::optional<TPaper> Paper = PaperBeside(Raster, Gray, Frame, Reach, Band, Line);
  if (!Paper) return false;
  for (int32_t Round = 0; Round < kRounds; ++Round) {
    TLineSums Sums;
    ForEachPositionNear(Raster, Frame, Line, Reach, Band,
                        [&](double T, double S, int32_t X, int32_t Y) {
                          if (!OnArm(T, Reach) || std::abs(S - Line.At(T)) > Band) return;
                          Sums.Add(T, S, std::max(0.0, Paper->At(T, S) - Gray.ScanLine(Y)[X]));
                        });
    const TCentring Step = MoveToFit(Sums, Reach, Line);
    if (Step != TCentring::Moving) return Step == TCentring::Settled;
  }
  return false;
}

// Ink densities around a fitted line: its core on each arm, the flanks beside the arms, and the
// core at the crossing.
struct TInkDensities {
  std::array<double, 2> Core{};
  double Flank = 0;
  double Centre = 0;
};

TInkDensities Densities(const TBitmap& Raster, const TFrame& Frame, double Reach,
                        const TInkLine& Line) {
  std::array<std::array<double, 2>, 2> Core{};  // per arm: ink, all
  std::array<double, 2> Flank{};
  std::array<double, 2> Centre{};
  ForEachPixelNear(Raster, Frame, Line, Reach, kFlankTo, [&](double T, double S, bool Ink) {
    const double Across = std::abs(S - Line.At(T));
    if (std::abs(T) <= kCentre && Across <= kCore) {
      Centre[0] += Ink;
      Centre[1] += 1;
    }
    if (!OnArm(T, Reach)) return;
    if (Across <= kCore) {
      Core[T > 0][0] += Ink;
      Core[T > 0][1] += 1;
    } else if (Across >= kFlankFrom && Across <= kFlankTo) {
      Flank[0] += Ink;
      Flank[1] += 1;
    }
  });
  auto Ratio = [](const std::array<double, 2>& C) { return C[1] > 0 ? C[0] / C[1] : 0; };
  return {{Ratio(Core[0]), Ratio(Core[1])}, Ratio(Flank), Ratio(Centre)};
}

// Whether a fitted line stands out from the specks on both arms and has ink at the crossing.
bool StandsOut(const TInkDensities& D) {
  const double Needed = D.Flank + kContrast * (1 - D.Flank);
  if (D.Core[0] < Needed || D.Core[1] < Needed) return false;
  const double ArmCore = std::min(D.Core[0], D.Core[1]);
  return D.Centre >= (D.Flank + ArmCore) / 2;
}

// Where the two fitted lines cross, in raster coordinates.
std::optional<TPointF> Cross(const TFrame& A, const TInkLine& LineA, const TFrame& B,
                             const TInkLine& LineB) {
  const TPointF P = PointOf(A, LineA);
  const TPointF Q = PointOf(B, LineB);
  const TPointF U = DirectionOf(A, LineA);
  const TPointF V = DirectionOf(B, LineB);
  const double Det = U.X * V.Y - U.Y * V.X;
  if (std::abs(Det) < 0.1) return std::nullopt;
  const double K = ((Q.X - P.X) * V.Y - (Q.Y - P.Y) * V.X) / Det;
  return TPointF{P.X + K * U.X, P.Y + K * U.Y};
}

}  // namespace

std::optional<TPointF> FitCrossingToInk(const TBitmap& Raster, const TInkCrossingSearch& Search,
                                        const TBitmap* Gray) {
  if (Raster.Empty() || !(Search.Reach > kClear)) return std::nullopt;
  // The lines found near the guess, then fitted again around the crossing they give, clear of
  // the other line there.
  std::array<TFrame, 2> Frames{FrameAt(Search.Guess, Search.DirectionA),
                               FrameAt(Search.Guess, Search.DirectionB)};
  std::array<TInkLine, 2> Lines;
  std::array<double, 2> Bands{};
  std::optional<TPointF> Crossing;
  for (int32_t Pass = 0; Pass < 2; ++Pass) {
    if (Crossing)
      for (size_t K = 0; K < 2; ++K) {
        Frames[K] = FrameAt(*Crossing, DirectionOf(Frames[K], Lines[K]));
        Lines[K] = {};
      }
    for (size_t K = 0; K < 2; ++K) {
      if (!Crossing) {
        Lines[K].Offset = DensestOffset(Raster, Frames[K], Search.Search, Search.Reach);
        Bands[K] = InkBand(Raster, Frames[K], Search.Reach, Lines[K]);
      }
      if (!CentreOnInk(Raster, Frames[K], Search.Reach, Bands[K], Lines[K])) return std::nullopt;
    }
    Crossing = Cross(Frames[0], Lines[0], Frames[1], Lines[1]);
    if (!Crossing) return std::nullopt;
  }
  if (std::hypot(Crossing->X - Search.Guess.X, Crossing->Y - Search.Guess.Y) > Search.Search)
    return std::nullopt;
  for (size_t K = 0; K < 2; ++K)
    if (!StandsOut(Densities(Raster, Frames[K], Search.Reach, Lines[K]))) return std::nullopt;
  if (!Gray) return Crossing;
  // Each line centred again on the gray, from where the raster put it; a line the gray cannot
  // centre stays there.
  for (size_t K = 0; K < 2; ++K) {
    TInkLine Centred = Lines[K];
    if (CentreOnGray(Raster, *Gray, Frames[K], Search.Reach, Bands[K] + kGrayMargin, Centred))
      Lines[K] = Centred;
  }
  return Cross(Frames[0], Lines[0], Frames[1], Lines[1]);
}
