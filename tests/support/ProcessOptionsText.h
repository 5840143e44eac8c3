// The processing options in words, for the failure messages of tests that run many of them.
#pragma once

#include <string>

#include "ProcessOptions.h"

// For example "interpixel pruning crossing subpixel, threads 2": the stages switched on, the
// search, and the threads asked for.
std::string Describe(const TProcessOptions& Options);
