// The whole-raster run: interpixel expansion straight into the processed raster, the mask passes
// on bit planes by strips of rows, the write-back of the removals, and the junction search.

#include "JunctionEngine.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "BitPlanes.h"
#include "MorphologyMasks.h"
#include "PassKernels.h"

namespace {

// Rows of one strip, the unit of work and of change tracking of the mask passes.
constexpr int32_t kStripRows = 8;
// Rows of one task of the stages that visit every row once.
constexpr int32_t kBandRows = 64;
// A pass over fewer words than this runs on the calling thread alone: starting threads would
// cost more than it saves.
constexpr size_t kParallelWords = size_t{1} << 15;
// Every mask is applied again eight passes later.
constexpr int64_t kPassesPerIteration = 8;
constexpr int64_t kNeverChanged = std::numeric_limits<int64_t>::min() / 2;

// Shares of the progress: expansion and packing, thinning, pruning, write-back and search.
constexpr double kPreparedShare = 0.1;
constexpr double kThinnedShare = 0.7;
constexpr double kPrunedShare = 0.9;

// Runs Task(0) to Task(Count - 1) on up to Threads threads, the calling thread included; the
// threads take the next index in turn. The first exception of a task is rethrown after all
// threads have finished.
template <class TTask>
void RunParallel(int32_t Threads, size_t Count, const TTask& Task) {
  std::atomic<size_t> Next{0};
  std::exception_ptr Failure;
  std::mutex FailureLock;
  auto Work = [&] {
    try {
      for (size_t I = Next++; I < Count; I = Next++) Task(I);
    } catch (...) {
      const std::lock_guard Lock(FailureLock);
      if (!Failure) Failure = std::current_exception();
      Next = Count;
    }
  };
  {
    std::vector<std::jthread> Helpers;
    const size_t HelperCount = std::min<size_t>(std::max(Threads, 1), Count) - (Count > 0);
    for (size_t I = 0; I < HelperCount; ++I) Helpers.emplace_back(Work);
    Work();
  }
  if (Failure) std::rethrow_exception(Failure);
}

// Runs Task(First, Last) over consecutive bands of Rows rows covering 0 to Height - 1.
template <class TTask>
void RunBands(int32_t Threads, int32_t Height, const TTask& Task) {
  const size_t Bands = (static_cast<size_t>(Height) + kBandRows - 1) / kBandRows;
  RunParallel(Threads, Bands, [&](size_t Band) {
    const int32_t First = static_cast<int32_t>(Band) * kBandRows;
    Task(First, std::min(First + kBandRows, Height));
  });
}

uint8_t Between(uint8_t A, uint8_t B) {
  return A == B ? A : uint8_t{pxBoundary};
}

// Row Y of the interpixel expansion of Source, from the one or two input rows it lies on or
// between: the same values the row and column passes of the expansion give.
void ExpandRow(const TBitmap& Source, int32_t Y, uint8_t* Out) {
  const int32_t Width = Source.Width();
  const uint8_t* Upper = Source.ScanLine(Y / 2);
  if (Y % 2 == 0) {
    for (int32_t C = 0; C + 1 < Width; ++C) {
      Out[2 * C] = Upper[C];
      Out[2 * C + 1] = Between(Upper[C], Upper[C + 1]);
    }
    Out[2 * Width - 2] = Upper[Width - 1];
    return;
  }
  const uint8_t* Lower = Source.ScanLine(Y / 2 + 1);
  for (int32_t C = 0; C + 1 < Width; ++C) {
    Out[2 * C] = Between(Upper[C], Lower[C]);
    Out[2 * C + 1] = Between(Between(Upper[C], Upper[C + 1]), Between(Lower[C], Lower[C + 1]));
  }
  Out[2 * Width - 2] = Between(Upper[Width - 1], Lower[Width - 1]);
}

TBitmap ExpandInterpixel(const TBitmap& Source, int32_t Threads) {
  const int64_t Width = 2 * int64_t{Source.Width()} - 1;
  const int64_t Height = 2 * int64_t{Source.Height()} - 1;
  CheckImageSize(Width, Height, Source.PixelFormat());
  TBitmap Expanded(static_cast<int32_t>(Width), static_cast<int32_t>(Height), Source.PixelFormat());
  Expanded.SetPalette(Source.Palette());
  RunBands(Threads, Expanded.Height(), [&](int32_t First, int32_t Last) {
    for (int32_t Y = First; Y < Last; ++Y) ExpandRow(Source, Y, Expanded.ScanLine(Y));
  });
  return Expanded;
}

// Keeps the progress reports rising: each stage reports its own fraction mapped onto its share.
class TProgressReport {
 public:
  explicit TProgressReport(const TJunctionProgress& Progress) : FProgress(Progress) {}

