// The control points not yet saved, kept beside the program's settings after every change, so
// that a crash or a kill does not lose them: the table as CSV and the name of the image they
// were found on in a second file, each written atomically. The next start offers them back; a
// clean exit (the points saved or discarded by the user) removes them.
#pragma once

#include <optional>
#include <string>

#include "ControlPointTable.h"

struct TRecovery {
  std::string ImageName;  // empty for an image that has no file
  TControlPointTable Table;
};

// The files, in the folder of the settings file (made when missing).
std::string RecoveryPointsFile();
std::string RecoveryImageFile();

// Writes Table and ImageName; throws EControlPointFileError or EFileError when they cannot be
// written, leaving the files of the last successful write.
void WriteRecovery(const TControlPointTable& Table, const std::string& ImageName);
// What the last run left, or nothing when it left no points. Throws EControlPointFileError
// when the points file cannot be read.
std::optional<TRecovery> ReadRecovery();
void RemoveRecovery();
