// Progress of a list on standard error, shown only once the list has taken more than a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class TCountProgress {
 public:
  TCountProgress(std::string What, size_t Total);
  // Ends the progress line when one was shown.
  ~TCountProgress();
  TCountProgress(const TCountProgress&) = delete;
  TCountProgress& operator=(const TCountProgress&) = delete;

  // Reports that Done items of the list are finished.
  void Step(size_t Done);

 private:
  using TClock = std::chrono::steady_clock;
  std::string FWhat;
  size_t FTotal;
  TClock::time_point FStart = TClock::now();
  TClock::time_point FLastShown;
  bool FShown = false;
};
