/*
 * Checks the arithmetic behind zooming, panning and the recent-file list with plain numbers. Wheel
 * events are turned into whole steps, a step changes the zoom level, and a new scroll keeps the
 * image point under the cursor in place. The wheel accumulator is an object that carries a
 * remainder from call to call; the other functions are checked by their arguments and result
 * alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ViewNavigation.h"

namespace {

struct TWheelCase {
  const char* Name;
  // Each event: angle delta, pixel delta.
  std::vector<std::pair<int32_t, int32_t>> Events;
  std::vector<int32_t> Steps;
};

class WheelAccumulatorTest : public testing::TestWithParam<TWheelCase> {};

TEST_P(WheelAccumulatorTest, GivesWholeSteps) {
  // Each case gets a new accumulator, because what one event leaves over counts towards the next.
  TWheelAccumulator Wheel;
  std::vector<int32_t> Steps;
  for (const auto& [Angle, Pixels] : GetParam().Events)
    Steps.push_back(Wheel.AddWheel(Angle, Pixels));
  EXPECT_EQ(Steps, GetParam().Steps);
}

// Angles make a step at 120, so three events of 40 give one on the third. Turning round drops the
// remainder: after 50, the pixels -20 and -45 make -65 and a step back, where a plain sum of -15
// would give none.
INSTANTIATE_TEST_SUITE_P(
    Cases, WheelAccumulatorTest,
    testing::Values(
        TWheelCase{"NotchUp", {{120, 0}}, {1}}, TWheelCase{"NotchDown", {{-120, 0}}, {-1}},
        TWheelCase{"TwoNotchesAtOnce", {{240, 0}}, {2}},
        TWheelCase{"HighResolutionWheel", {{40, 0}, {40, 0}, {40, 0}, {40, 0}}, {0, 0, 1, 0}},
        TWheelCase{"GentleTrackpadGesture",
                   {{0, 8}, {0, 12}, {0, 15}, {0, 10}, {0, 9}, {0, 3}},
                   {0, 0, 0, 0, 0, 0}},
        TWheelCase{"TrackpadMakesOneStep", {{0, 30}, {0, 20}, {0, 15}, {0, 20}}, {0, 0, 1, 0}},
        TWheelCase{"TrackpadTurnsRound", {{0, 50}, {0, -20}, {0, -45}}, {0, 0, -1}},
        // Pixel deltas win when the device reports both.
        TWheelCase{"PixelsBeforeAngle", {{120, 10}}, {0}},
        TWheelCase{"WheelTurnsRound", {{60, 0}, {-60, 0}, {-60, 0}}, {0, 0, -1}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(WheelZoomTest, StepsAndHoldsToTheRange) {
  EXPECT_EQ(WheelZoom(0, 1), 1);
  EXPECT_EQ(WheelZoom(0, -1), -1);
  EXPECT_EQ(WheelZoom(5, 1), 5);
  EXPECT_EQ(WheelZoom(-5, -1), -5);
  // 4 + 3 would be 7, so the level is held to 5.
  EXPECT_EQ(WheelZoom(4, 3), 5);
  EXPECT_EQ(WheelZoom(-4, -3), -5);
}

struct TKeepCase {
  const char* Name;
  int64_t Scroll, Cursor;
  int32_t OldZoom, NewZoom;
  int64_t Expected;
};

class ScrollKeepingPointTest : public testing::TestWithParam<TKeepCase> {};

TEST_P(ScrollKeepingPointTest, KeepsTheImagePointUnderTheCursor) {
  const TKeepCase& C = GetParam();
  // The image point is found from scroll plus cursor, scaled to the new zoom, and the cursor is
  // taken off again: (400 + 100) / 4 - 100 = 25 for two levels out.
  EXPECT_EQ(ScrollKeepingPoint(C.Scroll, C.Cursor, C.OldZoom, C.NewZoom), C.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollKeepingPointTest,
    testing::Values(
        // Image pixel 100 under the cursor stays there: at zoom 1 it spans 200..201.
        TKeepCase{"InAtOrigin", 0, 100, 0, 1, 100}, TKeepCase{"InScrolled", 40, 60, 0, 1, 140},
        TKeepCase{"OutAgain", 140, 60, 1, 0, 40}, TKeepCase{"OutToQuarter", 400, 100, 0, -2, 25},
        TKeepCase{"SameZoom", 77, 10, 2, 2, 77},
        // Zooming in at the top-left corner of the image keeps the scroll at 0.
        TKeepCase{"InAtCorner", 0, 0, 0, 3, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PanScrollTest, TheImageFollowsThePointer) {
  // Scroll plus old pointer minus new pointer: 100 + 50 - 70.
  EXPECT_EQ(PanScroll(100, 50, 70), 80);   // pointer right: the view shows more to the left
  EXPECT_EQ(PanScroll(100, 50, 20), 130);  // pointer left
  EXPECT_EQ(PanScroll(0, 50, 50), 0);
}

TEST(AddRecentFileTest, PutsTheFileFirstOnceAndKeepsEight) {
  using TList = std::vector<std::string>;
  EXPECT_EQ(AddRecentFile({}, "a"), TList({"a"}));
  EXPECT_EQ(AddRecentFile({"a", "b", "c"}, "c"), TList({"c", "a", "b"}));
  EXPECT_EQ(AddRecentFile({"a", "b", "c"}, "a"), TList({"a", "b", "c"}));
  // A ninth name pushes out the last one, "8".
  EXPECT_EQ(AddRecentFile({"1", "2", "3", "4", "5", "6", "7", "8"}, "9"),
            TList({"9", "1", "2", "3", "4", "5", "6", "7"}));
}

}  // namespace
