/*
 * Checks the mask tables by symmetry instead of listing their values again. A quarter-turn helper,
 * itself tested on a numbered grid, predicts the later masks of a family from its first one and
 * shows that the junction masks do not change when turned.
 */
#include <gtest/gtest.h>

#include "MorphologyMasks.h"

namespace {

// The grid turned a quarter turn anticlockwise: its right column becomes its top row.
TMaskValues TurnAnticlockwise(const TMaskValues& V) {
  TMaskValues Turned{};
  // Row 0 reads V[2], V[5] and V[8], the right column from top to bottom; row 2 reads the left
  // column.
  for (int Row = 0; Row < 3; ++Row)
    for (int Column = 0; Column < 3; ++Column) Turned[3 * Row + Column] = V[3 * Column + 2 - Row];
  return Turned;
}

TEST(TurnAnticlockwiseTest, MovesTheRightColumnToTheTop) {
  const TMaskValues Grid{1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(TurnAnticlockwise(Grid), (TMaskValues{3, 6, 9, 2, 5, 8, 1, 4, 7}));
  EXPECT_EQ(TurnAnticlockwise(TurnAnticlockwise(TurnAnticlockwise(TurnAnticlockwise(Grid)))), Grid);
}

struct TFamilyCase {
  const char* Name;
  const TPassMasks* Masks;
  size_t First;  // the family is entries First, First + 2, First + 4, First + 6
};

class MaskFamilyTest : public ::testing::TestWithParam<TFamilyCase> {};

TEST_P(MaskFamilyTest, EachEntryIsThePreviousOneTurnedAQuarterAnticlockwise) {
  const TFamilyCase& C = GetParam();
  TMaskValues Expected = (*C.Masks)[C.First];
  for (size_t Entry = C.First + 2; Entry < 8; Entry += 2) {
    // Turned from the family's first mask and not from the table, so one wrong later entry fails
    // alone instead of spoiling those after it.
    Expected = TurnAnticlockwise(Expected);
    EXPECT_EQ((*C.Masks)[Entry], Expected) << "entry " << Entry;
  }
}

INSTANTIATE_TEST_SUITE_P(Families, MaskFamilyTest,
                         ::testing::Values(TFamilyCase{"ThinningEdges", &kThinningMasks, 0},
                                           TFamilyCase{"ThinningCorners", &kThinningMasks, 1},
                                           TFamilyCase{"PruningEdges", &kPruningMasks, 0},
                                           TFamilyCase{"PruningEnds", &kPruningMasks, 1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Pruning entry E equals thinning entry (E + 4) mod 8; for example, 6 pairs with 10 mod 8 = 2.
TEST(MaskTableTest, PruningEdgesAreTheThinningEdgesStartingFromTheLowerEdge) {
  EXPECT_EQ(kPruningMasks[0], kThinningMasks[4]);
  EXPECT_EQ(kPruningMasks[2], kThinningMasks[6]);
  EXPECT_EQ(kPruningMasks[4], kThinningMasks[0]);
  EXPECT_EQ(kPruningMasks[6], kThinningMasks[2]);
}

// A centre of 0 or any would also match background pixels, so a pass could report a match with
// nothing to remove.
TEST(MaskTableTest, EveryPassMaskHasAnObjectCentre) {
  for (const TPassMasks* Masks : {&kThinningMasks, &kPruningMasks})
    for (const TMaskValues& Mask : *Masks) EXPECT_EQ(Mask[kCentreCell], 1);
}

// This holds when the four corners share one value and the four edges share one value, so a single
// mask serves all four orientations.
TEST(MaskTableTest, JunctionMasksLookTheSameInEveryQuarterTurn) {
  for (const TMaskValues& Mask : {kCrossingMaskA, kCrossingMaskB, kIntersectionMask})
    EXPECT_EQ(TurnAnticlockwise(Mask), Mask);
  EXPECT_NE(kCrossingMaskA, kCrossingMaskB);
}

TEST(MaskTableTest, WithCentreReplacesOnlyTheCentre) {
  EXPECT_EQ(WithCentre(kCrossingMaskB, 7), (TMaskValues{kAny, 0, kAny, 0, 7, 0, kAny, 0, kAny}));
}

}  // namespace
