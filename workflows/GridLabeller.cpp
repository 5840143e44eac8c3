// How a grid is labelled. The whole-image run without refinement, with the any-intersection
// search, gives every junction's integer position (its mask holds the crossing search's, so the
// crossing search's junctions are among them whatever the options say): the candidates of the
// crossing search (GridCrossingSearch.cpp), which refines only those near a prediction. Each label
// snaps to the crossing nearest its pick (GridLabels.cpp). The lattice then grows from the first
// label's crossing (GridLattice.cpp), every other label must lie where the lattice puts it, and
// the table of the crossings is fitted, its outliers disabled (GridFit.cpp).
#include "GridLabeller.h"

#include <map>
#include <vector>

#include "Binarize.h"
#include "ControlPointProcess.h"
#include "GridCrossingSearch.h"
#include "GridFit.h"
#include "GridLabels.h"
#include "GridLattice.h"

namespace {

// Shares of the progress: the whole-image runs, then the growth of the lattice.
constexpr double kRunsShare = 0.8;

// Source binarised as the whole-image run does it; empty when Source is 8 bits per pixel.
TBitmap BinarisedCopy(const TBitmap& Source) {
  TBitmap Binary;
  if (Source.PixelFormat() != TPixelFormat::pf8bit) {
    Binary = Source;
    ConvertToBinaryRaster(Binary);
  }
  return Binary;
}

// The luminances of Scan, which must be Source's size.
TBitmap GrayOf(const TBitmap& Source, const TBitmap& Scan) {
  if (Scan.Width() != Source.Width() || Scan.Height() != Source.Height())
    throw std::invalid_argument("grid: the gray scan is not the size of the image");
  return LuminanceRaster(Scan);
}

// Every junction's integer position on Raster from the any-intersection search; nothing when
// cancelled.
std::optional<std::vector<TPoint>> CandidateJunctions(const TBitmap& Raster,
                                                      const TProcessOptions& Options,
                                                      const TProgress& Progress) {
  TProcessOptions Run = Options;
  Run.Subpixel = false;
  Run.PointType = TPointType::AnyIntersection;
  const std::optional<TImageJunctions> Found = FindJunctionsInImage(Raster, Run, Progress);
  if (!Found) return std::nullopt;
  std::vector<TPoint> Junctions;
  for (const TImageJunction& J : Found->Points) Junctions.push_back(J.Point);
  return Junctions;
}

// LabelGridCrossings with or without the gray scan.
std::optional<TGridLabelling> LabelCrossings(const TBitmap& Source, const TBitmap* Scan,
                                             const TGridInput& Grid, const TProcessOptions& Options,
                                             const TProgress& Progress) {
  CheckGridInput(Grid);
  const std::vector<TCell> Cells = LabelCells(Grid);

  const TBitmap Binary = BinarisedCopy(Source);
  const TBitmap& Raster = Binary.Empty() ? Source : Binary;
  const TBitmap Gray = Scan ? GrayOf(Source, *Scan) : TBitmap();
  const std::optional<std::vector<TPoint>> Junctions =
      CandidateJunctions(Raster, Options, Progress.Part(0, kRunsShare));
  if (!Junctions) return std::nullopt;
  const TCrossingSearch Search(Raster, Scan ? &Gray : nullptr, *Junctions);

  const std::vector<TPointF> Snapped =
      SnapLabels(Grid, Cells, Search, Raster.Width(), Raster.Height());
  const std::optional<std::map<TCell, TPointF>> Accepted =
      GrowLattice(Search, AxesFromLabels(Grid, Snapped, Cells), Cells[0], Snapped[0],
                  Raster.Width(), Raster.Height(), Progress.Part(kRunsShare, 1 - kRunsShare));
  if (!Accepted) return std::nullopt;
  CheckLabelsInLattice(Grid, Cells, Snapped, *Accepted);

  TGridLabelling Result = AssembleLabelling(*Accepted, Grid);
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
