// The base of every file layer: the error of opening, creating and writing a file, and the
// message helper the layers above share for their own messages.
#pragma once

#include <stdexcept>
#include <string>

// A file that could not be opened, created or written. The layers above turn it into their own
// error types (EImageFileError, EControlPointFileError) with the same message.
class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opening, creating and writing files.
inline constexpr const char* kMsgCannotOpen = "Cannot open file %s";
inline constexpr const char* kMsgCannotCreate = "Cannot create file %s";
inline constexpr const char* kMsgCannotWrite = "Cannot write file %s";  // then ": " and the cause

// Format with its one "%s" (or "%d") replaced by Argument.
std::string FormatMessage(const char* Format, const std::string& Argument);

// Message with FileName in front ("scan.tif: TIFF image is not valid: ..."), unless it names the
// file already: readers' messages such as "TIFF image is not valid" do not always.
std::string MessageNamingFile(const std::string& FileName, const std::string& Message);
