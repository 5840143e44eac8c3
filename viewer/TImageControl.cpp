#include "TImageControl.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {

constexpr int kMarkerRadius = 5;
// How far a marker's cross reaches from its centre, in screen pixels.
constexpr int kMarkerReach = kMarkerRadius + 2;
// Half the side of the square round the highlighted marker.
constexpr int kHighlightReach = kMarkerReach + 3;
// How far a junction's square reaches from its centre, in screen pixels.
constexpr int kJunctionReach = 3;
constexpr QColor kJunctionColor(0, 192, 0);
// The numbered marker of a disabled control point.
constexpr QColor kDisabledMarkerColor(128, 128, 128);

bool ByRowThenColumn(const TPoint& A, const TPoint& B) {
  return A.Y != B.Y ? A.Y < B.Y : A.X < B.X;
}

// The screen position of the centre of image position V (pixel centres at whole numbers) at
// Scale screen pixels per image pixel.
int ScreenCentre(double V, double Scale) {
  return static_cast<int>(std::floor((V + 0.5) * Scale));
}

// The image positions whose screen centres may lie within Reach of the screen span From..To.
int32_t FirstImagePosition(int From, int Reach, double Scale) {
  return static_cast<int32_t>(
      std::clamp(std::floor((From - Reach) / Scale) - 1.0, double(INT32_MIN), double(INT32_MAX)));
}
int32_t LastImagePosition(int To, int Reach, double Scale) {
  return static_cast<int32_t>(
      std::clamp(std::ceil((To + Reach + 1) / Scale), double(INT32_MIN), double(INT32_MAX)));
}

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

void TImageControl::AddMarker(QPointF P) {
  FMarkers.push_back(P);
  update();
}

void TImageControl::ClearMarkers() {
  FMarkers.clear();
  update();
}

void TImageControl::SetJunctionMarkers(std::vector<TPoint> Points) {
  std::sort(Points.begin(), Points.end(), ByRowThenColumn);
  FJunctionMarkers = std::move(Points);
  update();
}

void TImageControl::ClearJunctionMarkers() {
  FJunctionMarkers.clear();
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
  Painter.setBrush(Qt::NoBrush);
  DrawJunctionMarkers(Painter, Event->rect(), Sx, Sy);
  Painter.setPen(QPen(Qt::red, 1));
  for (const QPointF& P : FMarkers) {
    const int Cx = ScreenCentre(P.x(), Sx);
    const int Cy = ScreenCentre(P.y(), Sy);
    // Every marker that reaches into the exposed area is drawn, so that a repaint of a strip
    // (after a scroll, say) draws the part of a mark that lies in it.
    const QRect Reach(Cx - kMarkerReach, Cy - kMarkerReach, 2 * kMarkerReach + 1,
                      2 * kMarkerReach + 1);
    if (!Reach.intersects(Event->rect())) continue;
    DrawMarker(Painter, Cx, Cy);
  }

  const QFontMetrics Metrics = Painter.fontMetrics();
  for (const TNumberedMarker& M : FNumberedMarkers) {
    const int Cx = ScreenCentre(M.X, Sx);
    const int Cy = ScreenCentre(M.Y, Sy);
    const QString Label = QString::number(M.Number);
    // The number stands above and right of the circle.
    const QRect LabelRect =
        Metrics.boundingRect(Label).translated(Cx + kMarkerReach, Cy - kMarkerReach);
    const QRect Reach = QRect(Cx - kHighlightReach, Cy - kHighlightReach, 2 * kHighlightReach + 1,
                              2 * kHighlightReach + 1)
                            .united(LabelRect);
    if (!Reach.intersects(Event->rect())) continue;
    Painter.setPen(QPen(M.Enabled ? QColor(Qt::red) : kDisabledMarkerColor, 1));
    DrawMarker(Painter, Cx, Cy);
    Painter.drawText(Cx + kMarkerReach, Cy - kMarkerReach, Label);
    if (M.Number == FHighlighted) {
      Painter.setPen(QPen(Qt::yellow, 2));
      Painter.drawRect(Cx - kHighlightReach, Cy - kHighlightReach, 2 * kHighlightReach,
                       2 * kHighlightReach);
    }
  }
}

// Visits only the junctions whose squares can reach into Exposed: a binary search to the first
// exposed row, and within each row to the first exposed column. The squares are set pixel by
// pixel into one transparent layer of the exposed area, drawn once: zoomed out, where thousands
// of squares overlap, this costs a few pixel writes per junction instead of a drawn shape.
void TImageControl::DrawJunctionMarkers(QPainter& Painter, const QRect& Exposed, double Sx,
                                        double Sy) const {
  if (FJunctionMarkers.empty() || Exposed.isEmpty()) return;
  const int32_t X0 = FirstImagePosition(Exposed.left(), kJunctionReach, Sx);
  const int32_t X1 = LastImagePosition(Exposed.right(), kJunctionReach, Sx);
  const int32_t Y0 = FirstImagePosition(Exposed.top(), kJunctionReach, Sy);
  const int32_t Y1 = LastImagePosition(Exposed.bottom(), kJunctionReach, Sy);
  QImage Layer(Exposed.size(), QImage::Format_ARGB32_Premultiplied);
  Layer.fill(Qt::transparent);
  const QRgb Color = kJunctionColor.rgba();
  uchar* const Bits = Layer.bits();
  const qsizetype Stride = Layer.bytesPerLine();
  const int Width = Layer.width();
  const int Height = Layer.height();
  const auto Plot = [=, &Exposed](int X, int Y) {
    const int Lx = X - Exposed.left();
    const int Ly = Y - Exposed.top();
    if (Lx >= 0 && Ly >= 0 && Lx < Width && Ly < Height)
      reinterpret_cast<QRgb*>(Bits + Ly * Stride)[Lx] = Color;
  };
  const auto Begin = FJunctionMarkers.begin();
  const auto End = FJunctionMarkers.end();
  for (auto It = std::lower_bound(Begin, End, TPoint{X0, Y0}, ByRowThenColumn);
       It != End && It->Y <= Y1;) {
    if (It->X < X0) {
      It = std::lower_bound(It, End, TPoint{X0, It->Y}, ByRowThenColumn);
      continue;
    }
    if (It->X > X1) {
      if (It->Y == INT32_MAX) break;
      It = std::lower_bound(It, End, TPoint{X0, It->Y + 1}, ByRowThenColumn);
      continue;
    }
    const int Cx = ScreenCentre(It->X, Sx);
    const int Cy = ScreenCentre(It->Y, Sy);
    for (int D = -kJunctionReach; D <= kJunctionReach; ++D) {
      Plot(Cx + D, Cy - kJunctionReach);
      Plot(Cx + D, Cy + kJunctionReach);
      Plot(Cx - kJunctionReach, Cy + D);
      Plot(Cx + kJunctionReach, Cy + D);
    }
    ++It;
  }
  Painter.drawImage(Exposed.topLeft(), Layer);
}

void TImageControl::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint At = Event->position().toPoint();
  emit MouseMoved(At.x(), At.y());
}

void TImageControl::mousePressEvent(QMouseEvent* Event) {
  emit MousePressed(Event->button());
}
