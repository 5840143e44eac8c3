#include "GridLabeller.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <numbers>
#include <tuple>
#include <utility>

#include "Binarize.h"
#include "ControlPointFiles.h"
#include "ControlPointProcess.h"
#include "InkCrossingFit.h"

namespace {

// Pixel positions and lattice axes as complex numbers, X real and Y (down) imaginary.
using TComplex = std::complex<double>;
using TCell = std::pair<int32_t, int32_t>;  // (I, J)

// Labels whose map coordinates all lie within these bounds, with both steps at most
// kMaxDegreeStep, are longitude and latitude: a degree of longitude then counts cos(latitude)
// of a degree of latitude in the grid's first axes.
constexpr double kMaxLongitude = 180;
constexpr double kMaxLatitude = 90;
constexpr double kMaxDegreeStep = 5;
// The local lattice of a cell: the crossings accepted within this many steps of it, each way.
constexpr int32_t kLocalReach = 3;
// Junctions refined around one prediction at the most, nearest first.
constexpr size_t kMaxTried = 8;
// A grid whose step comes to fewer pixels than this on the image is refused.
constexpr double kMinStepPixels = 8;
// A refined crossing this close (pixels) to one accepted for another cell is that crossing.
constexpr double kSameCrossing = 2;
// A crossing is looked for in the ink along the lattice's axes (FitCrossingToInk) within this
// share of the local step of the prediction, nearer than the clutter a sheet keeps clear of its
// crossings, and its lines fitted out to kInkReachShare of the step on either side, short of the
// next crossings, and no farther than kMaxInkReach pixels, along which a warped line still runs
// straight.
constexpr double kInkSearchShare = 0.1;
constexpr double kInkReachShare = 0.5;
constexpr double kMaxInkReach = 60;
// A refined crossing farther than this (pixels) from where the ink along its lines puts it is
// placed there; a nearer one halfway between.
constexpr double kInkOverrules = 0.5;
// Junctions of the run this dense (per square pixel) around a prediction are a speckled scan's:
// thinning specks against a ragged thin line makes a maze, and a fit among its junctions can
// settle pixels off the crossing, so there the crossing is placed from the ink alone. Clutter and
// text around a crossing on a clean scan come to less than half of it.
constexpr double kSpeckledJunctions = 0.05;
// Shares of the progress: the whole-image runs, then the growth of the lattice.
constexpr double kRunsShare = 0.8;

TComplex AsComplex(TPointF P) {
  return {P.X, P.Y};
}

TPointF AsPoint(TComplex Z) {
  return {Z.real(), Z.imag()};
}

double Distance(TPointF A, TPointF B) {
  return std::hypot(A.X - B.X, A.Y - B.Y);
}

std::string LabelName(size_t Index, const TGridLabel& Label) {
  const std::string Text =
      !Label.Text.empty() ? Label.Text
                          : FormatNumber(Label.Pick.X) + "," + FormatNumber(Label.Pick.Y) + "=" +
                                FormatNumber(Label.Map.X) + "," + FormatNumber(Label.Map.Y);
  return "label " + std::to_string(Index + 1) + " (" + Text + ")";
}

[[noreturn]] void Refuse(const TGridInput& Grid, size_t Index, const std::string& Why) {
  throw EGridLabelError(LabelName(Index, Grid.Labels[Index]) + ": " + Why);
}

std::string Fixed(double Value, const char* Format) {
  char Text[64];
  std::snprintf(Text, sizeof Text, Format, Value);
  return Text;
}

// Where a cell lies from another, in words: "3 east and 1 north".
std::string Steps(TCell Cell) {
  auto Part = [](int32_t Count, const char* Ahead, const char* Back) {
    return std::to_string(std::abs(Count)) + " " + (Count < 0 ? Back : Ahead);
  };
  return Part(Cell.first, "east", "west") + " and " + Part(Cell.second, "north", "south");
}

// Points bucketed by position, for searches near a point.
class TPointBuckets {
 public:
  TPointBuckets(int32_t Width, int32_t Height)
      : FColumns(Width / kCell + 1),
        FRows(Height / kCell + 1),
        FBuckets(static_cast<size_t>(FColumns) * FRows) {}

  void Add(TPointF P) {
    const int32_t Column = std::clamp(static_cast<int32_t>(P.X) / kCell, 0, FColumns - 1);
    const int32_t Row = std::clamp(static_cast<int32_t>(P.Y) / kCell, 0, FRows - 1);
    FBuckets[static_cast<size_t>(Row) * FColumns + Column].push_back(P);
  }

