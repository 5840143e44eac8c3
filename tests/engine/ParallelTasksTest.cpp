#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ParallelTasks.h"

namespace {

// Runs Count tasks on Threads threads and tells whether each ran exactly once.
bool EachRanOnce(int32_t Threads, size_t Count) {
  std::vector<std::atomic<int>> Runs(Count);
  RunParallel(Threads, Count, [&](size_t I) { ++Runs[I]; });
  for (const std::atomic<int>& Ran : Runs)
    if (Ran != 1) return false;
  return true;
}

// Calls one after the other reuse the kept threads; counts below, at and above the thread count.
TEST(ParallelTasksTest, EveryTaskRunsOnceWithEveryThreadCount) {
  for (int Round = 0; Round < 50; ++Round)
    for (const int32_t Threads : {1, 2, 3})
      for (const size_t Count : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{1000}})
        ASSERT_TRUE(EachRanOnce(Threads, Count)) << Threads << " threads, " << Count << " tasks";
}

// A call from a task, and calls from two threads at once, while the kept threads are in use.
TEST(ParallelTasksTest, NestedAndSimultaneousCallsRunEveryTask) {
  std::atomic<int> Nested{0};
  RunParallel(3, 8, [&](size_t) {
    if (EachRanOnce(2, 16)) ++Nested;
  });
  EXPECT_EQ(Nested, 8);
  std::atomic<int> Good{0};
  {
    std::vector<std::jthread> Callers;
    for (int I = 0; I < 2; ++I)
      Callers.emplace_back([&] {
        for (int Round = 0; Round < 20; ++Round)
          if (EachRanOnce(2, 100)) ++Good;
      });
  }
  EXPECT_EQ(Good, 40);
}

TEST(ParallelTasksTest, ATaskFailureIsRethrownAndTheThreadsStayUsable) {
  for (const int32_t Threads : {1, 3})
    EXPECT_THROW(RunParallel(Threads, 100,
                             [](size_t I) {
                               if (I == 42) throw std::runtime_error("task 42");
                             }),
                 std::runtime_error);
  EXPECT_TRUE(EachRanOnce(3, 100));
}

// A child forked after the kept threads have started (Python's multiprocessing, a Dask worker)
// has none of them: its calls still run every task, and it ends without waiting for them.
TEST(ParallelTasksTest, AForkedChildRunsEveryTaskAndEnds) {
  ASSERT_TRUE(EachRanOnce(3, 1000));
  const pid_t Child = fork();
  ASSERT_NE(Child, -1);
  if (Child == 0) std::exit(EachRanOnce(3, 1000) && EachRanOnce(2, 5) ? 0 : 1);
  int Status = 0;
  pid_t Done = 0;
  for (int Waited = 0; Done == 0 && Waited < 600; ++Waited) {
    Done = waitpid(Child, &Status, WNOHANG);
    if (Done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (Done == 0) kill(Child, SIGKILL);
  ASSERT_EQ(Done, Child) << "the child did not end within 30 s";
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  EXPECT_TRUE(EachRanOnce(3, 1000));
}

}  // namespace
