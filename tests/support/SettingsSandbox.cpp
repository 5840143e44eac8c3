#include "SettingsSandbox.h"

#include <QByteArray>

TSettingsSandbox::TSettingsSandbox() {
  qputenv("XDG_CONFIG_HOME", FFolder.path().toLocal8Bit());
}

QSettings WindowSettings() {
  return QSettings(QStringLiteral("KAVRO"), QStringLiteral("FindControlPoint"));
}