  // The points within Radius of P, nearest first.
  std::vector<TPointF> Near(TPointF P, double Radius) const {
    std::vector<TPointF> Found;
    const int32_t C0 = std::max(0, static_cast<int32_t>(std::floor((P.X - Radius) / kCell)));
    const int32_t C1 =
        std::min(FColumns - 1, static_cast<int32_t>(std::floor((P.X + Radius) / kCell)));
    const int32_t R0 = std::max(0, static_cast<int32_t>(std::floor((P.Y - Radius) / kCell)));
    const int32_t R1 =
        std::min(FRows - 1, static_cast<int32_t>(std::floor((P.Y + Radius) / kCell)));
    for (int32_t Row = R0; Row <= R1; ++Row)
      for (int32_t Column = C0; Column <= C1; ++Column)
        for (const TPointF& Q : FBuckets[static_cast<size_t>(Row) * FColumns + Column])
          if (Distance(P, Q) <= Radius) Found.push_back(Q);
    std::sort(Found.begin(), Found.end(),
              [&](TPointF A, TPointF B) { return Distance(P, A) < Distance(P, B); });
    return Found;
  }

 private:
  static constexpr int32_t kCell = 16;
  int32_t FColumns;
  int32_t FRows;
  std::vector<std::vector<TPointF>> FBuckets;
};

// The lattice's axes: the pixel vectors of one step east (I) and one step north (J).
struct TAxes {
  TComplex I;
  TComplex J;
  double Step() const { return std::min(std::abs(I), std::abs(J)); }
};

// The first axes, from the first two labels given as pixel positions and lattice cells: the
// similarity from map to pixel that maps one onto the other, with northing up against rows down.
// Further labels only check the grid.
TAxes AxesFromLabels(const TGridInput& Grid, const std::vector<TPointF>& Pixels,
                     const std::vector<TCell>& Cells) {
  const bool Degrees =
      Grid.StepX <= kMaxDegreeStep && Grid.StepY <= kMaxDegreeStep &&
      std::all_of(Grid.Labels.begin(), Grid.Labels.end(), [](const TGridLabel& L) {
        return std::abs(L.Map.X) <= kMaxLongitude && std::abs(L.Map.Y) <= kMaxLatitude;
      });
  const double EastScale =
      Degrees ? std::cos((Grid.Labels[0].Map.Y + Grid.Labels[1].Map.Y) / 2 * std::numbers::pi / 180)
              : 1;
  // Map positions with northing up turned into the image's sense: X + i * (-Y).
  auto Ground = [&](TCell Cell) {
    return TComplex(Cell.first * Grid.StepX * EastScale, -Cell.second * Grid.StepY);
  };
  const TComplex Scale =
      (AsComplex(Pixels[1]) - AsComplex(Pixels[0])) / (Ground(Cells[1]) - Ground(Cells[0]));
  return {Scale * Grid.StepX * EastScale, Scale * TComplex(0, -Grid.StepY)};
}

// The search for crossings on one raster: the junctions of the runs, refined on demand.
class TCrossingSearch {
 public:
  // Gray, when given, is the scan Raster was binarised from, as luminances.
  TCrossingSearch(const TBitmap& Raster, const TBitmap* Gray, const std::vector<TPoint>& Junctions)
      : FRaster(Raster), FGray(Gray), FJunctions(Raster.Width(), Raster.Height()) {
    for (const TPoint& P : Junctions) FJunctions.Add(ToPointF(P));
  }

