// The whole-raster engine against the plain procedures it replaces, output for output.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "JunctionEngine.h"
#include "MapScan.h"
#include "MorphologyProcsUnit.h"
#include "ProcessOptionsText.h"
#include "RasterArt.h"

namespace {

// Every combination of the three flags.
std::vector<TProcessOptions> AllFlagCombinations(int32_t Threads) {
  std::vector<TProcessOptions> All;
  for (int Flags = 0; Flags < 8; ++Flags)
    All.push_back({(Flags & 1) != 0, (Flags & 2) != 0,
                   (Flags & 4) != 0 ? TPointType::Crossing : TPointType::AnyIntersection, false,
                   Threads});
  return All;
}

void ExpectSameAs(const TJunctionRun& Plain, const TBitmap& Raster,
                  const TProcessOptions& Options) {
  const std::optional<TJunctionRun> Fast = RunJunctionEngine(Raster, Options);
  ASSERT_TRUE(Fast.has_value());
  ASSERT_EQ(Fast->Work.Width(), Plain.Work.Width()) << Describe(Options);
  ASSERT_EQ(Fast->Work.Height(), Plain.Work.Height()) << Describe(Options);
  // Small rasters are compared as art, for readable failures.
  if (Plain.Work.Width() * int64_t{Plain.Work.Height()} <= 4096) {
    EXPECT_EQ(RasterToArt(Fast->Work), RasterToArt(Plain.Work)) << Describe(Options);
  }
  EXPECT_TRUE(Fast->Work == Plain.Work) << Describe(Options);
  EXPECT_EQ(Fast->Junctions, Plain.Junctions) << Describe(Options);
  // A run that is not asked for the processed raster finds the same junctions without one.
  const std::optional<TJunctionRun> NoWork = RunJunctionEngine(Raster, Options, {}, {false});
  EXPECT_TRUE(NoWork->Work.Empty()) << Describe(Options);
  EXPECT_EQ(NoWork->Junctions, Plain.Junctions) << Describe(Options);
}

void ExpectSameAsPlain(const TBitmap& Raster, const TProcessOptions& Options) {
  ExpectSameAs(RunJunctionEnginePlain(Raster, Options), Raster, Options);
}

// How the pixels of a random raster are drawn.
enum class TFill { Noise, Blots, Codes, AnyByte };

struct TRandomCase {
  const char* Name;
  TFill Fill;
};

TBitmap MakeRandomRaster(int32_t Width, int32_t Height, TFill Fill, std::mt19937& Random) {
  TBitmap Raster(Width, Height, TPixelFormat::pf8bit);
  Raster.SetPalette({{255, 255, 255}, {0, 0, 0}});
  auto Below = [&Random](int32_t Limit) {
    return std::uniform_int_distribution<int32_t>(0, Limit - 1)(Random);
  };
  if (Fill == TFill::Blots) {
    // Rectangles up to 9 pixels thick: many thinning iterations.
    for (int32_t I = 0; I < 1 + Width * Height / 40; ++I) {
      const int32_t Left = Below(Width), Top = Below(Height);
      const int32_t Right = std::min(Width, Left + 1 + Below(12));
      const int32_t Bottom = std::min(Height, Top + 1 + Below(12));
      for (int32_t Y = Top; Y < Bottom; ++Y)
        for (int32_t X = Left; X < Right; ++X) Raster.ScanLine(Y)[X] = pxObject;
    }
    return Raster;
  }
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) {
      uint8_t& Pixel = Raster.ScanLine(Y)[X];
      switch (Fill) {
        case TFill::Noise:
          Pixel = Below(5) < 3 ? pxObject : pxBackground;
          break;
        case TFill::Codes:
          Pixel = static_cast<uint8_t>(Below(8) < 4 ? pxObject : Below(4));
          break;
        default:
          Pixel = static_cast<uint8_t>(Below(10) < 5   ? pxObject
                                       : Below(10) < 6 ? Below(4)
                                                       : Below(256));
          break;
      }
    }
  return Raster;
}

class RandomRasterTest : public testing::TestWithParam<TRandomCase> {};

