// How a long workflow tells its caller how far it has got, and learns that it should stop: one
// type for the whole-image run and its engine, snapping and the grid labelling, whichever front
// end calls them.
#pragma once

#include <atomic>
#include <functional>

struct TProgress {
  // Receives the fraction of the work done so far (0 to 1, never decreasing), on the thread that
  // called the workflow.
  std::function<void(double Fraction)> Report;
  // Read between steps: a workflow that sees it true stops and returns nothing.
  const std::atomic<bool>* Cancel = nullptr;

  void operator()(double Fraction) const {
    if (Report) Report(Fraction);
  }
  bool Cancelled() const { return Cancel != nullptr && Cancel->load(); }

  // The progress of a step that spans [From, From + Share) of the whole, with the same cancel
  // flag. The step must not outlive this object.
  TProgress Part(double From, double Share) const {
    if (!Report) return {{}, Cancel};
    return {[this, From, Share](double Fraction) { Report(From + Share * Fraction); }, Cancel};
  }
};
