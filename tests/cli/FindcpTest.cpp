// End-to-end runs of the findcp executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <vector>

#include "ControlPointProcess.h"
#include "ControlPointTable.h"
#include "FileFaults.h"
#include "FindcpRun.h"
#include "ImageFormats.h"
#include "KavroGraph.h"
#include "RasterArt.h"
#include "ResourcePath.h"
#include "TempDir.h"

namespace {

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1. The error
// tests rely on this to require a finished line.
int CountLines(const std::string& Text) {
  return static_cast<int>(std::count(Text.begin(), Text.end(), '\n'));
}

// Args follow "find" and the sample's path on the command line; Out is the whole of stdout, not a
// part to search for.
struct TFindCase {
  const char* Name;
  std::vector<std::string> Args;
  const char* Out;
};

class FindcpFindTest : public testing::TestWithParam<TFindCase> {};

TEST_P(FindcpFindTest, PrintsTheControlPoint) {
  std::vector<std::string> Args{"find", SamplePath()};
  Args.insert(Args.end(), GetParam().Args.begin(), GetParam().Args.end());
  const TRun Run = RunFindcp(Args);
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, GetParam().Out);
  // A successful search must leave stderr empty, so a stray warning fails the case even when the
  // point is right.
  EXPECT_EQ(Run.Err, "");
}

// The sample's junctions: a one-pixel plus at (60, 60), a one-pixel X at (180, 60), a T of
// two-pixel lines at (300, 60), a Y of three-pixel lines at (60, 200), a plus of four-pixel
// lines at (180, 200) and a curve crossed by a line near (315, 200).
INSTANTIATE_TEST_SUITE_P(
    Sample, FindcpFindTest,
    testing::Values(
        TFindCase{"ThinPlus", {"--at", "62,58"}, "[60, 60]\n"},
        TFindCase{"ThinX", {"--at", "178,63"}, "[180, 60]\n"},
        TFindCase{"ThinXAny", {"--at", "178,63", "--any"}, "[180, 60]\n"},
        TFindCase{"ThickT", {"--at", "300,62", "--pruning"}, "[300, 60]\n"},
        TFindCase{"ThickPlusInterpixel",
                  {"--at", "180,200", "--interpixel", "--pruning", "--any"},
                  "[180, 200]\n"},
        // With --subpixel a second line gives the refined position.
        TFindCase{
            "ThinPlusSubpixel", {"--at", "62,58", "--subpixel"}, "[60, 60]\n(60.00, 60.00)\n"},
        TFindCase{
            "ThickYSubpixel", {"--at", "60,200", "--subpixel"}, "[60, 202]\n(60.00, 200.02)\n"},
        TFindCase{
            "ThickTSubpixel", {"--at", "300,62", "--subpixel"}, "[300, 60]\n(300.00, 60.00)\n"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(FindcpTest, VerbosePrintsTheFourStagesInOrder) {
  const TRun Run = RunFindcp({"find", SamplePath(), "--at", "60,60", "--verbose"});
  EXPECT_EQ(Run.Status, 0);
  // Neither --interpixel nor --pruning is passed, yet both stages are reported. The messages go to
  // stderr, which keeps them apart from the point on stdout.
  EXPECT_EQ(Run.Err,
            "Processing : Interpixel\nProcessing : Thinning\nProcessing : Pruning\n"
            "Processing : Find Point\n");
}

TEST(FindcpTest, NoJunctionPrintsTheWarningAndExitsOne) {
  TTempDir Dir;
  // The pick is inside the 400 by 300 sample but away from its junctions. --mark is given only so
  // that the last check can show that a search without a result writes no image.
  const TRun Run = RunFindcp({"find", SamplePath(), "--at", "390,10", "--mark", Dir.File("m.bmp")});
  // Status 1 means that the search ran and found nothing; bad arguments and unreadable files give
  // 2, as FindcpErrorTest checks.
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Out, "");
  EXPECT_EQ(Run.Err, "Sorry, computer isn't a god ...\nNo Control Point can be found ...\n");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("m.bmp")));
}

