// findcp: the command-line front end of Find Control Point.
//
// Exit codes: 0 success, 1 no control point found, 2 any error (bad argument, unreadable or
// unwritable file). Errors are one line on standard error naming the file or argument.
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Binarize.h"
#include "Bitmap.h"
#include "CliSupport.h"
#include "Commands.h"
#include "ControlPointProcess.h"
#include "ControlPointTable.h"
#include "ImageFormats.h"
#include "KavroGraph.h"
#include "PixelFormatNames.h"
#include "PreparedScan.h"

namespace {

constexpr const char* kVersion = "findcp 1.0.0";

// The paragraphs of the usage text made from the tables are wrapped to this many columns.
constexpr size_t kUsageWidth = 89;

// Text wrapped to kUsageWidth columns, each line ended by "\n": the first line starts with Lead,
// the others with as many blanks.
std::string Wrap(const std::string& Lead, const std::string& Text) {
  // Fills Line word by word and moves it to Wrapped when the next word would not fit. Reading with
  // >> splits at any white space, so runs of blanks and line breaks in Text become single blanks.
  std::string Wrapped;
  std::string Line = Lead;
  // Tells a line holding only its lead or indent from one with words. Without it, a word too long
  // for the width would first push out an empty line; as it is, such a word stands alone and
  // overruns.
  bool LineHasWord = false;
  std::istringstream Words(Text);
  for (std::string Word; Words >> Word;) {
    // The 1 counts the blank before the word: a line of 80 columns still takes a word of 8
    // letters, 80 + 1 + 8 = 89, but not one of 9.
    if (LineHasWord && Line.size() + 1 + Word.size() > kUsageWidth) {
      Wrapped += Line + "\n";
      // The indent is as wide as Lead, so the following lines align with the text after a lead
      // such as "--transform".
      Line = std::string(Lead.size(), ' ');
      LineHasWord = false;
    }
    if (LineHasWord) Line += ' ';
    Line += Word;
    LineHasWord = true;
  }
  // The loop moves out only full lines, so the last one is added here. An empty Text gives the
  // lead alone on a line.
  return Wrapped + Line + "\n";
}

// The image formats of ImageFormats.h as convert's paragraph lists them: those loaded and saved,
// those loaded only, those saved only, then the default.
std::string ImageFormatList() {
  // Entries of Both are parted by commas, while each entry of the other two brings its own leading
  // "; ", so the three can be joined at the end without testing which are empty.
  std::string Both, LoadedOnly, SavedOnly;
  for (const TImageFormat& Format : ImageFormats()) {
    std::string Extensions;
    for (const char* Extension : Format.Extensions) {
      if (!Extensions.empty()) Extensions += '/';
      Extensions += Extension;
    }
    if (Format.Load && Format.Save)
      Both += (Both.empty() ? "" : ", ") + Extensions;
    else if (Format.Load)
      LoadedOnly += "; " + Extensions + " " + Format.Noun + " read only";
    else
      SavedOnly += "; " + Extensions + " writes " + Format.Noun +
                   (Format.SavesOnly8Bit ? " of an 8-bit image" : "");
  }
  // The first entry of ImageFormats() is named as the default, so reordering that table changes
  // what the help says here.
  return Both + LoadedOnly + SavedOnly + "; any other extension is " + ImageFormats()[0].Noun;
}

// The transforms' keys as an option's choices, "helmert|affine|...", and with the points each
// needs, "helmert (needs 2 points), affine (3), ... or tps (3)".
std::string TransformKeys() {
  return JoinTransforms([](const TTransformInfo& Info) { return Info.Key; }, "|", "|");
}
std::string TransformNeeds() {
  // The first transform is recognised by its address, and it alone spells out "needs ... points".
  // This works only while Info refers to the entry of kTransformInfos itself; a copy would have
  // another address and would get the short form.
  return JoinTransforms(
      [](const TTransformInfo& Info) {
        const std::string Points = std::to_string(Info.MinimumPoints);
        return std::string(Info.Key) +
               (&Info == kTransformInfos ? " (needs " + Points + " points)" : " (" + Points + ")");
      },
      ", ", " or ");
}

// Built once before main starts, because the format list and the transform keys come from function
// calls; an exception thrown while building it would not reach main's handlers. Neighbouring
// literals are joined by the compiler, and a + is needed only where a std::string comes in. The
// option lists are typed by hand and must follow the parsers when an option changes.
const std::string kUsage =
    "Usage:\n"
    "  findcp find IMAGE --at X,Y [--interpixel] [--pruning] [--any] [--work OUT] [--mark OUT]\n"
    "             [--subpixel] [--binarize[=otsu|sauvola]] [--verbose]\n"
    "  findcp junctions IMAGE [--interpixel] [--pruning] [--any] [--out FILE] [--work OUT]\n"
    "                  [--mark OUT] [--threads N] [--subpixel] [--binarize[=otsu|sauvola]]\n"
    "  findcp convert IN OUT [--jpeg-8bit] [--jpeg-gray] [--binarize[=otsu|sauvola]]\n"
    "  findcp info IMAGE\n"
    "  findcp snap IMAGE POINTS_IN POINTS_OUT [--interpixel] [--pruning] [--any] [--subpixel]\n"
    "             [--binarize[=otsu|sauvola]]\n"
    "  findcp fit POINTS [--transform " +
    TransformKeys() +
    "] [--world OUT]\n"
    "  findcp grid IMAGE OUT --label X,Y=E,N --label X,Y=E,N [--label ...] --step D\n"
    "             [--step-y D] [--crs CRS] [--transform " +
    TransformKeys() +
    "]\n"
    "             [--interpixel] [--pruning] [--any] [--binarize[=otsu|sauvola]] [--threads N]\n"
    "  findcp --help | --version\n"
    "\n"
    "find     copies the 50 by 50 region around the pick X,Y, thins its lines, finds the junction\n"
    "         nearest the region's centre and prints it as [x, y] in image coordinates.\n"
    "         --interpixel  expand the region to the interpixel grid first\n"
    "         --pruning     prune spurs after thinning\n"
    "         --any         any intersection instead of crossings only\n"
    "         --work OUT    save the processed region (OUT.dat gives the ASCII DAT listing)\n"
    "         --mark OUT    save a copy of IMAGE with the control point painted red\n"
    "         --subpixel    also locate where the lines cross, to a fraction of a pixel, and\n"
    "                       print it on a second line as (x.xx, y.yy); a point that cannot be\n"
    "                       refined prints as (x, y). Crossings then include four-arm junctions\n"
    "                       of lines that do not run along the pixel grid.\n"
    "         --binarize    turn IMAGE into a raster of lines (1) on background (0) first, by\n"
    "                       a global Otsu threshold (the default) or Sauvola's local one\n"
    "                       (=sauvola, for unevenly lit scans); a gray scan needs it\n"
    "         --verbose     print each processing stage on standard error\n"
    "junctions  runs the same stages on the whole image and prints the number of junctions.\n"
    "         --out FILE    write them in image coordinates: x,y lines (.csv), QGIS points\n"
    "                       (.points) or a GDAL virtual raster's GCPs (.vrt), without map\n"
    "                       coordinates\n"
    "         --work OUT    save the processed image with every junction marked\n"
    "         --mark OUT    save a copy of IMAGE with every junction painted red\n"
    "         --threads N   run on N threads; 0, the default, runs on every hardware thread\n"
    "         --subpixel    one point per crossing, where the lines really cross, to a\n"
    "                       fraction of a pixel (as find --subpixel)\n"
    "         --interpixel, --pruning, --any and --binarize as for find; an image with no\n"
    "         junction exits 1 with the same warning as find.\n"
    "convert  loads IN and saves it as OUT; both formats follow the file extension\n" +
    Wrap("         ", "(" + ImageFormatList() + ").") +
    "         --jpeg-8bit   decode a colour JPEG to 8 bits with at most 236 colours\n"
    "         --jpeg-gray   decode a JPEG to 8-bit gray\n"
    "         --binarize    save the binary raster of IN (as for find)\n"
    "info     prints the image's size and pixel format.\n"
    "snap     treats each control point of POINTS_IN (.points or .csv) as a rough pick, finds\n"
    "         the control point there as find does and writes the points with their snapped\n"
    "         positions to POINTS_OUT (.points, .csv, or .vrt referring to IMAGE); a point with\n"
    "         no junction near it keeps its position and is disabled (exit status 1), and\n"
    "         standard error names it and every point moved more than 10 px;\n"
    "         with --subpixel a point moves to its refined position when there is one;\n"
    "         the other options as for find.\n"
    "fit      fits the transform (default affine) to the enabled points with map coordinates\n"
    "         and prints its parameters, each point's residual in pixels and the RMS error\n"
    "         (exit status 1 when there is no fit).\n" +
    Wrap("         --transform   ",
         TransformNeeds() +
             ", the thin plate spline that passes through every point as gdalwarp -tps "
             "does. The polynomials and tps fit map to pixel on their own for the "
             "residuals, as GDAL does; tps thus has residuals 0 and RMS 0 at the enabled "
             "points (a disabled point's shows how far the spline through the others "
             "misses it), and prints as parameters the number of points and its affine "
             "part a0..b2, not the weight of every point.") +
    "         --world OUT   write the world file of the helmert or affine fit\n"
    "grid     finds every crossing of the sheet's printed grid from two or more labelled\n"
    "         crossings and writes them with their map coordinates to OUT (.points, .csv, or\n"
    "         .vrt referring to IMAGE); each point at its refined position. The last line on\n"
    "         standard error sums up the crossings, those disabled for their residuals and the\n"
    "         fit's RMS error (exit status 1 when there is no fit).\n"
    "         --label X,Y=E,N  a pick near a grid crossing (pixel X,Y as find prints it)\n"
    "                       and that crossing's map coordinates\n"
    "         --step D      grid step in map units; --step-y D when north differs\n"
    "         --crs CRS     the map coordinates' reference system, written to OUT\n"
    "         --transform   the transform fitted (default poly2 from 12 crossings, else\n"
    "                       affine)\n"
    "         --threads N, --interpixel, --pruning, --any and --binarize as for junctions.\n"
    "\n"
    "Exit status: 0 done, 1 no control point or junction found, 2 error.\n";

struct TFindArgs {
  std::string Image;
  // Holds a pick only after --at was read. ParseFindArgs throws when it was not, so RunFind uses
  // the value without a further test.
  TPoint At;
  TProcessArgs Process;
  std::string WorkOut;
  std::string MarkOut;
  bool Verbose = false;
};

struct TConvertArgs {
  std::string In;
  std::string Out;
  TJpegPixelFormat JpegPixelFormat = TJpegPixelFormat::jf24Bit;
  // Independent of JpegPixelFormat: both JPEG options may be given together, and RunConvert passes
  // both values on to LoadScan.
  bool JpegGrayscale = false;
  std::optional<TBinarizeMethod> Binarize;
};

// Options and the image name may come in any order, and a repeated option keeps its last value. A
// second bare argument is refused because Image is already filled. What must be present is checked
// after the loop.
TFindArgs ParseFindArgs(const std::vector<std::string>& Args) {
  TFindArgs Find;
  // A separate flag, since no value of the point itself is set aside to mean that --at was
  // missing.
  bool HaveAt = false;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    if (TakeProcessOption(A, Find.Process)) continue;
    if (A == "--at") {
      Find.At = ParsePoint(A, TakeValue(Args, I));
      HaveAt = true;
    } else if (A == "--work") {
      Find.WorkOut = TakeValue(Args, I);
    } else if (A == "--mark") {
      Find.MarkOut = TakeValue(Args, I);
    } else if (A == "--verbose") {
      Find.Verbose = true;
    } else if (A.starts_with("-") || !Find.Image.empty()) {
      throw EUsageError(A + ": unexpected argument");
    } else {
      Find.Image = A;
    }
  }
  if (Find.Image.empty()) throw EUsageError("find: missing IMAGE");
  if (!HaveAt) throw EUsageError("find: missing --at X,Y");
  return Find;
}

