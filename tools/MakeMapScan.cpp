// Draws a synthetic scanned map sheet (MapScan.h) and saves it.
//
// Usage: make_map_scan [--dirty] OUT [WIDTH HEIGHT [SEED]]   (default 10000 by 10000, seed 1)
#include <cstdlib>
#include <iostream>
#include <string>

#include "KavroGraph.h"
#include "MapScan.h"

int main(int argc, char** argv) {
  const bool Dirty = argc > 1 && std::string(argv[1]) == "--dirty";
  if (Dirty) {
    --argc;
    ++argv;
  }
  // An output name that looks like an option (--help) is a mistyped option, not a file to write.
  if ((argc != 2 && argc != 4 && argc != 5) || argv[1][0] == '-') {
    std::cerr << "Usage: make_map_scan [--dirty] OUT [WIDTH HEIGHT [SEED]]\n";
    return 2;
  }
  try {
    const int32_t Width = argc >= 4 ? std::stoi(argv[2]) : 10000;
    const int32_t Height = argc >= 4 ? std::stoi(argv[3]) : 10000;
    const uint32_t Seed = argc == 5 ? static_cast<uint32_t>(std::stoul(argv[4])) : 1;
    if (Width < 1 || Height < 1) throw std::invalid_argument("the size must be positive");
    SaveImageFile(MakeMapScan(Width, Height, Seed, Dirty ? TScanDirt::Dirty : TScanDirt::Clean),
                  argv[1]);
  } catch (const std::exception& Error) {
    std::cerr << "make_map_scan: " << Error.what() << '\n';
    return 2;
  }
  return 0;
}
