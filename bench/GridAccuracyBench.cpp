// Accuracy of the grid labelling on generated sheets of every kind it must handle: turned up to
// 10 degrees either way, lines 1 to 5 pixels wide, two steps, each as a worn scan (noise, blotchy
// and uneven paper, JPEG) with clutter, erased crossings, broken grid lines and gaps near
// crossings. Every sheet is drawn with area coverage: each pixel of the gray scan as dark as the
// share of its area the ink covers, as a scanner integrates it. Each is labelled once as a 1-bit
// scan (the scanner's one threshold for the sheet: Otsu's) and once as a gray scan binarised with
// Sauvola's threshold and labelled with the gray beside it, as findcp --binarize=sauvola does. The
// goals: at least 99 % of the crossings inside the neatline labelled within 0.5 px, no enabled
// point wrong (wrong map coordinates or more than 1 px off), mean error at most 0.1 px. Each
// crossing missed is put down to one reason: no junction of the whole-image run near it ("no
// junction"), junctions whose refinement gives no crossing ("refused"), a crossing refined more
// than 0.5 px off ("refined off"), one refined well but not labelled ("not taken"), or labelled
// more than 0.5 px off ("off").
//
// Then colour topographic sheets (TopoSheetGenerator.h: hillshade, tints, contours, rivers, roads,
// a blue, black or grey grid, JPEG), each binarised by Otsu's and by Sauvola's threshold and
// labelled with the colour scan beside the binary raster, as findcp grid --binarize does. No goal
// is set for them yet: their figures are the baseline to beat.
//
// Usage: grid_accuracy_bench [--topo]   (--topo: only the colour topographic sheets)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "Binarize.h"
#include "ControlPointProcess.h"
#include "GridLabeller.h"
#include "SheetGenerator.h"
#include "TopoSheetGenerator.h"
#include "WholeImageRun.h"

