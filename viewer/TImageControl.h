// The image control of the view window: it owns the window's bitmap and draws it scaled to the
// control's own size (the zoomed size, or the viewport when stretched), nearest neighbour, only
// where exposed. Control points added with AddMarker are drawn over it as small red marks of a
// fixed screen size. Mouse moves and presses are passed on as control positions and buttons.
#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

#include "Bitmap.h"
#include "BitmapImage.h"

class TImageControl : public QWidget {
  Q_OBJECT

 public:
  explicit TImageControl(QWidget* Parent = nullptr);

  TBitmap& Picture() { return FPicture; }
  const TBitmap& Picture() const { return FPicture; }
  // The picture as Qt shows it, synchronised with the bitmap.
  const QImage& DisplayImage();
  // Re-reads the whole bitmap, pixels included, for the next paint.
  void ReloadPicture();

  void AddMarker(TPoint P);
  void ClearMarkers();
  const std::vector<TPoint>& Markers() const { return FMarkers; }

 signals:
  void MouseMoved(int X, int Y);
  void MousePressed(Qt::MouseButton Button);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  TBitmap FPicture;
  TBitmapImage FDisplay;
  std::vector<TPoint> FMarkers;
};