// Widths around the word size of the bit planes (and around half of it, where the interpixel
// expansion ends at a word's end) and the smallest rasters, each with heights of one row to
// 33.
TEST_P(RandomRasterTest, MatchesThePlainProcedures) {
  std::mt19937 Random(12345);
  for (const int32_t Width : {1, 2, 3, 4, 7, 32, 33, 63, 64, 65, 127, 128, 129, 200})
    for (const int32_t Height : {1, 2, 3, 4, 9, 10, 11, 33}) {
      SCOPED_TRACE(std::to_string(Width) + " by " + std::to_string(Height));
      const TBitmap Raster = MakeRandomRaster(Width, Height, GetParam().Fill, Random);
      for (const TProcessOptions& Options : AllFlagCombinations(1))
        ExpectSameAsPlain(Raster, Options);
      if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Fills, RandomRasterTest,
                         testing::Values(TRandomCase{"Noise", TFill::Noise},
                                         TRandomCase{"Blots", TFill::Blots},
                                         TRandomCase{"CodesZeroToThree", TFill::Codes},
                                         TRandomCase{"AnyByte", TFill::AnyByte}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Rasters large enough (over 32768 words of 64 pixels) that the passes are split across threads,
// and tall enough to be swept by several bands of rows with rows left between them.
TEST(JunctionEngineTest, LargeRandomRastersMatchWithEveryThreadCount) {
  std::mt19937 Random(777);
  for (const TFill Fill : {TFill::Blots, TFill::AnyByte}) {
    const TBitmap Raster = MakeRandomRaster(2560, 1000, Fill, Random);
    for (TProcessOptions Options : {TProcessOptions{false, false, TPointType::Crossing},
                                    TProcessOptions{false, true, TPointType::AnyIntersection}}) {
      const TJunctionRun Plain = RunJunctionEnginePlain(Raster, Options);
      for (const int32_t Threads : {1, 2, 3}) {
        Options.Threads = Threads;
        ExpectSameAs(Plain, Raster, Options);
      }
    }
  }
}

// Lines drawn into a blank raster: rows or columns of object pixels, and square rings that no
// pruning removes.
class TLineDrawing {
 public:
  TLineDrawing(int32_t Width, int32_t Height) : FRaster(Width, Height, TPixelFormat::pf8bit) {
    FRaster.SetPalette({{255, 255, 255}, {0, 0, 0}});
  }
  void Row(int32_t Y, int32_t X0, int32_t X1) {
    for (int32_t X = X0; X <= X1; ++X) FRaster.ScanLine(Y)[X] = pxObject;
  }
  void Column(int32_t X, int32_t Y0, int32_t Y1) {
    for (int32_t Y = Y0; Y <= Y1; ++Y) FRaster.ScanLine(Y)[X] = pxObject;
  }
  void Ring(int32_t X0, int32_t Y0, int32_t Size) {
    Row(Y0, X0, X0 + Size);
    Row(Y0 + Size, X0, X0 + Size);
    Column(X0, Y0, Y0 + Size);
    Column(X0 + Size, Y0, Y0 + Size);
  }
  const TBitmap& Raster() const { return FRaster; }

 private:
  TBitmap FRaster;
};

// Pruning eats a free end back one pixel per iteration, for hundreds of passes; the iterations
// go on while a left free end (the last pass's mask) remains, so a second line with one keeps
// them going. The line under test has its free end moving left across a block of columns
// (AlongRows) or up across blocks of rows, alone there: only its own changes in the block it
// leaves may bring the next block into the passes. With more threads the rows are shared out in
// bands, and the end moving up crosses from one band into the next.
TBitmap FreeEndMovingBack(bool AlongRows) {
  if (AlongRows) {
    TLineDrawing Drawing(700, 60);
    Drawing.Ring(5, 5, 20);
    Drawing.Row(15, 26, 650);
    Drawing.Ring(675, 35, 20);
    Drawing.Row(45, 20, 674);
    return Drawing.Raster();
  }
  TLineDrawing Drawing(310, 310);
  Drawing.Ring(5, 5, 20);
  Drawing.Column(15, 26, 280);
  Drawing.Ring(286, 285, 20);
  Drawing.Row(295, 40, 285);
  return Drawing.Raster();
}

TEST(JunctionEngineTest, PrunedFreeEndsMatchAcrossBlocks) {
  for (const bool AlongRows : {true, false}) {
    const TBitmap Raster = FreeEndMovingBack(AlongRows);
    const TJunctionRun Plain =
        RunJunctionEnginePlain(Raster, {false, true, TPointType::AnyIntersection, false, 1});
    for (const int32_t Threads : {1, 2, 3})
      ExpectSameAs(Plain, Raster, {false, true, TPointType::AnyIntersection, false, Threads});
  }
}

// The map-sheet sample at full size, each flag combination a test of its own: the plain
// procedures take long on it, most of all under the sanitizers.
class MapSheetTest : public testing::TestWithParam<TProcessOptions> {};

TEST_P(MapSheetTest, Matches) {
  ExpectSameAsPlain(MakeMapScan(2400, 1800, 7), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Flags, MapSheetTest, testing::ValuesIn(AllFlagCombinations(2)),
                         [](const testing::TestParamInfo<TProcessOptions>& Info) {
                           return std::string(Info.param.Interpixel ? "Interpixel" : "") +
                                  (Info.param.Pruning ? "Pruning" : "") +
                                  (Info.param.PointType == TPointType::Crossing ? "Crossing"
                                                                                : "Any");
                         });

// A small dirty scan (spurs, specks, holes), every flag combination with one to three threads.
TEST(JunctionEngineTest, DirtyScanMatchesWithEveryThreadCount) {
  const TBitmap Map = MakeMapScan(640, 480, 11, TScanDirt::Dirty);
  for (TProcessOptions Options : AllFlagCombinations(1)) {
    const TJunctionRun Plain = RunJunctionEnginePlain(Map, Options);
    for (const int32_t Threads : {1, 2, 3}) {
      Options.Threads = Threads;
      ExpectSameAs(Plain, Map, Options);
    }
  }
}

// The intersections listed beside the crossing search are those a run with the any-intersection
// search finds, and listing them changes nothing else.
TEST(JunctionEngineTest, IntersectionsBesideCrossingsAreThoseOfAnAnyRun) {
  std::mt19937 Random(99);
  const TBitmap Rasters[] = {MakeMapScan(640, 480, 11, TScanDirt::Dirty),
                             MakeRandomRaster(129, 33, TFill::AnyByte, Random)};
  for (const TBitmap& Raster : Rasters)
    for (TProcessOptions Options : AllFlagCombinations(3)) {
      if (Options.PointType != TPointType::Crossing) continue;
      const std::optional<TJunctionRun> Both =
          RunJunctionEngine(Raster, Options, {}, {.Intersections = true});
      const std::optional<TJunctionRun> BothNoWork =
          RunJunctionEngine(Raster, Options, {}, {.Work = false, .Intersections = true});
      const std::optional<TJunctionRun> Alone = RunJunctionEngine(Raster, Options);
      Options.PointType = TPointType::AnyIntersection;
      const std::optional<TJunctionRun> Any = RunJunctionEngine(Raster, Options);
      ASSERT_FALSE(Any->Junctions.empty()) << Describe(Options);
      EXPECT_EQ(Both->Intersections, Any->Junctions) << Describe(Options);
      EXPECT_EQ(Both->Junctions, Alone->Junctions) << Describe(Options);
      EXPECT_TRUE(Both->Work == Alone->Work) << Describe(Options);
      EXPECT_EQ(BothNoWork->Intersections, Any->Junctions) << Describe(Options);
      EXPECT_EQ(BothNoWork->Junctions, Alone->Junctions) << Describe(Options);
    }
}

// Bytes past the width in the rows' padding are kept in the processed raster, as its copy
// keeps them, or dropped with the interpixel expansion.
TEST(JunctionEngineTest, RowPaddingMatches) {
  TBitmap Map = MakeMapScan(301, 67, 5, TScanDirt::Dirty);
  for (int32_t Y = 0; Y < Map.Height(); ++Y)
    std::fill(Map.ScanLine(Y) + Map.Width(), Map.ScanLine(Y) + Map.Stride(), uint8_t{9});
  for (const TProcessOptions& Options : AllFlagCombinations(2)) ExpectSameAsPlain(Map, Options);
}

// A raster already processed once (junctions marked, border cleared) processed again.
TEST(JunctionEngineTest, SecondRunOnAProcessedRasterMatches) {
  const TBitmap Map = MakeMapScan(300, 200, 3);
  for (const TProcessOptions& Options : AllFlagCombinations(2)) {
    const TJunctionRun First = RunJunctionEnginePlain(Map, Options);
    ExpectSameAsPlain(First.Work, {false, Options.Pruning, TPointType::Crossing, false, 2});
  }
}

TEST(JunctionEngineTest, FindsAndMarksThePlus) {
  const TRasterArt Art{".........", "....#....", "....#....", "....#....", ".#######.",
                       "....#....", "....#....", "....#....", "........."};
  const std::optional<TJunctionRun> Run = RunJunctionEngine(MakeRaster(Art), {});
  ASSERT_TRUE(Run.has_value());
  EXPECT_EQ(Run->Junctions, (std::vector<TPoint>{{4, 4}}));
  EXPECT_EQ(Run->Work.ScanLine(4)[4], pxMarked);
}

TEST(JunctionEngineTest, EmptyRasterGivesNoJunction) {
  const TBitmap Empty;
  const std::optional<TJunctionRun> Run =
      RunJunctionEngine(Empty, {true, true, TPointType::Crossing, false, 2});
  ASSERT_TRUE(Run.has_value());
  EXPECT_TRUE(Run->Work.Empty());
  EXPECT_TRUE(Run->Junctions.empty());
}

TEST(JunctionEngineTest, RefusesARasterOfAnotherFormat) {
  const TBitmap Colour(10, 10, TPixelFormat::pf24bit);
  EXPECT_THROW(RunJunctionEngine(Colour, {}), EBitmapError);
}

TEST(JunctionEngineTest, CancelStopsTheRun) {
  const TBitmap Map = MakeMapScan(600, 400, 5);
  const std::atomic<bool> Cancel{true};
  EXPECT_FALSE(RunJunctionEngine(Map, {}, {{}, &Cancel}).has_value());
}

TEST(JunctionEngineTest, ProgressRisesToOne) {
  const TBitmap Map = MakeMapScan(600, 400, 5);
  std::vector<double> Reports;
  const auto Run = RunJunctionEngine(Map, {true, true, TPointType::Crossing, false, 2},
                                     {[&](double F) { Reports.push_back(F); }});
  ASSERT_TRUE(Run.has_value());
  ASSERT_FALSE(Reports.empty());
  EXPECT_TRUE(std::is_sorted(Reports.begin(), Reports.end()));
  EXPECT_GT(Reports.front(), 0.0);
  EXPECT_EQ(Reports.back(), 1.0);
}

}  // namespace