  void Report(double Fraction) {
    if (!FProgress || Fraction <= FLast) return;
    FLast = Fraction;
    FProgress(Fraction);
  }

 private:
  const TJunctionProgress& FProgress;
  double FLast = -1;
};

// The mask passes on the processed raster. The object plane has two buffers: a pass reads each
// strip's current buffer and writes the other, so every test sees the raster as it was before
// the pass. A strip whose rows and neighbouring rows have not changed since the same mask last
// ran there gives the same answer as then (no match, or its matches already removed) and is
// skipped, together with its buffer swap.
class TPassRunner {
 public:
  TPassRunner(const TBitmap& Work, int32_t Threads)
      : FWidth(Work.Width()),
        FHeight(Work.Height()),
        FThreads(Threads),
        FWords(WordsForWidth(FWidth)),
        FInterior(InteriorColumns(FWidth)),
        FStripCount(std::max(FHeight - 2, 0) / kStripRows +
                    (std::max(FHeight - 2, 0) % kStripRows != 0)),
        FObject{TBitPlane(FWidth, FHeight), TBitPlane(FWidth, FHeight)},
        FNeither(FWidth, FHeight),
        FParity(FStripCount, 0),
        FLastChanged(FStripCount, kNeverChanged) {
    std::atomic<bool> AnyNeither{false};
    RunBands(FThreads, FHeight, [&](int32_t First, int32_t Last) {
      bool Found = false;
      for (int32_t Y = First; Y < Last; ++Y)
        Found |= PackRow(Work.ScanLine(Y), FWidth, FObject[0].Row(Y), FNeither.Row(Y));
      if (Found) AnyNeither = true;
    });
    // The border rows are never written by a pass; both buffers hold them.
    for (const int32_t Y : {0, FHeight - 1})
      std::copy_n(FObject[0].Row(Y), FWords, FObject[1].Row(Y));
    FHasNeither = AnyNeither;
    if (!FHasNeither) FNeither = TBitPlane();
  }

  // Runs iterations of the eight passes of Masks until the eighth pass of an iteration matches
  // nothing. Returns false when Cancel was seen.
  template <TPassMasks Masks>
  bool RunIterations(const std::atomic<bool>* Cancel, const std::function<void(double)>& Done) {
    const TPassRowFunctions Functions =
        FHasNeither ? PassRowFunctions<Masks, true>() : PassRowFunctions<Masks, false>();
    std::fill(FLastChanged.begin(), FLastChanged.end(), kNeverChanged);
    for (int64_t Pass = 0;; ++Pass) {
      if (Cancel != nullptr && *Cancel) return false;
      const bool Matched = RunPass(Functions[Pass % kPassesPerIteration], Pass);
      if (Done) Done(1.0 - static_cast<double>(FActive.size()) / std::max<size_t>(FStripCount, 1));
      if (Pass % kPassesPerIteration == kPassesPerIteration - 1 && !Matched) return true;
    }
  }

