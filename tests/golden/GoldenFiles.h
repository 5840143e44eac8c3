// Golden files of the processing results, in text a reviewer can read in a diff:
//   <pick>-<options>.txt      the processed work raster of a pick on the bundled sample, one text
//                             row per raster row ('.' 0, '#' 1, 'b' 2, 'm' 3, as RasterArt.h);
//                             two of these cases are also kept as the program's DAT listing
//                             (<pick>-<options>.dat) so that the DAT writer stays covered
//   points.txt                the control point of each of those picks, "<case> [x, y]" or
//                             "<case> none"
//   refined-points.txt        picks with the Subpixel option on the bundled sample and the map
//                             sample, "<case> [x, y]  (x.xxxxxx, y.yyyyyy)" or "<case> none"
//   map-<options>.txt         the whole-image run on the map sample, one line per point:
//                             "[x, y]", with Subpixel "[x, y]  (x.xxxxxx, y.yyyyyy)"
// A refined point that could not be refined ends in " unrefined". Options are named as findcp's
// flags name them. The test writes the files afresh and compares them byte for byte with the
// kept copies in tests/data/golden; scripts/regenerate-golden.sh rewrites the kept copies.
#pragma once

#include <string>
#include <vector>

// Writes every golden file into Folder (which must exist) from the samples under the source tree
// Root, and returns their names. Throws when a sample cannot be loaded or a file written.
std::vector<std::string> WriteGoldenFiles(const std::string& Root, const std::string& Folder);

// Where the kept copies live, relative to the source tree.
inline constexpr const char* kGoldenFolder = "tests/data/golden";
