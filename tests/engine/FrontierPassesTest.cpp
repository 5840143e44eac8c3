// Pruning's frontier, which runs in bands of rows on several threads: a free end moving back
// through every band, and a cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "FrontierPasses.h"
#include "MorphologyMasks.h"

namespace {

constexpr int32_t kSide = 3000;

// Two square rings, which no pruning removes, each with a line to a free end: a column down from
// the upper one, whose end moves up through every band of rows, and a longer row to the left of
// the lower one, whose free end (the last pass's mask) keeps the iterations going. Pruning eats
// both back one pixel per iteration, for thousands of passes.
TBitPlane RingsAndLongLines() {
  TBitPlane Object(kSide, kSide);
  auto Set = [&](int32_t X, int32_t Y) {
    Object.Row(Y)[X / kWordBits] |= TWord{1} << (X % kWordBits);
  };
  auto Ring = [&](int32_t X0, int32_t Y0) {
    for (int32_t I = 0; I <= 20; ++I) {
      Set(X0 + I, Y0);
      Set(X0 + I, Y0 + 20);
      Set(X0, Y0 + I);
      Set(X0 + 20, Y0 + I);
    }
  };
  Ring(5, 5);
  for (int32_t Y = 26; Y <= 2900; ++Y) Set(15, Y);
  Ring(2960, 2960);
  for (int32_t X = 40; X < 2960; ++X) Set(X, 2970);
  return Object;
}

// Whether two planes of the test's size hold the same pixels.
bool SamePixels(const TBitPlane& A, const TBitPlane& B) {
  for (int32_t Y = 0; Y < kSide; ++Y)
    for (size_t K = 0; K < A.WordsPerRow(); ++K)
      if (A.Row(Y)[K] != B.Row(Y)[K]) return false;
  return true;
}

const TPassFunctions kPruning{PassRowFunctions<kPruningMasks, false>(),
                              PassWordsFunctions<kPruningMasks, false>()};

TEST(FrontierPassesTest, FreeEndMovesBackThroughEveryBand) {
  TBitPlane Alone = RingsAndLongLines();
  ASSERT_TRUE(RunFrontierIterations(Alone, nullptr, kSide, kSide, kPruning, 1, nullptr, {}));
  EXPECT_EQ(Alone.Row(2900)[0], 0u) << "the column is pruned away";
  EXPECT_EQ(Alone.Row(26)[0], 0u) << "the column is pruned away";
  EXPECT_NE(Alone.Row(25)[0], 0u) << "the ring stays";
  for (const int32_t Threads : {2, 3}) {
    TBitPlane Object = RingsAndLongLines();
    ASSERT_TRUE(
        RunFrontierIterations(Object, nullptr, kSide, kSide, kPruning, Threads, nullptr, {}));
    EXPECT_TRUE(SamePixels(Object, Alone)) << Threads << " threads";
  }
}

// The frontier's passes of the pruning masks, counted: the hundredth (on whichever band and
// thread) sets the cancel flag.
std::atomic<int32_t> PassesRun{0};
std::atomic<bool> CancelFlag{false};

template <size_t Mask>
size_t CountedPass(const TBitPlane& Object, const TBitPlane* Neither, const TWord* Interior,
                   const TPlaneWord* Words, size_t Count, TPlaneHits* Hits) {
  if (++PassesRun == 100) CancelFlag = true;
  return kPruning.Words[Mask](Object, Neither, Interior, Words, Count, Hits);
}

TEST(FrontierPassesTest, CancelStopsEveryBand) {
  const TPassFunctions Counted{
      kPruning.Rows,
      {&CountedPass<0>, &CountedPass<1>, &CountedPass<2>, &CountedPass<3>, &CountedPass<4>,
       &CountedPass<5>, &CountedPass<6>, &CountedPass<7>}};
  for (const int32_t Threads : {1, 2, 3}) {
    PassesRun = 0;
    CancelFlag = false;
    TBitPlane Object = RingsAndLongLines();
    EXPECT_FALSE(
        RunFrontierIterations(Object, nullptr, kSide, kSide, Counted, Threads, &CancelFlag, {}))
        << Threads << " threads";
    // Each band sees the cancel before its next test.
    EXPECT_LT(PassesRun, 100 + Threads) << Threads << " threads";
  }
}

}  // namespace
