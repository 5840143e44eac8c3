/*
 * Tests the full-screen preview form and the widget that draws the reduced picture. The image
 * tests grab the widget as pixels and look for lines lost or thickened; tests of the open form go
 * through StillOpenAfter, which queues an action, lets ShowPreview block in its event loop, and
 * reports whether the action closed the window. Colour choices come from Recorder, which stands in
 * for the dialog and is renewed before each test function. The primary screen's size sets the
 * expected layout.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "DialogRecorder.h"
#include "FullScrPreviewUnit.h"
#include "RasterArt.h"
#include "ViewMath.h"

namespace {

TBitmap Picture(int32_t Width, int32_t Height) {
  TBitmap Bitmap(Width, Height, TPixelFormat::pf8bit);
  // Index 0 is white and 1 is black; the grid tests write just the 1s and count on the other
  // pixels showing white.
  Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}});
  return Bitmap;
}

// Shows Bitmap in Form, runs Action while the preview is up, and returns whether the preview
// was still open after it (closing it then, so that ShowPreview returns).
bool StillOpenAfter(TPreviewForm& Form, const TBitmap& Bitmap,
                    const std::function<void(TPreviewForm&)>& Action) {
  bool Open = false;
  // The timer has to be queued before ShowPreview, which doesn't return until the preview is
  // closed; it fires once the event loop runs. The locals captured by reference are still alive
  // then, because this function is waiting in ShowPreview.
  QTimer::singleShot(0, &Form, [&] {
    Action(Form);
    Open = Form.isVisible();
    if (Open) Form.close();
  });
  Form.ShowPreview(Bitmap);
  return Open;
}

}  // namespace

class TPreviewFormTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function and each data row, so an answer set in one test
  // can't reach the next.
  void init() { Recorder = TDialogRecorder(); }

  // The picture reduced to 1/32 keeps every one-pixel line of a grid (a line every 50 pixels):
  // screen row 2 covers image rows 64 to 95, which hold no horizontal line.
  void ReducedPictureKeepsOnePixelLines() {
    constexpr int32_t Side = 2000;
    TBitmap Grid = Picture(Side, Side);
    for (int32_t Y = 0; Y < Side; ++Y)
      for (int32_t X = 0; X < Side; ++X)
        if (X % 50 == 0 || Y % 50 == 0) Grid.ScanLine(Y)[X] = 1;
    TPreviewImage Image;
    Image.SetPicture(Grid);
    Image.resize(Side / 32, Side / 32);
    // Checks one screen pixel for each vertical line, for example column 1 for the line at 50, and
    // then that (2, 2), between the lines at 50 and 100, is white. Without the second check an
    // all-black picture would pass.
    const auto ShowsLines = [&] {
      const QImage Shot = Image.grab().toImage();
      for (int32_t X = 0; X < Side; X += 50)
        if (Shot.pixelColor(X / 32, 2) != QColor(Qt::black)) return false;
      return Shot.pixelColor(2, 2) == QColor(Qt::white);
    };
    QTRY_VERIFY(ShowsLines());
  }

  // A grid of one-pixel lines reduced by 2.5 on the screen: every line is drawn one pixel wide
  // and black, none twice as thick. Screen row 1 covers image rows 2 to 4, between the
  // horizontal lines.
  void ReducedGridLinesHaveEvenWeight() {
    constexpr int32_t Spacing = 13;
    TBitmap Grid = Picture(650, 390);
    for (int32_t Y = 0; Y < Grid.Height(); ++Y)
      for (int32_t X = 0; X < Grid.Width(); ++X)
        if (X % Spacing == 6 || Y % Spacing == 6) Grid.ScanLine(Y)[X] = 1;
    TPreviewImage Image;
    Image.SetPicture(Grid);
    Image.resize(260, 156);
    QTRY_VERIFY(!Image.grab().toImage().isNull());
    const QImage Shot = Image.grab().toImage();
    QList<int> Widths;
    for (int X = 0; X < Shot.width(); ++X) {
      if (Shot.pixelColor(X, 1) == QColor(Qt::white)) continue;
      QCOMPARE(Shot.pixelColor(X, 1), QColor(Qt::black));
      // A dark column next to another dark one widens the current run; otherwise a new run of
      // width 1 begins. The first dark column has nothing dark before it, so Widths has an entry
      // before back() is used.
      if (X > 0 && Shot.pixelColor(X - 1, 1) != QColor(Qt::white))
        ++Widths.back();
      else
        Widths << 1;
    }
    // 650 / 13 gives 50 lines, at columns 6, 19 and so on up to 643, hence fifty runs of width 1.
    QCOMPARE(Widths, QList<int>(Grid.Width() / Spacing, 1));
  }

  void LayoutHasItsNamesAndTexts() {
    TPreviewForm Form;
    QCOMPARE(Form.windowTitle(), QStringLiteral("PreviewForm"));
    QVERIFY(Form.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(Form.Color(), QColor(Qt::black));
    QCOMPARE(Form.PopupMenu1->actions().size(), 2);
    QCOMPARE(Form.BackGroundColor1->text(), QStringLiteral("BackGround Color"));
    QCOMPARE(Form.Close1->text(), QStringLiteral("Close"));
  }

  void EmptyBitmapIsNeverShown() {
    TPreviewForm Form;
    bool Shown = false;
    // If the form were shown, this timer would record it and close it, so the test would fail and
    // not hang. When ShowPreview returns at once, Guard is destroyed before it can fire and before
    // the locals its lambda uses.
    QTimer Guard;
    Guard.setSingleShot(true);
    connect(&Guard, &QTimer::timeout, &Form, [&] {
      Shown = Form.isVisible();
      Form.close();
    });
    Guard.start(0);
    Form.ShowPreview(TBitmap());
    QVERIFY(!Shown);
    QVERIFY(Form.isHidden());
  }

  void PictureCoversTheScreenAsPlaced_data() {
    QTest::addColumn<QSize>("Size");
    QTest::newRow("Square") << QSize(50, 50);
    QTest::newRow("Wide") << QSize(200, 100);
    QTest::newRow("Tall") << QSize(100, 400);
    QTest::newRow("ThreeByTwo") << QSize(3, 2);
  }

  void PictureCoversTheScreenAsPlaced() {
    QFETCH(QSize, Size);
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    // The expected position is computed from the actual screen size, so the test is not tied to
    // one resolution.
    const TRect64 P =
        PreviewPlacement(Size.width(), Size.height(), Screen.width(), Screen.height());
    TPreviewForm Form;
    QRect ImageBounds;
    QRect FormBounds;
    const TBitmap Shown = Picture(Size.width(), Size.height());
    StillOpenAfter(Form, Shown, [&](TPreviewForm& F) {
      ImageBounds = F.Image->geometry();
      FormBounds = F.geometry();
    });
    QCOMPARE(ImageBounds, QRect(int(P.Left), int(P.Top), int(P.Width), int(P.Height)));
    QCOMPARE(FormBounds, Screen);
  }

  void PictureIsACopyReleasedOnClose() {
    TPreviewForm Form;
    TBitmap Shown = MakeRaster({"#.", ".#"});
    const TBitmap Before = Shown;
    bool HadCopy = false;
    StillOpenAfter(Form, Shown, [&](TPreviewForm& F) {
      HadCopy = F.Image->Picture() == Before;
      // Changing the source pixel while the preview is up tells a real copy from shared pixels.
      Shown.ScanLine(0)[0] = 0;
      HadCopy = HadCopy && F.Image->Picture() == Before;
    });
    QVERIFY(HadCopy);
    QVERIFY(Form.Image->Picture().Empty());
  }

  void KeysThatTypeACharacterClose_data() {
    QTest::addColumn<int>("Key");
    QTest::addColumn<bool>("Closes");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("Letter") << int(Qt::Key_A) << true;
    QTest::newRow("Digit") << int(Qt::Key_5) << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("Shift") << int(Qt::Key_Shift) << false;
    QTest::newRow("Arrow") << int(Qt::Key_Left) << false;
    QTest::newRow("FunctionKey") << int(Qt::Key_F1) << false;
  }

  void KeysThatTypeACharacterClose() {
    QFETCH(int, Key);
    QFETCH(bool, Closes);
    TPreviewForm Form;
    const bool Open = StillOpenAfter(Form, Picture(10, 10), [Key](TPreviewForm& F) {
      QTest::keyClick(&F, static_cast<Qt::Key>(Key));
    });
    QCOMPARE(Open, !Closes);
  }

  // A wide picture leaves a band of background along the top, where the click lands.
  void LeftClickOnPictureOrBackgroundCloses_data() {
    QTest::addColumn<QSize>("Size");
    QTest::addColumn<bool>("OnPicture");
    QTest::newRow("Picture") << QSize(50, 50) << true;
    QTest::newRow("Background") << QSize(200, 10) << false;
  }

  void LeftClickOnPictureOrBackgroundCloses() {
    QFETCH(QSize, Size);
    QFETCH(bool, OnPicture);
    TPreviewForm Form;
    QVERIFY(
        !StillOpenAfter(Form, Picture(Size.width(), Size.height()), [OnPicture](TPreviewForm& F) {
          if (OnPicture) {
            QTest::mouseClick(F.Image, Qt::LeftButton, {}, QPoint(5, 5));
            return;
          }
          // Makes sure that the point lies outside the picture; otherwise the click would test the
          // wrong case.
          QVERIFY(!F.Image->geometry().contains(QPoint(F.width() / 2, 2)));
          QTest::mouseClick(&F, Qt::LeftButton, {}, QPoint(F.width() / 2, 2));
        }));
  }

  void RightClickOpensThePopupMenu() {
    TPreviewForm Form;
    bool PopupShown = false;
    const bool Open = StillOpenAfter(Form, Picture(50, 50), [&](TPreviewForm& F) {
      QContextMenuEvent Event(QContextMenuEvent::Mouse, QPoint(5, 5),
                              F.Image->mapToGlobal(QPoint(5, 5)));
      // sendEvent delivers before it returns, so the menu can be checked on the next line. The
      // popup is closed afterwards, and the preview has to remain open.
      QApplication::sendEvent(F.Image, &Event);
      PopupShown = F.PopupMenu1->isVisible();
      F.PopupMenu1->close();
    });
    QVERIFY(PopupShown);
    QVERIFY(Open);
  }

  void CloseItemCloses() {
    TPreviewForm Form;
    QVERIFY(!StillOpenAfter(Form, Picture(5, 5), [](TPreviewForm& F) { F.Close1->trigger(); }));
  }

  void BackgroundColourComesFromTheDialog() {
    TPreviewForm Form;
    Form.Dialogs = Recorder.Hooks();
    QColor Band;
    Recorder.ColorAnswer = QColor(Qt::red);
    // A wide picture leaves a band along the top.
    StillOpenAfter(Form, Picture(200, 10), [&](TPreviewForm& F) {
      F.BackGroundColor1->trigger();
      Band = F.grab(QRect(F.width() / 2, 1, 1, 1)).toImage().pixelColor(0, 0);
    });
    QCOMPARE(Recorder.ColorInitial, QColor(Qt::black));
    QCOMPARE(Form.Color(), QColor(Qt::red));
    QCOMPARE(Band, QColor(Qt::red));

    // With no answer set, as when the dialog is cancelled, the colour has to stay red.
    Recorder.ColorAnswer.reset();
    Form.BackGroundColor1->trigger();
    QCOMPARE(Form.Color(), QColor(Qt::red));

    // Each preview window starts black.
    TPreviewForm Next;
    QCOMPARE(Next.Color(), QColor(Qt::black));
  }

 private:
  TDialogRecorder Recorder;
};

QTEST_MAIN(TPreviewFormTest)
#include "FullScrPreviewUnitTest.moc"
