// The whole-raster run: interpixel expansion straight into the processed raster, the mask passes
// on bit planes, the write-back of the removals, and the junction search.
//
// The passes run on bit planes, 64 pixels to a word. Thinning runs them a whole iteration at a time
// (SweepPasses.h): the eight passes go down bands of rows together, each two rows behind the one
// before, so that a row is fetched from memory once per iteration; once the changes no longer reach
// most of the plane, a pass tests only the words next to words changed in the last eight passes.
// Pruning starts the same way and, once an iteration changes few words, tests only the words around
// the pixels that the last eight passes removed (FrontierPasses.h), so that each iteration costs in
// proportion to the free ends still moving back; bands of rows, one per thread, go through these
// passes together, each waiting only for its neighbours.
//
// The processed raster is stored only by the write-back of the removals, which makes its rows from
// the source's (or the interpixel expansion's, made row by row; the planes of an expansion of the
// codes 0 to 3 are packed from the source rows' bits): it is written once, into a store that comes
// zeroed from the kernel, and never filled or copied before; the junction search follows the
// write-back row by row. A run that is not asked for the processed raster writes back nothing: it
// searches each row from the planes of the start row and the object plane (for a source of 0s and
// 1s, from the object plane and, in an expansion, the 2s packed from the source rows).
//
// Memory beyond the source and the processed raster: at most two bits per processed pixel (one
// when the raster holds only the codes 0 to 3), a bit per word of 64 pixels for each of nine
// passes, and for pruning lists of the words around the removals of eight passes and of the words
// to test, which follow the number of pixels removed.

#include "JunctionEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <thread>
#include <utility>

#include "BitPlanes.h"
#include "FrontierPasses.h"
#include "MorphologyMasks.h"
#include "MorphologyProcsUnit.h"
#include "ParallelTasks.h"
#include "PassKernels.h"
#include "SweepPasses.h"

namespace {

// Rows of one task of the stages that visit every row once.
constexpr int32_t kBandRows = 64;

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

// The source rows that a task's interpixel rows, made one after the other, lie on or between, as
// ClassifyRow packs them: each is packed once for the three rows that read it.
class TSourceRows {
 public:
  explicit TSourceRows(const TBitmap& Source) : FSource(Source) {}

  const TClassifiedRow& Row(int32_t Y) {
    TSlot& Slot = FSlots[static_cast<size_t>(Y) % FSlots.size()];
    if (Slot.Y != Y) {
      ClassifyRow(FSource.ScanLine(Y), FSource.Width(), Slot.Row);
      Slot.Y = Y;
    }
    return Slot.Row;
  }

 private:
  struct TSlot {
    int32_t Y = -1;
    TClassifiedRow Row;
  };
  const TBitmap& FSource;
  std::array<TSlot, 2> FSlots;  // by row modulo 2: the two rows that one row lies between
};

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