  // The grid crossing nearest Prediction within Radius, not within kSameCrossing of a point of
  // Taken, found twice over. The refinement: the junctions within Radius refined nearest first,
  // each crossing once, from the first of its junctions; when that gives none, each junction on
  // its own, nearest first, since a crossing's other junctions see it in other regions. And the
  // ink: the crossing of the two lines along Axes whose ink stands out near Prediction
  // (FitCrossingToInk). The refinement fits the lines' edges near the crossing, the ink fit the
  // centres of the lines' ink along the whole arms: from different pixels, each with errors of
  // its own, so where both find the crossing their mean is the better place. Where they part by
  // more than kInkOverrules, a ragged edge or a blot beside the crossing has pulled the
  // refinement off, and the ink's place is taken. Where the junctions are as dense as specks
  // make them the refinement is not tried. With the gray scan the ink's place is taken
  // wherever the ink gives one: the gray shows where a line lies within its pixels, which the
  // raster's edges the refinement fits do not where the line runs along the rows or the
  // columns.
  std::optional<TPointF> CrossingNear(TPointF Prediction, double Radius, const TAxes& Axes,
                                      const TPointBuckets& Taken) const {
    const std::vector<TPointF> Near = FJunctions.Near(Prediction, Radius);
    std::optional<TPointF> Refined;
    if (double(Near.size()) <= kSpeckledJunctions * std::numbers::pi * Radius * Radius)
      Refined = RefinedNear(Near, Prediction, Radius, Taken);
    // No junction of the run need lie near a crossing placed from the ink: thinning a crossing
    // buried in specks leaves its junctions anywhere in the blot.
    std::optional<TPointF> Inked =
        FitCrossingToInk(FRaster,
                         {Prediction, AsPoint(Axes.I), AsPoint(Axes.J),
                          std::min(Radius, kInkSearchShare * Axes.Step()),
                          std::min(kInkReachShare * Axes.Step(), kMaxInkReach)},
                         FGray);
    if (Inked && !Taken.Near(*Inked, kSameCrossing).empty()) Inked.reset();
    if (!Refined || !Inked) return Refined ? Refined : Inked;
    if (FGray) return Inked;
    if (Distance(*Inked, *Refined) > kInkOverrules) return Inked;
    return TPointF{(Inked->X + Refined->X) / 2, (Inked->Y + Refined->Y) / 2};
  }

 private:
  // The refined four-arm crossing near Prediction from the junctions Near (nearest first), as
  // CrossingNear finds it.
  std::optional<TPointF> RefinedNear(std::vector<TPointF> Near, TPointF Prediction, double Radius,
                                     const TPointBuckets& Taken) const {
    if (Near.size() > kMaxTried) Near.resize(kMaxTried);
    std::vector<TPoint> Candidates;
    for (const TPointF& P : Near)
      Candidates.push_back({static_cast<int32_t>(P.X), static_cast<int32_t>(P.Y)});
    std::optional<TPointF> Best = NearestOf(Candidates, Prediction, Radius, Taken);
    for (size_t K = 0; !Best && Candidates.size() > 1 && K < Candidates.size(); ++K)
      Best = NearestOf({Candidates[K]}, Prediction, Radius, Taken);
    return Best;
  }

  // The refined four-arm crossing of Candidates nearest Prediction that passes CrossingNear's
  // tests.
  std::optional<TPointF> NearestOf(const std::vector<TPoint>& Candidates, TPointF Prediction,
                                   double Radius, const TPointBuckets& Taken) const {
    const std::vector<TImageJunction> Refined =
        *RefineAllJunctions(FRaster, {}, Candidates, {}, 1, TRefinementMode::GridCrossing);
    std::optional<TPointF> Best;
    for (const TImageJunction& Found : Refined) {
      if (!Found.Refined->Fitted) continue;
      const TPointF Crossing = Found.Refined->Point;
      if (Distance(Crossing, Prediction) > Radius) continue;
      if (FJunctions.Near(Crossing, kMaxRefinedShift).empty()) continue;
      if (!Taken.Near(Crossing, kSameCrossing).empty()) continue;
      if (!Best || Distance(Crossing, Prediction) < Distance(*Best, Prediction)) Best = Crossing;
    }
    return Best;
  }

  const TBitmap& FRaster;
  const TBitmap* FGray;
  TPointBuckets FJunctions;
};

// The lattice as it grows: accepted crossings by cell.
class TLattice {
 public:
  TLattice(const TCrossingSearch& Search, TAxes First, int32_t Width, int32_t Height)
      : FSearch(Search), FFirst(First), FWidth(Width), FHeight(Height), FTaken(Width, Height) {}

  const std::map<TCell, TPointF>& Accepted() const { return FAccepted; }

  void Seed(TCell Cell, TPointF Pixel) {
    Take(Cell, Pixel);
    FTried[Cell] = true;
  }

  // Grows from the seed until no neighbour is left to try; false when Cancel was seen.
  bool Grow(const std::function<void(size_t)>& Accepted, const TProgress& Progress) {
    while (!FQueue.empty()) {
      if (Progress.Cancelled()) return false;
      const auto [Cell, Direction] = FQueue.front();
      FQueue.pop_front();
      if (FTried[Cell]) continue;
      FTried[Cell] = true;
      if (!TryCell(Cell)) {
        // Over one missing crossing: two steps on.
        const TCell Next{Cell.first + Direction.first, Cell.second + Direction.second};
        if (!FTried[Next] && TryCell(Next)) FTried[Next] = true;
      }
      if (Accepted) Accepted(FAccepted.size());
    }
    return true;
  }