TEST(FindcpTest, WorkAndMarkOutputs) {
  TTempDir Dir;
  const TRun Run = RunFindcp({"find", SamplePath(), "--at", "62,58", "--work", Dir.File("work.dat"),
                              "--mark", Dir.File("mark.bmp")});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const std::string Dat = ReadFileBytes(Dir.File("work.dat"));
  // One line for each pixel of a 50 by 50 region around the pick (62, 58): its origin is 62 - 25 =
  // 37 and 58 - 25 = 33. Lines end in "\r\n", and the search below includes the line end before
  // "23 27 3" so that it cannot match the tail of a longer number such as 123.
  EXPECT_EQ(CountLines(Dat), 50 * 50);
  // The region starts at (37, 33), so the junction (60, 60) is (23, 27) there and carries the
  // mark code 3.
  EXPECT_NE(Dat.find("\r\n23 27 3\r\n"), std::string::npos);

  TBitmap Marked;
  ASSERT_TRUE(LoadImageFile(Dir.File("mark.bmp"), Marked));
  // The sample has 8 bits a pixel, but the marked copy has 24, so the mark can be pure red
  // whatever the sample's palette holds.
  EXPECT_EQ(Marked.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Marked.PixelColor(60, 60), (TRGBColor{255, 0, 0}));
  // The next pixel of the plus's horizontal line keeps its black: the mark must not spread to it.
  EXPECT_EQ(Marked.PixelColor(61, 60), (TRGBColor{0, 0, 0}));
  EXPECT_EQ(Marked.PixelColor(0, 0), (TRGBColor{255, 255, 255}));
}

