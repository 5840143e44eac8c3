// findcp junctions: every junction of the whole image, from the whole-image run.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "CliSupport.h"
#include "Commands.h"
#include "ControlPointFiles.h"
#include "ControlPointProcess.h"
#include "KavroGraph.h"
#include "PreparedScan.h"
#include "WholeImageRun.h"

namespace {

// Progress appears on standard error only once a run has taken this long.
constexpr std::chrono::seconds kQuietTime{1};

struct TJunctionsArgs {
  std::string Image;
  TProcessArgs Process;
  std::string Out;
  std::string WorkOut;
  std::string MarkOut;
};

TJunctionsArgs ParseJunctionsArgs(const std::vector<std::string>& Args) {
  TJunctionsArgs Junctions;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    if (TakeProcessOption(A, Junctions.Process)) continue;
    if (A == "--out") {
      Junctions.Out = TakeValue(Args, I);
    } else if (A == "--work") {
      Junctions.WorkOut = TakeValue(Args, I);
    } else if (A == "--mark") {
      Junctions.MarkOut = TakeValue(Args, I);
    } else if (A == "--threads") {
      Junctions.Process.Options.Threads = ParseThreads(TakeValue(Args, I));
    } else if (A.starts_with("-") || !Junctions.Image.empty()) {
      throw EUsageError(A + ": unexpected argument");
    } else {
      Junctions.Image = A;
    }
  }
  if (Junctions.Image.empty()) throw EUsageError("junctions: missing IMAGE");
  if (!Junctions.Out.empty()) RequirePointsFileFormat(Junctions.Out);
  return Junctions;
}

// Prints the percentage done on standard error, on one line rewritten in place, once the run
// has taken longer than kQuietTime; Finish ends that line.
class TProgressLine {
 public:
  void Show(double Fraction) {
    if (std::chrono::steady_clock::now() - FStart < kQuietTime) return;
    const int Percent = static_cast<int>(Fraction * 100);
    if (Percent == FShown) return;
    FShown = Percent;
    std::fprintf(stderr, "\rfindcp: junctions %3d%%", Percent);
    std::fflush(stderr);
  }
  void Finish() {
    if (FShown >= 0) std::fputc('\n', stderr);
  }

 private:
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  int FShown = -1;
};

void SavePoints(const TJunctionsArgs& Junctions, const std::vector<TPointF>& Points,
                const TVrtImage& Image) {
  try {
    WritePixelPoints(Junctions.Out, Points, [&] { return Image; });
  } catch (const std::exception& Error) {
    ThrowNamingFile(Junctions.Out, Error);
  }
}

}  // namespace

int RunJunctions(const std::vector<std::string>& Args) {
  const TJunctionsArgs Junctions = ParseJunctionsArgs(Args);
  TPreparedScan Image = PrepareScanFile(Junctions.Image, Junctions.Process.Binarize);
  // The run needs the raster alone: the scan a binary raster was made of makes room for it.
  if (Image.Binarized) Image.Scan = TBitmap();
  TBitmap& Source = Image.Raster();

  TProgressLine Progress;
  TBitmap Work;
  const TImageJunctions Run = *FindJunctionsInImage(Source, Junctions.Process.Options,
                                                    {[&](double F) { Progress.Show(F); }},
                                                    Junctions.WorkOut.empty() ? nullptr : &Work);
  Progress.Finish();
  if (!Junctions.WorkOut.empty()) SaveOrThrow(Work, Junctions.WorkOut);
  Work = TBitmap();  // not needed any more: room for the marked copy

  if (Run.Points.empty()) {
    std::cerr << kNoPointLine1 << '\n' << kNoPointLine2 << '\n';
    if (Run.HeldGrayValues) std::cerr << kNoPointLine3 << '\n';
    return 1;
  }
  std::vector<TPointF> Points;
  Points.reserve(Run.Points.size());
  for (const TImageJunction& P : Run.Points) Points.push_back(P.Position());
  if (!Junctions.Out.empty()) SavePoints(Junctions, Points, Image.File);
  if (!Junctions.MarkOut.empty()) {
    ConvertTo24Bit(Source);
    for (const TPointF& P : Points)
      Source.SetPixelColor(static_cast<int32_t>(std::lround(P.X)),
                           static_cast<int32_t>(std::lround(P.Y)), kMarkColor);
    SaveOrThrow(Source, Junctions.MarkOut);
  }
  std::cout << Points.size() << " junctions\n";
  return 0;
}
