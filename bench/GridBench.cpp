// Timed run of the whole findcp grid (loading, the whole-image run, the lattice, the fit and
// writing) on a generated 10000 by 10000 sheet saved as a 1-bit Group 4 TIFF: a grid line every
// 300 pixels, turned by 1.5 degrees and warped, with contours, roads and digits. Reports the best
// of three runs and how the labelled crossings compare with the sheet's own. When Leptonica is
// there (bench/install-peers.sh), its pixThinConnected thins the same raster in the same run, the
// best of three too: the whole grid run should take less time than that thinning alone.
//
// Usage: grid_bench [DIR]   (the sheet and the output go to DIR, default /tmp/fcp-bench)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#ifdef FCP_HAVE_LEPTONICA
#include "LeptonicaPix.h"
#endif

#include "ControlPointFiles.h"
#include "KavroGraph.h"
#include "SheetGenerator.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr double kStep = 1000;
constexpr double kWestX = 431000;
constexpr double kSouthY = 5212000;

std::string LabelAt(const TSheet& Sheet, int32_t I, int32_t J) {
  for (const TSheetCrossing& C : Sheet.Crossings)
    if (C.I == I && C.J == J)
      return std::to_string(std::lround(C.Pixel.X)) + "," + std::to_string(std::lround(C.Pixel.Y)) +
             "=" + FormatNumber(kWestX + I * kStep) + "," + FormatNumber(kSouthY + J * kStep);
  return {};
}

template <class TTask>
double BestOfThree(const TTask& Task) {
  double Best = 1e30;
  for (int Run = 0; Run < 3; ++Run) {
    const TClock::time_point Start = TClock::now();
    if (!Task()) return -1;
    Best = std::min(Best, std::chrono::duration<double>(TClock::now() - Start).count());
  }
  return Best;
}

#ifdef FCP_HAVE_LEPTONICA
// Leptonica's 8-connected thinning of the sheet's line pixels.
double LeptonicaThinning(const TBitmap& Codes) {
  const TPix Pix = MakePix(Codes);
  return BestOfThree([&] { return TPix(pixThinConnected(Pix.get(), L_THIN_FG, 8, 0)) != nullptr; });
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const std::string Dir = argc > 1 ? argv[1] : "/tmp/fcp-bench";
  std::filesystem::create_directories(Dir);
  const std::string Image = Dir + "/grid-sheet.tif";
  const std::string Out = Dir + "/grid-sheet.csv";

  TClock::time_point Start = TClock::now();
  const TSheet Sheet = DrawSheet({.Width = 10000,
                                  .Height = 10000,
                                  .StepX = 300,
                                  .StepY = 300,
                                  .Turn = 1.5,
                                  .Warp = 4,
                                  .Clutter = true,
                                  .GapRate = 0.01});
  SaveImageFile(CodesToOneBit(Sheet.Image), Image);
  std::printf("sheet 10000 by 10000, %zu crossings, generated in %.1f s\n", Sheet.Crossings.size(),
              std::chrono::duration<double>(TClock::now() - Start).count());

  const std::string Command = std::string(FINDCP_PATH) + " grid '" + Image + "' '" + Out +
                              "' --label " + LabelAt(Sheet, 2, 2) + " --label " +
                              LabelAt(Sheet, 20, 25) + " --step 1000 --crs EPSG:32633";
  const double Best = BestOfThree([&] { return std::system(Command.c_str()) == 0; });
  if (Best < 0) {
    std::fprintf(stderr, "grid_bench: %s failed\n", Command.c_str());
    return 1;
  }
  std::printf("findcp grid: best of 3 runs %.2f s\n", Best);
#ifdef FCP_HAVE_LEPTONICA
  const double Thinning = LeptonicaThinning(Sheet.Image);
  std::printf("Leptonica pixThinConnected alone: best of 3 runs %.2f s (grid run %.2fx of it)\n",
              Thinning, Best / Thinning);
#endif

  std::map<std::pair<int64_t, int64_t>, TPointF> Truth;
  int32_t Present = 0;
  for (const TSheetCrossing& C : Sheet.Crossings)
    if (!C.Erased) {
      Truth[{C.I, C.J}] = C.Pixel;
      ++Present;
    }
  const TControlPointTable Table = ReadCsvPoints(Out);
  double Sum = 0;
  double Largest = 0;
  int32_t Enabled = 0;
  for (const TTablePoint& P : Table.Points()) {
    const auto Found = Truth.find(
        {std::llround((P.Map->X - kWestX) / kStep), std::llround((P.Map->Y - kSouthY) / kStep)});
    if (!P.Enabled || Found == Truth.end()) continue;
    const double Error = std::hypot(P.Pixel.X - Found->second.X, P.Pixel.Y - Found->second.Y);
    Sum += Error;
    Largest = std::max(Largest, Error);
    ++Enabled;
  }
  std::printf("labelled %zu of %d crossings, %d enabled; error mean %.3f px, largest %.3f px\n",
              Table.Size(), Present, Enabled, Enabled ? Sum / Enabled : 0.0, Largest);
  return 0;
}
