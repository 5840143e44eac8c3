// findcp junctions: every junction of the whole image, from the whole-raster engine.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "CliSupport.h"
#include "Commands.h"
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
  if (!Junctions.Out.empty() && ExtractFileExtLower(Junctions.Out) != ".csv")
    throw EUsageError(Junctions.Out + ": unsupported point file format (use .csv)");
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

void SavePointsCsv(const std::vector<TPoint>& Points, const std::string& FileName) {
  try {
    WriteFileAtomically(FileName, [&Points](FILE* File) {
      std::fputs("x,y\n", File);
      for (const TPoint& P : Points) std::fprintf(File, "%d,%d\n", P.X, P.Y);
    });
  } catch (const std::exception& Error) {
    ThrowNamingFile(FileName, Error);
  }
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

  // Sites of the interpixel grid map back to the image as the control point of a pick does.
  std::vector<TPoint> Points;
  Points.reserve(Run.Junctions.size());
  for (const TPoint& P : Run.Junctions)
    Points.push_back(MapToSource(P, Junctions.Options.Interpixel, {0, 0}));

  if (!Junctions.WorkOut.empty()) SaveOrThrow(Run.Work, Junctions.WorkOut);
  if (Points.empty()) {
    std::cerr << kNoPointLine1 << '\n' << kNoPointLine2 << '\n';
    return 1;
  }
  Run.Work = TBitmap();  // not needed any more: room for the marked copy
  if (!Junctions.Out.empty()) SavePointsCsv(Points, Junctions.Out);
  if (!Junctions.MarkOut.empty()) {
    ConvertTo24Bit(Source);
    for (const TPoint& P : Points) Source.SetPixelColor(P.X, P.Y, kMarkColor);
    SaveOrThrow(Source, Junctions.MarkOut);
  }
  std::cout << Points.size() << " junctions\n";
  return 0;
}
