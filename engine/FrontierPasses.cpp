// The frontier passes: the first iterations as sweeps (SweepPasses.h), then lists of candidate
// words gathered from the removals of the last eight passes, in bands of rows that run at once.

#include "FrontierPasses.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ParallelTasks.h"
#include "SweepPasses.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Every mask is applied again eight passes later.
constexpr int64_t kPassesPerIteration = 8;
// The sweeps end after an iteration that changes fewer than this share of the interior words:
// a sweep visits every row eight times, while the frontier's passes cost some tens of
// candidate words per word changed in the last eight passes, and the first iterations change
// many.
constexpr size_t kSparseShare = 40;
// Interior rows of a band, at least.
constexpr int32_t kBandRows = 8;
// Rounds of a thread's look for a band ready to step before it yields its core.
constexpr int32_t kSpinsBeforeYield = 64;

// The first interior row of each of Count bands of the interior rows 1 to Weights.size() - 2,
// then Weights.size() - 1: each band holds at least one row and about an equal share of the
// rows' weights.
std::vector<int32_t> BandTops(const std::vector<size_t>& Weights, size_t Count) {
  const int32_t Height = static_cast<int32_t>(Weights.size());
  size_t Total = 0;
  for (int32_t Y = 1; Y <= Height - 2; ++Y) Total += Weights[Y];
  std::vector<int32_t> Tops{1};
  size_t Sum = 0;
  for (int32_t Y = 1; Y <= Height - 2 && Tops.size() < Count; ++Y) {
    Sum += Weights[Y];
    const int32_t RowsLeft = Height - 2 - Y;
    const int32_t BandsLeft = static_cast<int32_t>(Count - Tops.size());
    if (RowsLeft <= BandsLeft || Sum * Count >= Total * Tops.size()) Tops.push_back(Y + 1);
  }
  Tops.push_back(Height - 1);
  return Tops;
}

// A band of interior rows, First to Last, and where its passes stand. A band tests pass P once
// its neighbours have applied pass P - 1, and applies P once they have tested it: no test then
// reads a row that another band changes, and every test sees the plane as it was before its
// pass. Tested and Applied are the numbers of the passes tested and applied.
struct TBand {
  int32_t First = 0;
  int32_t Last = -1;
  // By pass % 8, the words that the removals of the pass bring into the tests of the next
  // eight: in the band's rows those with an interior object pixel next to or at a removed
  // pixel (Near), in the rows of the neighbouring bands those next to one (Above, Below).
  std::array<std::vector<TPlaneWord>, kPassesPerIteration> Near;
  std::array<std::vector<TPlaneWord>, kPassesPerIteration> Above;
  std::array<std::vector<TPlaneWord>, kPassesPerIteration> Below;
  std::vector<TPlaneWord> Candidates;
  std::vector<TPlaneHits> Hits;  // of the pass tested and not yet applied
  std::vector<TPlaneHits> Scratch;
  // On a cache line of their own (the band's size is a multiple of it): other threads read
  // them while the band's thread works on the fields above.
  alignas(64) std::atomic<int64_t> Tested{0};
  std::atomic<int64_t> Applied{0};
  std::atomic<bool> Busy{false};  // a thread is stepping the band
  std::atomic<bool> Finished{false};
};

// The matches of each iteration's eighth pass summed over the bands: the run ends after an
// iteration whose eighth pass matched nothing in any band.
class TIterationEnds {
 public:
  // Bands report from iteration First on.
  TIterationEnds(size_t Bands, int64_t First) : FBands(Bands), FDecided(First - 1) {}

  // Adds a band's matches of the eighth pass of Iteration. Every band reports each iteration
  // once, and only after it has seen the iteration before decided: the counts of an iteration
  // can then share a slot with those of the next but one.
  void Report(int64_t Iteration, size_t Matches) {
    const std::lock_guard Lock(FLock);
    const size_t Slot = static_cast<size_t>(Iteration % 2);
    FMatches[Slot] += Matches;
    if (++FReports[Slot] < FBands) return;
    if (FMatches[Slot] == 0) FEnded = true;
    FMatches[Slot] = 0;
    FReports[Slot] = 0;
    FDecided.store(Iteration, std::memory_order_release);
  }