  const TBitmap& Source() const { return FSource; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  size_t Stride() const { return FStride; }

  // Packs the object plane of row Y (as PackRow does) and returns the codes beside 0 and 1 that
  // the source holds there. A row of the interpixel expansion is packed from the source's rows
  // (which Rows holds), unless they hold a value 4 to 255: Object is then not of use.
  TRowCodes PackObjects(int32_t Y, TWord* Object, TSourceRows& Rows) const {
    if (!FInterpixel) return PackRow(FSource.ScanLine(Y), FWidth, Object, nullptr);
    const TClassifiedRow& Upper = Rows.Row(Y / 2);
    if (Y % 2 == 0) {
      PackInterpixelRow(Upper, nullptr, FSource.Width(), Object);
      return Upper.Codes;
    }
    const TClassifiedRow& Lower = Rows.Row(Y / 2 + 1);
    PackInterpixelRow(Upper, &Lower, FSource.Width(), Object);
    return {Upper.Codes.Neither || Lower.Codes.Neither,
            Upper.Codes.TwoOrThree || Lower.Codes.TwoOrThree};
  }

  // Row Y, valid until the thread asks for another row. With ClearBorder the one-pixel frame of
  // the raster reads as pxBackground.
  const uint8_t* Row(int32_t Y, bool ClearBorder = false) const {
    if (!FInterpixel && !ClearBorder) return FSource.ScanLine(Y);
    thread_local std::vector<uint8_t> Buffer;
    Buffer.resize(FStride);
    CopyRow(Y, ClearBorder, Buffer.data());
    return Buffer.data();
  }

  // The planes of the exact codes 1 (Ones) and 0 (Zeros) of row Y of the processed raster, as
  // WriteBackRow gives them, for a source of the codes 0 and 1 alone, without making the row:
  // Ones is the object plane Object the passes left, Zeros every other pixel of Columns (the
  // row's) but the 2s of an interpixel expansion. With ClearBorder the one-pixel frame reads
  // as pxBackground. Rows holds the source's rows.
  void SearchPlanes(int32_t Y, bool ClearBorder, const TWord* Object, const TWord* Columns,
                    TSourceRows& Rows, TWord* Ones, TWord* Zeros) const {
    const size_t Words = WordsForWidth(FWidth);
    if (FInterpixel)
      InterpixelBoundaryRow(Rows.Row(Y / 2), Y % 2 == 0 ? nullptr : &Rows.Row(Y / 2 + 1),
                            FSource.Width(), Zeros);
    else
      std::fill_n(Zeros, Words, TWord{0});
    for (size_t K = 0; K < Words; ++K) {
      Ones[K] = Object[K];
      Zeros[K] = Columns[K] & ~(Object[K] | Zeros[K]);
    }
    if (!ClearBorder) return;
    if (Y == 0 || Y == FHeight - 1) {
      std::fill_n(Ones, Words, TWord{0});
      std::copy_n(Columns, Words, Zeros);
      return;
    }
    const TWord First = 1;
    const TWord Last = TWord{1} << ((FWidth - 1) % kWordBits);
    Ones[0] &= ~First;
    Zeros[0] |= First;
    Ones[Words - 1] &= ~Last;
    Zeros[Words - 1] |= Last;
  }

  // Writes row Y, as Row gives it, to the Stride bytes at Out.
  void CopyRow(int32_t Y, bool ClearBorder, uint8_t* Out) const {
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
  }

 private:
  const TBitmap& FSource;
  bool FInterpixel;
  int32_t FWidth;
  int32_t FHeight;
  size_t FStride;
};

// The planes of the exact codes 1 (Ones) and 0 (Zeros) of the last three rows written back, by
// row modulo 3, which the junction search compares with; and a row of pixel bytes for the rows
// a band writes back only to read them.
struct TSearchRows {
  TBitPlane Ones;
  TBitPlane Zeros;
  std::vector<uint8_t> Scratch;

  void Resize(size_t Words, size_t Stride) {
    if (Ones.WordsPerRow() != Words) {
      const int32_t Width = static_cast<int32_t>(Words) * kWordBits;
      Ones = TBitPlane(Width, 3);
      Zeros = TBitPlane(Width, 3);
    }
    Scratch.resize(Stride);
  }
};

// Keeps the progress reports rising: each stage reports its own fraction mapped onto its share.
class TProgressReport {
 public:
  explicit TProgressReport(const TProgress& Progress) : FProgress(Progress) {}

  void Report(double Fraction) {
    if (!FProgress.Report || Fraction <= FLast) return;
    FLast = Fraction;
    FProgress(Fraction);
  }

 private:
  const TProgress& FProgress;
  double FLast = -1;
};

// The mask passes on the processed raster, in place on one object plane (and on the plane of
// the values that pass no mask cell, when the raster holds any): thinning by sweeps of whole
// iterations (SweepPasses.h), pruning on the frontier (FrontierPasses.h).
class TPassRunner {
 public:
  TPassRunner(const TStartRows& Start, int32_t Threads)
      : FStart(Start),
        FWidth(Start.Width()),
        FHeight(Start.Height()),
        FThreads(Threads),
        FWords(WordsForWidth(FWidth)),
        FInterior(InteriorColumns(FWidth)),
        FColumns(RowColumns(FWidth)),
        FObject(FWidth, FHeight) {
    // The plane of values 4 to 255 is made only for a raster that holds any.
    std::atomic<bool> AnyNeither{false};
    std::atomic<bool> AnyTwoOrThree{false};
    RunBands(FThreads, FHeight, [&](int32_t First, int32_t Last) {
      TRowCodes Found;
      TSourceRows Rows(FStart.Source());
      for (int32_t Y = First; Y < Last; ++Y) {
        const TRowCodes Codes = FStart.PackObjects(Y, FObject.Row(Y), Rows);
        Found.Neither |= Codes.Neither;
        Found.TwoOrThree |= Codes.TwoOrThree;
      }
      if (Found.Neither) AnyNeither = true;
      if (Found.TwoOrThree) AnyTwoOrThree = true;
    });
    FHasNeither = AnyNeither;
    FBinary = !AnyNeither && !AnyTwoOrThree;
    if (!FHasNeither) return;
    FNeither = TBitPlane(FWidth, FHeight);
    RunBands(FThreads, FHeight, [&](int32_t First, int32_t Last) {
      for (int32_t Y = First; Y < Last; ++Y)
        PackRow(FStart.Row(Y), FWidth, FObject.Row(Y), FNeither.Row(Y));
    });
  }

