#include "GoldenFiles.h"

#include <fstream>
#include <stdexcept>

#include "ControlPointProcess.h"
#include "KavroGraph.h"

namespace {

struct TGoldenPick {
  const char* Name;
  TPoint Pick;
};

// A one-pixel plus, a T of two-pixel lines and a plus of four-pixel lines.
constexpr TGoldenPick kPicks[] = {
    {"thin-plus", {62, 58}},
    {"thick-t", {300, 62}},
    {"thick-plus", {180, 200}},
};

// The option combinations, named as findcp's flags name them.
std::string OptionsName(const TProcessOptions& Options) {
  std::string Name;
  if (Options.Interpixel) Name += "-interpixel";
  if (Options.Pruning) Name += "-pruning";
  Name += Options.Crossing ? "-crossing" : "-any";
  return Name;
}

}  // namespace

std::vector<std::string> WriteGoldenFiles(const TBitmap& Sample, const std::string& Folder) {
  std::vector<std::string> Names;
  std::string Points;
  for (const TGoldenPick& Pick : kPicks)
    for (int Flags = 0; Flags < 8; ++Flags) {
      const TProcessOptions Options{(Flags & 1) != 0, (Flags & 2) != 0, (Flags & 4) == 0};
      const std::string Case = Pick.Name + OptionsName(Options);
      const TControlPointResult Result = FindControlPointAt(Sample, Pick.Pick, Options, {});
      SaveAsciiDat(Result.Work, Folder + "/" + Case + ".dat", " ");
      Names.push_back(Case + ".dat");
      Points += Case + " " + (Result.Point ? FormatControlPoint(*Result.Point) : "none") + "\n";
    }
  std::ofstream File(Folder + "/points.txt", std::ios::binary);
  File << Points;
  if (!File.flush()) throw std::runtime_error("cannot write " + Folder + "/points.txt");
  Names.push_back("points.txt");
  return Names;
}
