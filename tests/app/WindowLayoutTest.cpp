// The windows of a first start (no settings) placed so that none hides another: the source
// view below the main window, the work view beside the source view once an image has sized it,
// the control-points window beside both, all on the screen's free area. Run offscreen, where a
// window has no frame, and under a real X server with a window manager
// (run-under-window-manager.sh), where the frames come from the window manager.
#include <QApplication>
#include <QScreen>
#include <QtTest>
#include <memory>

#include "DialogRecorder.h"
#include "KavroGraph.h"
#include "SettingsSandbox.h"
#include "ShownWindow.h"
#include "TempDir.h"
#include "Unit1.h"

namespace {

TBitmap Drawing(int32_t Width, int32_t Height) {
  TBitmap Bitmap(Width, Height, TPixelFormat::pf8bit);
  Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}});
  for (int32_t Y = 0; Y < Height; ++Y) Bitmap.ScanLine(Y)[Width / 2] = 1;
  return Bitmap;
}

// Whether a window manager gave Window its frame (offscreen, none ever comes).
bool Framed(const QWidget& Window) {
  return QGuiApplication::platformName() != QLatin1String("xcb") ||
         Window.frameGeometry() != Window.geometry();
}

}  // namespace

class TWindowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void FirstStartWindowsHideNoOther_data() {
    QTest::addColumn<QSize>("ImageSize");
    QTest::newRow("SmallImage") << QSize(200, 150);
    QTest::newRow("MediumImage") << QSize(400, 300);
  }

  void FirstStartWindowsHideNoOther() {
    QFETCH(QSize, ImageSize);
    const QRect Free = QGuiApplication::primaryScreen()->availableGeometry();
    if (Free.width() < 2 * ImageSize.width() + 400 || Free.height() < ImageSize.height() + 300)
      QSKIP("the screen is too small for this image beside the other windows");
    WindowSettings().clear();
    TTempDir Dir;
    SaveImageFile(Drawing(ImageSize.width(), ImageSize.height()), Dir.File("drawing.bmp"));
    TDialogRecorder Recorder;
    TShownWindow<TForm1> Form;
    Form.SetDialogs(Recorder.Hooks());
    QVERIFY(QTest::qWaitForWindowExposed(Form.SourceView));
    QVERIFY(QTest::qWaitForWindowExposed(Form.WorkView));
    QTRY_VERIFY(Framed(Form) && Framed(*Form.SourceView) && Framed(*Form.WorkView));
    Form.OpenStartImage(QString::fromStdString(Dir.File("drawing.bmp")));
    QVERIFY2(Recorder.Criticals.isEmpty(), qPrintable(Recorder.Criticals.join('\n')));
    QCOMPARE(Form.SourceView->Image->size(), ImageSize);
    Form.ControlPoints1->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(Form.ControlPointsForm));
    QTRY_VERIFY(Framed(*Form.ControlPointsForm));
    // Let the window manager carry out the last moves.
    QTest::qWait(200);

    const QList<QPair<QString, QWidget*>> Windows{{"main window", &Form},
                                                  {"source view", Form.SourceView},
                                                  {"work view", Form.WorkView},
                                                  {"control points", Form.ControlPointsForm}};
    for (const auto& [Name, Window] : Windows)
      QVERIFY2(Free.contains(Window->frameGeometry()),
               qPrintable(Name + QStringLiteral(" off the free screen")));
    for (qsizetype I = 0; I < Windows.size(); ++I)
      for (qsizetype J = I + 1; J < Windows.size(); ++J) {
        const QRect A = Windows[I].second->frameGeometry();
        const QRect B = Windows[J].second->frameGeometry();
        QVERIFY2(!A.intersects(B), qPrintable(Windows[I].first + QStringLiteral(" overlaps the ") +
                                              Windows[J].first));
      }
  }
};

int main(int argc, char** argv) {
  TSettingsSandbox Sandbox;
  QApplication Application(argc, argv);
  TWindowLayoutTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "WindowLayoutTest.moc"
