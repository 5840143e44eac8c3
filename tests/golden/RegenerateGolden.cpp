// Rewrites the kept golden files from the current build: run only on purpose, after a change
// that is meant to change the processing results (scripts/regenerate-golden.sh).
#include <exception>
#include <iostream>

#include "GoldenFiles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: regenerate_golden SOURCE_DIR\n";
    return 2;
  }
  const std::string Root = argv[1];
  try {
    for (const std::string& Name : WriteGoldenFiles(Root, Root + "/" + kGoldenFolder))
      std::cout << kGoldenFolder << "/" << Name << '\n';
  } catch (const std::exception& Error) {
    std::cerr << "regenerate_golden: " << Error.what() << '\n';
    return 2;
  }
  return 0;
}
