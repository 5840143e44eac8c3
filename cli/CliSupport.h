// What the commands of findcp share: the usage error, argument parsing, and loading and saving
// images with errors that name the file.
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

// The largest --threads value taken.
inline constexpr int32_t kMaxThreads = 256;

// The value of "--threads VALUE": a whole number from 1 to kMaxThreads, else EUsageError.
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

// Loads FileName or throws an error that names it; a missing file and an empty image are errors.
TBitmap LoadOrThrow(const std::string& FileName,
                    TJpegPixelFormat JpegPixelFormat = TJpegPixelFormat::jf24Bit,
                    bool JpegGrayscale = false);

// An image loaded for processing: the raster the workflows run on, and the description of the
// file as it was loaded, for a virtual raster that refers to it.
struct TProcessImage {
  TBitmap Bitmap;
  TVrtImage File;
};

// Loads FileName as LoadOrThrow does and binarises it when Process asks for it; File describes
// the image before binarising, as the file holds it.
TProcessImage LoadForProcessing(const std::string& FileName, const TProcessArgs& Process);

// Saves through SaveImageFile, turning its silent refusals into errors that name the file.
void SaveOrThrow(const TBitmap& Bitmap, const std::string& FileName);

// Rethrows Error as EUsageError whose message names FileName.
[[noreturn]] void ThrowNamingFile(const std::string& FileName, const std::exception& Error);