  // The local axes and predicted position of Cell, from the crossings accepted around it.
  std::pair<TAxes, TPointF> Predict(TCell Cell) const {
    TComplex SumI;
    TComplex SumJ;
    double WeightI = 0;
    double WeightJ = 0;
    std::vector<std::pair<TCell, TComplex>> Near;
    for (int32_t J = Cell.second - kLocalReach; J <= Cell.second + kLocalReach; ++J)
      for (int32_t I = Cell.first - kLocalReach; I <= Cell.first + kLocalReach; ++I) {
        const auto Found = FAccepted.find({I, J});
        if (Found == FAccepted.end()) continue;
        const TComplex P = AsComplex(Found->second);
        Near.push_back({{I, J}, P});
        const double Weight = 1 / (1 + Squared(I - Cell.first, J - Cell.second));
        if (const auto East = FAccepted.find({I + 1, J}); East != FAccepted.end()) {
          SumI += Weight * (AsComplex(East->second) - P);
          WeightI += Weight;
        }
        if (const auto North = FAccepted.find({I, J + 1}); North != FAccepted.end()) {
          SumJ += Weight * (AsComplex(North->second) - P);
          WeightJ += Weight;
        }
      }
    const TAxes Axes{WeightI > 0 ? SumI / WeightI : FFirst.I,
                     WeightJ > 0 ? SumJ / WeightJ : FFirst.J};
    TComplex Sum;
    double Weights = 0;
    for (const auto& [Other, P] : Near) {
      const double D2 = Squared(Cell.first - Other.first, Cell.second - Other.second);
      const double Weight = 1 / ((1 + D2) * (1 + D2));
      Sum += Weight * (P + double(Cell.first - Other.first) * Axes.I +
                       double(Cell.second - Other.second) * Axes.J);
      Weights += Weight;
    }
    return {Axes, AsPoint(Weights > 0 ? Sum / Weights : TComplex())};
  }

 private:
  static double Squared(int32_t A, int32_t B) { return double(A) * A + double(B) * B; }

  void Take(TCell Cell, TPointF Pixel) {
    FAccepted[Cell] = Pixel;
    FTaken.Add(Pixel);
    for (const TCell& Direction : {TCell{1, 0}, TCell{-1, 0}, TCell{0, 1}, TCell{0, -1}})
      FQueue.push_back({{Cell.first + Direction.first, Cell.second + Direction.second}, Direction});
  }

  bool TryCell(TCell Cell) {
    if (FAccepted.contains(Cell)) return false;
    const auto [Axes, Prediction] = Predict(Cell);
    if (Prediction.X < 0 || Prediction.Y < 0 || Prediction.X > FWidth - 1 ||
        Prediction.Y > FHeight - 1)
      return false;
    const std::optional<TPointF> Crossing =
        FSearch.CrossingNear(Prediction, kGridSearchShare * Axes.Step(), Axes, FTaken);
    if (!Crossing) return false;
    Take(Cell, *Crossing);
    return true;
  }

