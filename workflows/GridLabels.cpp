/*
 * Parses labels as typed, turns them into lattice cells and checks them against the image and the
 * grown lattice, throwing EGridLabelError when one fails. The order of calls matters:
 * CheckGridInput guards the access to the first label and the divisions in LabelCells, whose
 * distinct cells in turn keep AxesFromLabels from dividing by zero. SnapLabels takes its axes from
 * the rough picks, and the same function gives axes from the snapped positions.
 * CheckLabelsInLattice comes last, as it needs the grown lattice.
 */
#include "GridLabels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

#include "ControlPointFiles.h"

namespace {

// Labels whose map coordinates all lie within these bounds, with both steps at most
// kMaxDegreeStep, are longitude and latitude: a degree of longitude then counts cos(latitude)
// of a degree of latitude in the grid's first axes.
constexpr double kMaxLongitude = 180;
constexpr double kMaxLatitude = 90;
// The bound on the step keeps a plane grid with small coordinates from passing as degrees: labels
// at 0 and 100 with a step of 10 are taken as plane.
constexpr double kMaxDegreeStep = 5;
// A grid whose step comes to fewer pixels than this on the image is refused.
constexpr double kMinStepPixels = 8;

// "X,Y" as two numbers, split at the first comma; nothing on anything else.
std::optional<TPointF> ParseNumberPair(const std::string& Text) {
  const size_t Comma = Text.find(',');
  if (Comma == std::string::npos) return std::nullopt;
  const std::optional<double> X = ParseGridNumber(Text.substr(0, Comma));
  // A second comma stays in this part and makes it fail, so "1,2,3" gives nothing.
  const std::optional<double> Y = ParseGridNumber(Text.substr(Comma + 1));
  if (!X || !Y) return std::nullopt;
  return TPointF{*X, *Y};
}

// Index counts from 0, the name from 1. A label without text is written out from its numbers in
// the same X,Y=E,N form.
std::string LabelName(size_t Index, const TGridLabel& Label) {
  const std::string Text =
      !Label.Text.empty() ? Label.Text
                          : FormatNumber(Label.Pick.X) + "," + FormatNumber(Label.Pick.Y) + "=" +
                                FormatNumber(Label.Map.X) + "," + FormatNumber(Label.Map.Y);
  return "label " + std::to_string(Index + 1) + " (" + Text + ")";
}

// Never returns, so callers go on after a failed check without an else, as SnapLabels does before
// it dereferences the crossing.
[[noreturn]] void Refuse(const TGridInput& Grid, size_t Index, const std::string& Why) {
  throw EGridLabelError(LabelName(Index, Grid.Labels[Index]) + ": " + Why);
}

// Where a cell lies from another, in words: "3 east and 1 north".
std::string Steps(TCell Cell) {
  // The sign picks the word and the count is shown without it: (-2, 1) reads "2 west and 1 north",
  // and zero reads as east or north.
  auto Part = [](int32_t Count, const char* Ahead, const char* Back) {
    return std::to_string(std::abs(Count)) + " " + (Count < 0 ? Back : Ahead);
  };
  return Part(Cell.first, "east", "west") + " and " + Part(Cell.second, "north", "south");
}

}  // namespace

std::optional<double> ParseGridNumber(const std::string& Text) {
  const char* First = Text.data();
  const char* Last = First + Text.size();
  // std::from_chars takes a leading minus but no plus, so the plus is skipped here.
  if (First != Last && *First == '+') ++First;
  double Value = 0;
  const auto [Ptr, Error] = std::from_chars(First, Last, Value);
  // Ptr short of Last means trailing characters, as in "12px". The finite check is needed because
  // from_chars also reads "inf" and "nan".
  if (First == Last || Error != std::errc() || Ptr != Last || !std::isfinite(Value))
    return std::nullopt;
  return Value;
}

TGridLabel ParseGridLabel(const std::string& Text) {
  const size_t Equals = Text.find('=');
  std::optional<TPointF> Pick;
  std::optional<TPointF> Map;
  if (Equals != std::string::npos) {
    Pick = ParseNumberPair(Text.substr(0, Equals));
    Map = ParseNumberPair(Text.substr(Equals + 1));
  }
  if (!Pick || !Map)
    throw EGridLabelError("--label " + Text + ": expected X,Y=E,N (pixel, then map coordinates)");
  return {*Pick, {Map->X, Map->Y}, Text};
}

