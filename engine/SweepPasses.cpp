// The sweeps: each iteration first runs its eight passes down every band of rows at once, each
// pass stopping short of the band's ends by two rows more than the pass before; then the rows
// left between two bands, from copies of the rows the bands changed after the passes read them.

#include "SweepPasses.h"

#include <algorithm>
#include <array>
#include <bit>
#include <tuple>
#include <utility>
#include <vector>

#include "ParallelTasks.h"

namespace {

constexpr int32_t kPasses = 8;
// Rows by which each pass of a sweep follows the one before: a pass tests a row once the pass
// before has applied its removals to the row below, which it does after testing the next.
constexpr int32_t kLag = 2;
// Rows whose listed words a sweep keeps: more than the rows between its first and last pass.
constexpr int32_t kListedRows = 16;
static_assert(kListedRows > kLag * (kPasses - 1));
// Interior rows of one band, at least: the passes of a band stay clear of its neighbours', and
// the rows left between bands, for each pass 2 kLag more than for the pass before, stay apart.
constexpr int32_t kSweepBandRows = 256;
static_assert(kSweepBandRows > 4 * kLag * kPasses);
// The changed words of the last eight passes and of the running one, each in a slot of its own
// (Pass % kSlots): a pass reads the other eight while it writes its own.
constexpr int64_t kSlots = kPasses + 1;
constexpr uint32_t kAllSlots = (1u << kSlots) - 1;
// Words a pass tests for each word changed in the passes it looks back on, at most.
constexpr size_t kWordsPerChange = 9;
// An iteration over fewer words than this runs on the calling thread alone.
constexpr size_t kParallelWords = size_t{1} << 15;

// The rows of one sweep: pass k tests rows First[k] to Last[k]. A null Above or Below makes the
// pass read the plane's own row beyond its ends; otherwise it reads that copy. A non-null
// SaveFirst or SaveLast receives the end row as the pass found it.
struct TSweepRows {
  std::array<int32_t, kPasses> First{};
  std::array<int32_t, kPasses> Last{};
  std::array<const TWord*, kPasses> Above{};
  std::array<const TWord*, kPasses> Below{};
  std::array<TWord*, kPasses> SaveFirst{};
  std::array<TWord*, kPasses> SaveLast{};
};

// What one sweep found.
struct TSweepResult {
  bool LastPassMatched = false;
  size_t ChangedWords = 0;
  TPassRemovals Removed;  // listed only when asked for
};

class TSweeper {
 public:
  TSweeper(TBitPlane& Object, const TBitPlane* Neither, int32_t Width, int32_t Height,
           int32_t Threads)
      : FObject(Object),
        FNeither(Neither),
        FHeight(Height),
        FThreads(Threads),
        FWords(WordsForWidth(Width)),
        FSelectedWords((FWords + kWordBits - 1) / kWordBits),
        FInterior(InteriorColumns(Width)),
        FRows(std::max(Height - 2, 0)),
        FBands(std::max(FRows / kSweepBandRows, 1)),
        FEdges(Width, FBands * 2 * kPasses),
        FChanged(kSlots * static_cast<size_t>(std::max(Height, 0)) * FSelectedWords, 0),
        FSummary(static_cast<size_t>(std::max(Height, 0)), 0) {}