  const TCrossingSearch& FSearch;
  TAxes FFirst;
  int32_t FWidth;
  int32_t FHeight;
  std::map<TCell, TPointF> FAccepted;
  std::map<TCell, bool> FTried;
  TPointBuckets FTaken;
  std::deque<std::pair<TCell, TCell>> FQueue;  // cell to try, and the step that led to it
};

// Checks the labels' map coordinates against each other and gives each its lattice cell.
std::vector<TCell> LabelCells(const TGridInput& Grid) {
  std::vector<TCell> Cells;
  const TMapPoint& First = Grid.Labels[0].Map;
  for (size_t K = 0; K < Grid.Labels.size(); ++K) {
    const double I = (Grid.Labels[K].Map.X - First.X) / Grid.StepX;
    const double J = (Grid.Labels[K].Map.Y - First.Y) / Grid.StepY;
    if (std::abs(I - std::round(I)) > kWholeStepTolerance ||
        std::abs(J - std::round(J)) > kWholeStepTolerance)
      Refuse(Grid, K,
             "its map coordinates lie " + Fixed(I, "%.2f") + " by " + Fixed(J, "%.2f") +
                 " steps from label 1's, not a whole number of steps");
    const TCell Cell{static_cast<int32_t>(std::lround(I)), static_cast<int32_t>(std::lround(J))};
    for (size_t Earlier = 0; Earlier < K; ++Earlier)
      if (Cells[Earlier] == Cell)
        Refuse(Grid, K, "names the same grid crossing as label " + std::to_string(Earlier + 1));
    Cells.push_back(Cell);
  }
  return Cells;
}

void CheckInput(const TGridInput& Grid) {
  if (Grid.Labels.size() < 2) throw EGridLabelError("grid: at least two labels are needed");
  if (!(Grid.StepX > 0) || !(Grid.StepY > 0) || !std::isfinite(Grid.StepX) ||
      !std::isfinite(Grid.StepY))
    throw EGridLabelError("grid: the grid step must be a positive number");
}

// Fits the table's transform and disables the points whose residuals stand out; returns how
// many were disabled.
int32_t DisableOutliers(TControlPointTable& Table) {
  const TFitResult Fit = FitTransform(Table);
  if (!Fit.Transform) return 0;
  std::vector<double> Lengths;
  for (size_t K = 0; K < Table.Size(); ++K)
    if (Table.At(K).Enabled && Fit.Residuals[K]) Lengths.push_back(Fit.Residuals[K]->Length);
  if (Lengths.empty()) return 0;
  std::nth_element(Lengths.begin(), Lengths.begin() + Lengths.size() / 2, Lengths.end());
  const double Median = Lengths[Lengths.size() / 2];
  int32_t Disabled = 0;
  for (size_t K = 0; K < Table.Size(); ++K) {
    const double Length = Fit.Residuals[K] ? Fit.Residuals[K]->Length : 0;
    if (Length > kOutlierFactor * Median && Length > kOutlierMinimum) {
      Table.SetEnabled(K, false);
      ++Disabled;
    }
  }
  return Disabled;
}

// LabelGridCrossings with or without the gray scan.
std::optional<TGridLabelling> LabelCrossings(const TBitmap& Source, const TBitmap* Scan,
                                             const TGridInput& Grid, const TProcessOptions& Options,
                                             const TProgress& Progress) {
  CheckInput(Grid);
  const std::vector<TCell> Cells = LabelCells(Grid);

  // The raster the runs and the refinement share, binarised as the whole-image run does.
  TBitmap Binary;
  if (Source.PixelFormat() != TPixelFormat::pf8bit) {
    Binary = Source;
    ConvertToBinaryRaster(Binary);
  }
  const TBitmap& Raster = Binary.Empty() ? Source : Binary;
  TBitmap Gray;
  if (Scan) {
    if (Scan->Width() != Source.Width() || Scan->Height() != Source.Height())
      throw std::invalid_argument("grid: the gray scan is not the size of the image");
    Gray = LuminanceRaster(*Scan);
  }

  // Every junction's integer position from the any-intersection search, whose mask holds the
  // crossing search's: the candidates of both searches, from one run.
  TProcessOptions Run = Options;
  Run.Subpixel = false;
  Run.PointType = TPointType::AnyIntersection;
  const std::optional<TImageJunctions> Found =
      FindJunctionsInImage(Raster, Run, Progress.Part(0, kRunsShare));
  if (!Found) return std::nullopt;
  std::vector<TPoint> Junctions;
  for (const TImageJunction& J : Found->Points) Junctions.push_back(J.Point);
  TCrossingSearch Search(Raster, Scan ? &Gray : nullptr, Junctions);

  // The labels snapped to their crossings, searched for with the axes their picks give.
  std::vector<TPointF> Picks;
  for (const TGridLabel& Label : Grid.Labels) Picks.push_back(Label.Pick);
  const TAxes PickAxes = AxesFromLabels(Grid, Picks, Cells);
  const double PickStep = PickAxes.Step();
  if (!(PickStep >= kMinStepPixels))
    Refuse(Grid, 1,
           "the labels put the grid step at " + Fixed(PickStep, "%.1f") +
               " px on the image: check the picks, the map coordinates and the step");
  const TPointBuckets NothingTaken(Raster.Width(), Raster.Height());
  std::vector<TPointF> Snapped;
  for (size_t K = 0; K < Grid.Labels.size(); ++K) {
    const double Radius = kGridSearchShare * PickStep;
    const std::optional<TPointF> Crossing =
        Search.CrossingNear(Grid.Labels[K].Pick, Radius, PickAxes, NothingTaken);
    if (!Crossing)
      Refuse(Grid, K, "no grid crossing within " + Fixed(Radius, "%.0f") + " px of the pick");
    for (size_t Earlier = 0; Earlier < K; ++Earlier)
      if (Distance(Snapped[Earlier], *Crossing) < kSameCrossing)
        Refuse(Grid, K, "snaps to the same crossing as label " + std::to_string(Earlier + 1));
    Snapped.push_back(*Crossing);
  }

  // The lattice, grown from the first label; every other label must be where it puts it.
  const TAxes First = AxesFromLabels(Grid, Snapped, Cells);
  TLattice Lattice(Search, First, Raster.Width(), Raster.Height());
  const double Expected = double(Raster.Width()) * Raster.Height() /
                          std::max(1.0, std::abs((std::conj(First.I) * First.J).imag()));
  const auto Accepted = [&](size_t Count) {
    Progress(kRunsShare + (1 - kRunsShare) * std::min(1.0, double(Count) / Expected));
  };
  Lattice.Seed(Cells[0], Snapped[0]);
  if (!Lattice.Grow(Accepted, Progress)) return std::nullopt;
  for (size_t K = 1; K < Grid.Labels.size(); ++K) {
    const auto Here = Lattice.Accepted().find(Cells[K]);
    if (Here != Lattice.Accepted().end() && Distance(Here->second, Snapped[K]) < kSameCrossing)
      continue;
    for (const auto& [Cell, Pixel] : Lattice.Accepted())
      if (Distance(Pixel, Snapped[K]) < kSameCrossing)
        Refuse(Grid, K,
               "the grid grown from label 1 puts its crossing " + Steps(Cell) +
                   " of label 1's, its map coordinates " + Steps(Cells[K]));
    if (Here != Lattice.Accepted().end())
      Refuse(Grid, K,
             "the grid grown from label 1 has another crossing where its map coordinates put it, "
             "at [" +
                 Fixed(Here->second.X, "%.1f") + ", " + Fixed(Here->second.Y, "%.1f") + "]");
    Refuse(Grid, K, "the grid grown from label 1 does not reach its crossing");
  }

  TGridLabelling Result;
  std::vector<std::pair<TCell, TPointF>> Rows(Lattice.Accepted().begin(), Lattice.Accepted().end());
  std::sort(Rows.begin(), Rows.end(), [](const auto& A, const auto& B) {
    return std::pair(-A.first.second, A.first.first) < std::pair(-B.first.second, B.first.first);
  });
  const TMapPoint& Origin = Grid.Labels[0].Map;
  for (const auto& [Cell, Pixel] : Rows)
    Result.Table.Add(TTablePoint{
        0, Pixel,
        TMapPoint{Origin.X + Cell.first * Grid.StepX, Origin.Y + Cell.second * Grid.StepY}, true});
  Result.Table.SetCrs(Grid.Crs);
  Result.Table.SetTransform(
      Grid.Transform.value_or(static_cast<int32_t>(Rows.size()) >= kPolynomial2MinimumCrossings
                                  ? TTransformType::ttPolynomial2
                                  : TTransformType::ttAffine));
  Result.Disabled = DisableOutliers(Result.Table);
  Result.Fit = FitTransform(Result.Table);
  Progress(1);
  return Result;
}

}  // namespace

std::optional<TGridLabelling> LabelGridCrossings(const TBitmap& Source, const TGridInput& Grid,
                                                 const TProcessOptions& Options,
                                                 const TProgress& Progress) {
  return LabelCrossings(Source, nullptr, Grid, Options, Progress);
}

std::optional<TGridLabelling> LabelGridCrossings(const TBitmap& Source, const TBitmap& Scan,
                                                 const TGridInput& Grid,
                                                 const TProcessOptions& Options,
                                                 const TProgress& Progress) {
  return LabelCrossings(Source, &Scan, Grid, Options, Progress);
}

std::string FormatGridSummary(const TGridLabelling& Result) {
  const TTransformInfo& Transform = TransformInfo(Result.Table.Transform());
  std::string Text = "labelled " + std::to_string(Result.Table.Size()) + " crossings, " +
                     std::to_string(Result.Disabled) + " disabled, " + Transform.Key;
  if (!Result.Fit.Transform) return Text + " not fitted: " + Result.Fit.NoFitReason;
  return Text + Fixed(Result.Fit.Rms, " RMS %.2f px");
}
