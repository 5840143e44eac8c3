// Helpers for tests of bad input and failed writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs Save in a child process whose file size limit stops every write after LimitBytes bytes
// (with SIGXFSZ ignored, so a write fails with EFBIG instead of ending the process). True when
// Save threw an exception there.
bool ThrowsUnderFileSizeLimit(const std::function<void()>& Save, uint64_t LimitBytes);

// Every file of the BMP conformance suite and of the image fuzz corpora, which all readers must
// survive.
std::vector<std::string> CorpusFiles();
