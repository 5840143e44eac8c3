#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>
#include <utility>
#include <vector>

#include "SettingsSandbox.h"
#include "ShownWindow.h"
#include "WindowSettings.h"

namespace {

using TKeyValues = std::vector<std::pair<QString, QString>>;

// The group the tests write a window's placement to.
constexpr char kGroup[] = "TestWindow";

// Where and how large a window is before anything is restored.
constexpr QPoint kOwnPlace(7, 9);
constexpr QSize kOwnSize(123, 45);

QRect AvailableScreen() {
  return QGuiApplication::primaryScreen()->availableGeometry();
}

QString Text(int Value) {
  return QString::number(Value);
}

}  // namespace

class TWindowSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { ProgramSettings().clear(); }

  void StoreIsTheProgramsOwn() {
    const QSettings Settings = ProgramSettings();
    QCOMPARE(Settings.organizationName(), QStringLiteral("KAVRO"));
    QCOMPARE(Settings.applicationName(), QStringLiteral("FindControlPoint"));
  }

  // A window written by SaveWindowPlacement: outer bounds and client size, nothing else.
  void SavesOuterBoundsAndClientSize() {
    TShownWindow<QWidget> Window;
    Window.setGeometry(50, 160, 333, 222);
    const QRect Outer = Window.frameGeometry();
    const QSize Client = Window.size();
    // The window has a frame, so that its outer and client sizes differ.
    QVERIFY(Outer.size() != Client);
    QSettings Settings = ProgramSettings();
    Settings.beginGroup(kGroup);
    SaveWindowPlacement(Settings, Window);
    QStringList Keys = Settings.childKeys();
    Keys.sort();
    QCOMPARE(Keys, QStringList({"ClientHeight", "ClientWidth", "Height", "Left", "Top", "Width"}));
    QCOMPARE(Settings.value("Left").toString(), Text(Outer.left()));
    QCOMPARE(Settings.value("Top").toString(), Text(Outer.top()));
    QCOMPARE(Settings.value("Width").toString(), Text(Outer.width()));
    QCOMPARE(Settings.value("Height").toString(), Text(Outer.height()));
    QCOMPARE(Settings.value("ClientWidth").toString(), Text(Client.width()));
    QCOMPARE(Settings.value("ClientHeight").toString(), Text(Client.height()));

    // A new window comes back at the same place and client size, frame or not.
    QWidget Again;
    QVERIFY(RestoreWindowPlacement(Settings, Again));
    Again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Again));
    QCOMPARE(Again.size(), Client);
    QCOMPARE(Again.frameGeometry().topLeft(), Outer.topLeft());
  }

  // Settings as a window of this or an earlier version left them, and where a window that was
  // not yet shown (its frame unknown) goes. The screen is the primary screen's available area.
  void RestoresWhatTheSettingsHold_data() {
    QTest::addColumn<TKeyValues>("Saved");
    QTest::addColumn<bool>("Restored");
    QTest::addColumn<QPoint>("Place");
    QTest::addColumn<QSize>("Size");
    const QRect Screen = AvailableScreen();
    const QPoint Inside = Screen.topLeft() + QPoint(40, 150);
    const TKeyValues OnScreen{{"Left", Text(Inside.x())}, {"Top", Text(Inside.y())},
                              {"Width", "310"},           {"Height", "230"},
                              {"ClientWidth", "300"},     {"ClientHeight", "200"}};
    QTest::newRow("OnAScreen") << OnScreen << true << Inside << QSize(300, 200);

    TKeyValues OffScreen = OnScreen;
    OffScreen[0].second = Text(Screen.right() + 30000);
    OffScreen[1].second = Text(Screen.top() - 20000);
    // Moved as little as it must: to the screen's right edge and its top.
    QTest::newRow("OffEveryScreen")
        << OffScreen << true << QPoint(Screen.right() + 1 - 310, Screen.top()) << QSize(300, 200);

    // Larger than the screen by a frame of 10 by 30 around the client area.
    const QSize Large = Screen.size() + QSize(100, 50);
    const TKeyValues LargeOnScreen{
        {"Left", Text(Inside.x())},           {"Top", Text(Inside.y())},
        {"Width", Text(Large.width() + 10)},  {"Height", Text(Large.height() + 30)},
        {"ClientWidth", Text(Large.width())}, {"ClientHeight", Text(Large.height())}};
    QTest::newRow("LargerThanTheScreenOnIt") << LargeOnScreen << true << Inside << Large;
    TKeyValues LargeOffScreen = LargeOnScreen;
    LargeOffScreen[1].second = Text(Screen.bottom() + 500);
    // Held to the screen, the client area shrunk as much as the outer bounds.
    QTest::newRow("LargerThanTheScreenOffIt")
        << LargeOffScreen << true << Screen.topLeft() << Screen.size() - QSize(10, 30);

    // Earlier versions of the control-points window kept their client size in Width and Height,
    // without ClientWidth and ClientHeight.
    QTest::newRow("OldControlPointsKeys") << TKeyValues{{"Top", Text(Inside.y())},
                                                        {"Left", Text(Inside.x())},
                                                        {"Width", "500"},
                                                        {"Height", "260"}}
                                          << true << Inside << QSize(500, 260);

    QTest::newRow("OnlyThePlace") << TKeyValues{{"Left", Text(Inside.x())},
                                                {"Top", Text(Inside.y())}}
                                  << true << Inside << kOwnSize;
    QTest::newRow("NotANumber") << TKeyValues{{"Left", Text(Inside.x())},
                                              {"Top", "high"},
                                              {"Width", "wide"}}
                                << true << QPoint(Inside.x(), kOwnPlace.y()) << kOwnSize;
    QTest::newRow("NoLeft") << TKeyValues{{"Top", Text(Inside.y())},
                                          {"Width", "300"},
                                          {"Height", "200"},
                                          {"ClientWidth", "300"},
                                          {"ClientHeight", "200"}}
                            << false << kOwnPlace << kOwnSize;
    QTest::newRow("Empty") << TKeyValues{} << false << kOwnPlace << kOwnSize;
  }

  void RestoresWhatTheSettingsHold() {
    QFETCH(TKeyValues, Saved);
    QFETCH(bool, Restored);
    QFETCH(QPoint, Place);
    QFETCH(QSize, Size);
    QSettings Settings = ProgramSettings();
    Settings.beginGroup(kGroup);
    for (const auto& [Key, Value] : Saved) Settings.setValue(Key, Value);
    QWidget Window;
    Window.move(kOwnPlace);
    Window.resize(kOwnSize);
    QCOMPARE(RestoreWindowPlacement(Settings, Window), Restored);
    QCOMPARE(Window.pos(), Place);
    QCOMPARE(Window.size(), Size);
  }
};

int main(int argc, char** argv) {
  TSettingsSandbox Sandbox;
  QApplication Application(argc, argv);
  TWindowSettingsTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "WindowSettingsTest.moc"
