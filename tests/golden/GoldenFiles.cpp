#include "GoldenFiles.h"

#include <fstream>
#include <stdexcept>

#include "ControlPointProcess.h"
#include "KavroGraph.h"
#include "RasterArt.h"

namespace {

struct TGoldenPick {
  const char* Name;
  TPoint Pick;
};

// A one-pixel plus, a T of two-pixel lines and a plus of four-pixel lines on the bundled sample.
constexpr TGoldenPick kPicks[] = {
    {"thin-plus", {62, 58}},
    {"thick-t", {300, 62}},
    {"thick-plus", {180, 200}},
};

// The pick cases whose work raster is also kept as a DAT listing.
constexpr const char* kDatCases[] = {"thin-plus-any", "thick-plus-pruning-crossing"};

// Flags 0 to 7 give the combinations of Interpixel, Pruning and the any-intersection search.
TProcessOptions OptionsOf(int Flags) {
  TProcessOptions Options;
  Options.Interpixel = (Flags & 1) != 0;
  Options.Pruning = (Flags & 2) != 0;
  Options.Crossing = (Flags & 4) == 0;
  return Options;
}

// The option combination, named as findcp's flags name it.
std::string OptionsName(const TProcessOptions& Options) {
  std::string Name;
  if (Options.Interpixel) Name += "-interpixel";
  if (Options.Pruning) Name += "-pruning";
  Name += Options.Crossing ? "-crossing" : "-any";
  return Name;
}

std::string PickLine(const std::string& Case, const TControlPointResult& Result) {
  return Case + " " + (Result.Point ? FormatControlPoint(*Result.Point) : "none") + "\n";
}

std::string RasterText(const TBitmap& Raster) {
  std::string Text;
  for (const std::string& Row : RasterToArt(Raster)) Text += Row + "\n";
  return Text;
}

TBitmap LoadSample(const std::string& FileName) {
  TBitmap Sample;
  if (!LoadImageFile(FileName, Sample)) throw std::runtime_error(FileName + ": no such file");
  return Sample;
}

class TGoldenWriter {
 public:
  explicit TGoldenWriter(const std::string& Folder) : FFolder(Folder) {}

  void Write(const std::string& Name, const std::string& Text) {
    std::ofstream File(FFolder + "/" + Name, std::ios::binary);
    File << Text;
    if (!File.flush()) throw std::runtime_error("cannot write " + FFolder + "/" + Name);
    FNames.push_back(Name);
  }
  void SaveDat(const std::string& Name, const TBitmap& Raster) {
    SaveImageFile(Raster, FFolder + "/" + Name);
    FNames.push_back(Name);
  }
  const std::vector<std::string>& Names() const { return FNames; }

 private:
  std::string FFolder;
  std::vector<std::string> FNames;
};

// The work raster and control point of each pick on the bundled sample under each option
// combination.
void WritePicks(const TBitmap& Sample, TGoldenWriter& Writer) {
  std::string Points;
  for (const TGoldenPick& Pick : kPicks)
    for (int Flags = 0; Flags < 8; ++Flags) {
      const TProcessOptions Options = OptionsOf(Flags);
      const std::string Case = Pick.Name + OptionsName(Options);
      const TControlPointResult Result = FindControlPointAt(Sample, Pick.Pick, Options, {});
      Writer.Write(Case + ".txt", RasterText(Result.Work));
      for (const char* DatCase : kDatCases)
        if (Case == DatCase) Writer.SaveDat(Case + ".dat", Result.Work);
      Points += PickLine(Case, Result);
    }
  Writer.Write("points.txt", Points);
}

}  // namespace

std::vector<std::string> WriteGoldenFiles(const std::string& Root, const std::string& Folder) {
  const TBitmap Sample = LoadSample(Root + "/resources/sample.bmp");
  TGoldenWriter Writer(Folder);
  WritePicks(Sample, Writer);
  return Writer.Names();
}
