/*
 * Checks the junction search over a whole image by comparing FindJunctionsInImage with simpler
 * ways to the same result. Without refinement its points must be the engine's junctions mapped to
 * source coordinates; with refinement they must match the plain procedures, whatever the number of
 * threads. Small drawn rasters pin single results, such as one point for a thick crossing. The
 * other tests cover what surrounds a run: progress, the work raster, cancelling, an empty source
 * and the hint that a gray scan should be binarised.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "JunctionEngine.h"
#include "KavroGraph.h"
#include "MapScan.h"
#include "ProcessOptionsText.h"
#include "RasterArt.h"
#include "ResourcePath.h"
#include "TempDir.h"
#include "WholeImageRun.h"

namespace {

// EXPECT_TRUE is used because ASSERT_TRUE can't stand in a function that returns a value. After a
// failed load the test therefore goes on with whatever Source holds.
TBitmap LoadSample() {
  TBitmap Source;
  EXPECT_TRUE(LoadImageFile(SamplePath(), Source));
  return Source;
}

// Every combination of the three flags of the engine, with Subpixel as given.
std::vector<TProcessOptions> FlagCombinations(bool Subpixel) {
  // The bits of Flags select the options: 5 is binary 101, which gives true, false and Crossing.
  std::vector<TProcessOptions> All;
  for (int Flags = 0; Flags < 8; ++Flags)
    All.push_back({(Flags & 1) != 0, (Flags & 2) != 0,
                   (Flags & 4) != 0 ? TPointType::Crossing : TPointType::AnyIntersection, Subpixel,
                   1});
  return All;
}

// Junctions come in the coordinates of the engine's raster, which depend on Interpixel, so they
// are mapped back before they can be compared with a run's points.
std::vector<TPoint> EngineJunctionsInSource(const TBitmap& Raster, const TProcessOptions& Options) {
  const std::optional<TJunctionRun> Run = RunJunctionEngine(Raster, Options);
  std::vector<TPoint> Points;
  for (const TPoint& P : Run->Junctions)
    Points.push_back(MapToSource(P, Options.Interpixel, {0, 0}));
  return Points;
}

TEST(WholeImageRunTest, WithoutRefinementGivesTheEngineJunctionsInSourceCoordinates) {
  const TBitmap Source = LoadSample();
  for (const TProcessOptions& Options : FlagCombinations(false)) {
    const std::optional<TImageJunctions> Run = FindJunctionsInImage(Source, Options);
    ASSERT_TRUE(Run) << Describe(Options);
    std::vector<TPoint> Points;
    for (const TImageJunction& P : Run->Points) {
      EXPECT_FALSE(P.Refined);
      Points.push_back(P.Point);
    }
    // Comparing the vectors checks the order as well as the points. The check for emptiness below
    // keeps two empty lists from passing as agreement.
    EXPECT_EQ(Points, EngineJunctionsInSource(Source, Options)) << Describe(Options);
    EXPECT_FALSE(Points.empty()) << Describe(Options);
  }
}

// The same mapping as in EngineJunctionsInSource, but from the plain engine, so the expected
// points don't depend on the engine under test.
std::vector<TPoint> PlainJunctionsInSource(const TBitmap& Raster, const TProcessOptions& Options) {
  std::vector<TPoint> Points;
  for (const TPoint& P : RunJunctionEnginePlain(Raster, Options).Junctions)
    Points.push_back(MapToSource(P, Options.Interpixel, {0, 0}));
  return Points;
}

// With refinement the run refines the engine's junctions, and with the crossing search also the
// any-intersection search's, into one point per crossing: batch by batch on one to three threads
// it gives what the plain procedures and the refinement one junction at a time give, point for
// point, on the sample and on a small dirty scan (spurs, specks and holes make junctions whose
// clusters meet).
TEST(WholeImageRunTest, WithRefinementGivesOnePointPerCrossingAsThePlainRun) {
  const TBitmap Sources[] = {LoadSample(), MakeMapScan(256, 192, 11, TScanDirt::Dirty)};
  for (const TBitmap& Source : Sources)
    for (TProcessOptions Options : FlagCombinations(true)) {
      // Stays empty for the any-intersection search, whose own junctions already are that list;
      // only the crossing search needs the second one.
      std::vector<TPoint> Candidates;
      if (Options.PointType == TPointType::Crossing) {
        TProcessOptions Any = Options;
        Any.PointType = TPointType::AnyIntersection;
        Candidates = PlainJunctionsInSource(Source, Any);
      }
      // Computed once, before the loop over threads, so all three thread counts are held to the
      // same reference.
      const std::vector<TImageJunction> Expected =
          RefineAllJunctionsPlain(Source, PlainJunctionsInSource(Source, Options), Candidates);
      ASSERT_FALSE(Expected.empty());
      for (const int32_t Threads : {1, 2, 3}) {
        Options.Threads = Threads;
        const std::vector<TImageJunction> Points = FindJunctionsInImage(Source, Options)->Points;
        // Stops the test on a difference in size, because the loop below indexes Expected with the
        // positions of Points.
        ASSERT_EQ(Points.size(), Expected.size()) << Describe(Options);
        for (size_t I = 0; I < Points.size(); ++I) {
          ASSERT_TRUE(Points[I].Refined);
          EXPECT_EQ(Points[I].Point, Expected[I].Point) << Describe(Options) << ", point " << I;
          // Exact equality of floating-point positions is meant: neither the batches nor the
          // number of threads may change even the last bit.
          EXPECT_EQ(Points[I].Position(), Expected[I].Position()) << Describe(Options);
          EXPECT_EQ(Points[I].Refined->Fitted, Expected[I].Refined->Fitted) << Describe(Options);
        }
        // Only Y is compared, and equal values are allowed, so the order of points within one row
        // is left to the comparison with Expected.
        for (size_t I = 1; I < Points.size(); ++I)
          EXPECT_LE(Points[I - 1].Position().Y, Points[I].Position().Y) << "scan order";
      }
    }
}

// A crossing of two 3-pixel lines: thinning leaves a cluster of junctions there, and the
// refinement gives one point, where the lines' centres cross.
TEST(WholeImageRunTest, RefinementMergesTheJunctionsOfOneThickCrossing) {
  // Rows and columns 19 to 21 are filled across a 41 by 41 raster, so both centre lines run
  // through 20 and the point must lie within 0.05 of (20, 20).
  std::vector<std::string> Art(41, std::string(41, '.'));
  for (int32_t I = 0; I < 41; ++I)
    for (int32_t D = 19; D <= 21; ++D) Art[D][I] = Art[I][D] = '#';
  const TBitmap Raster = MakeRaster(Art);
  const std::vector<TImageJunction> Points =
      FindJunctionsInImage(Raster, {false, false, TPointType::AnyIntersection, true})->Points;
  ASSERT_EQ(Points.size(), 1u);
  ASSERT_TRUE(Points[0].Refined && Points[0].Refined->Fitted);
  EXPECT_NEAR(Points[0].Position().X, 20, 0.05);
  EXPECT_NEAR(Points[0].Position().Y, 20, 0.05);
}

TEST(WholeImageRunTest, GrayScanWithNoJunctionSuggestsBinarizing) {
  struct TCase {
    const char* Name;
    uint8_t Value;
    bool Suggest;
  };
  // Both rasters are uniform and have no junction; only the pixel value differs. The value 200
  // must set HeldGrayValues and 0 must not, so finding no points isn't enough to suggest
  // binarising.
  for (const TCase& Case : {TCase{"Gray", 200, true}, TCase{"Background", 0, false}}) {
    TBitmap Raster(30, 20, TPixelFormat::pf8bit);
    for (int32_t Y = 0; Y < 20; ++Y)
      for (int32_t X = 0; X < 30; ++X) Raster.ScanLine(Y)[X] = Case.Value;
    for (const bool Subpixel : {false, true}) {
      const std::optional<TImageJunctions> Run =
          FindJunctionsInImage(Raster, {false, false, TPointType::Crossing, Subpixel});
      ASSERT_TRUE(Run);
      EXPECT_TRUE(Run->Points.empty()) << Case.Name;
      EXPECT_EQ(Run->HeldGrayValues, Case.Suggest) << Case.Name;
    }
  }
}

TEST(WholeImageRunTest, ColourSourceIsBinarisedAndNotChanged) {
  // Column 1 and row 1 are the lines, so the only crossing is at (1, 1), counted from 0.
  const TBitmap Binary = MakeRaster({".#...", "#####", ".#...", ".#..."});
  TBitmap Colour = Binary;
  ConvertTo24Bit(Colour);
  // Kept from before the call to show that binarising worked on a copy and left the caller's
  // bitmap alone.
  const TBitmap Before = Colour;
  const std::vector<TImageJunction> Points = FindJunctionsInImage(Colour, {})->Points;
  ASSERT_EQ(Points.size(), 1u);
  EXPECT_EQ(Points[0].Point, (TPoint{1, 1}));
  EXPECT_TRUE(Colour == Before);
}

TEST(WholeImageRunTest, ProgressRisesToTheEndAndWorkIsTheEngineRaster) {
  const TBitmap Source = LoadSample();
  for (const bool Subpixel : {false, true}) {
    const TProcessOptions Options{false, false, TPointType::Crossing, Subpixel};
    std::vector<double> Reports;
    TBitmap Work;
    ASSERT_TRUE(
        FindJunctionsInImage(Source, Options, {[&](double F) { Reports.push_back(F); }}, &Work));
    ASSERT_FALSE(Reports.empty());
    // Repeated values are allowed, falling ones are not, and the last report must be exactly 1.
    EXPECT_TRUE(std::is_sorted(Reports.begin(), Reports.end()));
    EXPECT_GE(Reports.front(), 0);
    EXPECT_EQ(Reports.back(), 1);
    // Work must equal the engine's raster with refinement too, so the refining stage may not alter
    // what the caller gets.
    EXPECT_TRUE(Work == RunJunctionEngine(Source, Options)->Work);
  }
}

TEST(WholeImageRunTest, CancelStopsTheRun) {
  const TBitmap Source = LoadSample();
  for (const bool Subpixel : {false, true}) {
    // Set before the run starts, so the result must be an empty optional, which differs from a
    // finished run without points.
    const std::atomic<bool> Cancel{true};
    EXPECT_FALSE(FindJunctionsInImage(Source, {false, false, TPointType::Crossing, Subpixel},
                                      {{}, &Cancel}));
  }
}

// An empty image is a finished run, not a cancelled one: the optional holds a result whose list of
// points is empty.
TEST(WholeImageRunTest, EmptySourceGivesNoPoint) {
  for (const bool Subpixel : {false, true}) {
    const std::optional<TImageJunctions> Run =
        FindJunctionsInImage(TBitmap(), {false, false, TPointType::Crossing, Subpixel});
    ASSERT_TRUE(Run);
    EXPECT_TRUE(Run->Points.empty());
    EXPECT_FALSE(Run->HeldGrayValues);
  }
}

}  // namespace