// Calls ParseBinarize directly instead of TakeProcessOption, so options that steer the junction
// search, such as --pruning, are refused here. It has to be tried before the test for a leading
// "-", which would otherwise refuse --binarize too.
TConvertArgs ParseConvertArgs(const std::vector<std::string>& Args) {
  TConvertArgs Convert;
  std::vector<std::string> Files;
  for (const std::string& A : Args) {
    if (A == "--jpeg-8bit")
      Convert.JpegPixelFormat = TJpegPixelFormat::jf8Bit;
    else if (A == "--jpeg-gray")
      Convert.JpegGrayscale = true;
    else if (const auto Method = ParseBinarize(A))
      Convert.Binarize = Method;
    else if (A.starts_with("-") || Files.size() == 2)
      throw EUsageError(A + ": unexpected argument");
    else
      Files.push_back(A);
  }
  if (Files.size() != 2) throw EUsageError("convert: expected IN and OUT");
  Convert.In = Files[0];
  Convert.Out = Files[1];
  return Convert;
}

// Loads the image, checks the pick against it, searches, then saves and prints. Returns 0 with a
// point and 1 without; errors leave as exceptions for main to report.
int RunFind(const std::vector<std::string>& Args) {
  const TFindArgs Find = ParseFindArgs(Args);
  TPreparedScan Scan = PrepareScanFile(Find.Image, Find.Process.Binarize);
  // A reference, not a copy: the marking below changes the raster inside Scan, which is why Scan
  // is not const.
  TBitmap& Source = Scan.Raster();
  try {
    // The pick can be checked only once the image size is known. The exception is thrown again as
    // a usage error so that the message names --at.
    CheckPointInImage(Source, Find.At);
  } catch (const std::invalid_argument& Error) {
    throw EUsageError("--at " + std::string(Error.what()));
  }

  // Handed over whether or not --verbose was given; the test inside drops the text when it was
  // not.
  const TStatusCallback Status = [&](const std::string& Text) {
    if (Find.Verbose) std::cerr << Text << '\n';
  };
  const TFindResult Result = FindControlPointAt(Source, Find.At, Find.Process.Options, Status);
  const std::optional<TPoint>& ControlPoint = Result.Point;

  // Saved before the test for a point, so the processed region can be looked at when nothing was
  // found.
  if (!Find.WorkOut.empty()) SaveOrThrow(Result.Work, Find.WorkOut);
  if (!ControlPoint) {
    std::cerr << kNoPointLine1 << '\n' << kNoPointLine2 << '\n';
    if (Result.HeldGrayValues) std::cerr << kNoPointLine3 << '\n';
    return 1;
  }
  if (!Find.MarkOut.empty()) {
    // Must follow the search, which reads the same raster. The conversion comes before painting
    // because a gray or two-valued raster has no red to paint with.
    ConvertTo24Bit(Source);
    Source.SetPixelColor(ControlPoint->X, ControlPoint->Y, kMarkColor);
    SaveOrThrow(Source, Find.MarkOut);
  }
  // Printed after the files are saved, so if a save throws, no point appears on standard output.
  std::cout << FormatControlPoint(*ControlPoint) << '\n';
  if (Result.Refined) std::cout << FormatRefinedPoint(*Result.Refined) << '\n';
  return 0;
}

