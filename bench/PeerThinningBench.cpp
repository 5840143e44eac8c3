// The junction engine's thinning plus crossing search side by side with the thinning of two
// peer libraries on the same synthetic map scan: Leptonica's pixThinConnected (8-connected,
// packed bits) and OpenCV's ximgproc::thinning (Zhang-Suen). Built only when both are found
// (bench/install-peers.sh installs them).
//
// Usage: peer_thinning_bench [SIZE]   (SIZE by SIZE pixels, default 10000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/ximgproc.hpp>
#include <string>

#include "JunctionEngine.h"
#include "LeptonicaPix.h"
#include "MapScan.h"

namespace {

using TClock = std::chrono::steady_clock;

template <class TTask>
double BestSeconds(int Runs, const TTask& Task) {
  double Best = 1e30;
  for (int I = 0; I < Runs; ++I) {
    const TClock::time_point Start = TClock::now();
    Task();
    Best = std::min(Best, std::chrono::duration<double>(TClock::now() - Start).count());
  }
  return Best;
}

// The map as an OpenCV image of 0 and 255.
cv::Mat MakeMat(const TBitmap& Map) {
  cv::Mat Mat(Map.Height(), Map.Width(), CV_8UC1);
  for (int32_t Y = 0; Y < Map.Height(); ++Y)
    for (int32_t X = 0; X < Map.Width(); ++X)
      Mat.at<uint8_t>(Y, X) = Map.ScanLine(Y)[X] == pxObject ? 255 : 0;
  return Mat;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t Size = argc > 1 ? std::stoi(argv[1]) : 10000;
  const TBitmap Map = MakeMapScan(Size, Size, 1);
  std::printf("map scan %d by %d\n", Size, Size);

  const double Engine = BestSeconds(3, [&] {
    (void)RunJunctionEngine(Map, {false, false, TPointType::Crossing, false, 0});
  });
  std::printf("%-44s %8.0f ms\n", "engine: thinning + crossing search", Engine * 1e3);

  const TPix Pix = MakePix(Map);
  const double Leptonica =
      BestSeconds(1, [&] { const TPix Thin(pixThinConnected(Pix.get(), L_THIN_FG, 8, 0)); });
  std::printf("%-44s %8.0f ms  engine %.1fx faster\n", "Leptonica pixThinConnected (8-connected)",
              Leptonica * 1e3, Leptonica / Engine);

  const cv::Mat Mat = MakeMat(Map);
  const double OpenCv = BestSeconds(1, [&] {
    cv::Mat Thin;
    cv::ximgproc::thinning(Mat, Thin, cv::ximgproc::THINNING_ZHANGSUEN);
  });
  std::printf("%-44s %8.0f ms  engine %.1fx faster\n", "OpenCV ximgproc::thinning (Zhang-Suen)",
              OpenCv * 1e3, OpenCv / Engine);
  return 0;
}
