/*
 * Checks the geometry that decides where windows go, using made-up screens and windows. The basic
 * relations, overlap and containment, come first, then the outer bounds of a window with or
 * without a frame. The placing functions follow: below another window, back at a saved place, or
 * beside windows already there. Last comes the client size that is left when a saved window had to
 * shrink. Rectangles are given as left, top, width and height.
 */
#include <gtest/gtest.h>

#include <vector>

#include "WindowPlacement.h"

namespace {

const TRect64 kScreen{0, 0, 1920, 1080};
// Starts at column 1920, directly after the last column of kScreen, 1919.
const TRect64 kRightScreen{1920, 0, 1280, 1024};

struct TRelationCase {
  const char* Name;
  TRect64 Window;
  bool Overlaps;   // with kArea, either way round
  bool Contained;  // in kArea
};

// A screen's free area, 200 by 100 at (100, 100): its last column is 299, its last row 199.
const TRect64 kArea{100, 100, 200, 100};

class RectangleRelationTest : public testing::TestWithParam<TRelationCase> {};

TEST_P(RectangleRelationTest, TellsOverlapAndContainment) {
  const TRelationCase& C = GetParam();
  EXPECT_EQ(Overlaps(C.Window, kArea), C.Overlaps);
  // Overlap must not depend on the order of the arguments; containment below does, with the outer
  // rectangle first.
  EXPECT_EQ(Overlaps(kArea, C.Window), C.Overlaps);
  EXPECT_EQ(Contains(kArea, C.Window), C.Contained);
}

// Right and bottom edges are exclusive. A window at 250 that is 50 wide ends at 300, just as the
// area does, and is contained; at 251 it ends at 301 and is not. One that starts at 300 shares no
// pixel with the area.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectangleRelationTest,
    testing::Values(TRelationCase{"NoOverlap", {400, 100, 50, 50}, false, false},
                    TRelationCase{"Partial", {250, 150, 100, 100}, true, false},
                    TRelationCase{"Contained", {120, 120, 50, 50}, true, true},
                    TRelationCase{"Identical", kArea, true, true},
                    TRelationCase{"Enclosing", {0, 0, 1000, 1000}, true, false},
                    TRelationCase{"InsideAlongTheRightEdge", {250, 150, 50, 50}, true, true},
                    TRelationCase{"OnePixelPastTheRightEdge", {251, 150, 50, 50}, true, false},
                    TRelationCase{"BesideTheRightEdge", {300, 100, 50, 50}, false, false},
                    TRelationCase{"BesideTheBottomEdge", {100, 200, 50, 50}, false, false},
                    TRelationCase{"TouchingACorner", {300, 200, 10, 10}, false, false},
                    TRelationCase{"AboveAndLeft", {0, 0, 100, 100}, false, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TOuterCase {
  const char* Name;
  TRect64 Frame, Client, Expected;
};

class WindowOuterBoundsTest : public testing::TestWithParam<TOuterCase> {};

TEST_P(WindowOuterBoundsTest, TakesTheFrameOrGuessesOne) {
  EXPECT_EQ(WindowOuterBounds(GetParam().Frame, GetParam().Client), GetParam().Expected);
}

// Equal frame and client rectangles mean that no frame is known yet. The place is then kept and 8
// is added to the width and 36 to the height: 300 by 200 becomes 308 by 236.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowOuterBoundsTest,
    testing::Values(
        TOuterCase{"Framed", {10, 20, 300, 232}, {14, 52, 292, 196}, {10, 20, 300, 232}},
        TOuterCase{"NotFramedYet", {10, 20, 300, 200}, {10, 20, 300, 200}, {10, 20, 308, 236}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TBelowCase {
  const char* Name;
  TRect64 Window;
  int64_t Top;
};

class MoveBelowTest : public testing::TestWithParam<TBelowCase> {};

// Below a main window at (3, 7), 219 by 160, with a gap of 8: from row 175 down.
TEST_P(MoveBelowTest, MovesTheWindowDownClearOfTheOther) {
  const TRect64& Window = GetParam().Window;
  // Just the top may change; the left edge and the size must come back as they were.
  EXPECT_EQ(MoveBelow(Window, {3, 7, 219, 160}, 8),
            (TRect64{Window.Left, GetParam().Top, Window.Width, Window.Height}));
}

// The other window ends at row 167, so a top of 170 clears it but not the gap, and still moves to
// 175. A window already further down stays there and is not pulled up.
INSTANTIATE_TEST_SUITE_P(Cases, MoveBelowTest,
                         testing::Values(TBelowCase{"AtTheTop", {0, 0, 400, 300}, 175},
                                         TBelowCase{"OverlappingIt", {100, 100, 400, 300}, 175},
                                         TBelowCase{"InTheGap", {0, 170, 400, 300}, 175},
                                         TBelowCase{"JustBelow", {0, 175, 400, 300}, 175},
                                         TBelowCase{"FarBelow", {0, 500, 400, 300}, 500}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TPlaceCase {
  const char* Name;
  TRect64 Saved;
  std::vector<TRect64> Screens;
  TRect64 Expected;
};

class PlaceSavedWindowTest : public testing::TestWithParam<TPlaceCase> {};

TEST_P(PlaceSavedWindowTest, PlacesTheWindowOnAScreen) {
  EXPECT_EQ(PlaceSavedWindow(GetParam().Saved, GetParam().Screens), GetParam().Expected);
}

// A window partly past the right and bottom edges stays where it is, but a top above the screen is
// brought down to 0 even though part of the window shows. One that lies off every screen moves
// just far enough: 1920 - 400 = 1520. It shrinks if it is larger than the screen, and without
// screens the saved bounds come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceSavedWindowTest,
    testing::Values(
        TPlaceCase{"OnTheScreen", {100, 200, 400, 300}, {kScreen}, {100, 200, 400, 300}},
        TPlaceCase{"PartlyOff", {1800, 900, 400, 300}, {kScreen}, {1800, 900, 400, 300}},
        TPlaceCase{"OnASecondScreen",
                   {2500, 100, 400, 300},
                   {kScreen, kRightScreen},
                   {2500, 100, 400, 300}},
        TPlaceCase{"SecondScreenGone", {2500, 100, 400, 300}, {kScreen}, {1520, 100, 400, 300}},
        TPlaceCase{"FarAboveAndLeft", {-3000, -2000, 400, 300}, {kScreen}, {0, 0, 400, 300}},
        TPlaceCase{"TitleAboveTheScreen", {100, -200, 400, 300}, {kScreen}, {100, 0, 400, 300}},
        TPlaceCase{"LargerThanTheScreen", {5000, 5000, 3000, 2000}, {kScreen}, {0, 0, 1920, 1080}},
        TPlaceCase{"NoScreens", {5000, 5000, 400, 300}, {}, {5000, 5000, 400, 300}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TBesideCase {
  const char* Name;
  // The first rectangle is the anchor that the new window is placed beside; the others are just to
  // be avoided.
  std::vector<TRect64> Taken;
  TRect64 Expected;  // a 300 by 200 window's
};

class PlaceBesideTest : public testing::TestWithParam<TBesideCase> {};

TEST_P(PlaceBesideTest, PlacesTheWindowWhereItHidesNoOther) {
  EXPECT_EQ(PlaceBeside(GetParam().Taken, 300, 200, kScreen, 8), GetParam().Expected);
}

// The gap is 8, and right, left, below and above are tried in that order. Right of the first
// anchor is 2 + 600 + 8 = 610; left of the second is 1500 - 8 - 300 = 1192. A window in the way is
// passed on the same side, 610 + 400 + 8 = 1018, if the screen has room there. With no room at all
// the window goes to the top right corner, 1920 - 300 = 1620, and may cover others.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceBesideTest,
    testing::Values(TBesideCase{"RightOfTheAnchor", {{2, 133, 600, 500}}, {610, 133, 300, 200}},
                    TBesideCase{
                        "LeftWhenTheRightIsFull", {{1500, 100, 400, 300}}, {1192, 100, 300, 200}},
                    TBesideCase{"BelowAWideAnchor", {{0, 100, 1900, 300}}, {0, 408, 300, 200}},
                    TBesideCase{"AboveAWideLowAnchor", {{0, 600, 1900, 470}}, {0, 392, 300, 200}},
                    TBesideCase{"PastAnotherWindowBesideTheAnchor",
                                {{2, 133, 600, 500}, {610, 133, 400, 300}},
                                {1018, 133, 300, 200}},
                    TBesideCase{"BelowTheWindowAtTheRightEdge",
                                {{2, 133, 1200, 500}, {1210, 133, 700, 300}},
                                {2, 641, 300, 200}},
                    TBesideCase{"NoRoomAnywhere", {{0, 0, 1920, 1080}}, {1620, 0, 300, 200}},
                    TBesideCase{"NothingTaken", {}, {0, 0, 300, 200}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TShrinkCase {
  const char* Name;
  int64_t Client, Saved, Placed, Expected;
};

class ShrunkClientSizeTest : public testing::TestWithParam<TShrinkCase> {};

TEST_P(ShrunkClientSizeTest, TakesOffWhatTheWindowLost) {
  const TShrinkCase& C = GetParam();
  EXPECT_EQ(ShrunkClientSize(C.Client, C.Saved, C.Placed), C.Expected);
}

// The client loses as much as the outer size did: 3000 - 1920 = 1080, and 2992 - 1080 = 1912. The
// result is held to at least 1, as 500 - 1080 would be negative.
INSTANTIATE_TEST_SUITE_P(Cases, ShrunkClientSizeTest,
                         testing::Values(TShrinkCase{"NotShrunk", 392, 400, 400, 392},
                                         TShrinkCase{"ShrunkToTheScreen", 2992, 3000, 1920, 1912},
                                         TShrinkCase{"AtLeastOnePixel", 500, 3000, 1920, 1},
                                         TShrinkCase{"NoClientSizeSaved", 0, 3000, 1920, 1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
