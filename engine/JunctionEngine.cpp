// The whole-raster run: interpixel expansion straight into the processed raster, the mask passes
// on bit planes by strips of rows, the write-back of the removals, and the junction search.

#include "JunctionEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <thread>
#include <utility>

#include "BitPlanes.h"
#include "FrontierPasses.h"
#include "MorphologyMasks.h"
#include "MorphologyProcsUnit.h"
#include "ParallelTasks.h"
#include "PassKernels.h"

namespace {

// Rows of one strip, the unit of work and of change tracking of the mask passes.
constexpr int32_t kStripRows = 16;
// Words of one tile, the unit of change tracking across a strip: a strip's pass tests only the
// tiles whose neighbourhood changed. Thinning changes much of the raster in its first
// iterations. (Pruning then moves the free ends back a pixel per iteration: it runs on the
// frontier of single words instead, FrontierPasses.h.)
constexpr size_t kTileWords = 8;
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

// Runs Task(First, Last) over consecutive bands of Rows rows covering 0 to Height - 1.
template <class TTask>
void RunBands(int32_t Threads, int32_t Height, const TTask& Task) {
  const size_t Bands = (static_cast<size_t>(Height) + kBandRows - 1) / kBandRows;
  RunParallel(Threads, Bands, [&](size_t Band) {
    const int32_t First = static_cast<int32_t>(Band) * kBandRows;
    Task(First, std::min(First + kBandRows, Height));
  });
}

// The points of the bands, one band after the other.
std::vector<TPoint> Joined(const std::vector<std::vector<TPoint>>& Bands) {
  std::vector<TPoint> All;
  size_t Total = 0;
  for (const std::vector<TPoint>& Points : Bands) Total += Points.size();
  All.reserve(Total);
  for (const std::vector<TPoint>& Points : Bands)
    All.insert(All.end(), Points.begin(), Points.end());
  return All;
}

// Row Y of the interpixel expansion of Source, from the one or two input rows it lies on or
// between: the same values the row and column passes of the expansion give.
void ExpandRow(const TBitmap& Source, int32_t Y, uint8_t* Out) {
  const int32_t Width = Source.Width();
  const uint8_t* Upper = Source.ScanLine(Y / 2);
  if (Y % 2 == 0) {
    for (int32_t C = 0; C + 1 < Width; ++C) {
      Out[2 * C] = Upper[C];
      Out[2 * C + 1] = SiteBetween(Upper[C], Upper[C + 1]);
    }
    Out[2 * Width - 2] = Upper[Width - 1];
    return;
  }
  const uint8_t* Lower = Source.ScanLine(Y / 2 + 1);
  for (int32_t C = 0; C + 1 < Width; ++C) {
    Out[2 * C] = SiteBetween(Upper[C], Lower[C]);
    Out[2 * C + 1] =
        SiteBetween(SiteBetween(Upper[C], Upper[C + 1]), SiteBetween(Lower[C], Lower[C + 1]));
  }
  Out[2 * Width - 2] = SiteBetween(Upper[Width - 1], Lower[Width - 1]);
}

// The rows of the raster the passes start from, made on demand so that it is never stored
// whole: the source's own rows, or the rows of its interpixel expansion, made into a buffer of
// the calling thread. Each row comes with its padding to the stride, as a bitmap of the size
// holds it.
class TStartRows {
 public:
  TStartRows(const TBitmap& Source, bool Interpixel)
      : FSource(Source),
        FInterpixel(Interpixel),
        FWidth(Interpixel ? 2 * Source.Width() - 1 : Source.Width()),
        FHeight(Interpixel ? 2 * Source.Height() - 1 : Source.Height()),
        FStride(RowStride(FWidth, TPixelFormat::pf8bit)) {}

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  size_t Stride() const { return FStride; }

  // Row Y, valid until the thread asks for another row. With ClearBorder the one-pixel frame of
  // the raster reads as pxBackground.
  const uint8_t* Row(int32_t Y, bool ClearBorder = false) const {
    if (!FInterpixel && !ClearBorder) return FSource.ScanLine(Y);
    thread_local std::vector<uint8_t> Buffer;
    Buffer.resize(FStride);
    uint8_t* Out = Buffer.data();
    if (FInterpixel) {
      ExpandRow(FSource, Y, Out);
      std::fill(Out + FWidth, Out + FStride, uint8_t{0});
    } else {
      std::copy_n(FSource.ScanLine(Y), FStride, Out);
    }
    if (ClearBorder) {
      if (Y == 0 || Y == FHeight - 1) std::fill_n(Out, FWidth, pxBackground);
      Out[0] = pxBackground;
      Out[FWidth - 1] = pxBackground;
    }
    return Out;
  }

