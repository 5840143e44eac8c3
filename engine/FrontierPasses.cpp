// The frontier passes: the first iteration as one sweep (SweepPasses.h), then lists of candidate
// words gathered from the removals of the last eight passes.

#include "FrontierPasses.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ParallelTasks.h"
#include "SweepPasses.h"

namespace {

// Every mask is applied again eight passes later.
constexpr int64_t kPassesPerIteration = 8;
// Candidate words of one task of a pass over a list.
constexpr size_t kChunkWords = size_t{1} << 13;
// The sweeps end after an iteration that changes fewer than this share of the interior words:
// a sweep visits every row eight times, while the frontier's passes cost some tens of
// candidate words per word changed in the last eight passes, and the first iterations change
// many.
constexpr size_t kSparseShare = 40;
// A pass over fewer words than this runs on the calling thread alone: starting threads would
// cost more than it saves. Most passes after the first iteration are that short.
constexpr size_t kParallelWords = size_t{1} << 15;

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
        FInterior(InteriorColumns(Width)),
        FMarks((FWords * static_cast<size_t>(std::max(Height, 0)) + kWordBits - 1) / kWordBits, 0) {
  }

  bool Run(const TPassFunctions& Functions, const std::atomic<bool>* Cancel,
           const std::function<void(double)>& Done) {
    const double InteriorWords =
        static_cast<double>(FWords) * static_cast<double>(std::max(FHeight - 2, 1));
    // The first iterations change much of the plane: they run as sweeps, until one changes
    // so little that the frontier costs less.
    const TSweepRun Sweeps =
        RunSweepIterations(FObject, FNeither, FWidth, FHeight, Functions.Rows, FThreads,
                           FWords * static_cast<size_t>(std::max(FHeight - 2, 0)) / kSparseShare,
                           &FRemoved, Cancel, Done);
    if (Sweeps.End != TSweepEnd::Sparse) return Sweeps.End == TSweepEnd::Finished;
    for (int64_t Pass = Sweeps.Iterations * kPassesPerIteration;; ++Pass) {
      if (Cancel != nullptr && *Cancel) return false;
      const size_t Mask = static_cast<size_t>(Pass % kPassesPerIteration);
      // The slot of this mask still holds the removals of its last pass, which the candidates
      // take in before the new ones replace them.
      std::vector<TPlaneHits>& Removed = FRemoved[Mask];
      GatherCandidates();
      PassCandidates(Functions.Words[Mask], Removed);
      for (const TPlaneHits& Hit : Removed) FObject.Row(Hit.Word.Y)[Hit.Word.K] &= ~Hit.Bits;
      if (Done) Done(1.0 - std::min(1.0, static_cast<double>(FCandidates.size()) / InteriorWords));
      if (Mask == kPassesPerIteration - 1 && Removed.empty()) return true;
    }
  }

 private:
  // Lists, once each, the words of interior rows that hold a pixel next to or at a pixel
  // removed in the last eight passes.
  void GatherCandidates() {
    FCandidates.clear();
    for (const std::vector<TPlaneHits>& Removed : FRemoved)
      for (const TPlaneHits& Hit : Removed) {
        const uint32_t K = Hit.Word.K;
        const uint32_t First = K - ((Hit.Bits & 1) != 0 && K > 0);
        const uint32_t Last = K + ((Hit.Bits >> (kWordBits - 1)) != 0 && K + 1 < FWords);
        const int32_t LastRow = std::min(Hit.Word.Y + 1, FHeight - 2);
        for (int32_t Y = std::max(Hit.Word.Y - 1, 1); Y <= LastRow; ++Y)
          for (uint32_t Word = First; Word <= Last; ++Word) {
            const size_t Index = static_cast<size_t>(Y) * FWords + Word;
            TWord& Marks = FMarks[Index / kWordBits];
            const TWord Mark = TWord{1} << (Index % kWordBits);
            if ((Marks & Mark) != 0) continue;
            Marks |= Mark;
            FCandidates.push_back({Y, Word});
          }
      }
    for (const TPlaneWord& Word : FCandidates)
      FMarks[(static_cast<size_t>(Word.Y) * FWords + Word.K) / kWordBits] = 0;
  }

  // Tests the candidate words, by chunks of the list.
  void PassCandidates(TPassWordsFunction Function, std::vector<TPlaneHits>& Removed) {
    const size_t Chunks = (FCandidates.size() + kChunkWords - 1) / kChunkWords;
    if (FChunkHits.size() < Chunks) FChunkHits.resize(Chunks);
    const int32_t Threads = FCandidates.size() < kParallelWords ? 1 : FThreads;
    RunParallel(Threads, Chunks, [&](size_t Chunk) {
      const size_t Begin = Chunk * kChunkWords;
      const size_t Count = std::min(kChunkWords, FCandidates.size() - Begin);
      std::vector<TPlaneHits>& Hits = FChunkHits[Chunk];
      Hits.resize(Count);
      Hits.resize(Function(FObject, FNeither, FInterior.data(), FCandidates.data() + Begin, Count,
                           Hits.data()));
    });
    Removed.clear();
    for (size_t Chunk = 0; Chunk < Chunks; ++Chunk)
      Removed.insert(Removed.end(), FChunkHits[Chunk].begin(), FChunkHits[Chunk].end());
  }

  TBitPlane& FObject;
  const TBitPlane* FNeither;
  int32_t FWidth;
  int32_t FHeight;
  int32_t FThreads;
  size_t FWords;
  std::vector<TWord> FInterior;
  // A bit by word of the plane, row after row: listed among the candidates of the current pass.
  std::vector<TWord> FMarks;
  std::vector<TPlaneWord> FCandidates;
  std::vector<std::vector<TPlaneHits>> FChunkHits;  // the matches of each chunk of a pass
  TPassRemovals FRemoved;                           // by Pass % 8
};

}  // namespace

bool RunFrontierIterations(TBitPlane& Object, const TBitPlane* Neither, int32_t Width,
                           int32_t Height, const TPassFunctions& Functions, int32_t Threads,
                           const std::atomic<bool>* Cancel,
                           const std::function<void(double)>& Done) {
  return TFrontier(Object, Neither, Width, Height, Threads).Run(Functions, Cancel, Done);
}
