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

  // A mark's centre is the screen pixel under the centre of its image position, fractions
  // included: at zoom 1 (2 screen pixels per image pixel) (20.25, 10.75) is centred on (41, 22).
  void MarkerStandsAtItsFractionalPosition_data() {
    QTest::addColumn<QPointF>("Position");
    QTest::addColumn<QPoint>("Centre");
    QTest::newRow("Whole") << QPointF(20, 10) << QPoint(41, 21);
    QTest::newRow("Fraction") << QPointF(20.25, 10.75) << QPoint(41, 22);
    QTest::newRow("HalfLeft") << QPointF(19.6, 10) << QPoint(40, 21);
  }

  void MarkerStandsAtItsFractionalPosition() {
    QFETCH(QPointF, Position);
    QFETCH(QPoint, Centre);
    TImageControl Control;
    Control.Picture() = White(40, 40);
    Control.resize(80, 80);
    Control.AddMarker(Position);
    const QImage Shot = Control.grab().toImage();
    // The cross's arms reach 7 pixels out; its ends mark the centre's row and column.
    QCOMPARE(Shot.pixelColor(Centre + QPoint(7, 0)), QColor(Qt::red));
    QCOMPARE(Shot.pixelColor(Centre + QPoint(8, 0)), QColor(Qt::white));
    QCOMPARE(Shot.pixelColor(Centre + QPoint(0, -7)), QColor(Qt::red));
    QCOMPARE(Shot.pixelColor(Centre + QPoint(0, -8)), QColor(Qt::white));
  }

  // Junction marks are 7 by 7 squares of a fixed screen size around the junction's screen
  // centre; a strip repaint draws the part of each square that lies in it, whatever the order
  // in which the junctions were given.
  void JunctionMarksAreDrawnWhereExposed_data() {
    QTest::addColumn<int>("Zoom");  // screen pixels per image pixel is 2^Zoom
    QTest::addColumn<QRect>("Strip");
    QTest::addColumn<QPoint>("At");
    QTest::addColumn<QColor>("Expected");
    const QColor Green(0, 192, 0);
    QTest::newRow("LeftSide") << 0 << QRect(0, 0, 18, 40) << QPoint(17, 20) << Green;
    QTest::newRow("TopSideInAStrip") << 0 << QRect(0, 15, 40, 3) << QPoint(20, 17) << Green;
    QTest::newRow("Inside") << 0 << QRect(0, 0, 40, 40) << QPoint(20, 20) << QColor(Qt::white);
    QTest::newRow("LastRowLeftSide") << 0 << QRect(0, 30, 40, 10) << QPoint(2, 39) << Green;
    QTest::newRow("ZoomedInRightSide") << 2 << QRect(80, 70, 10, 20) << QPoint(85, 82) << Green;
    QTest::newRow("ZoomedOutRightSide") << -1 << QRect(0, 0, 20, 20) << QPoint(13, 10) << Green;
  }

  void JunctionMarksAreDrawnWhereExposed() {
    QFETCH(int, Zoom);
    QFETCH(QRect, Strip);
    QFETCH(QPoint, At);
    QFETCH(QColor, Expected);
    TImageControl Control;
    Control.Picture() = White(40, 40);
    const int Side = Zoom >= 0 ? 40 << Zoom : 40 >> -Zoom;
    Control.resize(Side, Side);
    Control.SetJunctionMarkers({{5, 39}, {20, 20}, {3, 2}});
    QCOMPARE(Control.JunctionMarkers(), std::vector<TPoint>({{3, 2}, {20, 20}, {5, 39}}));
    QImage Shot(Side, Side, QImage::Format_RGB32);
    Shot.fill(Qt::white);
    Control.render(&Shot, Strip.topLeft(), QRegion(Strip));
    QCOMPARE(Shot.pixelColor(At), Expected);
  }

  // A numbered marker draws its number above and right of its circle, red or, for a disabled
  // point, grey; the highlighted one gets a yellow square round it (10 pixels out from the
  // centre).
  void NumberedMarkerShowsItsNumberAndHighlight_data() {
    QTest::addColumn<int>("Highlighted");
    QTest::addColumn<bool>("Enabled");
    QTest::addColumn<QColor>("SquareEdge");
    QTest::addColumn<QColor>("Cross");
    QTest::newRow("Highlighted") << 7 << true << QColor(Qt::yellow) << QColor(Qt::red);
    QTest::newRow("Other") << 8 << true << QColor(Qt::white) << QColor(Qt::red);
    QTest::newRow("Disabled") << 8 << false << QColor(Qt::white) << QColor(128, 128, 128);
  }

  void NumberedMarkerShowsItsNumberAndHighlight() {
    QFETCH(int, Highlighted);
    QFETCH(bool, Enabled);
    QFETCH(QColor, SquareEdge);
    QFETCH(QColor, Cross);
    TImageControl Control;
    Control.Picture() = White(60, 60);
    Control.resize(60, 60);
    Control.SetNumberedMarkers({{20, 30, 7, Enabled}});
    Control.SetHighlightedMarker(Highlighted);
    QImage Shot(60, 60, QImage::Format_RGB32);
    Control.render(&Shot);
    QCOMPARE(Shot.pixelColor(20, 30 + 7), Cross);  // the cross's lower tip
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
