// Writing a file so that a failure never leaves half a file in place of a good one. The image
// files, the control-point files and findcp's plain lists all save through it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "FileMessages.h"

// Writes FileName through Write into a temporary file in the same folder, then renames it over
// FileName. When Write throws or any write, flush or close fails, the temporary file is removed,
// an existing FileName is left as it was, and the error is thrown: what Write threw as it was,
// otherwise EFileError "Cannot create file %s" when the temporary file cannot be made, or a
// message naming the file and the cause. A new file gets the permissions of the file it
// replaces, or the usual ones under the umask.
void WriteFileAtomically(const std::string& FileName, const std::function<void(FILE*)>& Write);

// The same, throwing the caller's own error type TError (made from the message) in place of
// EFileError.
template <class TError>
void WriteFileAtomicallyAs(const std::string& FileName, const std::function<void(FILE*)>& Write) {
  try {
    WriteFileAtomically(FileName, Write);
  } catch (const EFileError& Error) {
    throw TError(Error.what());
  }
}
