// What the commands of findcp share: the usage error, argument parsing, and saving images with
// errors that name the file. Images are loaded and prepared by the core (PreparedScan.h), whose
// errors name the file too.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Binarize.h"
#include "Bitmap.h"
#include "ControlPointFiles.h"
#include "ControlPointTable.h"
#include "KavroGraph.h"
#include "ProcessOptions.h"

// An error to report on one line and exit with status 2.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a whole decimal integer (an optional '+' or '-' sign); false on anything else.
bool ParseInt(const std::string& Text, int32_t& Value);

// Parses "X,Y"; throws EUsageError naming Option otherwise.
TPoint ParsePoint(const std::string& Option, const std::string& Text);

// The value of "--threads VALUE": a whole number in the range ThreadsInRange takes (0 for every
// hardware thread), else EUsageError.
int32_t ParseThreads(const std::string& Value);

// The value after option Args[I], advancing I; throws EUsageError when it is missing.
std::string TakeValue(const std::vector<std::string>& Args, size_t& I);

// The processing options the commands share, as given on the command line.
struct TProcessArgs {
  TProcessOptions Options;
  std::optional<TBinarizeMethod> Binarize;  // --binarize: binarise the image first
};

// The method of "--binarize" (Otsu) or "--binarize=NAME"; nothing for another argument. Throws
// EUsageError for an unknown NAME.
std::optional<TBinarizeMethod> ParseBinarize(const std::string& Arg);

// Takes Arg into Process when it is one of the processing options (--interpixel, --pruning,
// --any, --subpixel, --binarize[=otsu|sauvola]) and returns true; false for any other argument.
// Throws EUsageError for an unknown --binarize method.
bool TakeProcessOption(const std::string& Arg, TProcessArgs& Process);

// Saves through SaveImageFile, turning its silent refusals into errors that name the file.
void SaveOrThrow(const TBitmap& Bitmap, const std::string& FileName);

// Rethrows Error as EUsageError whose message names FileName.
[[noreturn]] void ThrowNamingFile(const std::string& FileName, const std::exception& Error);
