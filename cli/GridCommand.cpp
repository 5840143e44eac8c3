// findcp grid: every crossing of a map sheet's grid, labelled from two or more crossings.
#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>

#include "Binarize.h"
#include "CliSupport.h"
#include "Commands.h"
#include "ControlPointFiles.h"
#include "GridLabeller.h"

namespace {

struct TGridArgs {
  std::string Image;
  std::string PointsOut;
  TGridInput Grid;
  TProcessArgs Process;
};

// A whole decimal number, as "431000" or "15.25"; false on anything else.
bool ParseNumber(const std::string& Text, double& Value) {
  const char* First = Text.data();
  const char* Last = First + Text.size();
  if (First != Last && *First == '+') ++First;
  const auto [Ptr, Error] = std::from_chars(First, Last, Value);
  return First != Last && Error == std::errc() && Ptr == Last && std::isfinite(Value);
}

// "X,Y" as two numbers; false on anything else.
bool ParsePair(const std::string& Text, double& X, double& Y) {
  const size_t Comma = Text.find(',');
  return Comma != std::string::npos && ParseNumber(Text.substr(0, Comma), X) &&
         ParseNumber(Text.substr(Comma + 1), Y);
}

// "--label X,Y=E,N": the pick at pixel X,Y and its map coordinates.
TGridLabel ParseLabel(const std::string& Text) {
  TGridLabel Label;
  Label.Text = Text;
  const size_t Equals = Text.find('=');
  if (Equals == std::string::npos ||
      !ParsePair(Text.substr(0, Equals), Label.Pick.X, Label.Pick.Y) ||
      !ParsePair(Text.substr(Equals + 1), Label.Map.X, Label.Map.Y))
    throw EUsageError("--label " + Text + ": expected X,Y=E,N (pixel, then map coordinates)");
  return Label;
}

double ParseStep(const std::string& Option, const std::string& Text) {
  double Step = 0;
  if (!ParseNumber(Text, Step) || !(Step > 0))
    throw EUsageError(Option + " " + Text + ": expected a positive number of map units");
  return Step;
}

TGridArgs ParseGridArgs(const std::vector<std::string>& Args) {
  TGridArgs Grid;
  std::vector<std::string> Files;
  std::optional<double> StepY;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    if (TakeProcessOption(A, Grid.Process)) continue;
    if (A == "--label") {
      Grid.Grid.Labels.push_back(ParseLabel(TakeValue(Args, I)));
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
  if (Grid.Grid.StepX == 0) throw EUsageError("grid: missing --step D");
  Grid.Grid.StepY = StepY.value_or(Grid.Grid.StepX);
  Grid.Image = Files[0];
  Grid.PointsOut = Files[1];
  if (!PointsFileFormatOf(Grid.PointsOut))
    throw EUsageError(Grid.PointsOut + ": unknown control-point format (.points, .csv or .vrt)");
  return Grid;
}

}  // namespace

int RunGrid(const std::vector<std::string>& Args) {
  const TGridArgs Grid = ParseGridArgs(Args);
  // A scan binarised here is labelled with its gray beside the binary raster.
  TProcessArgs Load = Grid.Process;
  Load.Binarize.reset();
  const TProcessImage Image = LoadForProcessing(Grid.Image, Load);
  std::optional<TGridLabelling> Result;
  if (Grid.Process.Binarize) {
    TBitmap Raster = Image.Bitmap;
    BinarizeBitmap(Raster, *Grid.Process.Binarize);
    Result = LabelGridCrossings(Raster, Image.Bitmap, Grid.Grid, Grid.Process.Options);
  } else {
    Result = LabelGridCrossings(Image.Bitmap, Grid.Grid, Grid.Process.Options);
  }
  WriteControlPoints(Grid.PointsOut, Result->Table, Image.File);
  std::cerr << FormatGridSummary(*Result) << '\n';
  return Result->Fit.Transform ? 0 : 1;
}