  // Runs iterations of the eight passes of Masks until the eighth pass of an iteration matches
  // nothing, a whole iteration at a time. Returns false when Cancel was seen.
  template <TPassMasks Masks>
  bool RunSweeps(const std::atomic<bool>* Cancel, const std::function<void(double)>& Done) {
    const TPassRowFunctions Functions =
        FHasNeither ? PassRowFunctions<Masks, true>() : PassRowFunctions<Masks, false>();
    return RunSweepIterations(FObject, FHasNeither ? &FNeither : nullptr, FWidth, FHeight,
                              Functions, FThreads, 0, nullptr, Cancel, Done)
               .End != TSweepEnd::Cancelled;
  }

  // The same iterations, by sweeps while they change much of the plane and then on its frontier
  // (FrontierPasses.h): the fit for masks that soon change only a few pixels per pass.
  template <TPassMasks Masks>
  bool RunFrontier(const std::atomic<bool>* Cancel, const std::function<void(double)>& Done) {
    const TPassFunctions Functions =
        FHasNeither
            ? TPassFunctions{PassRowFunctions<Masks, true>(), PassWordsFunctions<Masks, true>()}
            : TPassFunctions{PassRowFunctions<Masks, false>(), PassWordsFunctions<Masks, false>()};
    return RunFrontierIterations(FObject, FHasNeither ? &FNeither : nullptr, FWidth, FHeight,
                                 Functions, FThreads, Cancel, Done);
  }

  // Writes the processed raster into Work (of the start raster's size, every row overwritten;
  // left alone when empty): the start raster with the removals of the passes and, with
  // ClearBorder, its one-pixel frame cleared. Then finds its junctions in scan order and marks
  // them with pxMarked. With Crossing and Intersections, also lists there the junctions of the
  // any-intersection search.
  // The last call on the runner: it releases the object plane before it joins the lists of the
  // bands.
  std::vector<TPoint> WriteBackAndSearch(TBitmap& Work, bool ClearBorder, bool Crossing,
                                         std::vector<TPoint>* Intersections) {
    FNeither = TBitPlane();
    const size_t Bands = (static_cast<size_t>(FHeight) + kBandRows - 1) / kBandRows;
    std::vector<std::vector<TPoint>> Found(Bands);
    std::vector<std::vector<TPoint>> FoundAny(Crossing && Intersections ? Bands : 0);
    RunParallel(FThreads, Bands, [&](size_t Band) {
      const int32_t First = static_cast<int32_t>(Band) * kBandRows;
      const int32_t Last = std::min(First + kBandRows, FHeight);
      thread_local TSearchRows Rows;
      Rows.Resize(FWords, FStart.Stride());
      // Each row is written back, then searched once the row below it is ready. The rows just
      // above and below the band are made again from the start rows, in a buffer of this thread:
      // their own band writes them. Without a processed raster to write, the search planes of a
      // source of 0s and 1s come from the object plane alone.
      TSourceRows SourceRows(FStart.Source());
      auto Prepare = [&](int32_t Y) {
        if (Work.Empty() && FBinary) {
          FStart.SearchPlanes(Y, ClearBorder, FObject.Row(Y), FColumns.data(), SourceRows,
                              Rows.Ones.Row(Y % 3), Rows.Zeros.Row(Y % 3));
          return;
        }
        uint8_t* Pixels = Rows.Scratch.data();
        if (!Work.Empty() && Y >= First && Y < Last) Pixels = Work.ScanLine(Y);
        FStart.CopyRow(Y, ClearBorder, Pixels);
        WriteBackRow(Pixels, FWidth, FObject.Row(Y), Rows.Ones.Row(Y % 3), Rows.Zeros.Row(Y % 3));
      };
      if (First > 0) Prepare(First - 1);
      Prepare(First);
      for (int32_t Y = First; Y < Last; ++Y) {
        if (Y + 1 < FHeight) Prepare(Y + 1);
        if (Y == 0 || Y == FHeight - 1) continue;
        const TRowTriple OneRows{Rows.Ones.Row((Y - 1) % 3), Rows.Ones.Row(Y % 3),
                                 Rows.Ones.Row((Y + 1) % 3)};
        const TRowTriple ZeroRows{Rows.Zeros.Row((Y - 1) % 3), Rows.Zeros.Row(Y % 3),
                                  Rows.Zeros.Row((Y + 1) % 3)};
        uint8_t* Pixels = Work.Empty() ? nullptr : Work.ScanLine(Y);
        for (size_t K = 0; K < FWords; ++K) {
          const TWord Junctions = Crossing
                                      ? JunctionsOfWord<true>(OneRows, ZeroRows, FInterior[K], K)
                                      : JunctionsOfWord<false>(OneRows, ZeroRows, FInterior[K], K);
          for (TWord Bits = Junctions; Bits != 0; Bits &= Bits - 1) {
            const int32_t X = static_cast<int32_t>(K * kWordBits) + std::countr_zero(Bits);
            Found[Band].push_back({X, Y});
            if (Pixels) Pixels[X] = pxMarked;
          }
          if (FoundAny.empty()) continue;
          for (TWord Bits = JunctionsOfWord<false>(OneRows, ZeroRows, FInterior[K], K); Bits != 0;
               Bits &= Bits - 1)
            FoundAny[Band].push_back(
                {static_cast<int32_t>(K * kWordBits) + std::countr_zero(Bits), Y});
        }
      }
    });
    FObject = TBitPlane();
    if (!FoundAny.empty()) *Intersections = Joined(FoundAny);
    return Joined(Found);
  }

