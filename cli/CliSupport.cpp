/*
 * Turns command-line text into typed values and saves images with errors fit for the user.
 * ParseInt only reports failure; the functions built on it, and the other option readers, raise
 * EUsageError quoting the offending argument. TakeProcessOption gathers the processing switches
 * into one TProcessArgs, argument by argument.
 */
#include "CliSupport.h"

#include <charconv>
#include <string_view>

#include "ControlPointFiles.h"
#include "FileMessages.h"
#include "ImageFormats.h"

bool ParseInt(const std::string& Text, int32_t& Value) {
  const char* First = Text.data();
  const char* Last = First + Text.size();
  // from_chars does not accept a leading plus sign, so it is skipped here.
  if (First != Last && *First == '+') ++First;
  const auto [Ptr, Error] = std::from_chars(First, Last, Value);
  // The whole text must be consumed: "12x" fails, though Value already holds 12 by then.
  return First != Last && Error == std::errc() && Ptr == Last;
}

TPoint ParsePoint(const std::string& Option, const std::string& Text) {
  const size_t Comma = Text.find(',');
  TPoint P;
  if (Comma == std::string::npos || !ParseInt(Text.substr(0, Comma), P.X) ||
      !ParseInt(Text.substr(Comma + 1), P.Y))
    throw EUsageError(Option + " " + Text + ": expected two integers X,Y");
  return P;
}

int32_t ParseThreads(const std::string& Value) {
  int32_t Threads = 0;
  if (!ParseInt(Value, Threads) || !ThreadsInRange(Threads))
    throw EUsageError("--threads " + Value + ": expected " + ThreadsRangeText());
  return Threads;
}

// An empty result means a different option, while a known option with an unknown method name
// throws.
std::optional<TBinarizeMethod> ParseBinarize(const std::string& Arg) {
  constexpr std::string_view kOption = "--binarize";
  if (Arg == kOption) return TBinarizeMethod::Otsu;
  if (!Arg.starts_with(std::string(kOption) + "=")) return std::nullopt;
  const std::optional<TBinarizeMethod> Method =
      BinarizeMethodFromName(Arg.substr(kOption.size() + 1));
  if (!Method) throw EUsageError(Arg + ": expected --binarize=otsu or --binarize=sauvola");
  return Method;
}

// Returns false for an argument it does not know, leaving that to the caller. A repeated
// --binarize replaces the earlier method.
bool TakeProcessOption(const std::string& Arg, TProcessArgs& Process) {
  if (Arg == "--interpixel")
    Process.Options.Interpixel = true;
  else if (Arg == "--pruning")
    Process.Options.Pruning = true;
  else if (Arg == "--any")
    Process.Options.PointType = TPointType::AnyIntersection;
  else if (Arg == "--subpixel")
    Process.Options.Subpixel = true;
  else if (const std::optional<TBinarizeMethod> Method = ParseBinarize(Arg))
    Process.Binarize = Method;
  else
    return false;
  return true;
}

std::string TakeValue(const std::vector<std::string>& Args, size_t& I) {
  if (I + 1 >= Args.size()) throw EUsageError(Args[I] + ": missing value");
  return Args[++I];
}

// Reader and writer messages such as "Bitmap image is not valid" do not always name the file.
[[noreturn]] void ThrowNamingFile(const std::string& FileName, const std::exception& Error) {
  throw EUsageError(MessageNamingFile(FileName, Error.what()));
}

void SaveOrThrow(const TBitmap& Bitmap, const std::string& FileName) {
  const TImageFormat& Format = ImageFormatToSave(FileName);
  // Checked before saving starts, so an unsuitable pixel format is refused without writing to the
  // file.
  if (Format.SavesOnly8Bit && Bitmap.PixelFormat() != TPixelFormat::pf8bit)
    throw EUsageError(FileName + ": " + Format.Noun + " needs an 8-bit image");
  try {
    SaveImageFile(Bitmap, FileName);
  } catch (const std::exception& Error) {
    ThrowNamingFile(FileName, Error);
  }
}
