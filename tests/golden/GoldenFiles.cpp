#include "GoldenFiles.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <span>
#include <stdexcept>

#include "ControlPointProcess.h"
#include "KavroGraph.h"
#include "RasterArt.h"
#include "WholeImageRun.h"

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

// Grid crossings on the map sample, near the points of resources/sample-map.points.
constexpr TGoldenPick kMapPicks[] = {
    {"map-175-120", {175, 120}},   {"map-1063-148", {1063, 148}}, {"map-458-427", {458, 427}},
    {"map-1670-462", {1670, 462}}, {"map-1952-763", {1952, 763}},
};

// The pick cases whose work raster is also kept as a DAT listing.
constexpr const char* kDatCases[] = {"thin-plus-any", "thick-plus-pruning-crossing"};

// Flags 0 to 7 give the combinations of Interpixel, Pruning and the any-intersection search;
// 8 adds Subpixel. The thread count is fixed so that the runs are repeatable as they stand.
TProcessOptions OptionsOf(int Flags) {
  TProcessOptions Options;
  Options.Interpixel = (Flags & 1) != 0;
  Options.Pruning = (Flags & 2) != 0;
  Options.PointType = (Flags & 4) == 0 ? TPointType::Crossing : TPointType::AnyIntersection;
  Options.Subpixel = (Flags & 8) != 0;
  Options.Threads = 2;
  return Options;
}

// The option combination, named as findcp's flags name it.
std::string OptionsName(const TProcessOptions& Options) {
  std::string Name;
  if (Options.Interpixel) Name += "-interpixel";
  if (Options.Pruning) Name += "-pruning";
  Name += Options.PointType == TPointType::Crossing ? "-crossing" : "-any";
  if (Options.Subpixel) Name += "-subpixel";
  return Name;
}

// "[x, y]", and with a refined point "[x, y]  (x.xxxxxx, y.yyyyyy)", then " unrefined" when the
// refinement could not run; six decimals catch any change of the refinement's arithmetic.
std::string PointLine(TPoint Point, const std::optional<TRefinedPoint>& Refined) {
  std::string Line = FormatControlPoint(Point);
  if (Refined) {
    char Text[96];
    std::snprintf(Text, sizeof Text, "  (%.6f, %.6f)%s", Refined->Point.X, Refined->Point.Y,
                  Refined->Fitted ? "" : " unrefined");
    Line += Text;
  }
  return Line + "\n";
}

std::string PickLine(const std::string& Case, const TFindResult& Result) {
  return Case + " " + (Result.Point ? PointLine(*Result.Point, Result.Refined) : "none\n");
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
      const TFindResult Result = FindControlPointAt(Sample, Pick.Pick, Options, {});
      Writer.Write(Case + ".txt", RasterText(Result.Work));
      for (const char* DatCase : kDatCases)
        if (Case == DatCase) Writer.SaveDat(Case + ".dat", Result.Work);
      Points += PickLine(Case, Result);
    }
  Writer.Write("points.txt", Points);
}

// The control point and refined point of each pick with Subpixel on.
std::string RefinedPickLines(const TBitmap& Source, std::span<const TGoldenPick> Picks) {
  std::string Lines;
  for (const TGoldenPick& Pick : Picks)
    for (int Flags = 8; Flags < 16; ++Flags) {
      const TProcessOptions Options = OptionsOf(Flags);
      Lines += PickLine(Pick.Name + OptionsName(Options),
                        FindControlPointAt(Source, Pick.Pick, Options, {}));
    }
  return Lines;
}

std::string ImagePointList(const TBitmap& Map, const TProcessOptions& Options) {
  const TImageJunctions Run = FindJunctionsInImage(Map, Options).value();
  std::string List;
  for (const TImageJunction& Junction : Run.Points)
    List += PointLine(Junction.Point, Junction.Refined);
  return List;
}

// The whole-image run on the map sample under every option combination. The runs with both
// Interpixel and Subpixel take most of the time, so two runs go at once.
void WriteMapRuns(const TBitmap& Map, TGoldenWriter& Writer) {
  std::string Lists[16];
  std::atomic<int> Next = 0;
  auto RunSome = [&] {
    for (int Flags = Next++; Flags < 16; Flags = Next++)
      Lists[Flags] = ImagePointList(Map, OptionsOf(Flags));
  };
  std::future<void> Other = std::async(std::launch::async, RunSome);
  RunSome();
  Other.get();
  for (int Flags = 0; Flags < 16; ++Flags)
    Writer.Write("map" + OptionsName(OptionsOf(Flags)) + ".txt", Lists[Flags]);
}

}  // namespace

std::vector<std::string> WriteGoldenFiles(const std::string& Root, const std::string& Folder) {
  const TBitmap Sample = LoadSample(Root + "/resources/sample.bmp");
  const TBitmap Map = LoadSample(Root + "/resources/sample-map.bmp");
  TGoldenWriter Writer(Folder);
  WritePicks(Sample, Writer);
  Writer.Write("refined-points.txt",
               RefinedPickLines(Sample, kPicks) + RefinedPickLines(Map, kMapPicks));
  WriteMapRuns(Map, Writer);
  return Writer.Names();
}
