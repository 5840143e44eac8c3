// Runs numbered tasks on a few threads, the calling thread included. Used by the junction engine
// and by the whole-image run's refinement.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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
