// Window tests write settings (a view writes its place and zoom when it goes); this keeps them
// out of the user's own.
#pragma once

#include <QSettings>
#include <QTemporaryDir>

// Points the settings of every window created afterwards at a fresh folder of the test's own,
// removed with everything in it on destruction. Create it in main, before the application.
class TSettingsSandbox {
 public:
  TSettingsSandbox();
  TSettingsSandbox(const TSettingsSandbox&) = delete;
  TSettingsSandbox& operator=(const TSettingsSandbox&) = delete;

 private:
  QTemporaryDir FFolder;
};

// The settings the windows write, as a test reads (or clears) them.
QSettings WindowSettings();