  TSweepRun Run(const TPassRowFunctions& Functions, size_t SparseWords, TPassRemovals* Removed,
                const std::atomic<bool>* Cancel, const std::function<void(double)>& Done) {
    if (FRows == 0) return {};
    FListRemovals = Removed != nullptr;
    const size_t AllWords = static_cast<size_t>(FRows) * FWords;
    size_t Changed = AllWords;
    for (int64_t Iteration = 0;; ++Iteration) {
      const size_t Words =
          Iteration == 0 ? AllWords : std::min(AllWords, kWordsPerChange * Changed);
      const int32_t Threads = Words < kParallelWords ? 1 : FThreads;
      // While the changes reach most of the plane, selecting the words near them costs more than
      // it saves: every word that holds object pixels is tested, as in the first iteration.
      const bool Every = Words == AllWords;
      std::vector<TSweepResult> Bands(static_cast<size_t>(FBands));
      std::vector<TSweepResult> Gaps(static_cast<size_t>(FBands - 1));
      RunParallel(Threads, Bands.size(), [&](size_t Band) {
        if (Cancel == nullptr || !*Cancel)
          Bands[Band] = Sweep(Functions, Iteration, Every, BandRows(static_cast<int32_t>(Band)));
      });
      RunParallel(Threads, Gaps.size(), [&](size_t Gap) {
        if (Cancel == nullptr || !*Cancel)
          Gaps[Gap] = Sweep(Functions, Iteration, Every, GapRows(static_cast<int32_t>(Gap) + 1));
      });
      if (Cancel != nullptr && *Cancel) return {TSweepEnd::Cancelled, Iteration};
      bool Matched = false;
      Changed = 0;
      if (Removed != nullptr)
        for (std::vector<TPlaneHits>& Hits : *Removed) Hits.clear();
      for (const std::vector<TSweepResult>* Results : {&Bands, &Gaps})
        for (const TSweepResult& Result : *Results) {
          Matched |= Result.LastPassMatched;
          Changed += Result.ChangedWords;
          if (Removed != nullptr)
            for (int32_t Mask = 0; Mask < kPasses; ++Mask)
              (*Removed)[Mask].insert((*Removed)[Mask].end(), Result.Removed[Mask].begin(),
                                      Result.Removed[Mask].end());
        }
      if (Done)
        Done(1.0 - std::min(1.0, static_cast<double>(kWordsPerChange * Changed) /
                                     static_cast<double>(AllWords)));
      if (!Matched) return {TSweepEnd::Finished, Iteration + 1};
      if (Changed < SparseWords) return {TSweepEnd::Sparse, Iteration + 1};
    }
  }

 private:
  // The first interior row of band Band.
  int32_t BandTop(int32_t Band) const {
    return 1 + static_cast<int32_t>(int64_t{Band} * FRows / FBands);
  }
  TWord* Edge(int32_t Band, int32_t Pass, bool Last) {
    return FEdges.Row((Band * kPasses + Pass) * 2 + Last);
  }

  // A band: pass k stops kLag * k + 1 rows short of a neighbouring band, saving its end rows for
  // the gap between them.
  TSweepRows BandRows(int32_t Band) {
    TSweepRows Rows;
    for (int32_t Pass = 0; Pass < kPasses; ++Pass) {
      if (Band > 0) {
        Rows.First[Pass] = BandTop(Band) + 1 + kLag * Pass;
        Rows.SaveFirst[Pass] = Edge(Band, Pass, false);
      } else {
        Rows.First[Pass] = 1;
      }
      if (Band + 1 < FBands) {
        Rows.Last[Pass] = BandTop(Band + 1) - 2 - kLag * Pass;
        Rows.SaveLast[Pass] = Edge(Band, Pass, true);
      } else {
        Rows.Last[Pass] = FHeight - 2;
      }
    }
    return Rows;
  }

  // The rows between band Band - 1 and band Band that the bands left to each pass, read against
  // the rows the bands saved.
  TSweepRows GapRows(int32_t Band) {
    TSweepRows Rows;
    const int32_t Top = BandTop(Band);
    for (int32_t Pass = 0; Pass < kPasses; ++Pass) {
      Rows.First[Pass] = Top - 1 - kLag * Pass;
      Rows.Last[Pass] = Top + kLag * Pass;
      Rows.Above[Pass] = Edge(Band - 1, Pass, true);
      Rows.Below[Pass] = Edge(Band, Pass, false);
    }
    return Rows;
  }

  // The changed words of row Y in the pass of Slot: bit j of word i for word 64i + j. The slots
  // of a row lie together.
  TWord* ChangedRow(int64_t Slot, int32_t Y) {
    return FChanged.data() +
           (static_cast<size_t>(Y) * kSlots + static_cast<size_t>(Slot)) * FSelectedWords;
  }

  // Marks in Selected the words of row Y that Pass must test: those at or next to a word of row
  // Y - 1, Y or Y + 1 changed in the last eight passes. Returns false when there is none.
  bool SelectWords(int64_t Pass, int32_t Y, TWord* Selected) {
    const uint32_t Slots =
        (FSummary[Y - 1] | FSummary[Y] | FSummary[Y + 1]) & kAllSlots & ~(1u << (Pass % kSlots));
    if (Slots == 0) return false;
    const size_t Count = FSelectedWords;
    std::fill_n(Selected, Count, TWord{0});
    for (int32_t Row = Y - 1; Row <= Y + 1; ++Row)
      for (uint32_t Bits = FSummary[Row] & Slots; Bits != 0; Bits &= Bits - 1) {
        const TWord* Changed = ChangedRow(std::countr_zero(Bits), Row);
        for (size_t I = 0; I < Count; ++I) Selected[I] |= Changed[I];
      }
    // Spread to the words on either side, within the row's words.
    TWord Carry = 0;
    for (size_t I = 0; I < Count; ++I) {
      const TWord Own = Selected[I];
      const TWord Next = I + 1 < Count ? Selected[I + 1] : 0;
      Selected[I] = Own | (Own << 1) | (Own >> 1) | Carry | (Next << (kWordBits - 1));
      Carry = Own >> (kWordBits - 1);
    }
    if (FWords % kWordBits != 0) Selected[Count - 1] &= (TWord{1} << (FWords % kWordBits)) - 1;
    return true;
  }

