/*
 * Pins down how the control point table numbers and edits its points. Numbers identify a point for
 * good, while edits and removal go by row index, which shifts as rows go; IndexOf leads from a
 * number to its row.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ControlPointTable.h"

namespace {

TEST(ControlPointTableTest, NumbersAreNeverReused) {
  TControlPointTable Table;
  EXPECT_EQ(Table.Add(TPointF{10, 20}), 1);
  EXPECT_EQ(Table.Add(TPointF{30, 40}), 2);
  // Removes row 1, the point with the highest number, 2; the next point still gets 3.
  Table.Remove(1);
  EXPECT_EQ(Table.Add(TPointF{50, 60}), 3);
  Table.Clear();
  EXPECT_EQ(Table.Add(TPointF{70, 80}), 4);
  ASSERT_EQ(Table.Size(), 1u);
  EXPECT_EQ(Table.At(0).Number, 4);
  EXPECT_FALSE(Table.At(0).Map);
  EXPECT_TRUE(Table.At(0).Enabled);
}

TEST(ControlPointTableTest, NumbersFromAFileAreKeptAndMoveTheNextNumberOn) {
  TControlPointTable Table;
  EXPECT_EQ(Table.Add(TTablePoint{7, {1, 2}, TMapPoint{3, 4}, false}), 7);
  EXPECT_EQ(Table.NextNumber(), 8);
  // A lower unused number is accepted and does not move the next number back from 8.
  EXPECT_EQ(Table.Add(TTablePoint{3, {1, 2}, std::nullopt, true}), 3);
  EXPECT_EQ(Table.Add(TPointF{5, 6}), 8);
  EXPECT_THROW(Table.Add(TTablePoint{7, {0, 0}, std::nullopt, true}), std::invalid_argument);
  EXPECT_THROW(Table.Add(TTablePoint{-1, {0, 0}, std::nullopt, true}), std::invalid_argument);
  EXPECT_EQ(Table.IndexOf(3), 1u);
  EXPECT_FALSE(Table.IndexOf(4));
}

TEST(ControlPointTableTest, EditsByRow) {
  TControlPointTable Table;
  Table.Add(TPointF{1, 2});
  Table.SetPixel(0, {1.5, 2.5});
  Table.SetMap(0, TMapPoint{100, 200});
  Table.SetEnabled(0, false);
  EXPECT_EQ(Table.At(0), (TTablePoint{1, {1.5, 2.5}, TMapPoint{100, 200}, false}));
  Table.SetMap(0, std::nullopt);
  EXPECT_FALSE(Table.At(0).Map);
  // With one row, index 1 is the first one out of range.
  EXPECT_THROW(Table.SetEnabled(1, true), std::out_of_range);
  EXPECT_THROW(Table.Remove(1), std::out_of_range);
}

TEST(ControlPointTableTest, TransformKeys) {
  for (const TTransformInfo& Info : kTransformInfos) {
    EXPECT_EQ(TransformByKey(Info.Key), Info.Type);
    EXPECT_EQ(TransformInfo(Info.Type).Name, Info.Name);
  }
  // An unknown key gives an empty result, not an exception.
  EXPECT_FALSE(TransformByKey("poly4"));
}

}  // namespace
