#include <QImage>
#include <QRegion>
#include <QtTest>

#include "TImageControl.h"

namespace {

// An 8-bit image of Width by Height white pixels.
TBitmap White(int32_t Width, int32_t Height) {
  TBitmap Bitmap(Width, Height, TPixelFormat::pf8bit);
  Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}});
  return Bitmap;
}

}  // namespace

class TImageControlTest : public QObject {
  Q_OBJECT

 private slots:
  // A repaint of a strip (as after scrolling) draws the part of a marker that reaches into
  // it. The marker at image pixel (20, 20) is centred on control pixel (20, 20) when the control
  // has the image's size, and its cross reaches 7 pixels out.
  void MarkerPartsAreRepaintedInAnExposedStrip_data() {
    QTest::addColumn<QRect>("Strip");
    QTest::addColumn<QPoint>("At");
    QTest::addColumn<QColor>("Expected");
    QTest::newRow("LeftTip") << QRect(0, 0, 14, 40) << QPoint(13, 20) << QColor(Qt::red);
    QTest::newRow("TopTip") << QRect(0, 0, 40, 14) << QPoint(20, 13) << QColor(Qt::red);
    QTest::newRow("RightTip") << QRect(27, 0, 13, 40) << QPoint(27, 20) << QColor(Qt::red);
    QTest::newRow("BeyondTheTip") << QRect(0, 0, 13, 40) << QPoint(12, 20) << QColor(Qt::white);
  }

  void MarkerPartsAreRepaintedInAnExposedStrip() {
    QFETCH(QRect, Strip);
    QFETCH(QPoint, At);
    QFETCH(QColor, Expected);
    TImageControl Control;
    Control.Picture() = White(40, 40);
    Control.resize(40, 40);
    Control.AddMarker({20, 20});
    QImage Shot(40, 40, QImage::Format_RGB32);
    Shot.fill(Qt::blue);
    Control.render(&Shot, Strip.topLeft(), QRegion(Strip));
    QCOMPARE(Shot.pixelColor(At), Expected);
  }
};

QTEST_MAIN(TImageControlTest)
#include "TImageControlTest.moc"
