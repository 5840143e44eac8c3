// How the lattice grows: from the seed, cell by cell to the four neighbours. Each cell's position
// is predicted from the crossings already accepted around it (the local lattice, so that warped
// paper and a scanner's distortion are followed), and the crossing search looks for it within
// kGridSearchShare of the local step of the prediction; each crossing is taken for one cell only.
// Growth steps over one missing crossing (it looks two steps on) and stops where nothing is found
// two steps on: at the neatline.
#include "GridLattice.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "GridLabeller.h"

namespace {

// The local lattice of a cell: the crossings accepted within this many steps of it, each way.
constexpr int32_t kLocalReach = 3;

double Squared(int32_t A, int32_t B) {
  return double(A) * A + double(B) * B;
}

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

  // Grows from the seed until no neighbour is left to try, reporting the accepted crossings'
  // share of Expected; false when Progress was cancelled.
  bool Grow(double Expected, const TProgress& Progress) {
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
      Progress(std::min(1.0, double(FAccepted.size()) / Expected));
    }
    return true;
  }

 private:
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

}  // namespace

std::optional<std::map<TCell, TPointF>> GrowLattice(const TCrossingSearch& Search, TAxes First,
                                                    TCell SeedCell, TPointF Seed, int32_t Width,
                                                    int32_t Height, const TProgress& Progress) {
  TLattice Lattice(Search, First, Width, Height);
  // The crossings the raster can hold: its area over a cell's.
  const double Expected =
      double(Width) * Height / std::max(1.0, std::abs((std::conj(First.I) * First.J).imag()));
  Lattice.Seed(SeedCell, Seed);
  if (!Lattice.Grow(Expected, Progress)) return std::nullopt;
  return Lattice.Accepted();
}
