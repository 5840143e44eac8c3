/*
 * Checks a growing list of integer points: what is appended, duplicates and negative coordinates
 * included, comes back by zero-based index in order of insertion.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "PointListUnit.h"

namespace {

TEST(PointListTest, KeepsPointsInTheOrderAppended) {
  TPointList List;
  List.AddPoint({3, 4});
  List.AddPoint({-1, -1});
  List.AddPoint({3, 4});
  ASSERT_EQ(List.Count(), 3);
  EXPECT_EQ(List.GetPoint(0), (TPoint{3, 4}));
  EXPECT_EQ(List.GetPoint(1), (TPoint{-1, -1}));
  EXPECT_EQ(List.GetPoint(2), (TPoint{3, 4}));
}

TEST(PointListTest, IndexOutOfRangeThrows) {
  TPointList List;
  EXPECT_THROW(List.GetPoint(0), std::out_of_range);
  List.AddPoint({1, 2});
  // With one point held, index 1 equals Count() and is already past the end.
  EXPECT_THROW(List.GetPoint(1), std::out_of_range);
  EXPECT_THROW(List.GetPoint(-1), std::out_of_range);
}

TEST(PointListTest, ClearEmptiesTheList) {
  TPointList List;
  // Clearing a list that is already empty has to work too.
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
  List.AddPoint({1, 2});
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
  List.AddPoint({5, 6});
  EXPECT_EQ(List.GetPoint(0), (TPoint{5, 6}));
}

}  // namespace