// OUT is written last, so an error while loading or binarising leaves an existing file of that
// name as it was.
int RunConvert(const std::vector<std::string>& Args) {
  const TConvertArgs Convert = ParseConvertArgs(Args);
  TBitmap Bitmap = LoadScan(Convert.In, Convert.JpegPixelFormat, Convert.JpegGrayscale);
  // Changes the bitmap in place, so the save below writes the binary raster.
  if (Convert.Binarize) BinarizeBitmap(Bitmap, *Convert.Binarize);
  SaveOrThrow(Bitmap, Convert.Out);
  return 0;
}

int RunInfo(const std::vector<std::string>& Args) {
  // info has no options, so an argument with a leading "-" is refused instead of being opened as a
  // file.
  if (Args.size() != 1 || Args[0].starts_with("-")) throw EUsageError("info: expected one IMAGE");
  const TBitmap Bitmap = LoadScan(Args[0]);
  std::cout << '(' << Bitmap.Width() << '*' << Bitmap.Height() << '*'
            << PixelFormatShortName(Bitmap.PixelFormat()) << ")\n"
            << PixelFormatLongName(Bitmap.PixelFormat()) << '\n';
  return 0;
}

// The first argument picks the command and the rest go to its function, whose return value becomes
// the exit status. Help and version are recognised only in first place: "findcp find --help"
// reaches ParseFindArgs, which refuses it as unexpected.
int Run(const std::vector<std::string>& Args) {
  if (Args.empty()) throw EUsageError("missing command (try --help)");
  const std::string& Command = Args[0];
  // The empty case has thrown above, so begin() + 1 is valid; with a command alone, Rest is empty
  // and the command reports what it misses.
  const std::vector<std::string> Rest(Args.begin() + 1, Args.end());
  if (Command == "--help" || Command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (Command == "--version") {
    std::cout << kVersion << '\n';
    return 0;
  }
  if (Command == "find") return RunFind(Rest);
  if (Command == "junctions") return RunJunctions(Rest);
  if (Command == "convert") return RunConvert(Rest);
  if (Command == "info") return RunInfo(Rest);
  if (Command == "snap") return RunSnap(Rest);
  if (Command == "fit") return RunFit(Rest);
  if (Command == "grid") return RunGrid(Rest);
  throw EUsageError(Command + ": unknown command (try --help)");
}

}  // namespace

// The one place where errors become output: the commands throw, and the message is printed here
// after the program's name.
int main(int argc, char** argv) {
  try {
    // Leaves out argv[0], the program's name; a call without arguments gives an empty list, which
    // Run answers with a usage error.
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& Error) {
    std::cerr << "findcp: " << Error.what() << '\n';
  } catch (...) {
    // Catches what does not derive from std::exception, so that this too ends in a message and
    // status 2 instead of terminating the program.
    std::cerr << "findcp: unexpected error\n";
  }
  // Reached only after an exception, since the try block returns on success.
  return 2;
}
