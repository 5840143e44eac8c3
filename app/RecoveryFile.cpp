/*
 * Stores a control point table as three files in the settings folder and rebuilds it from them.
 * The points file decides whether there is anything to recover: WriteRecovery writes it last,
 * ReadRecovery looks for it first and RemoveRecovery deletes it first. The other two only add to
 * it, and ReadText turns a missing one into an empty string.
 */
#include "RecoveryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "AtomicFile.h"
#include "ControlPointFiles.h"
#include "WindowSettings.h"

namespace {

constexpr const char* kPointsFileName = "recovery.csv";
constexpr const char* kImageFileName = "recovery-image.txt";
constexpr const char* kSettingsFileName = "recovery-table.txt";

std::string RecoveryFile(const char* Name) {
  const QString Folder = QFileInfo(ProgramSettings().fileName()).absolutePath();
  // Creates missing parent folders too, and does nothing when the folder exists.
  QDir().mkpath(Folder);
  return QFile::encodeName(QDir(Folder).filePath(QString::fromLatin1(Name))).toStdString();
}

void WriteText(const std::string& FileName, const std::string& Text) {
  WriteFileAtomically(FileName,
                      [&Text](FILE* File) { std::fwrite(Text.data(), 1, Text.size(), File); });
}

// The file's bytes; empty when it cannot be read.
std::string ReadText(const std::string& FileName) {
  QFile File(QFile::decodeName(QByteArray::fromStdString(FileName)));
  return File.open(QIODevice::ReadOnly) ? File.readAll().toStdString() : std::string();
}

}  // namespace

std::string RecoveryPointsFile() {
  return RecoveryFile(kPointsFileName);
}

std::string RecoveryImageFile() {
  return RecoveryFile(kImageFileName);
}

std::string RecoverySettingsFile() {
  return RecoveryFile(kSettingsFileName);
}

void WriteRecovery(const TControlPointTable& Table, const std::string& ImageName) {
  // The image and the settings first: points are never left beside another table's.
  WriteText(RecoveryImageFile(), ImageName);
  WriteText(RecoverySettingsFile(),
            std::string(TransformInfo(Table.Transform()).Key) + "\n" + Table.Crs());
  WriteCsvPoints(RecoveryPointsFile(), Table);
}

std::optional<TRecovery> ReadRecovery() {
  const std::string Points = RecoveryPointsFile();
  if (!QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(Points)))) return std::nullopt;
  TRecovery Recovery;
  // Replaces the whole table, so the transform and CRS must be set after it.
  Recovery.Table = ReadCsvPoints(Points);
  Recovery.ImageName = ReadText(RecoveryImageFile());
  const std::string Settings = ReadText(RecoverySettingsFile());
  const size_t LineEnd = Settings.find('\n');
  // Only the first line break separates key from CRS, so a WKT text of several lines comes back
  // whole. An unknown key still lets the CRS through.
  if (LineEnd != std::string::npos) {
    if (const std::optional<TTransformType> Transform = TransformByKey(Settings.substr(0, LineEnd)))
      Recovery.Table.SetTransform(*Transform);
    Recovery.Table.SetCrs(Settings.substr(LineEnd + 1));
  }
  return Recovery;
}

void RemoveRecovery() {
  // With the points gone first, a removal cut short leaves nothing to offer. Files that do not
  // exist are passed over.
  for (const std::string& Name :
       {RecoveryPointsFile(), RecoveryImageFile(), RecoverySettingsFile()})
    QFile::remove(QFile::decodeName(QByteArray::fromStdString(Name)));
}
