// The image control of the view window: it owns the window's bitmap and draws it scaled to the
// control's own size (the zoomed size, or the viewport when stretched), only where exposed:
// nearest neighbour when enlarged, from the pyramid of reductions when smaller (TReducedView),
// so that one-pixel lines stay visible. Control points added with AddMarker are drawn over it as
// small red marks of a fixed screen size. Numbered markers (the control points of a table) are
// drawn the same way with their number beside them; the highlighted one gets a yellow square round
// it. Mouse moves and presses are passed on as control positions and buttons.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "Bitmap.h"
#include "BitmapImage.h"
#include "ReducedView.h"

// A control point drawn with its number, at an image position whose pixel centres are at whole
// numbers (fractional for a refined point).
struct TNumberedMarker {
  double X = 0;
  double Y = 0;
  int32_t Number = 0;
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

  void AddMarker(TPoint P);
  void ClearMarkers();
  const std::vector<TPoint>& Markers() const { return FMarkers; }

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
  TBitmap FPicture;
  TBitmapImage FDisplay;
  TReducedView FReduced{this};
  std::vector<TPoint> FMarkers;
  std::vector<TNumberedMarker> FNumberedMarkers;
  int32_t FHighlighted = 0;
};
