// The control points not yet saved, kept beside the program's settings after every change, so
// that a crash or a kill does not lose them: the table's points as CSV, the name of the image
// they were found on, and the table's transform and coordinate reference system, each file
// written atomically. The next start offers them back; a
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
// The transform's key on the first line, the coordinate reference system as given after it.
std::string RecoverySettingsFile();

// Writes Table (its points, transform and CRS) and ImageName; throws EControlPointFileError or
// EFileError when they cannot be written, leaving the files of the last successful write.
void WriteRecovery(const TControlPointTable& Table, const std::string& ImageName);
// What the last run left, or nothing when it left no points. Throws EControlPointFileError
// when the points file cannot be read. Without a settings file (left by an earlier version) or
// with a transform it does not know, the table keeps the default transform and no CRS.
std::optional<TRecovery> ReadRecovery();
void RemoveRecovery();