  // Brings Work up to date with the passes, then finds its junctions in scan order and marks
  // them with pxMarked.
  std::vector<TPoint> WriteBackAndSearch(TBitmap& Work, bool Crossing) {
    // The planes of the exact codes 1 and 0 replace the two object buffers.
    TBitPlane& Ones = FObject[0];
    TBitPlane& Zeros = FObject[1];
    RunBands(FThreads, FHeight, [&](int32_t First, int32_t Last) {
      for (int32_t Y = First; Y < Last; ++Y)
        WriteBackRow(Work.ScanLine(Y), FWidth, CurrentRow(Y), Ones.Row(Y), Zeros.Row(Y));
    });
    const size_t Bands = (static_cast<size_t>(FHeight) + kBandRows - 1) / kBandRows;
    std::vector<std::vector<TPoint>> Found(Bands);
    RunParallel(FThreads, Bands, [&](size_t Band) {
      const int32_t First = std::max(static_cast<int32_t>(Band) * kBandRows, 1);
      const int32_t Last = std::min(static_cast<int32_t>(Band + 1) * kBandRows, FHeight - 1);
      for (int32_t Y = First; Y < Last; ++Y) {
        const TRowTriple OneRows{Ones.Row(Y - 1), Ones.Row(Y), Ones.Row(Y + 1)};
        const TRowTriple ZeroRows{Zeros.Row(Y - 1), Zeros.Row(Y), Zeros.Row(Y + 1)};
        uint8_t* Pixels = Work.ScanLine(Y);
        for (size_t K = 0; K < FWords; ++K) {
          const TWord Junctions = Crossing
                                      ? JunctionsOfWord<true>(OneRows, ZeroRows, FInterior[K], K)
                                      : JunctionsOfWord<false>(OneRows, ZeroRows, FInterior[K], K);
          for (TWord Bits = Junctions; Bits != 0; Bits &= Bits - 1) {
            const int32_t X = static_cast<int32_t>(K * kWordBits) + std::countr_zero(Bits);
            Found[Band].push_back({X, Y});
            Pixels[X] = pxMarked;
          }
        }
      }
    });
    std::vector<TPoint> All;
    size_t Total = 0;
    for (const std::vector<TPoint>& Points : Found) Total += Points.size();
    All.reserve(Total);
    for (const std::vector<TPoint>& Points : Found)
      All.insert(All.end(), Points.begin(), Points.end());
    return All;
  }

 private:
  int32_t FirstRow(size_t Strip) const { return 1 + static_cast<int32_t>(Strip) * kStripRows; }
  int32_t EndRow(size_t Strip) const { return std::min(FirstRow(Strip) + kStripRows, FHeight - 1); }
  // The strip that holds row Y; a border row goes with its neighbouring strip (both buffers
  // hold the border rows, so either parity reads them right).
  size_t StripOf(int32_t Y) const {
    const int32_t Strip =
        std::clamp((Y - 1) / kStripRows, 0, static_cast<int32_t>(FStripCount) - 1);
    return static_cast<size_t>(Strip);
  }
  const TWord* CurrentRow(int32_t Y) const {
    if (FStripCount == 0) return FObject[0].Row(Y);
    return FObject[FParity[StripOf(Y)]].Row(Y);
  }
  TRowTriple Triple(const TBitPlane& Plane, int32_t Y) const {
    return {Plane.Row(Y - 1), Plane.Row(Y), Plane.Row(Y + 1)};
  }

  // Whether the strip or a neighbour changed since the mask of Pass last ran (Pass - 8), or the
  // mask has not run yet in this stage.
  bool NeedsPass(size_t Strip, int64_t Pass) const {
    if (Pass < kPassesPerIteration) return true;
    int64_t Latest = FLastChanged[Strip];
    if (Strip > 0) Latest = std::max(Latest, FLastChanged[Strip - 1]);
    if (Strip + 1 < FStripCount) Latest = std::max(Latest, FLastChanged[Strip + 1]);
    return Latest >= Pass - kPassesPerIteration;
  }

