/*
 * Joins words for the chosen options; with the flags off and zero threads, "any, threads 0".
 */
#include "ProcessOptionsText.h"

std::string Describe(const TProcessOptions& Options) {
  return std::string(Options.Interpixel ? "interpixel " : "") +
         (Options.Pruning ? "pruning " : "") +
         (Options.PointType == TPointType::Crossing ? "crossing" : "any") +
         (Options.Subpixel ? " subpixel" : "") + ", threads " + std::to_string(Options.Threads);
}