namespace {

constexpr double kUnitsPerPixel = 10;  // map units
constexpr double kNear = 0.5;          // pixels: a labelled crossing placed well
constexpr double kWrong = 1;           // pixels: an enabled point this far off is wrong

struct TKind {
  const char* Name;
  double Turn;
  double LineWidth;
  double StepX;  // pixels
  double StepY;
};

// clang-format off
constexpr TKind kKinds[] = {
  {"turn -10",     -10, 2, 120, 120},
  {"turn -5",       -5, 2, 120, 120},
  {"turn 0",         0, 2, 120, 120},
  {"turn 3",         3, 2, 120, 120},
  {"turn 7",         7, 2, 120, 120},
  {"turn 10",       10, 2, 120, 120},
  {"width 1",        4, 1, 120, 120},
  {"width 3",       -4, 3, 120, 120},
  {"width 5",        2, 5, 120, 120},
  {"two steps",     -6, 2, 160, 110},
};
struct TTopoKind {
  TKind Kind;
  TGridInk Ink;
  int32_t JpegQuality;
};

constexpr TTopoKind kTopoKinds[] = {
  {{"topo blue 1",   3, 1,   120, 120}, TGridInk::Blue,  75},
  {{"topo blue 2",  -5, 2,   150, 150}, TGridInk::Blue,  60},
  {{"topo black 2", -4, 2,   120, 120}, TGridInk::Black, 60},
  {{"topo grey 1.5", 6, 1.5, 160, 110}, TGridInk::Grey,  85},
  {{"topo grey 1",   8, 1,   120, 120}, TGridInk::Grey,  60},
};
// clang-format on

struct TScore {
  int32_t Present = 0;   // crossings on the sheet, not erased
  int32_t Labelled = 0;  // labelled with the right map coordinates within kNear
  int32_t Wrong = 0;     // enabled, and wrong map coordinates or more than kWrong off
  int32_t Enabled = 0;
  double ErrorSum = 0;  // over the enabled points with the right map coordinates
  bool Refused = false;
  int32_t Relabelled = 0;                 // label pairs refused before one was taken
  std::map<std::string, int32_t> Missed;  // crossings not labelled within kNear, by reason
};

// Map units between grid lines along X and Y.
double MapStepX(const TKind& Kind) {
  return Kind.StepX * kUnitsPerPixel;
}
double MapStepY(const TKind& Kind) {
  return Kind.StepY * kUnitsPerPixel;
}

TGridLabel LabelAt(const TKind& Kind, const TSheet& Sheet, int32_t I, int32_t J) {
  for (const TSheetCrossing& C : Sheet.Crossings)
    if (C.I == I && C.J == J && !C.Erased)
      return {{std::round(C.Pixel.X) + 2, std::round(C.Pixel.Y) - 3},
              {I * MapStepX(Kind), J * MapStepY(Kind)},
              ""};
  return {};
}

// Why the crossing at Truth was not labelled within kNear, when the labelling did not place it.
// Raster is the image binarised as the labelling binarises it.
std::string MissReason(const TBitmap& Raster, const std::vector<TPoint>& Junctions, TPointF Truth,
                       double Radius) {
  std::vector<TPoint> Near;
  for (const TPoint& P : Junctions)
    if (std::hypot(P.X - Truth.X, P.Y - Truth.Y) <= Radius) Near.push_back(P);
  if (Near.empty()) return "no junction";
  std::string Reason = "refused";
  for (const TPoint& P : Near) {
    const std::vector<TImageJunction> Refined =
        *RefineAllJunctions(Raster, {}, {P}, {}, 1, TRefinementMode::GridCrossing);
    for (const TImageJunction& Found : Refined) {
      const TPointF Q = Found.Refined->Point;
      if (!Found.Refined->Fitted) continue;
      if (std::hypot(Q.X - Truth.X, Q.Y - Truth.Y) <= kNear) return "not taken";
      Reason = "refined off";
    }
  }
  return Reason;
}

// Scan, when given, is the gray scan Image was binarised from.
TScore Score(const TKind& Kind, const TSheet& Sheet, const TBitmap& Image, const TBitmap* Scan) {
  TScore Score;
  std::map<std::pair<int32_t, int32_t>, TPointF> Truth;
  for (const TSheetCrossing& C : Sheet.Crossings)
    if (!C.Erased) Truth[{C.I, C.J}] = C.Pixel;
  Score.Present = static_cast<int32_t>(Truth.size());
  TGridInput Input;
  Input.StepX = MapStepX(Kind);
  Input.StepY = MapStepY(Kind);
  std::optional<TGridLabelling> Result;
  // As a user would, labels other crossings when the first two are refused.
  for (const auto& [I, J] : {std::pair(1, 1), std::pair(2, 2), std::pair(3, 1)}) {
    Input.Labels = {LabelAt(Kind, Sheet, I, J), LabelAt(Kind, Sheet, I + 3, J + 2)};
    try {
      Result =
          Scan ? LabelGridCrossings(Image, *Scan, Input, {}) : LabelGridCrossings(Image, Input, {});
      break;
    } catch (const EGridLabelError& Error) {
      std::fprintf(stderr, "%s: %s\n", Kind.Name, Error.what());
      ++Score.Relabelled;
    }
  }
  if (!Result) {
    Score.Refused = true;
    return Score;
  }
  std::map<std::pair<int32_t, int32_t>, double> Placed;  // error of each crossing labelled
  for (const TTablePoint& P : Result->Table.Points()) {
    const auto Found = Truth.find({static_cast<int32_t>(std::lround(P.Map->X / MapStepX(Kind))),
                                   static_cast<int32_t>(std::lround(P.Map->Y / MapStepY(Kind)))});
    const double Error = Found == Truth.end()
                             ? 1e9
                             : std::hypot(P.Pixel.X - Found->second.X, P.Pixel.Y - Found->second.Y);
    if (Found != Truth.end()) Placed[Found->first] = Error;
    if (Error <= kNear) ++Score.Labelled;
    if (!P.Enabled) continue;
    if (Error > kWrong) {
      ++Score.Wrong;
      continue;
    }
    ++Score.Enabled;
    Score.ErrorSum += Error;
  }
  TProcessOptions Options;
  Options.Subpixel = false;
  Options.PointType = TPointType::AnyIntersection;
  TBitmap Raster = Image;
  ConvertToBinaryRaster(Raster);
  const std::optional<TImageJunctions> Run = FindJunctionsInImage(Raster, Options);
  std::vector<TPoint> Junctions;
  for (const TImageJunction& J : Run->Points) Junctions.push_back(J.Point);
  const double Radius = kGridSearchShare * std::min(Kind.StepX, Kind.StepY);
  for (const auto& [Cell, Pixel] : Truth) {
    const auto Found = Placed.find(Cell);
    if (Found != Placed.end() && Found->second <= kNear) continue;
    ++Score.Missed[Found != Placed.end() ? "off" : MissReason(Raster, Junctions, Pixel, Radius)];
  }
  return Score;
}

// Prints the row of Score and returns whether it meets the goals.
bool PrintRow(const char* Name, const char* Scan, const TScore& S) {
  const double Share = 100.0 * S.Labelled / std::max(1, S.Present);
  const double Mean = S.Enabled ? S.ErrorSum / S.Enabled : 0;
  std::printf("%-13s %-7s %9d %8.1f%% %6d %10.3f%s%s", Name, Scan, S.Present, Share, S.Wrong, Mean,
              S.Refused ? "  refused" : "", S.Relabelled && !S.Refused ? "  (labels moved)" : "");
  const char* Separator = "  missed: ";
  for (const auto& [Reason, Count] : S.Missed) {
    std::printf("%s%d %s", Separator, Count, Reason.c_str());
    Separator = ", ";
  }
  std::printf("\n");
  return !S.Refused && Share >= 99 && S.Wrong == 0 && Mean <= 0.1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool TopoOnly = argc == 2 && std::string(argv[1]) == "--topo";
  std::printf("%-13s %-7s %9s %9s %6s %10s\n", "sheet", "scan", "crossings", "labelled", "wrong",
              "mean (px)");
  bool Met = true;
  for (const TKind& Kind : kKinds)
    for (const bool OneBit : {true, false}) {
      if (TopoOnly) break;
      const TSheet Sheet = DrawSheet({.Width = 1300,
                                      .Height = 1000,
                                      .StepX = Kind.StepX,
                                      .StepY = Kind.StepY,
                                      .Turn = Kind.Turn,
                                      .Warp = 3,
                                      .LineWidth = Kind.LineWidth,
                                      .Clutter = true,
                                      .GapRate = 0.02,
                                      .Gray = true,
                                      .Worn = true,
                                      .AreaCoverage = true,
                                      .NearGapRate = 0.15,
                                      .Seed = 11});
      TBitmap Image = Sheet.Image;
      BinarizeBitmap(Image, OneBit ? TBinarizeMethod::Otsu : TBinarizeMethod::Sauvola);
      if (OneBit) Image = CodesToOneBit(Image);
      const TScore S = Score(Kind, Sheet, Image, OneBit ? nullptr : &Sheet.Image);
      Met = PrintRow(Kind.Name, OneBit ? "1-bit" : "gray", S) && Met;
    }
  if (!TopoOnly) std::printf("goals %s\n", Met ? "met" : "not met");
  for (const TTopoKind& Topo : kTopoKinds) {
    const TSheet Sheet = DrawTopoSheet({.Width = 1300,
                                        .Height = 1000,
                                        .StepX = Topo.Kind.StepX,
                                        .StepY = Topo.Kind.StepY,
                                        .Turn = Topo.Kind.Turn,
                                        .Warp = 3,
                                        .LineWidth = Topo.Kind.LineWidth,
                                        .GridInk = Topo.Ink,
                                        .JpegQuality = Topo.JpegQuality,
                                        .Seed = 11});
    for (const TBinarizeMethod Method : {TBinarizeMethod::Otsu, TBinarizeMethod::Sauvola})
      PrintRow(Topo.Kind.Name, Method == TBinarizeMethod::Otsu ? "otsu" : "sauvola",
               Score(Topo.Kind, Sheet, BinaryRaster(Sheet.Image, Method), &Sheet.Image));
  }
  return 0;
}
