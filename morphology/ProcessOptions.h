// The options of the processing stages, one type for every workflow: the pick, the whole-image
// run, snapping and the grid labelling take it as it is, and every front end fills it in.
#pragma once

#include <cstdint>
#include <string>

// Which junctions the search reports.
enum class TPointType : uint8_t {
  Crossing,         // where lines cross: the crossing search
  AnyIntersection,  // any meeting of lines: the any-intersection search
};

struct TProcessOptions {
  bool Interpixel = false;  // expand to the interpixel grid before thinning
  bool Pruning = false;     // prune spurs after thinning
  TPointType PointType = TPointType::Crossing;
  // Also locates where the lines meeting at the junction really cross, to a fraction of a pixel.
  // With it on, the crossing search also accepts a junction or cluster of junctions whose four
  // arms pair into two crossing lines. With it off nothing else changes.
  bool Subpixel = false;
  // Whole-image runs only: the threads to run on, 0 for every hardware thread. A run's results
  // do not depend on it. Front ends take 0 to kMaxThreads (ThreadsInRange).
  int32_t Threads = 0;
};

// The most threads a front end lets a run ask for.
inline constexpr int32_t kMaxThreads = 256;

// Whether Threads is a thread count the front ends take: 0 (every hardware thread) to
// kMaxThreads.
constexpr bool ThreadsInRange(int32_t Threads) {
  return Threads >= 0 && Threads <= kMaxThreads;
}

// What a front end says a thread count must be: "a whole number from 0 to 256".
inline std::string ThreadsRangeText() {
  return "a whole number from 0 to " + std::to_string(kMaxThreads);
}
