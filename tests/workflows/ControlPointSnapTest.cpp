/*
 * Runs SnapControlPoints on a small raster with one line crossing and checks both what it returns
 * and what it does to the table. A point either moves to the junction found near it or keeps its
 * pixel and is disabled. A run cancelled midway returns nothing and leaves the table unchanged.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "ControlPointSnap.h"
#include "RasterArt.h"

namespace {

// A plus crossing at (5, 4) and an empty strip on the right.
const TRasterArt kPlus = {
    ".....#..............", ".....#..............", ".....#..............",
    ".....#..............", "###########.........", ".....#..............",
    ".....#..............", ".....#..............", ".....#..............",
};

TEST(ControlPointSnapTest, MovesFoundPointsAndDisablesTheOthers) {
  const TBitmap Source = MakeRaster(kPlus);
  TControlPointTable Table;
  Table.Add(TTablePoint{0, {6.6, 3.2}, TMapPoint{100, 200}, true});
  Table.Add(TTablePoint{0, {5, 4}, std::nullopt, false});
  Table.Add(TTablePoint{0, {-3, 4}, TMapPoint{1, 2}, true});    // outside the image
  Table.Add(TTablePoint{0, {4.5, 20}, TMapPoint{1, 2}, true});  // rounds to row 20: outside
  std::vector<double> Progress;
  const std::vector<TSnapResult> Results = *SnapControlPoints(
      Source, Table, TProcessOptions{}, {[&](double Fraction) { Progress.push_back(Fraction); }});
  EXPECT_EQ(Progress, (std::vector<double>{0.25, 0.5, 0.75, 1}));
  ASSERT_EQ(Results.size(), 4u);
  EXPECT_TRUE(Results[0].Snapped);
  EXPECT_EQ(Results[0].To, (TPointF{5, 4}));
  // The shift is measured from the pick as given, 6.6 - 5 and 4 - 3.2, not from the pixel it
  // rounds to.
  EXPECT_DOUBLE_EQ(Results[0].Shift, std::hypot(1.6, 0.8));
  EXPECT_EQ(Table.At(0), (TTablePoint{1, {5, 4}, TMapPoint{100, 200}, true}));
  // A disabled point that snaps stays disabled.
  EXPECT_TRUE(Results[1].Snapped);
  EXPECT_FALSE(Table.At(1).Enabled);
  for (size_t I : {2, 3}) {
    EXPECT_FALSE(Results[I].Snapped);
    EXPECT_EQ(Results[I].To, Results[I].From);
    EXPECT_EQ(Table.At(I).Pixel, Results[I].From);
    EXPECT_FALSE(Table.At(I).Enabled);
  }
}

TEST(ControlPointSnapTest, NoJunctionNearThePick) {
  TBitmap Source = MakeRaster(kPlus);
  // Widening puts the pick inside the image, 90 columns past the end of the plus, so it fails for
  // want of a junction and not for lying outside.
  Source.SetWidth(120);
  TControlPointTable Table;
  Table.Add(TTablePoint{0, {100, 4}, TMapPoint{1, 2}, true});
  const std::vector<TSnapResult> Results = *SnapControlPoints(Source, Table, TProcessOptions{});
  EXPECT_FALSE(Results[0].Snapped);
  EXPECT_FALSE(Table.At(0).Enabled);
}

TEST(ControlPointSnapTest, CancelLeavesTheTableAsItWas) {
  const TBitmap Source = MakeRaster(kPlus);
  TControlPointTable Table;
  Table.Add(TTablePoint{0, {6.6, 3.2}, TMapPoint{100, 200}, true});
  Table.Add(TTablePoint{0, {100, 4}, TMapPoint{1, 2}, true});
  const TControlPointTable Before = Table;
  std::atomic<bool> Cancel{false};
  // The flag goes up in the first progress call, with the second point still to do. The first
  // point would have moved in a full run, so an unchanged table shows that no partial result is
  // kept.
  const auto Results = SnapControlPoints(Source, Table, TProcessOptions{},
                                         {[&](double) { Cancel = true; }, &Cancel});
  EXPECT_FALSE(Results.has_value());
  EXPECT_EQ(Table.Points(), Before.Points());
}

}  // namespace