  bool PassStrip(TPassRowFunction Function, size_t Strip) {
    const int32_t Parity = FParity[Strip];
    bool Matched = false;
    for (int32_t Y = FirstRow(Strip); Y < EndRow(Strip); ++Y) {
      const TRowTriple Object{CurrentRow(Y - 1), CurrentRow(Y), CurrentRow(Y + 1)};
      const TRowTriple Neither = FHasNeither ? Triple(FNeither, Y) : TRowTriple{};
      Matched |= Function(Object, Neither, FInterior.data(), FWords, FObject[1 - Parity].Row(Y));
    }
    return Matched;
  }

  bool RunPass(TPassRowFunction Function, int64_t Pass) {
    FActive.clear();
    for (size_t Strip = 0; Strip < FStripCount; ++Strip)
      if (NeedsPass(Strip, Pass)) FActive.push_back(Strip);
    FMatched.assign(FActive.size(), 0);
    const size_t Words = FActive.size() * kStripRows * FWords;
    RunParallel(Words < kParallelWords ? 1 : FThreads, FActive.size(),
                [&](size_t I) { FMatched[I] = PassStrip(Function, FActive[I]); });
    bool Matched = false;
    for (size_t I = 0; I < FActive.size(); ++I) {
      FParity[FActive[I]] ^= 1;
      if (FMatched[I]) {
        FLastChanged[FActive[I]] = Pass;
        Matched = true;
      }
    }
    return Matched;
  }

  int32_t FWidth;
  int32_t FHeight;
  int32_t FThreads;
  size_t FWords;
  std::vector<TWord> FInterior;
  size_t FStripCount;
  TBitPlane FObject[2];
  TBitPlane FNeither;
  bool FHasNeither = false;
  std::vector<uint8_t> FParity;
  std::vector<int64_t> FLastChanged;
  std::vector<size_t> FActive;
  std::vector<uint8_t> FMatched;
};

}  // namespace

std::optional<TJunctionRun> FindAllJunctions(const TBitmap& Raster, const TJunctionOptions& Options,
                                             const TJunctionProgress& Progress,
                                             const std::atomic<bool>* Cancel) {
  TJunctionRun Run;
  if (Raster.Empty()) {
    Run.Work = Raster;
    return Run;
  }
  if (Raster.PixelFormat() != TPixelFormat::pf8bit)
    throw EBitmapError("The junction search needs an 8-bit raster");
  const int32_t Threads =
      Options.Threads > 0 ? Options.Threads
                          : static_cast<int32_t>(std::max(std::thread::hardware_concurrency(), 1u));
  TProgressReport Report(Progress);
  auto Cancelled = [Cancel] { return Cancel != nullptr && *Cancel; };

  Run.Work = Options.Interpixel ? ExpandInterpixel(Raster, Threads) : Raster;
  if (Cancelled()) return std::nullopt;
  TPassRunner Runner(Run.Work, Threads);
  Report.Report(kPreparedShare);

  const double ThinnedShare = Options.Pruning ? kThinnedShare : kPrunedShare;
  if (!Runner.RunIterations<kThinningMasks>(Cancel, [&](double Fraction) {
        Report.Report(kPreparedShare + Fraction * (ThinnedShare - kPreparedShare));
      }))
    return std::nullopt;
  if (Options.Pruning) {
    if (!Runner.RunIterations<kPruningMasks>(Cancel, [&](double Fraction) {
          Report.Report(kThinnedShare + Fraction * (kPrunedShare - kThinnedShare));
        }))
      return std::nullopt;
    // The passes never change the border, so clearing it in the bytes before the write-back
    // gives the raster the pruning leaves.
    ClearBorder(&Run.Work);
  }
  if (Cancelled()) return std::nullopt;
  Run.Junctions = Runner.WriteBackAndSearch(Run.Work, Options.Crossing);
  Report.Report(1.0);
  return Run;
}