std::string Fixed(double Value, const char* Format) {
  char Text[64];
  // snprintf cuts a result longer than 63 characters instead of writing past the buffer.
  std::snprintf(Text, sizeof Text, Format, Value);
  return Text;
}

void CheckGridInput(const TGridInput& Grid) {
  if (Grid.Labels.size() < 2) throw EGridLabelError("grid: at least two labels are needed");
  // Written as !(step > 0) so that NaN, which fails every comparison, is refused along with zero
  // and negative steps.
  if (!(Grid.StepX > 0) || !(Grid.StepY > 0) || !std::isfinite(Grid.StepX) ||
      !std::isfinite(Grid.StepY))
    throw EGridLabelError("grid: the grid step must be a positive number");
}

std::vector<TCell> LabelCells(const TGridInput& Grid) {
  std::vector<TCell> Cells;
  const TMapPoint& First = Grid.Labels[0].Map;
  for (size_t K = 0; K < Grid.Labels.size(); ++K) {
    const double I = (Grid.Labels[K].Map.X - First.X) / Grid.StepX;
    const double J = (Grid.Labels[K].Map.Y - First.Y) / Grid.StepY;
    // With a step of 1000, a difference of 3010 gives 3.01 and passes as 3 steps, while 3030 gives
    // 3.03 and is refused. The first label always gets cell (0, 0).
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

// Treats positions as complex numbers, so one division yields the rotation and scale from map to
// pixel. Cells (0,0) and (3,0) at pixels (100,200) and (400,200) with steps of 1000 give 300 /
// 3000 = 0.1, hence I = (100, 0) and J = (0, -100), up the image. The first two cells must differ.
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

std::vector<TPointF> SnapLabels(const TGridInput& Grid, const std::vector<TCell>& Cells,
                                const TCrossingSearch& Search, int32_t Width, int32_t Height) {
  std::vector<TPointF> Picks;
  for (const TGridLabel& Label : Grid.Labels) Picks.push_back(Label.Pick);
  const TAxes PickAxes = AxesFromLabels(Grid, Picks, Cells);
  const double PickStep = PickAxes.Step();
  // The negated comparison also refuses a NaN step. The second label is named because the axes
  // rest on the first two.
  if (!(PickStep >= kMinStepPixels))
    Refuse(Grid, 1,
           "the labels put the grid step at " + Fixed(PickStep, "%.1f") +
               " px on the image: check the picks, the map coordinates and the step");
  // Left empty on purpose: with earlier crossings marked as taken, a second label at the same
  // crossing could snap to a different one or find none, and the duplicate check below would not
  // report it.
  const TPointBuckets NothingTaken(Width, Height);
  std::vector<TPointF> Snapped;
  for (size_t K = 0; K < Grid.Labels.size(); ++K) {
    // A fifth of the shorter axis: a step of 100 px searches 20 px around the pick.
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
  return Snapped;
}

void CheckLabelsInLattice(const TGridInput& Grid, const std::vector<TCell>& Cells,
                          const std::vector<TPointF>& Snapped,
                          const std::map<TCell, TPointF>& Accepted) {
  // Starts at the second label, since the lattice is grown from the first one's crossing.
  for (size_t K = 1; K < Grid.Labels.size(); ++K) {
    const auto Here = Accepted.find(Cells[K]);
    if (Here != Accepted.end() && Distance(Here->second, Snapped[K]) < kSameCrossing) continue;
    // The label's own cell has already failed the distance test, so a match here is another cell.
    // This is tried before the two vaguer messages because it can say where the lattice put the
    // crossing.
    for (const auto& [Cell, Pixel] : Accepted)
      if (Distance(Pixel, Snapped[K]) < kSameCrossing)
        Refuse(Grid, K,
               "the grid grown from label 1 puts its crossing " + Steps(Cell) +
                   " of label 1's, its map coordinates " + Steps(Cells[K]));
    if (Here != Accepted.end())
      Refuse(Grid, K,
             "the grid grown from label 1 has another crossing where its map coordinates put it, "
             "at [" +
                 Fixed(Here->second.X, "%.1f") + ", " + Fixed(Here->second.Y, "%.1f") + "]");
    // Reached when the lattice holds neither the label's crossing nor anything at its cell.
    Refuse(Grid, K, "the grid grown from label 1 does not reach its crossing");
  }
}
