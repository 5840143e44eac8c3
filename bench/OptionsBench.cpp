// Every option combination of the whole-image run (FindJunctionsInImage: interpixel, pruning,
// crossing or any intersection, sub-pixel), each a case of its own, on the clean and the dirty
// synthetic map scan (tools/MapScan.h), beside one memcpy of the raster, the engine alone on the
// default path (with and without the processed raster) and, when built with Leptonica, its
// pixThinConnected of the same raster. Prints one table per scan: seconds, and the ratio of
// Leptonica's time to the case's (above 1: the case is faster).
//
// Usage: options_bench [SIZE [FILTER]]   (SIZE by SIZE pixels, default 10000; FILTER runs only
// the cases whose name, the scan's before it, holds it, as "dirty" or "subpixel"; a FILTER
// ending in $ must end the name, as "dirty junctions --pruning$")
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "JunctionEngine.h"
#include "MapScan.h"
#include "WholeImageRun.h"

#ifdef FCP_HAVE_LEPTONICA
#include "LeptonicaPix.h"
#endif

namespace {

using TClock = std::chrono::steady_clock;

// The best of up to five timings of Task, fewer for a slow one: at most about two seconds of
// repeats.
template <class TTask>
double BestSeconds(const TTask& Task) {
  double Best = 1e30;
  double Spent = 0;
  for (int I = 0; I < 5 && Spent < 2.0; ++I) {
    const TClock::time_point Start = TClock::now();
    Task();
    const double Seconds = std::chrono::duration<double>(TClock::now() - Start).count();
    Best = std::min(Best, Seconds);
    Spent += Seconds;
  }
  return Best;
}

#ifdef FCP_HAVE_LEPTONICA
double LeptonicaSeconds(const TBitmap& Map) {
  const TPix Pix = MakePix(Map);
  return BestSeconds([&] { const TPix Thin(pixThinConnected(Pix.get(), L_THIN_FG, 8, 0)); });
}
#else
double LeptonicaSeconds(const TBitmap&) {
  return 0;
}
#endif

// The options of every combination, the default first.
std::vector<TProcessOptions> AllCombinations() {
  std::vector<TProcessOptions> All;
  for (int Flags = 0; Flags < 16; ++Flags)
    All.push_back({(Flags & 1) != 0, (Flags & 2) != 0,
                   (Flags & 4) == 0 ? TPointType::Crossing : TPointType::AnyIntersection,
                   (Flags & 8) != 0, 0});
  return All;
}

std::string CaseName(const TProcessOptions& Options) {
  std::string Name;
  if (Options.Interpixel) Name += " --interpixel";
  if (Options.Pruning) Name += " --pruning";
  if (Options.PointType == TPointType::AnyIntersection) Name += " --any";
  if (Options.Subpixel) Name += " --subpixel";
  return Name.empty() ? std::string("junctions (default)") : "junctions" + Name;
}

class TTable {
 public:
  TTable(const char* Scan, double Leptonica) : FScan(Scan), FLeptonica(Leptonica) {}
  void Row(const std::string& Name, double Seconds, size_t Points) {
    std::printf("%-6s %-48s %9.3f s", FScan, Name.c_str(), Seconds);
    if (FLeptonica > 0) std::printf(" %8.1fx", FLeptonica / Seconds);
    if (Points > 0) std::printf(" %9zu points", Points);
    std::printf("\n");
    std::fflush(stdout);
  }

 private:
  const char* FScan;
  double FLeptonica;
};

bool Wanted(const char* Filter, const char* Scan, const std::string& Name) {
  if (Filter == nullptr) return true;
  const std::string Full = std::string(Scan) + " " + Name;
  std::string Part = Filter;
  if (!Part.empty() && Part.back() == '$') {
    Part.pop_back();
    return Full.ends_with(Part);
  }
  return Full.find(Part) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t Size = argc > 1 ? std::stoi(argv[1]) : 10000;
  const char* Filter = argc > 2 ? argv[2] : nullptr;
  std::printf("map scans %d by %d, %u hardware threads; ratio: Leptonica's time / the case's\n",
              Size, Size, std::thread::hardware_concurrency());
  for (const TScanDirt Dirt : {TScanDirt::Clean, TScanDirt::Dirty}) {
    const char* Scan = Dirt == TScanDirt::Clean ? "clean" : "dirty";
    std::vector<TProcessOptions> Cases;
    for (const TProcessOptions& Options : AllCombinations())
      if (Wanted(Filter, Scan, CaseName(Options))) Cases.push_back(Options);
    if (Cases.empty()) continue;
    const TBitmap Map = MakeMapScan(Size, Size, 1, Dirt);
    const double Leptonica = LeptonicaSeconds(Map);
    TTable Table(Scan, Leptonica);
    if (Leptonica > 0) Table.Row("Leptonica pixThinConnected (8-connected)", Leptonica, 0);

    std::vector<uint8_t> Copy(Map.Stride() * Map.Height());
    Table.Row("memcpy of the raster",
              BestSeconds([&] { std::memcpy(Copy.data(), Map.ScanLine(0), Copy.size()); }), 0);
    // Each row's count is read once its case has run.
    size_t Junctions = 0;
    const double Engine =
        BestSeconds([&] { Junctions = RunJunctionEngine(Map, {})->Junctions.size(); });
    Table.Row("engine alone (RunJunctionEngine, default)", Engine, Junctions);
    // As the whole run calls it when nobody asks for the processed raster.
    const double Bare =
        BestSeconds([&] { Junctions = RunJunctionEngine(Map, {}, {}, {false})->Junctions.size(); });
    Table.Row("engine alone, no processed raster", Bare, Junctions);
    for (const TProcessOptions& Options : Cases) {
      size_t Points = 0;
      const double Seconds =
          BestSeconds([&] { Points = FindJunctionsInImage(Map, Options)->Points.size(); });
      Table.Row(CaseName(Options), Seconds, Points);
    }
  }
  return 0;
}
