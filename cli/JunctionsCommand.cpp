// findcp junctions: every junction of the whole image, from the whole-raster engine.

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
#include "FileIo.h"
#include "JunctionEngine.h"
#include "KavroGraph.h"

namespace {

// The largest --threads value taken.
constexpr int32_t kMaxThreads = 256;
// Progress appears on standard error only once a run has taken this long.
constexpr std::chrono::seconds kQuietTime{1};

struct TJunctionsArgs {
  std::string Image;
  TJunctionOptions Options;
  std::string Out;
  std::string WorkOut;
  std::string MarkOut;
  bool Subpixel = false;
};

TJunctionsArgs ParseJunctionsArgs(const std::vector<std::string>& Args) {
  TJunctionsArgs Junctions;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    if (A == "--interpixel") {
      Junctions.Options.Interpixel = true;
    } else if (A == "--pruning") {
      Junctions.Options.Pruning = true;
    } else if (A == "--any") {
      Junctions.Options.Crossing = false;
    } else if (A == "--subpixel") {
      Junctions.Subpixel = true;
    } else if (A == "--out") {
      Junctions.Out = TakeValue(Args, I);
    } else if (A == "--work") {
      Junctions.WorkOut = TakeValue(Args, I);
    } else if (A == "--mark") {
      Junctions.MarkOut = TakeValue(Args, I);
    } else if (A == "--threads") {
      const std::string Value = TakeValue(Args, I);
      if (!ParseInt(Value, Junctions.Options.Threads) || Junctions.Options.Threads < 1 ||
          Junctions.Options.Threads > kMaxThreads)
        throw EUsageError("--threads " + Value + ": expected a whole number from 1 to " +
                          std::to_string(kMaxThreads));
    } else if (A.starts_with("-") || !Junctions.Image.empty()) {
      throw EUsageError(A + ": unexpected argument");
    } else {
      Junctions.Image = A;
    }
  }
  if (Junctions.Image.empty()) throw EUsageError("junctions: missing IMAGE");
  if (!Junctions.Out.empty() && !PointsFileFormatOf(Junctions.Out))
    throw EUsageError(Junctions.Out + ": unknown point file format (.csv, .points or .vrt)");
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

// Plain "x,y" lines, the numbers at full precision.
void WritePlainCsv(const std::string& FileName, const std::vector<TPixelPoint>& Points) {
  WriteFileAtomically(FileName, [&Points](FILE* File) {
    std::fputs("x,y\n", File);
    for (const TPixelPoint& P : Points)
      std::fputs((FormatNumber(P.X) + "," + FormatNumber(P.Y) + "\n").c_str(), File);
  });
}

void SavePoints(const TJunctionsArgs& Junctions, const std::vector<TPixelPoint>& Points,
                const TBitmap& Source) {
  try {
    switch (*PointsFileFormatOf(Junctions.Out)) {
      case TPointsFileFormat::pfCsv:
        return WritePlainCsv(Junctions.Out, Points);
      case TPointsFileFormat::pfQgisPoints:
        return WriteQgisPixelPoints(Junctions.Out, Points);
      case TPointsFileFormat::pfVrt:
        return WriteVrtPixelPoints(Junctions.Out, Points,
                                   DescribeVrtImage(Junctions.Image, Source));
    }
  } catch (const std::exception& Error) {
    ThrowNamingFile(Junctions.Out, Error);
  }
}

// The junctions of a run in source coordinates: sites of the interpixel grid map back to the
// image as the control point of a pick does.
std::vector<TPoint> ToSource(const std::vector<TPoint>& Sites, bool Interpixel) {
  std::vector<TPoint> Points;
  Points.reserve(Sites.size());
  for (const TPoint& P : Sites) Points.push_back(MapToSource(P, Interpixel, {0, 0}));
  return Points;
}

// One refined point per crossing. With the crossing search, the junctions of the
// any-intersection search are the candidates for crossings that its exact shapes miss.
std::vector<TPixelPoint> RefinePoints(const TBitmap& Raster, const TJunctionsArgs& Junctions,
                                      const std::vector<TPoint>& Found) {
  std::vector<TPoint> Candidates;
  if (Junctions.Options.Crossing) {
    TJunctionOptions Any = Junctions.Options;
    Any.Crossing = false;
    Candidates = ToSource(FindAllJunctions(Raster, Any)->Junctions, Any.Interpixel);
  }
  std::vector<TPixelPoint> Points;
  for (const TRefinedPoint& P : RefineAllJunctions(Raster, Found, Candidates))
    Points.push_back({P.X, P.Y});
  return Points;
}

}  // namespace

int RunJunctions(const std::vector<std::string>& Args) {
  const TJunctionsArgs Junctions = ParseJunctionsArgs(Args);
  TBitmap Source = LoadOrThrow(Junctions.Image);
  TBitmap Binary;
  if (Source.PixelFormat() != TPixelFormat::pf8bit) {
    Binary = Source;
    ConvertToBinaryRaster(Binary);
  }
  const TBitmap& Raster = Binary.Empty() ? Source : Binary;

  TProgressLine Progress;
  TJunctionRun Run =
      *FindAllJunctions(Raster, Junctions.Options, [&](double F) { Progress.Show(F); });
  Progress.Finish();

  const std::vector<TPoint> Found = ToSource(Run.Junctions, Junctions.Options.Interpixel);
  if (!Junctions.WorkOut.empty()) SaveOrThrow(Run.Work, Junctions.WorkOut);
  Run.Work = TBitmap();  // not needed any more: room for the marked copy
  std::vector<TPixelPoint> Points;
  if (Junctions.Subpixel) {
    Points = RefinePoints(Raster, Junctions, Found);
  } else {
    for (const TPoint& P : Found) Points.push_back({double(P.X), double(P.Y)});
  }
  if (Points.empty()) {
    std::cerr << kNoPointLine1 << '\n' << kNoPointLine2 << '\n';
    return 1;
  }
  if (!Junctions.Out.empty()) SavePoints(Junctions, Points, Source);
  if (!Junctions.MarkOut.empty()) {
    ConvertTo24Bit(Source);
    for (const TPixelPoint& P : Points)
      Source.SetPixelColor(static_cast<int32_t>(std::lround(P.X)),
                           static_cast<int32_t>(std::lround(P.Y)), kMarkColor);
    SaveOrThrow(Source, Junctions.MarkOut);
  }
  std::cout << Points.size() << " junctions\n";
  return 0;
}
