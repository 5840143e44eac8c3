// Rewrites the kept golden files from the current build: run only on purpose, after a change
// that is meant to change the processing results (scripts/regenerate-golden.sh).
#include <iostream>

#include "GoldenFiles.h"
#include "KavroGraph.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: regenerate_golden SOURCE_DIR\n";
    return 2;
  }
  const std::string Root = argv[1];
  try {
    TBitmap Sample;
    if (!LoadImageFile(Root + "/" + kGoldenSample, Sample))
      throw std::runtime_error(Root + "/" + kGoldenSample + ": no such file");
    for (const std::string& Name : WriteGoldenFiles(Sample, Root + "/" + kGoldenFolder))
      std::cout << kGoldenFolder << "/" << Name << '\n';
  } catch (const std::exception& Error) {
    std::cerr << "regenerate_golden: " << Error.what() << '\n';
    return 2;
  }
  return 0;
}
