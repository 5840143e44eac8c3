/*
 * Keeps one count line on standard error, rewritten in place through '\r' and ended by the
 * destructor.
 */
#include "CountProgress.h"

#include <iostream>

namespace {

constexpr std::chrono::seconds kQuietTime{1};
constexpr std::chrono::milliseconds kUpdateInterval{200};

}  // namespace

TCountProgress::TCountProgress(std::string What, size_t Total)
    : FWhat(std::move(What)), FTotal(Total) {}

TCountProgress::~TCountProgress() {
  if (FShown) std::cerr << '\n';
}

void TCountProgress::Step(size_t Done) {
  const TClock::time_point Now = TClock::now();
  if (Now - FStart < kQuietTime) return;
  // The final count skips the interval, so a visible line still reaches its total.
  if (FShown && Now - FLastShown < kUpdateInterval && Done != FTotal) return;
  std::cerr << '\r' << FWhat << ": " << Done << " of " << FTotal << std::flush;
  FShown = true;
  FLastShown = Now;
}
