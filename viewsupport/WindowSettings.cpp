#include "WindowSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

// The available areas of the screens, the primary screen's first.
std::vector<TRect64> AvailableScreens() {
  const QScreen* Primary = QGuiApplication::primaryScreen();
  std::vector<TRect64> Screens;
  if (Primary) Screens.push_back(ToRect64(Primary->availableGeometry()));
  for (const QScreen* Screen : QGuiApplication::screens())
    if (Screen != Primary) Screens.push_back(ToRect64(Screen->availableGeometry()));
  return Screens;
}

}  // namespace

TRect64 ToRect64(const QRect& R) {
  return {R.left(), R.top(), R.width(), R.height()};
}

QSettings ProgramSettings() {
  return QSettings(QString::fromLatin1(kOrganizationName), QString::fromLatin1(kApplicationName));
}

void SaveWindowPlacement(QSettings& Settings, const QWidget& Window) {
  const QRect Outer = Window.frameGeometry();
  Settings.setValue(kTopKey, QString::number(Outer.top()));
  Settings.setValue(kLeftKey, QString::number(Outer.left()));
  Settings.setValue(kWidthKey, QString::number(Outer.width()));
  Settings.setValue(kHeightKey, QString::number(Outer.height()));
  Settings.setValue(kClientWidthKey, QString::number(Window.width()));
  Settings.setValue(kClientHeightKey, QString::number(Window.height()));
}

bool RestoreWindowPlacement(const QSettings& Settings, QWidget& Window) {
  if (!Settings.contains(kLeftKey)) return false;
  const auto Number = [&Settings](const char* Key, int Default) {
    bool Ok = false;
    const int Value = Settings.value(Key).toString().toInt(&Ok);
    return Ok ? Value : Default;
  };
  const QRect Outer = Window.frameGeometry();
  const TRect64 Saved{Number(kLeftKey, Outer.left()), Number(kTopKey, Outer.top()),
                      std::max(1, Number(kWidthKey, Outer.width())),
                      std::max(1, Number(kHeightKey, Outer.height()))};
  const TRect64 Placed = PlaceSavedWindow(Saved, AvailableScreens());
  // move takes the outer top-left, resize the client size: the saved one when the settings hold
  // it, else the outer size less the frame as far as it is known now (nothing before the window
  // shows, so an old client size in Width and Height comes back as it was). Placing the window
  // on a smaller screen takes from both alike.
  const QSize Frame = Outer.size() - Window.size();
  const int64_t ClientWidth =
      Number(kClientWidthKey, static_cast<int>(Saved.Width) - Frame.width());
  const int64_t ClientHeight =
      Number(kClientHeightKey, static_cast<int>(Saved.Height) - Frame.height());
  Window.move(static_cast<int>(Placed.Left), static_cast<int>(Placed.Top));
  Window.resize(static_cast<int>(ShrunkClientSize(ClientWidth, Saved.Width, Placed.Width)),
                static_cast<int>(ShrunkClientSize(ClientHeight, Saved.Height, Placed.Height)));
  return true;
}