TEST(FindcpTest, InfoAndConvert) {
  TTempDir Dir;
  TRun Run = RunFindcp({"info", SamplePath()});
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Out, "(400*300*8bpp)\n8 bit - 256\n");

  Run = RunFindcp({"convert", SamplePath(), Dir.File("copy.gif")});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  TBitmap Original;
  TBitmap Copy;
  ASSERT_TRUE(LoadImageFile(SamplePath(), Original));
  ASSERT_TRUE(LoadImageFile(Dir.File("copy.gif"), Copy));
  // GIF keeps palette indices without loss, so the copy has to match the original pixel for pixel.
  // The JPEG steps below check only size and depth, because JPEG changes pixel values.
  EXPECT_EQ(RasterToArt(Copy), RasterToArt(Original));

  Run = RunFindcp({"convert", SamplePath(), Dir.File("copy.jpg")});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  Run = RunFindcp({"info", Dir.File("copy.jpg")});
  // JPEG has no palette, so the 8-bit sample comes back with 24 bits a pixel; 16.777.216 is 2 to
  // the power 24 with dots between the thousands.
  EXPECT_EQ(Run.Out, "(400*300*24bpp)\n24 bit - 16.777.216\n");
  // copy.jpg from the step above is the input for the rest of this test. --jpeg-gray and
  // --jpeg-8bit each bring it down to 8 bits, which a second run of info reads back from the
  // written bitmap.
  Run = RunFindcp({"convert", Dir.File("copy.jpg"), Dir.File("gray.bmp"), "--jpeg-gray"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(RunFindcp({"info", Dir.File("gray.bmp")}).Out, "(400*300*8bpp)\n8 bit - 256\n");
  Run = RunFindcp({"convert", Dir.File("copy.jpg"), Dir.File("quantised.bmp"), "--jpeg-8bit"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(RunFindcp({"info", Dir.File("quantised.bmp")}).Out, "(400*300*8bpp)\n8 bit - 256\n");

  // A colour image has no ASCII DAT listing: an error, and no file.
  Run = RunFindcp({"convert", Dir.File("copy.jpg"), Dir.File("colour.dat")});
  EXPECT_EQ(Run.Status, 2);
  EXPECT_NE(Run.Err.find("colour.dat: the ASCII DAT listing needs an 8-bit image"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("colour.dat")));
}

// The sample as a 1-bit bitmap with the same indices and palette, and as an 8-bit gray scan
// (black lines, white ground, the plain gray palette).
TBitmap SampleAs(TPixelFormat Format) {
  TBitmap Codes;
  // EXPECT_TRUE is used because the ASSERT macros return without a value, which a function
  // returning a TBitmap cannot do.
  EXPECT_TRUE(LoadImageFile(SamplePath(), Codes));
  TBitmap Image(Codes.Width(), Codes.Height(), Format);
  if (Format == TPixelFormat::pf1bit) {
    Image.SetPalette({Codes.Palette()[0], Codes.Palette()[1]});
  } else {
    TPalette Ramp;
    for (int I = 0; I < 256; ++I) Ramp.push_back({uint8_t(I), uint8_t(I), uint8_t(I)});
    Image.SetPalette(Ramp);
  }
  for (int32_t Y = 0; Y < Codes.Height(); ++Y)
    for (int32_t X = 0; X < Codes.Width(); ++X) {
      // This is a palette index, not a brightness. A 1-bit row packs eight pixels into a byte and
      // has to be written through SetPaletteIndex, while an 8-bit row takes one byte per pixel:
      // code 1 becomes 0 (black) and any other code 255 (white).
      const uint8_t Code = Codes.ScanLine(Y)[X];
      if (Format == TPixelFormat::pf1bit)
        SetPaletteIndex(Image.ScanLine(Y), X, 1, Code);
      else
        Image.ScanLine(Y)[X] = Code == 1 ? 0 : 255;
    }
  return Image;
}

TEST(FindcpTest, PicksOnAOneBitGroup4Tiff) {
  TTempDir Dir;
  const std::string Scan = Dir.File("scan.tif");
  SaveImageFile(SampleAs(TPixelFormat::pf1bit), Scan);
  // Confirms that the file really holds 1 bit a pixel, so that the search below starts from such a
  // scan and not from an 8-bit one.
  EXPECT_EQ(RunFindcp({"info", Scan}).Out, "(400*300*1bpp)\n1 bit - 2\n");
  const TRun Run = RunFindcp({"find", Scan, "--at", "62,58", "--work", Dir.File("work.tif"),
                              "--mark", Dir.File("mark.png")});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  // The same pick gives the same point as the ThinPlus case on the 8-bit sample.
  EXPECT_EQ(Run.Out, "[60, 60]\n");
  TBitmap Work;
  ASSERT_TRUE(LoadImageFile(Dir.File("work.tif"), Work));
  EXPECT_EQ(Work.PixelFormat(), TPixelFormat::pf8bit);  // the processed raster of codes
  TBitmap Marked;
  ASSERT_TRUE(LoadImageFile(Dir.File("mark.png"), Marked));
  EXPECT_EQ(Marked.PixelColor(60, 60), (TRGBColor{255, 0, 0}));
}

TEST(FindcpTest, TheMapSheetAsGroup4TiffGivesTheSamePointsAsItsBitmap) {
  const std::string Sheet = SourceDir() + "/resources/sample-map";
  EXPECT_EQ(RunFindcp({"info", Sheet + ".tif"}).Out, "(2400*1800*1bpp)\n1 bit - 2\n");
  const TRun FromTiff = RunFindcp({"find", Sheet + ".tif", "--at", "175,120", "--any"});
  // This check has to accompany the comparison below: if both runs failed with nothing on stdout,
  // their outputs would be equal too.
  EXPECT_EQ(FromTiff.Status, 0) << FromTiff.Err;
  EXPECT_EQ(FromTiff.Out, RunFindcp({"find", Sheet + ".bmp", "--at", "175,120", "--any"}).Out);
}

TEST(FindcpTest, AGrayScanSuggestsBinarizeAndFindsWithIt) {
  TTempDir Dir;
  const std::string Scan = Dir.File("gray.png");
  SaveImageFile(SampleAs(TPixelFormat::pf8bit), Scan);
  TRun Run = RunFindcp({"find", Scan, "--at", "62,58"});
  EXPECT_EQ(Run.Status, 1);
  // The exact match requires three lines here, one more than NoJunctionPrintsTheWarningAndExitsOne
  // expects for the sample itself, where binarizing would not help.
  EXPECT_EQ(Run.Err,
            std::string(kNoPointLine1) + "\n" + kNoPointLine2 + "\n" + kNoPointLine3 + "\n");
  // The bare option and both named methods must lead to the point that the sample gives for this
  // pick.
  for (const char* Option : {"--binarize", "--binarize=otsu", "--binarize=sauvola"}) {
    Run = RunFindcp({"find", Scan, "--at", "62,58", Option});
    EXPECT_EQ(Run.Status, 0) << Option << ": " << Run.Err;
    EXPECT_EQ(Run.Out, "[60, 60]\n") << Option;
  }
  Run = RunFindcp({"convert", Scan, Dir.File("binary.tiff"), "--binarize"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  TBitmap Binary;
  ASSERT_TRUE(LoadImageFile(Dir.File("binary.tiff"), Binary));
  TBitmap Codes;
  ASSERT_TRUE(LoadImageFile(SamplePath(), Codes));
  // SampleAs turned code 1 into gray 0 and the other codes into 255; binarizing has to undo that
  // and give the sample's raster again.
  EXPECT_EQ(RasterToArt(Binary), RasterToArt(Codes));
  // An unknown method is an argument error, so it exits with 2, and the message repeats the option
  // as it was typed.
  Run = RunFindcp({"convert", Scan, Dir.File("x.bmp"), "--binarize=niblack"});
  EXPECT_EQ(Run.Status, 2);
  EXPECT_NE(Run.Err.find("--binarize=niblack"), std::string::npos);
}

// An argument that starts with "@" stands for a path that is known only when the test runs;
// FindcpErrorTest replaces it.
struct TErrorCase {
  const char* Name;
  std::vector<std::string> Args;
  const char* Names;  // what the one error line must mention
};

class FindcpErrorTest : public testing::TestWithParam<TErrorCase> {};

TEST_P(FindcpErrorTest, OneLineNamingTheCauseAndExitTwo) {
  TTempDir Dir;
  // The content starts with the bitmap signature "BM" but has no valid header after it, so the
  // failure comes from the contents and not from a missing file.
  WriteFileBytes(Dir.File("broken.bmp"), "BM broken");
  std::vector<std::string> Args;
  for (std::string A : GetParam().Args) {
    // "@sample" becomes the sample's path and "@x.bmp" becomes x.bmp in the temporary directory.
    // "@missing/dir/out.bmp" thus points into a directory that does not exist, so the output
    // cannot be created. Other arguments pass unchanged.
    if (A.starts_with("@")) A = A == "@sample" ? SamplePath() : Dir.File(A.substr(1));
    Args.push_back(A);
  }
  const TRun Run = RunFindcp(Args);
  EXPECT_EQ(Run.Status, 2);
  EXPECT_EQ(Run.Out, "");
  EXPECT_EQ(CountLines(Run.Err), 1) << Run.Err;
  EXPECT_TRUE(Run.Err.starts_with("findcp: ")) << Run.Err;
  EXPECT_NE(Run.Err.find(GetParam().Names), std::string::npos) << Run.Err;
  // Counts the directory's entries: only broken.bmp, written above, may be there, so a failed
  // command must not leave an output file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 1);
}

// Some values sit right at a limit: the sample is 400 pixels wide, so x runs from 0 to 399 and
// "400,10" is the first column outside; 257 threads is one more than the 256 allowed, and -1 one
// less than 0.
INSTANTIATE_TEST_SUITE_P(
    Errors, FindcpErrorTest,
    testing::Values(
        TErrorCase{"NoCommand", {}, "missing command"},
        TErrorCase{"UnknownCommand", {"shrink"}, "shrink"},
        TErrorCase{"MissingFile", {"find", "@none.bmp", "--at", "1,1"}, "none.bmp: no such file"},
        TErrorCase{"BrokenFile", {"info", "@broken.bmp"}, "broken.bmp: Bitmap image is not valid"},
        TErrorCase{"MissingAt", {"find", "@sample"}, "--at"},
        TErrorCase{"BadAt", {"find", "@sample", "--at", "12;x"}, "--at 12;x"},
        TErrorCase{"AtOutside", {"find", "@sample", "--at", "400,10"}, "outside the image"},
        TErrorCase{"UnknownOption", {"find", "@sample", "--at", "1,1", "--fast"}, "--fast"},
        TErrorCase{"MissingOutput", {"convert", "@sample"}, "expected IN and OUT"},
        TErrorCase{"UnwritableOutput",
                   {"convert", "@sample", "@missing/dir/out.bmp"},
                   "Cannot create file"},
        TErrorCase{"BrokenInputConvert", {"convert", "@broken.bmp", "@x.bmp"}, "broken.bmp"},
        TErrorCase{"JunctionsMissingImage", {"junctions", "--any"}, "missing IMAGE"},
        TErrorCase{"JunctionsBrokenImage", {"junctions", "@broken.bmp"}, "broken.bmp"},
        TErrorCase{"JunctionsTooManyThreads",
                   {"junctions", "@sample", "--threads", "257"},
                   "--threads 257: expected a whole number from 0 to 256"},
        TErrorCase{"JunctionsNegativeThreads",
                   {"junctions", "@sample", "--threads", "-1"},
                   "--threads -1: expected a whole number from 0 to 256"},
        TErrorCase{"JunctionsUnknownPointFormat",
                   {"junctions", "@sample", "--out", "@points.txt"},
                   "points.txt: unknown point file format"},
        TErrorCase{"JunctionsUnwritableOut",
                   {"junctions", "@sample", "--out", "@missing/dir/points.csv"},
                   "points.csv"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Every conformance file and fuzz input, under each image extension: findcp describes it or
// says in one line why not, and never crashes.
TEST(FindcpTest, EveryCorpusFileGivesInfoOrOneErrorLine) {
  TTempDir Dir;
  const std::vector<std::string> Files = CorpusFiles();
  for (const std::string& File : Files) {
    for (const char* Extension : {".bmp", ".jpg", ".gif"}) {
      const std::string Copy = Dir.File("input" + std::string(Extension));
      // Each corpus file is copied over the previous one under every extension in turn, so findcp
      // also meets contents that do not fit the file's extension.
      std::filesystem::copy_file(File, Copy, std::filesystem::copy_options::overwrite_existing);
      const TRun Run = RunFindcp({"info", Copy});
      if (Run.Status == 0) {
        EXPECT_EQ(CountLines(Run.Out), 2) << File << Extension;
      } else {
        // A crash also fails here: RunFindcp reports -1 for a child ended by a signal, which is
        // neither 0 nor 2.
        EXPECT_EQ(Run.Status, 2) << File << Extension;
        EXPECT_EQ(CountLines(Run.Err), 1) << File << Extension << ": " << Run.Err;
      }
    }
  }
  // With an empty or nearly empty corpus the loop would pass without having tested much, so a
  // minimum number of files is required.
  EXPECT_GT(Files.size(), 100u);
}

TEST(FindcpTest, HelpAndVersion) {
  TRun Run = RunFindcp({"--help"});
  EXPECT_EQ(Run.Status, 0);
  EXPECT_NE(Run.Out.find("findcp find IMAGE --at X,Y"), std::string::npos);
  EXPECT_NE(Run.Out.find("findcp junctions IMAGE"), std::string::npos);
  Run = RunFindcp({"--version"});
  EXPECT_EQ(Run.Status, 0);
  EXPECT_TRUE(Run.Out.starts_with("findcp "));
}

// "helmert|affine|...": the transforms' keys in table order.
std::string TransformChoice() {
  return JoinTransforms([](const TTransformInfo& Info) { return Info.Key; }, "|", "|");
}

// The usage text lists what the tables hold: every image format's extensions in convert's
// paragraph, every transform's key, and the points each transform needs.
TEST(FindcpTest, HelpListsTheTablesOfFormatsAndTransforms) {
  const TRun Run = RunFindcp({"--help"});
  ASSERT_EQ(Run.Status, 0);
  // The newline ties the match to the start of a line, so "findcp convert" in the command summary
  // is not taken for the paragraph.
  const size_t ConvertStart = Run.Out.find("\nconvert ");
  const size_t ConvertEnd = Run.Out.find("\n         --jpeg-8bit");
  // When the paragraph's start is not found, find returns npos, the largest size_t; the comparison
  // then fails and ends the test before substr could throw.
  ASSERT_LT(ConvertStart, ConvertEnd);
  const std::string Convert = Run.Out.substr(ConvertStart, ConvertEnd - ConvertStart);
  // The backslash in the pattern escapes the extension's first character, so a leading dot matches
  // only a dot. The word boundary at the end keeps ".tiff" from counting as ".tif".
  for (const TImageFormat& Format : ImageFormats())
    for (const char* Extension : Format.Extensions)
      EXPECT_TRUE(
          std::regex_search(Convert, std::regex("[ (/]\\" + std::string(Extension) + "\\b")))
          << Extension << " is not in\n"
          << Convert;
  const std::string Choice = "[--transform " + TransformChoice() + "]";
  EXPECT_NE(Run.Out.find("findcp fit POINTS " + Choice), std::string::npos) << Choice;
  EXPECT_NE(Run.Out.find("[--crs CRS] " + Choice), std::string::npos) << Choice;
  // The words around the number are optional: for affine with its 3 points, both "affine (needs 3
  // points)" and "affine (3)" match.
  for (const TTransformInfo& Info : kTransformInfos)
    EXPECT_TRUE(std::regex_search(Run.Out,
                                  std::regex(std::string(Info.Key) + " \\((needs )?" +
                                             std::to_string(Info.MinimumPoints) + "( points)?\\)")))
        << Info.Key;
}

// The README's sentence about image formats names each format of the table as the table has it:
// its extensions, its name, and whether it is only read or only written.
TEST(FindcpTest, ReadmeNamesEveryImageFormatOfTheTable) {
  // Runs of white space become one space, so a sentence that is wrapped over several lines in the
  // README still matches the text built below.
  const std::string Readme =
      std::regex_replace(ReadFileBytes(SourceDir() + "/README.md"), std::regex("\\s+"), " ");
  ASSERT_FALSE(Readme.empty());
  // The first format is left out because the README describes it as "anything else"; it has its
  // own check after the loop.
  for (const TImageFormat& Format : ImageFormats().subspan(1)) {
    std::string Text;
    // Extensions are put in backquotes and joined with slashes, then the noun follows. A format
    // without Save gets "(read only)", one without Load "(written only)".
    for (const char* Extension : Format.Extensions) {
      if (!Text.empty()) Text += '/';
      Text += std::string("`") + Extension + "`";
    }
    Text += std::string(" ") + Format.Noun;
    if (!Format.Save) Text += " (read only)";
    if (!Format.Load) Text += " (written only)";
    EXPECT_NE(Readme.find(Text), std::string::npos) << Text;
  }
  EXPECT_NE(Readme.find(std::string("anything else ") + ImageFormats()[0].Noun), std::string::npos);
  EXPECT_NE(Readme.find("[--transform " + TransformChoice() + "]"), std::string::npos);
}

}  // namespace
