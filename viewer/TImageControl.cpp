#include "TImageControl.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <utility>

namespace {

constexpr int kMarkerRadius = 5;
// How far a marker's cross reaches from its centre, in screen pixels.
constexpr int kMarkerReach = kMarkerRadius + 2;
// Half the side of the square round the highlighted marker.
constexpr int kHighlightReach = kMarkerReach + 3;

// Draws the cross and circle of a marker centred on screen pixel (Cx, Cy).
void DrawMarker(QPainter& Painter, int Cx, int Cy) {
  Painter.drawLine(Cx - kMarkerReach, Cy, Cx + kMarkerReach, Cy);
  Painter.drawLine(Cx, Cy - kMarkerReach, Cx, Cy + kMarkerReach);
  Painter.drawEllipse(QPoint(Cx, Cy), kMarkerRadius, kMarkerRadius);
}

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
  FReduced.Invalidate();
}

void TImageControl::AddMarker(TPoint P) {
  FMarkers.push_back(P);
  update();
}

void TImageControl::ClearMarkers() {
  FMarkers.clear();
  update();
}

void TImageControl::SetNumberedMarkers(std::vector<TNumberedMarker> Markers) {
  FNumberedMarkers = std::move(Markers);
  update();
}

void TImageControl::SetHighlightedMarker(int32_t Number) {
  FHighlighted = Number;
  update();
}

void TImageControl::paintEvent(QPaintEvent* Event) {
  QPainter Painter(this);
  const QImage& Shown = DisplayImage();
  if (!FReduced.Draw(Painter, FPicture, size(), Event->rect()))
    DrawScaledImage(Painter, Shown, size(), Event->rect());
  if (Shown.isNull()) return;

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
    DrawMarker(Painter, Cx, Cy);
  }

  const QFontMetrics Metrics = Painter.fontMetrics();
  for (const TNumberedMarker& M : FNumberedMarkers) {
    const int Cx = static_cast<int>((M.X + 0.5) * Sx);
    const int Cy = static_cast<int>((M.Y + 0.5) * Sy);
    const QString Label = QString::number(M.Number);
    // The number stands above and right of the circle.
    const QRect LabelRect =
        Metrics.boundingRect(Label).translated(Cx + kMarkerReach, Cy - kMarkerReach);
    const QRect Reach = QRect(Cx - kHighlightReach, Cy - kHighlightReach, 2 * kHighlightReach + 1,
                              2 * kHighlightReach + 1)
                            .united(LabelRect);
    if (!Reach.intersects(Event->rect())) continue;
    Painter.setPen(QPen(Qt::red, 1));
    DrawMarker(Painter, Cx, Cy);
    Painter.drawText(Cx + kMarkerReach, Cy - kMarkerReach, Label);
    if (M.Number == FHighlighted) {
      Painter.setPen(QPen(Qt::yellow, 2));
      Painter.drawRect(Cx - kHighlightReach, Cy - kHighlightReach, 2 * kHighlightReach,
                       2 * kHighlightReach);
    }
  }
}

void TImageControl::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint At = Event->position().toPoint();
  emit MouseMoved(At.x(), At.y());
}

void TImageControl::mousePressEvent(QMouseEvent* Event) {
  emit MousePressed(Event->button());
}
