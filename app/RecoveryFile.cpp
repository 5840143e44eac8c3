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

std::string RecoveryFile(const char* Name) {
  const QString Folder = QFileInfo(ProgramSettings().fileName()).absolutePath();
  QDir().mkpath(Folder);
  return QFile::encodeName(QDir(Folder).filePath(QString::fromLatin1(Name))).toStdString();
}

}  // namespace

std::string RecoveryPointsFile() {
  return RecoveryFile(kPointsFileName);
}

std::string RecoveryImageFile() {
  return RecoveryFile(kImageFileName);
}

void WriteRecovery(const TControlPointTable& Table, const std::string& ImageName) {
  // The image first: points are never left beside the name of another image's.
  WriteFileAtomically(RecoveryImageFile(), [&ImageName](FILE* File) {
    std::fwrite(ImageName.data(), 1, ImageName.size(), File);
  });
  WriteCsvPoints(RecoveryPointsFile(), Table);
}

std::optional<TRecovery> ReadRecovery() {
  const std::string Points = RecoveryPointsFile();
  if (!QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(Points)))) return std::nullopt;
  TRecovery Recovery;
  Recovery.Table = ReadCsvPoints(Points);
  QFile Image(QFile::decodeName(QByteArray::fromStdString(RecoveryImageFile())));
  if (Image.open(QIODevice::ReadOnly)) Recovery.ImageName = Image.readAll().toStdString();
  return Recovery;
}

void RemoveRecovery() {
  for (const std::string& Name : {RecoveryPointsFile(), RecoveryImageFile()})
    QFile::remove(QFile::decodeName(QByteArray::fromStdString(Name)));
}