  // Whether every band has reported Iteration.
  bool Decided(int64_t Iteration) const {
    return FDecided.load(std::memory_order_acquire) >= Iteration;
  }
  // Whether a decided iteration ended the run.
  bool Ended() const { return FEnded.load(std::memory_order_relaxed); }

 private:
  size_t FBands;
  std::mutex FLock;  // guards the counts
  std::array<size_t, 2> FMatches{};
  std::array<size_t, 2> FReports{};
  std::atomic<int64_t> FDecided;
  std::atomic<bool> FEnded{false};  // set before FDecided is released
};

class TFrontier {
 public:
  TFrontier(TBitPlane& Object, const TBitPlane* Neither, int32_t Width, int32_t Height,
            int32_t Threads)
      : FObject(Object),
        FNeither(Neither),
        FWidth(Width),
        FHeight(Height),
        FThreads(Threads),
        FWords(WordsForWidth(Width)),
        FMarkWords((FWords + kWordBits - 1) / kWordBits),
        FInterior(InteriorColumns(Width)),
        FMarks(FMarkWords * static_cast<size_t>(std::max(Height, 0)), 0) {}

  bool Run(const TPassFunctions& Functions, const std::atomic<bool>* Cancel,
           const std::function<void(double)>& Done) {
    const size_t InteriorWords = FWords * static_cast<size_t>(std::max(FHeight - 2, 0));
    // The first iterations change much of the plane: they run as sweeps, until one changes
    // so little that the frontier costs less.
    TPassRemovals Removed;
    const TSweepRun Sweeps =
        RunSweepIterations(FObject, FNeither, FWidth, FHeight, Functions.Rows, FThreads,
                           InteriorWords / kSparseShare, &Removed, Cancel, Done);
    if (Sweeps.End != TSweepEnd::Sparse) return Sweeps.End == TSweepEnd::Finished;
    // A band for each thread: the bands move through the passes nearly in step.
    const size_t Bands = static_cast<size_t>(std::clamp((FHeight - 2) / kBandRows, 1, FThreads));
    MakeBands(Removed, Bands, Sweeps.Iterations * kPassesPerIteration);
    TIterationEnds Ends(Bands, Sweeps.Iterations);
    FEnds = &Ends;
    FFunctions = &Functions.Words;
    FCancel = Cancel;
    const std::thread::id Caller = std::this_thread::get_id();
    RunParallel(FThreads, Bands, [&](size_t First) {
      Serve(First, std::this_thread::get_id() == Caller ? &Done : nullptr,
            static_cast<double>(std::max<size_t>(InteriorWords, 1)));
    });
    return !FStopped;
  }

 private:
  // Splits the interior rows into Count bands, each with about an equal share of the rows and
  // of the words Removed changed (where the frontier starts), and hands each band the removals
  // in its rows. Every band's next pass is Pass.
  void MakeBands(const TPassRemovals& Removed, size_t Count, int64_t Pass) {
    std::vector<size_t> Weights(static_cast<size_t>(FHeight), 1);
    for (const std::vector<TPlaneHits>& Hits : Removed)
      for (const TPlaneHits& Hit : Hits) Weights[Hit.Word.Y] += kPassesPerIteration;
    const std::vector<int32_t> Tops = BandTops(Weights, Count);
    FBands = std::vector<TBand>(Tops.size() - 1);
    std::vector<size_t> BandOfRow(static_cast<size_t>(FHeight), 0);
    for (size_t B = 0; B < FBands.size(); ++B) {
      TBand& Band = FBands[B];
      Band.First = Tops[B];
      Band.Last = Tops[B + 1] - 1;
      Band.Tested = Pass;
      Band.Applied = Pass;
      std::fill(BandOfRow.begin() + Band.First, BandOfRow.begin() + Band.Last + 1, B);
    }
    for (size_t Slot = 0; Slot < Removed.size(); ++Slot) {
      for (const TPlaneHits& Hit : Removed[Slot]) FBands[BandOfRow[Hit.Word.Y]].Hits.push_back(Hit);
      for (TBand& Band : FBands) KeepRemovals(Band, Slot);
    }
  }