 private:
  const TBitmap& FSource;
  bool FInterpixel;
  int32_t FWidth;
  int32_t FHeight;
  size_t FStride;
};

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

// The mask passes on the processed raster, in place on one object plane. Every test of a pass
// must see the raster as it was before the pass: within a strip the removals of a row are
// applied only once the row below has been tested, and the rows where two strips that run at
// the same time meet are read from copies saved before the pass. A strip whose rows and
// neighbouring rows have not changed since the same mask last ran there gives the same answer
// as then (no match, or its matches already removed) and is skipped.
class TPassRunner {
 public:
  TPassRunner(const TStartRows& Start, int32_t Threads)
      : FStart(Start),
        FWidth(Start.Width()),
        FHeight(Start.Height()),
        FThreads(Threads),
        FWords(WordsForWidth(FWidth)),
        FInterior(InteriorColumns(FWidth)),
        FStripCount(std::max(FHeight - 2, 0) / kStripRows +
                    (std::max(FHeight - 2, 0) % kStripRows != 0)),
        FObject(FWidth, FHeight),
        FEdges(FWidth, static_cast<int32_t>(2 * FStripCount)),
        FActive(FStripCount, 0),
        FMatched(FStripCount, 0) {
    // The plane of values 4 to 255 is made only for a raster that holds any.
    std::atomic<bool> AnyNeither{false};
    RunBands(FThreads, FHeight, [&](int32_t First, int32_t Last) {
      bool Found = false;
      for (int32_t Y = First; Y < Last; ++Y)
        Found |= PackRow(FStart.Row(Y), FWidth, FObject.Row(Y), nullptr);
      if (Found) AnyNeither = true;
    });
    FHasNeither = AnyNeither;
    if (!FHasNeither) return;
    FNeither = TBitPlane(FWidth, FHeight);
    RunBands(FThreads, FHeight, [&](int32_t First, int32_t Last) {
      for (int32_t Y = First; Y < Last; ++Y)
        PackRow(FStart.Row(Y), FWidth, FObject.Row(Y), FNeither.Row(Y));
    });
  }

  // Runs iterations of the eight passes of Masks until the eighth pass of an iteration matches
  // nothing, tracking changes by strips and tiles. Returns false when Cancel was seen.
  template <TPassMasks Masks>
  bool RunIterations(const std::atomic<bool>* Cancel, const std::function<void(double)>& Done) {
    const TPassRowFunctions Functions =
        FHasNeither ? PassRowFunctions<Masks, true>() : PassRowFunctions<Masks, false>();
    FTileCount = (FWords + kTileWords - 1) / kTileWords;
    FLastChanged.assign(FStripCount * FTileCount, kNeverChanged);
    FTileActive.assign(FStripCount * FTileCount, 0);
    FActiveTiles.clear();
    for (std::vector<size_t>& Changed : FChanged) Changed.clear();
    for (int64_t Pass = 0;; ++Pass) {
      if (Cancel != nullptr && *Cancel) return false;
      const size_t Active = SelectStrips(Pass);
      const bool Matched = RunPass(Functions[Pass % kPassesPerIteration], Pass);
      CollectChanges(Pass);
      if (Done) Done(1.0 - static_cast<double>(Active) / std::max<size_t>(FStripCount, 1));
      if (Pass % kPassesPerIteration == kPassesPerIteration - 1 && !Matched) return true;
    }
  }

  // The same iterations on the frontier of the object plane (FrontierPasses.h): the fit for
  // masks that after their first iteration change only a few pixels per pass.
  template <TPassMasks Masks>
  bool RunFrontier(const std::atomic<bool>* Cancel, const std::function<void(double)>& Done) {
    const TPassFunctions Functions =
        FHasNeither
            ? TPassFunctions{PassRowFunctions<Masks, true>(), PassWordsFunctions<Masks, true>()}
            : TPassFunctions{PassRowFunctions<Masks, false>(), PassWordsFunctions<Masks, false>()};
    return RunFrontierIterations(FObject, FHasNeither ? &FNeither : nullptr, FWidth, FHeight,
                                 Functions, FThreads, Cancel, Done);
  }

