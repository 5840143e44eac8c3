#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "GridTable.h"

namespace {

TEST(GridTableTest, LabelsAreTheEnabledPointsWithMapCoordinates) {
  TControlPointTable Table;
  Table.Add(TTablePoint{0, {506.5, 1019}, TMapPoint{432000, 5213000}, true});
  Table.Add(TTablePoint{0, {700, 700}, std::nullopt, true});
  Table.Add(TTablePoint{0, {800, 800}, TMapPoint{433000, 5213000}, false});
  Table.Add(TTablePoint{0, {1492, 480.25}, TMapPoint{436000, 5215000}, true});
  const std::vector<TGridLabel> Labels = GridLabelsOf(Table);
  ASSERT_EQ(Labels.size(), 2u);
  EXPECT_EQ(Labels[0].Pick, (TPointF{506.5, 1019}));
  EXPECT_EQ(Labels[0].Map, (TMapPoint{432000, 5213000}));
  EXPECT_EQ(Labels[0].Text, "point 1: 506.5,1019=432000,5213000");
  EXPECT_EQ(Labels[1].Pick, (TPointF{1492, 480.25}));
  EXPECT_EQ(Labels[1].Text, "point 4: 1492,480.25=436000,5215000");
}

// The table before a labelling: a label near its crossing, a point found on another crossing
// without map coordinates yet, and a point on no crossing (after one removed row, so that the
// numbers go on from 5).
TControlPointTable TableBefore() {
  TControlPointTable Table;
  Table.Add(TTablePoint{0, {10, 10}, TMapPoint{1000, 2000}, true});
  Table.Add(TTablePoint{0, {50, 50}, std::nullopt, true});
  Table.Add(TTablePoint{0, {200, 200}, std::nullopt, true});
  Table.Add(TTablePoint{0, {300, 300}, std::nullopt, true});
  Table.Remove(3);
  Table.SetCrs("EPSG:4326");
  return Table;
}

// A labelling's crossings: the label's (3 px from its pick), the one at the second point (within
// a pixel), and a disabled one.
TControlPointTable Crossings() {
  TControlPointTable Table;
  Table.Add(TTablePoint{0, {13, 10}, TMapPoint{1000, 2000}, true});
  Table.Add(TTablePoint{0, {50.4, 49.7}, TMapPoint{1100, 2000}, true});
  Table.Add(TTablePoint{0, {90, 10}, TMapPoint{1200, 2000}, false});
  Table.SetCrs("EPSG:32633");
  Table.SetTransform(TTransformType::ttPolynomial2);
  return Table;
}

struct TAddCase {
  const char* Name;
  bool Replace;
  std::vector<TTablePoint> Rows;
};

const TAddCase kAddCases[] = {
    {"Replace",
     true,
     {{5, {13, 10}, TMapPoint{1000, 2000}, true},
      {6, {50.4, 49.7}, TMapPoint{1100, 2000}, true},
      {7, {90, 10}, TMapPoint{1200, 2000}, false}}},
    // The label and the found point are the first two crossings: only the third is new.
    {"Keep",
     false,
     {{1, {10, 10}, TMapPoint{1000, 2000}, true},
      {2, {50, 50}, std::nullopt, true},
      {3, {200, 200}, std::nullopt, true},
      {5, {90, 10}, TMapPoint{1200, 2000}, false}}},
};

class GridTableAddTest : public testing::TestWithParam<TAddCase> {};

TEST_P(GridTableAddTest, AddsTheCrossingsTheTableDoesNotHold) {
  const TControlPointTable Table =
      AddGridCrossings(TableBefore(), Crossings(), GetParam().Replace, 1.0);
  EXPECT_EQ(Table.Points(), GetParam().Rows);
  EXPECT_EQ(Table.Crs(), "EPSG:32633");
  EXPECT_EQ(Table.Transform(), TTransformType::ttPolynomial2);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridTableAddTest, testing::ValuesIn(kAddCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
