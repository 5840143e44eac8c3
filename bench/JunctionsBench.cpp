// Timed run of the whole-raster junction engine on a synthetic map scan (tools/MapScan.h),
// side by side with one memcpy of the raster: thinning plus crossing search with 1 and 2
// threads, then with pruning, with interpixel expansion, and the plain procedures once.
// Each configuration's peak memory is measured in a child process of its own.
//
// Usage: junctions_bench [SIZE [--plain]]   (SIZE by SIZE pixels, default 10000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "JunctionEngine.h"
#include "MapScan.h"

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point Start) {
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

// The best of Runs timings of Task.
template <class TTask>
double BestSeconds(int Runs, const TTask& Task) {
  double Best = 1e30;
  for (int I = 0; I < Runs; ++I) {
    const TClock::time_point Start = TClock::now();
    Task();
    Best = std::min(Best, Seconds(Start));
  }
  return Best;
}

int64_t ResidentBytes() {
  std::ifstream Statm("/proc/self/statm");
  int64_t Size = 0, Resident = 0;
  Statm >> Size >> Resident;
  return Resident * sysconf(_SC_PAGESIZE);
}

// The peak resident memory of a child that runs Task once, in bytes.
template <class TTask>
int64_t ChildPeakBytes(const TTask& Task) {
  const pid_t Child = fork();
  if (Child == 0) {
    Task();
    _exit(0);
  }
  int Status = 0;
  rusage Usage{};
  wait4(Child, &Status, 0, &Usage);
  return int64_t{Usage.ru_maxrss} * 1024;
}

struct TConfig {
  const char* Name;
  TProcessOptions Options;
};

}  // namespace

int main(int argc, char** argv) {
  const int32_t Size = argc > 1 ? std::stoi(argv[1]) : 10000;
  const bool Plain = argc > 2 && std::strcmp(argv[2], "--plain") == 0;
  std::printf("map scan %d by %d, %u hardware threads\n", Size, Size,
              std::thread::hardware_concurrency());
  TClock::time_point Start = TClock::now();
  const TBitmap Map = MakeMapScan(Size, Size, 1);
  std::printf("generated in %.2f s\n", Seconds(Start));
  const double Pixels = double(Size) * Size;

  std::vector<uint8_t> Copy(Map.Stride() * Map.Height());
  const double CopySeconds =
      BestSeconds(10, [&] { std::memcpy(Copy.data(), Map.ScanLine(0), Copy.size()); });
  std::printf("memcpy of the raster: %.1f ms\n", CopySeconds * 1e3);

  const int64_t Baseline = ResidentBytes();
  const TConfig Configs[] = {
      {"thinning + crossing, 2 threads", {false, false, TPointType::Crossing, false, 2}},
      {"thinning + crossing, 1 thread", {false, false, TPointType::Crossing, false, 1}},
      {"thinning + pruning + crossing, 2 threads", {false, true, TPointType::Crossing, false, 2}},
      {"interpixel + thinning + crossing, 2 threads",
       {true, false, TPointType::Crossing, false, 2}},
      {"interpixel + thinning + pruning + any, 2 threads",
       {true, true, TPointType::AnyIntersection, false, 2}},
  };
  std::printf("%-50s %9s %8s %11s %12s\n", "configuration", "time", "x memcpy", "junctions",
              "extra memory");
  for (const TConfig& Config : Configs) {
    size_t Junctions = 0;
    const double Time = BestSeconds(
        3, [&] { Junctions = RunJunctionEngine(Map, Config.Options)->Junctions.size(); });
    const int64_t Peak = ChildPeakBytes([&] { (void)RunJunctionEngine(Map, Config.Options); });
    // Beyond the source: the processed raster (one byte per processed pixel) and the planes.
    const double Processed = Config.Options.Interpixel ? 4 * Pixels : Pixels;
    std::printf("%-50s %7.0f ms %8.1f %11zu %6.2f B/px\n", Config.Name, Time * 1e3,
                Time / CopySeconds, Junctions, (double(Peak - Baseline) - Processed) / Processed);
  }
  if (Plain) {
    Start = TClock::now();
    const TJunctionRun Run =
        RunJunctionEnginePlain(Map, {false, false, TPointType::Crossing, false, 1});
    std::printf("plain procedures, thinning + crossing: %.1f s, %zu junctions\n", Seconds(Start),
                Run.Junctions.size());
  }
  return 0;
}
