// findcp grid: every crossing of a map sheet's grid, labelled from two or more crossings.
#include <iostream>
#include <optional>

#include "CliSupport.h"
#include "Commands.h"
#include "ControlPointFiles.h"
#include "GridLabeller.h"
#include "PreparedScan.h"

namespace {

struct TGridArgs {
  std::string Image;
  std::string PointsOut;
  TGridInput Grid;
  TProcessArgs Process;
};

// The test is written as !(*Step > 0) so that it refuses a NaN as well as zero and negative
// numbers; *Step <= 0 would be false for a NaN and let it through.
double ParseStep(const std::string& Option, const std::string& Text) {
  const std::optional<double> Step = ParseGridNumber(Text);
  if (!Step || !(*Step > 0))
    throw EUsageError(Option + " " + Text + ": expected a positive number of map units");
  return *Step;
}

TGridArgs ParseGridArgs(const std::vector<std::string>& Args) {
  TGridArgs Grid;
  std::vector<std::string> Files;
  // Kept apart until the loop ends, so --step-y may come before or after --step.
  std::optional<double> StepY;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    // Goes first because the last option test refuses whatever still starts with "-".
    if (TakeProcessOption(A, Grid.Process)) continue;
    if (A == "--label") {
      Grid.Grid.Labels.push_back(ParseGridLabel(TakeValue(Args, I)));
    } else if (A == "--step") {
      Grid.Grid.StepX = ParseStep(A, TakeValue(Args, I));
    } else if (A == "--step-y") {
      StepY = ParseStep(A, TakeValue(Args, I));
    } else if (A == "--crs") {
      Grid.Grid.Crs = TakeValue(Args, I);
    } else if (A == "--transform") {
      const std::string Key = TakeValue(Args, I);
      Grid.Grid.Transform = TransformByKey(Key);
      if (!Grid.Grid.Transform)
        throw EUsageError("--transform " + Key + ": expected " + TransformKeyList());
    } else if (A == "--threads") {
      Grid.Process.Options.Threads = ParseThreads(TakeValue(Args, I));
    } else if (A.starts_with("-") || Files.size() == 2) {
      throw EUsageError(A + ": unexpected argument");
    } else {
      Files.push_back(A);
    }
  }
  if (Files.size() != 2) throw EUsageError("grid: expected IMAGE and OUT");
  if (Grid.Grid.Labels.size() < 2) throw EUsageError("grid: expected at least two --label X,Y=E,N");
  // ParseStep returns only positive numbers, so a zero here means that --step was not given.
  if (Grid.Grid.StepX == 0) throw EUsageError("grid: missing --step D");
  // With --step 1000 alone both steps are 1000; adding --step-y 500 changes StepY only.
  Grid.Grid.StepY = StepY.value_or(Grid.Grid.StepX);
  Grid.Image = Files[0];
  Grid.PointsOut = Files[1];
  // Called while parsing, so an OUT name it refuses ends the command before the image is loaded.
  RequirePointsFileFormat(Grid.PointsOut);
  return Grid;
}

}  // namespace

int RunGrid(const std::vector<std::string>& Args) {
  const TGridArgs Grid = ParseGridArgs(Args);
  // A scan binarised here is labelled with its gray beside the binary raster.
  const TPreparedScan Image = PrepareScanFile(Grid.Image, Grid.Process.Binarize);
  const std::optional<TGridLabelling> Result =
      LabelGridCrossings(Image, Grid.Grid, Grid.Process.Options);
  WriteControlPoints(Grid.PointsOut, Result->Table, [&] { return Image.File; });
  std::cerr << FormatGridSummary(*Result) << '\n';
  // The points and the summary are already written here, so status 1 still leaves an OUT file
  // behind.
  return Result->Fit.Transform ? 0 : 1;
}