  // Writes the processed raster into Work (of the start raster's size, every row overwritten):
  // the start raster with the removals of the passes and, with ClearBorder, its one-pixel
  // frame cleared. Then finds its junctions in scan order and marks them with pxMarked. With
  // Crossing and Intersections, also lists there the junctions of the any-intersection search.
  // The last call on the runner: it releases the planes before it joins the lists of the bands.
  std::vector<TPoint> WriteBackAndSearch(TBitmap& Work, bool ClearBorder, bool Crossing,
                                         std::vector<TPoint>* Intersections) {
    // The planes of the exact codes 1 and 0: the object plane turns into the first.
    FEdges = TBitPlane();
    TBitPlane& Ones = FObject;
    TBitPlane Zeros = FHasNeither ? std::move(FNeither) : TBitPlane(FWidth, FHeight);
    RunBands(FThreads, FHeight, [&](int32_t First, int32_t Last) {
      for (int32_t Y = First; Y < Last; ++Y) {
        std::copy_n(FStart.Row(Y, ClearBorder), FStart.Stride(), Work.ScanLine(Y));
        WriteBackRow(Work.ScanLine(Y), FWidth, Ones.Row(Y), Ones.Row(Y), Zeros.Row(Y));
      }
    });
    const size_t Bands = (static_cast<size_t>(FHeight) + kBandRows - 1) / kBandRows;
    std::vector<std::vector<TPoint>> Found(Bands);
    std::vector<std::vector<TPoint>> FoundAny(Crossing && Intersections ? Bands : 0);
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
          if (FoundAny.empty()) continue;
          for (TWord Bits = JunctionsOfWord<false>(OneRows, ZeroRows, FInterior[K], K); Bits != 0;
               Bits &= Bits - 1)
            FoundAny[Band].push_back(
                {static_cast<int32_t>(K * kWordBits) + std::countr_zero(Bits), Y});
        }
      }
    });
    Ones = TBitPlane();
    Zeros = TBitPlane();
    if (!FoundAny.empty()) *Intersections = Joined(FoundAny);
    return Joined(Found);
  }

 private:
  int32_t FirstRow(size_t Strip) const { return 1 + static_cast<int32_t>(Strip) * kStripRows; }
  int32_t LastRow(size_t Strip) const {
    return std::min(FirstRow(Strip) + kStripRows, FHeight - 1) - 1;
  }
  TRowTriple Triple(const TBitPlane& Plane, int32_t Y) const {
    return {Plane.Row(Y - 1), Plane.Row(Y), Plane.Row(Y + 1)};
  }

  // Marks the tiles that the pass must test: all of them while the stage's first iteration
  // runs, afterwards those where the tile or one of its eight neighbours changed since the mask
  // of Pass last ran there (in the last eight passes, whose changed tiles FChanged keeps); a
  // strip runs when any of its tiles does. Returns the number of strips that run.
  size_t SelectStrips(int64_t Pass) {
    FList.clear();
    if (Pass < kPassesPerIteration) {
      std::fill(FTileActive.begin(), FTileActive.end(), 1);
      std::fill(FActive.begin(), FActive.end(), 1);
      for (size_t Strip = 0; Strip < FStripCount; ++Strip) FList.push_back(Strip);
      return FList.size();
    }
    if (Pass == kPassesPerIteration) {
      std::fill(FTileActive.begin(), FTileActive.end(), 0);
      std::fill(FActive.begin(), FActive.end(), 0);
    } else {
      for (const size_t Tile : FActiveTiles) FTileActive[Tile] = 0;
      for (const size_t Strip : FActiveStrips) FActive[Strip] = 0;
    }
    FActiveTiles.clear();
    FActiveStrips.clear();
    for (const std::vector<size_t>& Changed : FChanged)
      for (const size_t Tile : Changed) {
        const size_t Strip = Tile / FTileCount;
        const size_t Column = Tile % FTileCount;
        for (size_t S = Strip == 0 ? 0 : Strip - 1; S <= Strip + 1 && S < FStripCount; ++S) {
          if (!FActive[S]) {
            FActive[S] = 1;
            FActiveStrips.push_back(S);
          }
          for (size_t T = Column == 0 ? 0 : Column - 1; T <= Column + 1 && T < FTileCount; ++T) {
            uint8_t& Active = FTileActive[S * FTileCount + T];
            if (!Active) {
              Active = 1;
              FActiveTiles.push_back(S * FTileCount + T);
            }
          }
        }
      }
    FList = FActiveStrips;
    std::sort(FList.begin(), FList.end());
    return FList.size();
  }

  // Keeps the tiles of the strips that ran which changed in Pass, in place of those of the pass
  // eight before.
  void CollectChanges(int64_t Pass) {
    std::vector<size_t>& Changed = FChanged[Pass % kPassesPerIteration];
    Changed.clear();
    for (const size_t Strip : FList)
      if (FMatched[Strip])
        for (size_t Tile = Strip * FTileCount; Tile < (Strip + 1) * FTileCount; ++Tile)
          if (FLastChanged[Tile] == Pass) Changed.push_back(Tile);
  }

  // Saves the first and last rows of an active strip, which the neighbouring strips read while
  // this one changes them.
  void SaveEdges(size_t Strip) {
    std::copy_n(FObject.Row(FirstRow(Strip)), FWords, FEdges.Row(2 * Strip));
    std::copy_n(FObject.Row(LastRow(Strip)), FWords, FEdges.Row(2 * Strip + 1));
  }

  bool PassStrip(TPassRowFunction Function, size_t Strip, int64_t Pass,
                 std::vector<TWordHits>& Hits) {
    const int32_t First = FirstRow(Strip);
    const int32_t Last = LastRow(Strip);
    const TWord* Above =
        Strip > 0 && FActive[Strip - 1] ? FEdges.Row(2 * Strip - 1) : FObject.Row(First - 1);
    const TWord* Below = Strip + 1 < FStripCount && FActive[Strip + 1] ? FEdges.Row(2 * Strip + 2)
                                                                       : FObject.Row(Last + 1);
    // The runs of active tiles, as word ranges.
    std::vector<std::pair<size_t, size_t>> Ranges;
    const uint8_t* Tiles = FTileActive.data() + Strip * FTileCount;
    for (size_t Tile = 0; Tile < FTileCount; ++Tile) {
      if (!Tiles[Tile]) continue;
      const size_t Begin = Tile * kTileWords;
      const size_t End = std::min(Begin + kTileWords, FWords);
      if (!Ranges.empty() && Ranges.back().second == Begin)
        Ranges.back().second = End;
      else
        Ranges.emplace_back(Begin, End);
    }
    // Hits holds the matched words of two rows: those of the row above are applied once the row
    // below it has been tested.
    Hits.resize(2 * FWords);
    size_t Counts[2] = {0, 0};
    bool Matched = false;
    for (int32_t Y = First; Y <= Last; ++Y) {
      const TRowTriple Object{Y == First ? Above : FObject.Row(Y - 1), FObject.Row(Y),
                              Y == Last ? Below : FObject.Row(Y + 1)};
      const TRowTriple Neither = FHasNeither ? Triple(FNeither, Y) : TRowTriple{};
      TWordHits* RowHits = Hits.data() + (Y % 2) * FWords;
      size_t Count = 0;
      for (const auto& [Begin, End] : Ranges)
        Count += Function(Object, Neither, FInterior.data(), Begin, End, RowHits + Count);
      Counts[Y % 2] = Count;
      Matched |= Count != 0;
      if (Y > First) ApplyHits(Strip, Y - 1, Pass, Hits, Counts[(Y - 1) % 2]);
    }
    ApplyHits(Strip, Last, Pass, Hits, Counts[Last % 2]);
    return Matched;
  }

  // Removes the Count matched words of row Y of Strip, kept in Hits by the parity of Y, and
  // records their tiles as changed in Pass.
  void ApplyHits(size_t Strip, int32_t Y, int64_t Pass, const std::vector<TWordHits>& Hits,
                 size_t Count) {
    TWord* Row = FObject.Row(Y);
    int64_t* Changed = FLastChanged.data() + Strip * FTileCount;
    const TWordHits* RowHits = Hits.data() + (Y % 2) * FWords;
    for (size_t I = 0; I < Count; ++I) {
      Row[RowHits[I].Word] &= ~RowHits[I].Bits;
      Changed[RowHits[I].Word / kTileWords] = Pass;
    }
  }

  bool RunPass(TPassRowFunction Function, int64_t Pass) {
    // The words the pass tests: every word of its strips in the first iteration, afterwards
    // those of the active tiles.
    const size_t Words = Pass < kPassesPerIteration ? FList.size() * kStripRows * FWords
                                                    : FActiveTiles.size() * kStripRows * kTileWords;
    const int32_t Threads = Words < kParallelWords ? 1 : FThreads;
    RunParallel(Threads, FList.size(), [&](size_t I) { SaveEdges(FList[I]); });
    RunParallel(Threads, FList.size(), [&](size_t I) {
      thread_local std::vector<TWordHits> Hits;
      FMatched[FList[I]] = PassStrip(Function, FList[I], Pass, Hits);
    });
    return std::any_of(FList.begin(), FList.end(),
                       [this](size_t Strip) { return FMatched[Strip] != 0; });
  }

  const TStartRows& FStart;
  int32_t FWidth;
  int32_t FHeight;
  int32_t FThreads;
  size_t FWords;
  std::vector<TWord> FInterior;
  size_t FStripCount;
  TBitPlane FObject;
  TBitPlane FNeither;
  bool FHasNeither = false;
  TBitPlane FEdges;                   // first and last row of each strip, saved before a pass
  size_t FTileCount = 0;              // tiles of a strip
  std::vector<uint8_t> FActive;       // whether each strip runs in the current pass
  std::vector<size_t> FList;          // the strips that run, in order
  std::vector<uint8_t> FMatched;      // whether each strip matched in the current pass
  std::vector<int64_t> FLastChanged;  // the last pass in which each tile changed, by strip
  std::vector<uint8_t> FTileActive;   // whether each tile runs in the current pass, by strip
  std::vector<size_t> FActiveTiles;   // the tiles and strips marked active after the first
  std::vector<size_t> FActiveStrips;  // iteration, to be cleared for the next pass
  std::array<std::vector<size_t>, kPassesPerIteration> FChanged;  // changed tiles by Pass % 8
};

}  // namespace

