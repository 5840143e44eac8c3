// The image control of the view window: it owns the window's bitmap and draws it scaled to the
// control's own size (the zoomed size, or the viewport when stretched), only where exposed:
// nearest neighbour when enlarged, from the pyramid of reductions when smaller (TReducedView),
// so that one-pixel lines stay visible. Control points added with AddMarker are drawn over it as
// small red marks of a fixed screen size. Numbered markers (the control points of a table) are
// drawn the same way with their number beside them, grey for a disabled point; the highlighted
// one gets a yellow square round it. The junctions of a whole image, set with SetJunctionMarkers,
// are small green squares of a fixed screen size. Mouse moves and presses are passed on as control
// positions and buttons.
#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "Bitmap.h"
#include "BitmapImage.h"
#include "ReducedView.h"

class QPainter;

// A control point drawn with its number, at an image position whose pixel centres are at whole
// numbers (fractional for a refined point).
struct TNumberedMarker {
  double X = 0;
  double Y = 0;
  int32_t Number = 0;
  bool Enabled = true;  // a disabled point's marker is drawn grey
  friend bool operator==(const TNumberedMarker&, const TNumberedMarker&) = default;
};

class TImageControl : public QWidget {
  Q_OBJECT

 public:
  explicit TImageControl(QWidget* Parent = nullptr);

  TBitmap& Picture() { return FPicture; }
  const TBitmap& Picture() const { return FPicture; }
  // The picture as Qt shows it, synchronised with the bitmap.
  const QImage& DisplayImage();
  // Re-reads the whole bitmap, pixels included, for the next paint; the reduced views of the
  // old pixels are forgotten.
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

  // Replaces the numbered markers; they stay when the picture changes.
  void SetNumberedMarkers(std::vector<TNumberedMarker> Markers);
  const std::vector<TNumberedMarker>& NumberedMarkers() const { return FNumberedMarkers; }
  // The number of the highlighted numbered marker, 0 for none.
  void SetHighlightedMarker(int32_t Number);
  int32_t HighlightedMarker() const { return FHighlighted; }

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
  TReducedView FReduced{this};
  std::vector<QPointF> FMarkers;
  std::vector<TPoint> FJunctionMarkers;
  std::vector<TNumberedMarker> FNumberedMarkers;
  int32_t FHighlighted = 0;
};