  // Lists in slot Slot of the band the words around its Hits (removed, in its rows) that the
  // next eight passes must test, and clears Hits. Words of the band's rows hold an object pixel
  // next to a removed one when they are listed, which the object plane, only losing pixels,
  // keeps true of every word left out. The rows of the neighbouring bands are not read: their
  // bands may be changing them.
  void KeepRemovals(TBand& Band, size_t Slot) {
    Band.Near[Slot].clear();
    Band.Above[Slot].clear();
    Band.Below[Slot].clear();
    for (const TPlaneHits& Hit : Band.Hits) {
      const uint32_t K = Hit.Word.K;
      // The removed pixels with those on either side, in words K - 1, K and K + 1.
      const std::array<TWord, 3> Around{K > 0 ? Hit.Bits << (kWordBits - 1) : 0,
                                        Hit.Bits | (Hit.Bits << 1) | (Hit.Bits >> 1),
                                        K + 1 < FWords ? Hit.Bits >> (kWordBits - 1) : 0};
      for (int32_t Y = Hit.Word.Y - 1; Y <= Hit.Word.Y + 1; ++Y) {
        // The frame's rows are never tested.
        if (Y < 1 || Y > FHeight - 2) continue;
        const TWord* Row = FObject.Row(Y);
        for (uint32_t Side = 0; Side < 3; ++Side) {
          if (Around[Side] == 0) continue;
          const TPlaneWord Word{Y, K + Side - 1};
          if (Y < Band.First)
            Band.Above[Slot].push_back(Word);
          else if (Y > Band.Last)
            Band.Below[Slot].push_back(Word);
          else if ((Around[Side] & Row[Word.K] & FInterior[Word.K]) != 0)
            Band.Near[Slot].push_back(Word);
        }
      }
    }
    Band.Hits.clear();
  }

  // Steps any band that is ready, starting the search at band First, until every band has
  // finished or the run stops. When Done is set, reports to it whenever some band has tested a
  // pass since the last report.
  void Serve(size_t First, const std::function<void(double)>* Done, double InteriorWords) {
    int32_t Idle = 0;
    int64_t Reported = 0;
    while (!FStopped && FFinishedBands < FBands.size()) {
      bool Stepped = false;
      for (size_t I = 0; I < FBands.size(); ++I) {
        TBand& Band = FBands[(First + I) % FBands.size()];
        if (Band.Finished || Band.Busy.load(std::memory_order_relaxed) ||
            Band.Busy.exchange(true, std::memory_order_acquire))
          continue;
        try {
          Stepped |= Step(Band);
        } catch (...) {
          FStopped = true;
          Band.Busy.store(false, std::memory_order_release);
          throw;
        }
        Band.Busy.store(false, std::memory_order_release);
      }
      if (Done != nullptr && *Done && FTests.load(std::memory_order_relaxed) != Reported) {
        Reported = FTests.load(std::memory_order_relaxed);
        const double Candidates = static_cast<double>(FCandidates.load(std::memory_order_relaxed));
        (*Done)(1.0 -
                std::min(1.0, Candidates * static_cast<double>(FBands.size()) / InteriorWords));
      }
      if (Stepped) {
        Idle = 0;
      } else if (++Idle < kSpinsBeforeYield) {
#if defined(__SSE2__)
        _mm_pause();
#endif
      } else {
        std::this_thread::yield();
      }
    }
  }