 private:
  const TStartRows& FStart;
  int32_t FWidth;
  int32_t FHeight;
  int32_t FThreads;
  size_t FWords;
  std::vector<TWord> FInterior;
  std::vector<TWord> FColumns;
  TBitPlane FObject;
  TBitPlane FNeither;
  bool FHasNeither = false;
  bool FBinary = false;  // the source holds only the codes 0 and 1
};

}  // namespace

std::optional<TJunctionRun> RunJunctionEngine(const TBitmap& Raster, const TProcessOptions& Options,
                                              const TProgress& Progress, TEngineOutputs Outputs) {
  const std::atomic<bool>* Cancel = Progress.Cancel;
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

  if (Options.Interpixel)
    CheckImageSize(2 * int64_t{Raster.Width()} - 1, 2 * int64_t{Raster.Height()} - 1,
                   TPixelFormat::pf8bit);
  const TStartRows Start(Raster, Options.Interpixel);
  TPassRunner Runner(Start, Threads);
  Report.Report(kPreparedShare);

  const double ThinnedShare = Options.Pruning ? kThinnedShare : kPrunedShare;
  if (!Runner.RunSweeps<kThinningMasks>(Cancel, [&](double Fraction) {
        Report.Report(kPreparedShare + Fraction * (ThinnedShare - kPreparedShare));
      }))
    return std::nullopt;
  if (Options.Pruning) {
    if (!Runner.RunFrontier<kPruningMasks>(Cancel, [&](double Fraction) {
          Report.Report(kThinnedShare + Fraction * (kPrunedShare - kThinnedShare));
        }))
      return std::nullopt;
  }
  if (Progress.Cancelled()) return std::nullopt;
  // The processed raster is written once, by the write-back: its store comes zeroed and is not
  // filled before. The passes never change the border, so clearing it in the rows the write-back
  // starts from gives the raster the pruning leaves.
  if (Outputs.Work) {
    Run.Work = TBitmap(Start.Width(), Start.Height(), TPixelFormat::pf8bit);
    Run.Work.SetPalette(Raster.Palette());
  }
  Run.Junctions = Runner.WriteBackAndSearch(Run.Work, Options.Pruning,
                                            Options.PointType == TPointType::Crossing,
                                            Outputs.Intersections ? &Run.Intersections : nullptr);
  Report.Report(1.0);
  return Result;
}
