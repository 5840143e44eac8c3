/*
 * Stores the window's placement, zoom and folders in the program settings and reads them back. The
 * recent files are only read here, since StoreRecentFiles writes them at each change.
 */
#include "PathNames.h"
#include "ViewImageShared.h"
#include "ViewImageUnit.h"
#include "WindowSettings.h"

void TViewImageForm::SaveSettings() {
  QSettings Settings = ProgramSettings();
  Settings.beginGroup(SettingsSection);
  SaveWindowPlacement(Settings, *this);
  Settings.setValue(kZoomRatioKey, QString::number(ZoomRatio));
  if (!FileName.empty()) Settings.setValue(kOpenPathKey, FromLocalPath(FolderOf(FileName)));
  if (!SaveDialogFileName.empty())
    Settings.setValue(kSavePathKey, FromLocalPath(FolderOf(SaveDialogFileName)));
  Settings.endGroup();
}

bool TViewImageForm::RestoreSettings() {
  QSettings Settings = ProgramSettings();
  Settings.beginGroup(SettingsSection);
  const QStringList Recent = Settings.value(kRecentFilesKey).toStringList();
  for (const QString& Name : Recent)
    if (RecentFiles.size() < kMaxRecentFiles) RecentFiles.push_back(LocalPath(Name));
  RebuildRecentFilesMenu();
  // Without a stored placement the zoom and folders keep their present values, but the recent
  // files above are already restored.
  if (!RestoreWindowPlacement(Settings, *this)) return false;
  bool Ok = false;
  const int Zoom = Settings.value(kZoomRatioKey).toString().toInt(&Ok);
  // A missing or unreadable zoom leaves Ok false and requests the current level.
  ZoomRatio = NextZoomRatio(ZoomRatio, Ok ? Zoom : ZoomRatio);
  OpenDir = LocalPath(Settings.value(kOpenPathKey).toString());
  SaveDialogInitialDir = LocalPath(Settings.value(kSavePathKey).toString());
  return true;
}
