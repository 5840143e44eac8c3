// Golden files of the processing sequence: for a few picks on the bundled sample and each of the
// eight option combinations, the processed work raster as an ASCII DAT listing and the control
// point found. The test writes them afresh and compares them byte for byte with the kept copies
// in tests/data/golden; scripts/regenerate-golden.sh rewrites the kept copies.
#pragma once

#include <string>
#include <vector>

#include "Bitmap.h"

// Writes every golden file for Sample into Folder (which must exist) and returns their names.
// "points.txt" lists each case as "<case> [x, y]" or "<case> none"; each case's work raster is
// "<case>.dat".
std::vector<std::string> WriteGoldenFiles(const TBitmap& Sample, const std::string& Folder);

// The bundled sample the golden files are made from, relative to the source tree.
inline constexpr const char* kGoldenSample = "resources/sample.bmp";
// Where the kept copies live, relative to the source tree.
inline constexpr const char* kGoldenFolder = "tests/data/golden";
