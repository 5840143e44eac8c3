#include "TImageControl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr int kMarkerRadius = 5;
// How far a marker's cross reaches from its centre, in screen pixels.
constexpr int kMarkerReach = kMarkerRadius + 2;

}  // namespace

TImageControl::TImageControl(QWidget* Parent) : QWidget(Parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

const QImage& TImageControl::DisplayImage() {
  FDisplay.Sync(FPicture);
  return FDisplay.Image();
}

void TImageControl::ReloadPicture() {
  FDisplay.Rebuild(FPicture);
}

void TImageControl::AddMarker(TPoint P) {
  FMarkers.push_back(P);
  update();
}

void TImageControl::ClearMarkers() {
  FMarkers.clear();
  update();
}

void TImageControl::paintEvent(QPaintEvent* Event) {
  QPainter Painter(this);
  const QImage& Shown = DisplayImage();
  DrawScaledImage(Painter, Shown, size(), Event->rect());
  if (Shown.isNull() || FMarkers.empty()) return;

  const double Sx = static_cast<double>(width()) / Shown.width();
  const double Sy = static_cast<double>(height()) / Shown.height();
  Painter.setRenderHint(QPainter::Antialiasing, false);
  Painter.setPen(QPen(Qt::red, 1));
  Painter.setBrush(Qt::NoBrush);
  for (const TPoint& P : FMarkers) {
    const int Cx = static_cast<int>((P.X + 0.5) * Sx);
    const int Cy = static_cast<int>((P.Y + 0.5) * Sy);
    // Every marker that reaches into the exposed area is drawn, so that a repaint of a strip
    // (after a scroll, say) draws the part of a mark that lies in it.
    const QRect Reach(Cx - kMarkerReach, Cy - kMarkerReach, 2 * kMarkerReach + 1,
                      2 * kMarkerReach + 1);
    if (!Reach.intersects(Event->rect())) continue;
    Painter.drawLine(Cx - kMarkerReach, Cy, Cx + kMarkerReach, Cy);
    Painter.drawLine(Cx, Cy - kMarkerReach, Cx, Cy + kMarkerReach);
    Painter.drawEllipse(QPoint(Cx, Cy), kMarkerRadius, kMarkerRadius);
  }
}

void TImageControl::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint At = Event->position().toPoint();
  emit MouseMoved(At.x(), At.y());
}

void TImageControl::mousePressEvent(QMouseEvent* Event) {
  emit MousePressed(Event->button());
}