  // The per-thread buffers of a sweep: the matched words of the last two rows each pass tested
  // (a row's removals wait until the row below it has been tested), the listed words of a row
  // and the selected words of a row.
  struct TBuffers {
    std::vector<TWordHits> Hits;
    std::array<std::array<size_t, 2>, kPasses> Counts{};
    std::vector<uint32_t> Words;
    std::vector<TWord> Selected;
    // In the first iteration, the words of the last rows that held object pixels when a pass
    // first reached them, by row modulo kListedRows: the passes that follow test them again.
    std::vector<uint32_t> Listed;
    std::array<int32_t, kListedRows> ListedRow{};
    std::array<size_t, kListedRows> ListedCount{};

    // The words of row Y of Plane that hold object pixels, listed when first asked for.
    std::pair<const uint32_t*, size_t> ObjectWords(const TBitPlane& Plane, const TWord* Interior,
                                                   int32_t Y, size_t RowWords) {
      const size_t Slot = static_cast<size_t>(Y) % kListedRows;
      uint32_t* Words = Listed.data() + Slot * RowWords;
      if (ListedRow[Slot] != Y) {
        ListedRow[Slot] = Y;
        ListedCount[Slot] = ListObjectWords(Plane.Row(Y), Interior, 0, RowWords, Words);
      }
      return {Words, ListedCount[Slot]};
    }

    TWordHits* RowHits(int32_t Pass, int32_t Y, size_t RowWords) {
      return Hits.data() + (static_cast<size_t>(Pass) * 2 + (Y & 1)) * RowWords;
    }
  };

  // Removes the matched words of row Y kept for Pass and records them as its changes.
  void ApplyHits(int64_t Pass, int32_t Y, TBuffers& Buffers, TSweepResult& Result) {
    const int32_t Mask = static_cast<int32_t>(Pass % kPasses);
    const size_t Count = Buffers.Counts[Mask][Y & 1];
    const TWordHits* Hits = Buffers.RowHits(Mask, Y, FWords);
    const uint16_t Bit = static_cast<uint16_t>(1u << (Pass % kSlots));
    // A row's slot is all clear when its summary bit is.
    if (Count == 0 && (FSummary[Y] & Bit) == 0) return;
    TWord* Row = FObject.Row(Y);
    TWord* Changed = ChangedRow(Pass % kSlots, Y);
    std::fill_n(Changed, FSelectedWords, TWord{0});
    for (size_t I = 0; I < Count; ++I) {
      Row[Hits[I].Word] &= ~Hits[I].Bits;
      Changed[Hits[I].Word / kWordBits] |= TWord{1} << (Hits[I].Word % kWordBits);
    }
    if (FListRemovals)
      for (size_t I = 0; I < Count; ++I)
        Result.Removed[Mask].push_back({{Y, static_cast<uint32_t>(Hits[I].Word)}, Hits[I].Bits});
    FSummary[Y] = static_cast<uint16_t>(Count != 0 ? FSummary[Y] | Bit : FSummary[Y] & ~Bit);
    Result.ChangedWords += Count;
  }

