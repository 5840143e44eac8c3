/*
 * Checks the passage between TBitmap and QImage in both directions. Sync makes a TBitmapImage show
 * a bitmap, and the tests then read single pixels through Qt; BitmapFromImage goes the other way.
 * Sync is called again after the bitmap changes size and before the image is read.
 */
#include <QImage>
#include <QtTest>

#include "BitmapImage.h"
#include "RasterArt.h"

// The bitmap as Qt shows it, for each pixel format: two pixels, red and black.
class TBitmapImageTest : public QObject {
  Q_OBJECT

 private slots:
  void ShowsEachFormatWithoutCopying_data() {
    QTest::addColumn<int>("Format");
    QTest::newRow("1bit") << int(TPixelFormat::pf1bit);
    QTest::newRow("4bit") << int(TPixelFormat::pf4bit);
    QTest::newRow("8bit") << int(TPixelFormat::pf8bit);
    QTest::newRow("15bit") << int(TPixelFormat::pf15bit);
    QTest::newRow("16bit") << int(TPixelFormat::pf16bit);
    QTest::newRow("24bit") << int(TPixelFormat::pf24bit);
    QTest::newRow("32bit") << int(TPixelFormat::pf32bit);
    QTest::newRow("Device") << int(TPixelFormat::pfDevice);
  }

  void ShowsEachFormatWithoutCopying() {
    QFETCH(int, Format);
    const auto Pf = static_cast<TPixelFormat>(Format);
    // Pixels not set below are expected to be black, so the test relies on a new bitmap being
    // filled with zeros.
    TBitmap Bitmap(3, 2, Pf);
    if (HasPalette(Pf)) {
      Bitmap.SetPalette({{0, 0, 0}, {255, 0, 0}});
      // Pixel (1, 1) gets palette index 1 (red), every other pixel index 0 (black).
      uint8_t* Row = Bitmap.ScanLine(1);
      // The leftmost pixel is the highest bit, so 0x40 sets the second one.
      if (Pf == TPixelFormat::pf1bit) Row[0] = 0x40;
      // Two pixels share a byte with the left one in the high half, so the low half is pixel 1.
      if (Pf == TPixelFormat::pf4bit) Row[0] = 0x01;
      if (Pf == TPixelFormat::pf8bit) Row[1] = 1;
    } else {
      QVERIFY(Bitmap.SetPixelColor(1, 1, {255, 0, 0}));
    }
    TBitmapImage Shown;
    Shown.Sync(Bitmap);
    QCOMPARE(Shown.Image().size(), QSize(3, 2));
    QCOMPARE(Shown.Image().pixelColor(1, 1), QColor(255, 0, 0));
    QCOMPARE(Shown.Image().pixelColor(0, 1), QColor(0, 0, 0));
    QCOMPARE(Shown.Image().pixelColor(1, 0), QColor(0, 0, 0));
    // The image must point at the bitmap's own rows, which therefore have to stay alive while it
    // is in use. QImage has no format with 4 bits per pixel, so that case is left out.
    if (Pf != TPixelFormat::pf4bit)
      QCOMPARE(static_cast<const void*>(Shown.Image().constBits()),
               static_cast<const void*>(Bitmap.ScanLine(0)));
  }

  void ShowsProcessingCodesPastAShortPalette() {
    TBitmap Raster = MakeRaster({".#bm4"});
    // Two entries supply just white and black, yet the pixels drawn as b and m must show grey and
    // red.
    Raster.SetPalette({{255, 255, 255}, {0, 0, 0}});
    TBitmapImage Shown;
    Shown.Sync(Raster);
    QCOMPARE(Shown.Image().pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(Shown.Image().pixelColor(1, 0), QColor(Qt::black));
    QCOMPARE(Shown.Image().pixelColor(2, 0), QColor(128, 128, 128));
    QCOMPARE(Shown.Image().pixelColor(3, 0), QColor(Qt::red));
    QCOMPARE(Shown.Image().pixelColor(4, 0), QColor(Qt::black));
  }

  void FollowsAResizedBitmap() {
    TBitmap Bitmap(2, 2, TPixelFormat::pf24bit);
    TBitmapImage Shown;
    Shown.Sync(Bitmap);
    Bitmap.SetSize(5, 4);
    Shown.Sync(Bitmap);
    QCOMPARE(Shown.Image().size(), QSize(5, 4));
    // An empty bitmap must give a null image, not leave the former one showing.
    Bitmap = TBitmap();
    Shown.Sync(Bitmap);
    QVERIFY(Shown.Image().isNull());
  }

  void ConvertsAClipboardImageTo24Bits() {
    QImage Image(2, 1, QImage::Format_ARGB32);
    // Three different values reveal channels that were swapped on the way.
    Image.setPixel(0, 0, qRgb(10, 20, 30));
    Image.setPixel(1, 0, qRgb(255, 0, 0));
    const TBitmap Bitmap = BitmapFromImage(Image);
    QCOMPARE(Bitmap.PixelFormat(), TPixelFormat::pf24bit);
    QCOMPARE(Bitmap.PixelColor(0, 0), (TRGBColor{10, 20, 30}));
    QCOMPARE(Bitmap.PixelColor(1, 0), (TRGBColor{255, 0, 0}));
  }
};

QTEST_MAIN(TBitmapImageTest)
#include "BitmapImageTest.moc"