  // Runs the band's next step when its neighbours let it: the test of its next pass, or the
  // removals of the pass it tested. Returns whether it ran one.
  bool Step(TBand& Band) {
    const size_t Index = static_cast<size_t>(&Band - FBands.data());
    TBand* Above = Index > 0 ? &FBands[Index - 1] : nullptr;
    TBand* Below = Index + 1 < FBands.size() ? &FBands[Index + 1] : nullptr;
    const int64_t Pass = Band.Applied.load(std::memory_order_relaxed);
    auto Reached = [](const TBand* Neighbour, const std::atomic<int64_t> TBand::*Count,
                      int64_t Passes) {
      return Neighbour == nullptr || (Neighbour->*Count).load(std::memory_order_acquire) >= Passes;
    };
    if (Band.Tested.load(std::memory_order_relaxed) > Pass) {
      if (!Reached(Above, &TBand::Tested, Pass + 1) || !Reached(Below, &TBand::Tested, Pass + 1))
        return false;
      Apply(Band, Pass);
      return true;
    }
    if (!Reached(Above, &TBand::Applied, Pass) || !Reached(Below, &TBand::Applied, Pass))
      return false;
    const int64_t Mask = Pass % kPassesPerIteration;
    if (Mask == 0 && !FEnds->Decided(Pass / kPassesPerIteration - 1)) return false;
    if (Mask == 0 && FEnds->Ended()) {
      Band.Finished = true;
      ++FFinishedBands;
      return true;
    }
    if (FCancel != nullptr && *FCancel) {
      FStopped = true;
      return true;
    }
    Gather(Band, Above, Below);
    // The test writes into a scratch list that only grows, so that no pass fills or
    // reallocates one of the size of its candidates.
    if (Band.Scratch.size() < Band.Candidates.size()) Band.Scratch.resize(Band.Candidates.size());
    const size_t Found =
        (*FFunctions)[Mask](FObject, FNeither, FInterior.data(), Band.Candidates.data(),
                            Band.Candidates.size(), Band.Scratch.data());
    Band.Hits.assign(Band.Scratch.begin(), Band.Scratch.begin() + Found);
    if (Mask == kPassesPerIteration - 1)
      FEnds->Report(Pass / kPassesPerIteration, Band.Hits.size());
    FCandidates.store(Band.Candidates.size(), std::memory_order_relaxed);
    ++FTests;
    Band.Tested.store(Pass + 1, std::memory_order_release);
    return true;
  }

  // Removes the matches of the band's tested pass and keeps them as its removals.
  void Apply(TBand& Band, int64_t Pass) {
    for (const TPlaneHits& Hit : Band.Hits) FObject.Row(Hit.Word.Y)[Hit.Word.K] &= ~Hit.Bits;
    // The slot of this mask held the words of its last pass, which the test took in.
    KeepRemovals(Band, static_cast<size_t>(Pass % kPassesPerIteration));
    Band.Applied.store(Pass + 1, std::memory_order_release);
  }

  // Lists in the band's Candidates, once each, the words that the removals of the last eight
  // passes, here and in the neighbouring bands, brought into the tests: every other pixel has
  // the neighbourhood it had when each mask last tested it.
  void Gather(TBand& Band, const TBand* Above, const TBand* Below) {
    Band.Candidates.clear();
    auto Add = [&](const std::vector<TPlaneWord>& Words) {
      for (const TPlaneWord& Word : Words) {
        TWord& Marks = FMarks[static_cast<size_t>(Word.Y) * FMarkWords + Word.K / kWordBits];
        const TWord Mark = TWord{1} << (Word.K % kWordBits);
        if ((Marks & Mark) != 0) continue;
        Marks |= Mark;
        Band.Candidates.push_back(Word);
      }
    };
    for (size_t Slot = 0; Slot < Band.Near.size(); ++Slot) {
      Add(Band.Near[Slot]);
      if (Above != nullptr) Add(Above->Below[Slot]);
      if (Below != nullptr) Add(Below->Above[Slot]);
    }
    for (const TPlaneWord& Word : Band.Candidates)
      FMarks[static_cast<size_t>(Word.Y) * FMarkWords + Word.K / kWordBits] = 0;
  }

  TBitPlane& FObject;
  const TBitPlane* FNeither;
  int32_t FWidth;
  int32_t FHeight;
  int32_t FThreads;
  size_t FWords;
  size_t FMarkWords;  // words of marks per row
  std::vector<TWord> FInterior;
  // A bit by word of the plane, rows apart: listed among the candidates of a band's pass.
  std::vector<TWord> FMarks;
  std::vector<TBand> FBands;
  std::atomic<size_t> FFinishedBands{0};
  // For the progress reports: the passes tested by every band, and the candidates of the last.
  std::atomic<int64_t> FTests{0};
  std::atomic<size_t> FCandidates{0};
  std::atomic<bool> FStopped{false};  // cancelled, or a step failed
  TIterationEnds* FEnds = nullptr;
  const TPassWordsFunctions* FFunctions = nullptr;
  const std::atomic<bool>* FCancel = nullptr;
};

}  // namespace

bool RunFrontierIterations(TBitPlane& Object, const TBitPlane* Neither, int32_t Width,
                           int32_t Height, const TPassFunctions& Functions, int32_t Threads,
                           const std::atomic<bool>* Cancel,
                           const std::function<void(double)>& Done) {
  return TFrontier(Object, Neither, Width, Height, Threads).Run(Functions, Cancel, Done);
}
