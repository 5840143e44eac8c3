// findcp snap: rough picks snapped to the exact control points of an image.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

#include "CliSupport.h"
#include "Commands.h"
#include "ControlPointFiles.h"
#include "ControlPointSnap.h"
#include "CountProgress.h"
#include "PreparedScan.h"

namespace {

struct TSnapArgs {
  std::string Image;
  std::string PointsIn;
  std::string PointsOut;
  TProcessArgs Process;
};

TSnapArgs ParseSnapArgs(const std::vector<std::string>& Args) {
  TSnapArgs Snap;
  std::vector<std::string> Files;
  // No option of snap takes a separate value, so the loop needs no index to step over one.
  for (const std::string& A : Args) {
    if (TakeProcessOption(A, Snap.Process)) continue;
    if (A.starts_with("-") || Files.size() == 3) throw EUsageError(A + ": unexpected argument");
    Files.push_back(A);
  }
  if (Files.size() != 3) throw EUsageError("snap: expected IMAGE, POINTS_IN and POINTS_OUT");
  Snap.Image = Files[0];
  Snap.PointsIn = Files[1];
  Snap.PointsOut = Files[2];
  RequirePointsFileFormat(Snap.PointsOut);
  return Snap;
}

// Rounds to two decimals, so 3.414 becomes "3.41 px"; snprintf cuts a text that would overrun the
// buffer.
std::string Pixels(double Value) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.2f px", Value);
  return Text;
}

// "[120.5, 44]", as the points files write the numbers.
std::string Bracketed(TPointF P) {
  std::string Text = "[";
  Text += FormatNumber(P.X);
  Text += ", ";
  Text += FormatNumber(P.Y);
  return Text + "]";
}

// "snapped 11 of 12 points, mean shift 3.41 px, largest 7.07 px, affine RMS 0.52 px"
std::string Summary(const std::vector<TSnapResult>& Results, const TControlPointTable& Table) {
  // Only snapped points enter the mean and the largest shift: shifts of 3 and 5 beside one point
  // not snapped give "snapped 2 of 3 points, mean shift 4.00 px, largest 5.00 px".
  size_t Snapped = 0;
  double Sum = 0;
  double Largest = 0;
  for (const TSnapResult& R : Results) {
    if (!R.Snapped) continue;
    ++Snapped;
    Sum += R.Shift;
    Largest = std::max(Largest, R.Shift);
  }
  std::string Text =
      "snapped " + std::to_string(Snapped) + " of " + std::to_string(Results.size()) + " points";
  // Without a snapped point the mean would divide by zero, so both shift figures are left out.
  if (Snapped > 0)
    Text += ", mean shift " + Pixels(Sum / static_cast<double>(Snapped)) + ", largest " +
            Pixels(Largest);
  const TFitResult Fit = FitTransform(Table, TTransformType::ttAffine);
  if (Fit.Transform) Text += ", affine RMS " + Pixels(Fit.Rms);
  return Text;
}

}  // namespace

int RunSnap(const std::vector<std::string>& Args) {
  const TSnapArgs Snap = ParseSnapArgs(Args);
  const TPreparedScan Image = PrepareScanFile(Snap.Image, Snap.Process.Binarize);
  const TBitmap& Source = Image.Raster();
  TControlPointTable Table = ReadControlPoints(Snap.PointsIn);
  std::vector<TSnapResult> Results;
  {
    // Progress lives in a block of its own so that its destructor ends the progress line before
    // the messages below are printed.
    TCountProgress Progress("snap", Table.Size());
    const double Total = static_cast<double>(Table.Size());
    Results =
        *SnapControlPoints(Source, Table, Snap.Process.Options, {[&](double Fraction) {
                             // Turns the fraction back into a count of points. Rounding matters
                             // because a product can fall just below a whole number: 0.29 * 100
                             // gives 28.999..., which a plain cast would make 28.
                             Progress.Step(static_cast<size_t>(std::lround(Fraction * Total)));
                           }});
  }
  // Comes before the messages and the status, so the file is written even when some points did not
  // snap.
  WriteControlPoints(Snap.PointsOut, Table, [&] { return Image.File; });
  for (size_t I = 0; I < Results.size(); ++I) {
    const TSnapResult& R = Results[I];
    if (!R.Snapped)
      std::cerr << "point " << Table.At(I).Number << " at " << Bracketed(R.From)
                << ": no control point found, kept and disabled\n";
    else if (R.Shift > kLargeSnapShift)
      std::cerr << "point " << Table.At(I).Number << " moved " << Pixels(R.Shift) << ", from "
                << Bracketed(R.From) << " to " << Bracketed(R.To) << '\n';
  }
  std::cerr << Summary(Results, Table) << '\n';
  // all_of is true for an empty list, so a run without points returns 0.
  const bool AllSnapped =
      std::all_of(Results.begin(), Results.end(), [](const TSnapResult& R) { return R.Snapped; });
  return AllSnapped ? 0 : 1;
}
