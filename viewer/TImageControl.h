// The image control of the view window: it owns the window's bitmap and draws it scaled to the
// control's own size (the zoomed size, or the viewport when stretched), nearest neighbour, only
// where exposed. Two kinds of marks of a fixed screen size are drawn over it, at every zoom:
// control points added with AddMarker as red circles with a cross, and the junctions of a whole
// image set with SetJunctionMarkers as small green squares. Mouse moves and presses are passed on
// as control positions and buttons.
#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <vector>

#include "Bitmap.h"
#include "BitmapImage.h"

class QPainter;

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

  // A control-point mark at P in image pixels, pixel centres at whole numbers; a refined point
  // has a fractional part.
  void AddMarker(QPointF P);
  void ClearMarkers();
  const std::vector<QPointF>& Markers() const { return FMarkers; }

  // Replaces the junction marks by Points (image pixels). They are kept sorted by row, then
  // column, so that a paint visits only the marks of the exposed rows.
  void SetJunctionMarkers(std::vector<TPoint> Points);
  void ClearJunctionMarkers();
  const std::vector<TPoint>& JunctionMarkers() const { return FJunctionMarkers; }

 signals:
  void MouseMoved(int X, int Y);
  void MousePressed(Qt::MouseButton Button);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  void DrawJunctionMarkers(QPainter& Painter, const QRect& Exposed, double Sx, double Sy) const;

  TBitmap FPicture;
  TBitmapImage FDisplay;
  std::vector<QPointF> FMarkers;
  std::vector<TPoint> FJunctionMarkers;
};
