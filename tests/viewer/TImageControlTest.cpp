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

// A Side by Side white image with a black line one pixel wide every 50 pixels, both ways.
TBitmap Grid(int32_t Side, TPixelFormat Format) {
  TBitmap Bitmap(Side, Side, Format);
  Bitmap.SetPalette({{255, 255, 255}, {0, 0, 0}});
  const int Bits = BitsPerPixel(Format);
  for (int32_t Y = 0; Y < Side; ++Y)
    for (int32_t X = 0; X < Side; ++X)
      if (X % 50 == 0 || Y % 50 == 0) SetPaletteIndex(Bitmap.ScanLine(Y), X, Bits, 1);
  return Bitmap;
}

// Whether row Y of Shot is black in every column that shows a vertical grid line at 1/32 scale,
// and white in column 2, which covers none (image columns 64 to 95).
bool ShowsGridLines(const QImage& Shot, int32_t Side, int Y) {
  for (int32_t X = 0; X < Side; X += 50)
    if (Shot.pixelColor(X / 32, Y) != QColor(Qt::black)) return false;
  return Shot.pixelColor(2, Y) == QColor(Qt::white);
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

  // A numbered marker draws its number above and right of its circle, and the highlighted one
  // a yellow square round it (10 pixels out from the centre).
  void NumberedMarkerShowsItsNumberAndHighlight_data() {
    QTest::addColumn<int>("Highlighted");
    QTest::addColumn<QColor>("SquareEdge");
    QTest::newRow("Highlighted") << 7 << QColor(Qt::yellow);
    QTest::newRow("Other") << 8 << QColor(Qt::white);
  }

  void NumberedMarkerShowsItsNumberAndHighlight() {
    QFETCH(int, Highlighted);
    QFETCH(QColor, SquareEdge);
    TImageControl Control;
    Control.Picture() = White(60, 60);
    Control.resize(60, 60);
    Control.SetNumberedMarkers({{20, 30, 7}});
    Control.SetHighlightedMarker(Highlighted);
    QImage Shot(60, 60, QImage::Format_RGB32);
    Control.render(&Shot);
    QCOMPARE(Shot.pixelColor(20, 30 + 7), QColor(Qt::red));  // the cross's lower tip
    QCOMPARE(Shot.pixelColor(10, 30), SquareEdge);
    int LabelPixels = 0;
    for (int Y = 0; Y < 23; ++Y)
      for (int X = 28; X < 60; ++X) LabelPixels += Shot.pixelColor(X, Y) != QColor(Qt::white);
    QVERIFY(LabelPixels > 3);
  }

  // At zoom -5 every one-pixel line of a grid shows, whether the levels are built at once
  // (small image) or in the background (large one); and a pixel changed afterwards shows after
  // a refresh. Screen row 2 covers image rows 64 to 95, which hold no horizontal line.
  void ReducedGridKeepsItsLines_data() {
    QTest::addColumn<int>("Side");
    QTest::addColumn<int>("Format");
    QTest::newRow("OneBitSmall") << 1000 << int(TPixelFormat::pf1bit);
    QTest::newRow("EightBitLarge") << 2000 << int(TPixelFormat::pf8bit);
    QTest::newRow("OneBitLarge") << 2000 << int(TPixelFormat::pf1bit);
  }

  void ReducedGridKeepsItsLines() {
    QFETCH(int, Side);
    QFETCH(int, Format);
    TImageControl Control;
    Control.Picture() = Grid(Side, static_cast<TPixelFormat>(Format));
    Control.ReloadPicture();
    const int Scaled = (Side + 16) / 32;
    Control.resize(Scaled, Scaled);
    QTRY_VERIFY(ShowsGridLines(Control.grab().toImage(), Side, 2));

    SetPaletteIndex(Control.Picture().ScanLine(80), 80,
                    BitsPerPixel(Control.Picture().PixelFormat()), 1);
    Control.ReloadPicture();
    Control.update();
    QTRY_COMPARE(Control.grab().toImage().pixelColor(2, 2), QColor(Qt::black));
  }
};

QTEST_MAIN(TImageControlTest)
#include "TImageControlTest.moc"
