/*
 * Lets Qt paint a bitmap from its own rows, and copies a Qt image back into a 24-bit bitmap. Sync
 * compares the bitmap with the state noted at the last Rebuild and rebuilds on a difference. The
 * resulting QImage points into the bitmap's memory or, for 4-bit pixels, into the shadow buffer,
 * so it is usable only while that memory stays in place. DrawScaledImage takes a QImage from
 * either source and reads just the pixels under the exposed area.
 */
#include "BitmapImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QImage::Format DisplayFormat(TPixelFormat Format) {
  switch (Format) {
    case TPixelFormat::pf1bit:
      return QImage::Format_Mono;
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
      return QImage::Format_Indexed8;
    case TPixelFormat::pf15bit:
      return QImage::Format_RGB555;
    case TPixelFormat::pf16bit:
      return QImage::Format_RGB16;
    case TPixelFormat::pf24bit:
      return QImage::Format_BGR888;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit:
    case TPixelFormat::pfCustom:
      return QImage::Format_RGB32;
  }
  return QImage::Format_RGB32;
}

// The palette as a colour table of Entries entries. Indices past the palette show black, except
// the two codes that the processing writes into a binary raster whose palette stops at 1:
// boundary sites (pxBoundary) show grey and marked junctions (pxMarked) red, so that a processed
// work raster shows its marks.
QList<QRgb> ColorTable(const TPalette& Palette, qsizetype Entries) {
  QList<QRgb> Table(Entries, qRgb(0, 0, 0));
  // The marks go in before the palette is copied, so a palette with entries of its own at these
  // codes overrides them.
  if (Entries > pxMarked) {
    Table[pxBoundary] = qRgb(128, 128, 128);
    Table[pxMarked] = qRgb(255, 0, 0);
  }
  for (qsizetype I = 0; I < Entries && I < static_cast<qsizetype>(Palette.size()); ++I)
    Table[I] = qRgb(Palette[I].R, Palette[I].G, Palette[I].B);
  return Table;
}

}  // namespace

bool TBitmapImage::Matches(const TBitmap& Bitmap) const {
  const uint8_t* Bits = Bitmap.Empty() ? nullptr : Bitmap.ScanLine(0);
  return Bits == FBits && Bitmap.Width() == FWidth && Bitmap.Height() == FHeight &&
         Bitmap.PixelFormat() == FFormat && Bitmap.Palette() == FPalette;
}

void TBitmapImage::Sync(const TBitmap& Bitmap) {
  if (!Matches(Bitmap)) Rebuild(Bitmap);
}

void TBitmapImage::Rebuild(const TBitmap& Bitmap) {
  // The old image may point into the shadow buffer, so it goes before the buffer is emptied and
  // refilled.
  FImage = QImage();
  FShadow.clear();
  FBits = Bitmap.Empty() ? nullptr : Bitmap.ScanLine(0);
  FWidth = Bitmap.Width();
  FHeight = Bitmap.Height();
  FFormat = Bitmap.PixelFormat();
  FPalette = Bitmap.Palette();
  // The state above is recorded even for an empty bitmap, so the next Sync finds a match and
  // rebuilds nothing.
  if (Bitmap.Empty()) return;

  const uchar* Bits = Bitmap.ScanLine(0);
  qsizetype Stride = static_cast<qsizetype>(Bitmap.Stride());
  if (FFormat == TPixelFormat::pf4bit) {
    // The shadow holds one byte per pixel instead of two pixels per byte, so the bitmap's own
    // stride does not fit it.
    Stride = static_cast<qsizetype>(RowStride(FWidth, TPixelFormat::pf8bit));
    FShadow.assign(static_cast<size_t>(Stride) * static_cast<size_t>(FHeight), 0);
    for (int32_t Y = 0; Y < FHeight; ++Y) {
      const uint8_t* Source = Bitmap.ScanLine(Y);
      uint8_t* Target = FShadow.data() + static_cast<size_t>(Y) * static_cast<size_t>(Stride);
      for (int32_t X = 0; X < FWidth; ++X) Target[X] = GetPaletteIndex(Source, X, 4);
    }
    Bits = FShadow.data();
  }
  FImage = QImage(Bits, FWidth, FHeight, Stride, DisplayFormat(FFormat));
  if (FFormat == TPixelFormat::pf1bit) FImage.setColorTable(ColorTable(FPalette, 2));
  if (FImage.format() == QImage::Format_Indexed8) FImage.setColorTable(ColorTable(FPalette, 256));
}

void DrawScaledImage(QPainter& Painter, const QImage& Image, const QSize& Target,
                     const QRect& Exposed) {
  if (Image.isNull() || Target.isEmpty()) return;
  const QRect Visible = Exposed & QRect(QPoint(0, 0), Target);
  if (Visible.isEmpty()) return;
  const double Sx = static_cast<double>(Target.width()) / Image.width();
  const double Sy = static_cast<double>(Target.height()) / Image.height();
  const auto Floor = [](double V, int Limit) {
    return std::clamp(static_cast<int>(std::floor(V)), 0, Limit);
  };
  const auto Ceil = [](double V, int Limit) {
    return std::clamp(static_cast<int>(std::ceil(V)), 0, Limit);
  };
  // The exposed part is widened to whole image pixels, so a pixel lands in the same place
  // whichever part is repainted. With 100 pixels shown 250 wide (Sx 2.5), exposed columns 11 to 18
  // give X0 = floor(4.4) = 4 and X1 = ceil(19 / 2.5) = 8, drawn from 10 to 20. The + 1 is there
  // because QRect's right edge is inclusive.
  const int X0 = Floor(Visible.left() / Sx, Image.width());
  const int Y0 = Floor(Visible.top() / Sy, Image.height());
  const int X1 = Ceil((Visible.right() + 1) / Sx, Image.width());
  const int Y1 = Ceil((Visible.bottom() + 1) / Sy, Image.height());
  if (X1 <= X0 || Y1 <= Y0) return;
  Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  Painter.drawImage(QRectF(X0 * Sx, Y0 * Sy, (X1 - X0) * Sx, (Y1 - Y0) * Sy), Image,
                    QRectF(X0, Y0, X1 - X0, Y1 - Y0));
}

TBitmap BitmapFromImage(const QImage& Image) {
  TBitmap Bitmap(Image.width(), Image.height(), TPixelFormat::pf24bit);
  const QImage Source = Image.convertToFormat(QImage::Format_BGR888);
  // Rows are copied one at a time without their padding, as the two strides need not agree: a
  // width of 5 copies 15 bytes.
  const size_t RowBytes = static_cast<size_t>(Image.width()) * 3;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    std::memcpy(Bitmap.ScanLine(Y), Source.constScanLine(Y), RowBytes);
  return Bitmap;
}