  // Tests row Y in pass Mask of the iteration, then applies the removals the pass has ready.
  // With Every, the pass tests every word that holds object pixels; otherwise only those that
  // SelectWords picks.
  void Step(const TPassRowFunctions& Functions, int64_t Iteration, bool Every, int32_t Mask,
            int32_t Y, const TSweepRows& Rows, TBuffers& Buffers, TSweepResult& Result) {
    const int64_t Pass = Iteration * kPasses + Mask;
    const bool First = Y == Rows.First[Mask];
    const bool Last = Y == Rows.Last[Mask];
    if (First && Rows.SaveFirst[Mask] != nullptr)
      std::copy_n(FObject.Row(Y), FWords, Rows.SaveFirst[Mask]);
    if (Last && Rows.SaveLast[Mask] != nullptr)
      std::copy_n(FObject.Row(Y), FWords, Rows.SaveLast[Mask]);
    const TRowTriple Object{
        First && Rows.Above[Mask] != nullptr ? Rows.Above[Mask] : FObject.Row(Y - 1),
        FObject.Row(Y),
        Last && Rows.Below[Mask] != nullptr ? Rows.Below[Mask] : FObject.Row(Y + 1)};
    // A pass removes pixels only, so the words of a row listed for one pass hold every word the
    // passes after it need.
    const uint32_t* Words = Buffers.Words.data();
    size_t Listed = 0;
    if (Every)
      std::tie(Words, Listed) = Buffers.ObjectWords(FObject, FInterior.data(), Y, FWords);
    else if (SelectWords(Pass, Y, Buffers.Selected.data()))
      Listed = ListSelectedObjectWords(Object.Own, FInterior.data(), Buffers.Selected.data(),
                                       FSelectedWords, Buffers.Words.data());
    size_t Count = 0;
    if (Listed != 0) {
      const TRowTriple Neither =
          FNeither != nullptr
              ? TRowTriple{FNeither->Row(Y - 1), FNeither->Row(Y), FNeither->Row(Y + 1)}
              : TRowTriple{};
      Count = Functions[Mask](Object, Neither, FInterior.data(), Words, Listed,
                              Buffers.RowHits(Mask, Y, FWords));
    }
    Buffers.Counts[Mask][Y & 1] = Count;
    if (Mask == kPasses - 1) Result.LastPassMatched |= Count != 0;
    if (!First) ApplyHits(Pass, Y - 1, Buffers, Result);
    if (Last) ApplyHits(Pass, Y, Buffers, Result);
  }

  // Runs the eight passes of an iteration over Rows, pass k testing its row kLag * k rows behind
  // pass 0.
  TSweepResult Sweep(const TPassRowFunctions& Functions, int64_t Iteration, bool Every,
                     const TSweepRows& Rows) {
    thread_local TBuffers Buffers;
    Buffers.Hits.resize(static_cast<size_t>(kPasses) * 2 * FWords);
    Buffers.Words.resize(FWords);
    Buffers.Selected.resize(FSelectedWords);
    Buffers.Listed.resize(kListedRows * FWords);
    Buffers.ListedRow.fill(-1);
    int32_t Begin = Rows.First[0];
    int32_t End = Rows.Last[0];
    for (int32_t Mask = 1; Mask < kPasses; ++Mask) {
      Begin = std::min(Begin, Rows.First[Mask] + kLag * Mask);
      End = std::max(End, Rows.Last[Mask] + kLag * Mask);
    }
    TSweepResult Result;
    for (int32_t Step = Begin; Step <= End; ++Step)
      for (int32_t Mask = 0; Mask < kPasses; ++Mask) {
        const int32_t Y = Step - kLag * Mask;
        if (Y >= Rows.First[Mask] && Y <= Rows.Last[Mask])
          this->Step(Functions, Iteration, Every, Mask, Y, Rows, Buffers, Result);
      }
    return Result;
  }

  TBitPlane& FObject;
  const TBitPlane* FNeither;
  int32_t FHeight;
  int32_t FThreads;
  size_t FWords;
  size_t FSelectedWords;  // words of one row of a change slot, a bit per word of a row
  std::vector<TWord> FInterior;
  int32_t FRows;   // interior rows
  int32_t FBands;  // bands of interior rows that sweep at the same time
  // The end rows of each pass of each band, as the pass found them, by band, pass and end.
  TBitPlane FEdges;
  // The change slots, a bit per word of the plane, by row and slot.
  std::vector<TWord> FChanged;
  // For each row, a bit by slot: whether the row changed in the pass of the slot.
  std::vector<uint16_t> FSummary;
  bool FListRemovals = false;  // whether sweeps list their removals
};

}  // namespace

TSweepRun RunSweepIterations(TBitPlane& Object, const TBitPlane* Neither, int32_t Width,
                             int32_t Height, const TPassRowFunctions& Functions, int32_t Threads,
                             size_t SparseWords, TPassRemovals* Removed,
                             const std::atomic<bool>* Cancel,
                             const std::function<void(double)>& Done) {
  return TSweeper(Object, Neither, Width, Height, Threads)
      .Run(Functions, SparseWords, Removed, Cancel, Done);
}
