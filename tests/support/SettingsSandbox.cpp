/*
 * Redirects the settings folder process-wide through XDG_CONFIG_HOME, which QSettings follows on
 * Linux.
 */
#include "SettingsSandbox.h"

#include <QByteArray>

#include "WindowSettings.h"

TSettingsSandbox::TSettingsSandbox() {
  qputenv("XDG_CONFIG_HOME", FFolder.path().toLocal8Bit());
}

QSettings WindowSettings() {
  return ProgramSettings();
}
