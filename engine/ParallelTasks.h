// Runs numbered tasks on a few threads, the calling thread included. Used by the junction engine
// and by the whole-image run's refinement.
//
// The helper threads are kept between calls, waiting, so that the many short passes of a run
// do not each start threads. A helper that wakes only after the calling thread has taken every
// task stays out, so a call never waits for a thread that has not started work. A call made
// while another one uses the helpers (from a task, or from another thread) starts threads of
// its own.
//
// The pool is never destroyed: its helpers wait until the process ends. A process forked from
// this one (Python's multiprocessing, a Dask worker) has none of them, and could hang joining
// them or taking a lock that one of them held at the fork; in such a child the pool is left
// alone and every call starts threads of its own.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TWorkerPool {
 public:
  static TWorkerPool& Shared() {
    alignas(TWorkerPool) static std::byte Store[sizeof(TWorkerPool)];
    static TWorkerPool* const Pool = std::construct_at(reinterpret_cast<TWorkerPool*>(Store));
    return *Pool;
  }

  // Only Shared() makes one, and it is never destroyed.
  TWorkerPool() {
    pthread_atfork(nullptr, nullptr, [] { Shared().FInUse = true; });
  }
  ~TWorkerPool() = delete;
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // Runs Work on the calling thread and on up to Helpers kept threads that join it while it
  // runs, and returns once every thread that joined has left Work. Returns false, running
  // nothing, when another call uses the kept threads.
  bool TryRun(size_t Helpers, const std::function<void()>& Work) {
    bool Free = false;
    if (!FInUse.compare_exchange_strong(Free, true)) return false;
    {
      const std::lock_guard Lock(FLock);
      try {
        while (FThreads.size() < Helpers) FThreads.emplace_back([this] { Serve(); });
      } catch (...) {
        FInUse = false;
        throw;
      }
      FWork = &Work;
      FSeats = Helpers;
      ++FGeneration;
    }
    FWake.notify_all();
    Work();
    std::unique_lock Lock(FLock);
    FSeats = 0;
    FLeft.wait(Lock, [this] { return FInside == 0; });
    FWork = nullptr;
    FInUse = false;
    return true;
  }

 private:
  void Serve() {
    uint64_t Seen = 0;
    std::unique_lock Lock(FLock);
    for (;;) {
      FWake.wait(Lock, [&] { return FGeneration != Seen; });
      Seen = FGeneration;
      if (FSeats == 0) continue;
      --FSeats;
      ++FInside;
      const std::function<void()>& Work = *FWork;
      Lock.unlock();
      Work();
      Lock.lock();
      if (--FInside == 0) FLeft.notify_all();
    }
  }

  std::atomic<bool> FInUse{false};  // set while a call uses the kept threads
  std::mutex FLock;                 // guards the fields below
  std::condition_variable FWake;
  std::condition_variable FLeft;
  const std::function<void()>* FWork = nullptr;
  size_t FSeats = 0;   // helpers that may still join the current call
  size_t FInside = 0;  // helpers running the current call's Work
  uint64_t FGeneration = 0;
  std::vector<std::thread> FThreads;  // never joined: they serve until the process ends
};

// Runs Task(0) to Task(Count - 1) on up to Threads threads, the calling thread included; the
// threads take the next index in turn. The first exception of a task is rethrown after all
// threads have finished.
template <class TTask>
void RunParallel(int32_t Threads, size_t Count, const TTask& Task) {
  std::atomic<size_t> Next{0};
  std::exception_ptr Failure;
  std::mutex FailureLock;
  const std::function<void()> Work = [&] {
    try {
      for (size_t I = Next++; I < Count; I = Next++) Task(I);
    } catch (...) {
      const std::lock_guard Lock(FailureLock);
      if (!Failure) Failure = std::current_exception();
      Next = Count;
    }
  };
  const size_t HelperCount = std::min<size_t>(std::max(Threads, 1), Count) - (Count > 0);
  if (HelperCount == 0) {
    Work();
  } else if (!TWorkerPool::Shared().TryRun(HelperCount, Work)) {
    std::vector<std::jthread> Helpers;
    for (size_t I = 0; I < HelperCount; ++I) Helpers.emplace_back(Work);
    Work();
  }
  if (Failure) std::rethrow_exception(Failure);
}