std::optional<TJunctionRun> FindAllJunctions(const TBitmap& Raster, const TProcessOptions& Options,
                                             const TJunctionProgress& Progress,
                                             const std::atomic<bool>* Cancel,
                                             bool WithIntersections) {
  // Built in place, so that the raster is never copied on the way out.
  std::optional<TJunctionRun> Result(std::in_place);
  TJunctionRun& Run = *Result;
  if (Raster.Empty()) {
    Run.Work = Raster;
    return Result;
  }
  if (Raster.PixelFormat() != TPixelFormat::pf8bit)
    throw EBitmapError("The junction search needs an 8-bit raster");
  const int32_t Threads =
      Options.Threads > 0 ? Options.Threads
                          : static_cast<int32_t>(std::max(std::thread::hardware_concurrency(), 1u));
  TProgressReport Report(Progress);
  auto Cancelled = [Cancel] { return Cancel != nullptr && *Cancel; };

  if (Options.Interpixel)
    CheckImageSize(2 * int64_t{Raster.Width()} - 1, 2 * int64_t{Raster.Height()} - 1,
                   TPixelFormat::pf8bit);
  const TStartRows Start(Raster, Options.Interpixel);
  TPassRunner Runner(Start, Threads);
  Report.Report(kPreparedShare);

  const double ThinnedShare = Options.Pruning ? kThinnedShare : kPrunedShare;
  if (!Runner.RunIterations<kThinningMasks>(Cancel, [&](double Fraction) {
        Report.Report(kPreparedShare + Fraction * (ThinnedShare - kPreparedShare));
      }))
    return std::nullopt;
  if (Options.Pruning) {
    if (!Runner.RunFrontier<kPruningMasks>(Cancel, [&](double Fraction) {
          Report.Report(kThinnedShare + Fraction * (kPrunedShare - kThinnedShare));
        }))
      return std::nullopt;
  }
  if (Cancelled()) return std::nullopt;
  // The processed raster is written once, by the write-back: its store comes zeroed and is not
  // filled before. The passes never change the border, so clearing it in the rows the write-back
  // starts from gives the raster the pruning leaves.
  Run.Work = TBitmap(Start.Width(), Start.Height(), TPixelFormat::pf8bit);
  Run.Work.SetPalette(Raster.Palette());
  Run.Junctions = Runner.WriteBackAndSearch(Run.Work, Options.Pruning, Options.Crossing,
                                            WithIntersections ? &Run.Intersections : nullptr);
  Report.Report(1.0);
  return Result;
}
