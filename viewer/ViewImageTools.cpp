/*
 * Turns mouse, wheel and key events over the image into zooming, measuring, picking and panning.
 * Mouse moves keep CursorPoint current, and ImageMouseDown acts on that point according to
 * ToolMode, because a press brings only its button. The event filter sees events before the image
 * and the viewport do: it takes Ctrl+wheel for zooming, Shift+wheel for sideways scrolling and the
 * middle button or Space+left for panning, and lets the rest through. A pan runs from PanPress
 * through PanMove to PanRelease, with FPanButton marking it as active.
 */
#include <QApplication>
#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

#include "ViewImageShared.h"
#include "ViewImageUnit.h"
#include "ViewTexts.h"

namespace {

// A one-bit cursor from a resource bitmap. The mask is left clear, so every set pixel of the
// bitmap inverts the screen under it and nothing else is drawn.
QCursor InvertingCursor(const QString& Resource, int HotX, int HotY) {
  const QBitmap Bits(Resource);
  QBitmap Mask(Bits.size());
  Mask.fill(Qt::color0);
  return QCursor(Bits, Mask, HotX, HotY);
}

}  // namespace

QCursor ToolCursor(TToolMode Mode) {
  switch (Mode) {
    case TToolMode::tmZoom:
      return InvertingCursor(QStringLiteral(":/zoom.xbm"), 14, 15);
    case TToolMode::tmLineLength:
      return QCursor(Qt::CrossCursor);
    case TToolMode::tmPointer:
      return QCursor(Qt::PointingHandCursor);
    case TToolMode::tmRectangle:
      return InvertingCursor(QStringLiteral(":/area.xbm"), 15, 15);
  }
  // Reached only for a value outside the cases above; gives the default arrow.
  return QCursor();
}

// ---------------------------------------------------------------------------------------------
// Mouse tools and selection

void TViewImageForm::ChooseTool(TToolMode Mode) {
  ToolMode = Mode;
  Image->setCursor(ToolCursor(Mode));
  SetStatusPanel(2, ToolModeName(Mode));
}

void TViewImageForm::Zoom1Click() {
  ChooseTool(TToolMode::tmZoom);
}
void TViewImageForm::Length1Click() {
  ChooseTool(TToolMode::tmLineLength);
}
void TViewImageForm::Pointer1Click() {
  ChooseTool(TToolMode::tmPointer);
}
void TViewImageForm::SelectRectangle1Click() {
  ChooseTool(TToolMode::tmRectangle);
}

void TViewImageForm::ImageMouseMove(int X, int Y) {
  // X and Y are positions in the image control, so they already include the scrolling and need
  // only the zoom to become image coordinates.
  CursorPoint = CursorPointAt(X, Y, ZoomRatio);
  SetStatusPanel(1, FormatCursorPoint(CursorPoint));
}

void TViewImageForm::ImageMouseDown(Qt::MouseButton Button) {
  switch (ToolMode) {
    case TToolMode::tmZoom:
      if (Button == Qt::LeftButton) SetZoom(ZoomRatio + 1);
      if (Button == Qt::RightButton) SetZoom(ZoomRatio - 1);
      if (Button == Qt::MiddleButton) SetZoom(0);
      // Shows the level SetZoom settled on, which need not be the one requested.
      SetStatusPanel(2, FormatZoomRatio(ZoomRatio));
      break;
    case TToolMode::tmLineLength:
      LineMeter.ClickPoint(CursorPoint.X, CursorPoint.Y);
      SetStatusPanel(2, FormatLineLength(LineMeter));
      break;
    case TToolMode::tmPointer:
    case TToolMode::tmRectangle:
      // Stored before DoSelect so that the OnSelect handler can read it.
      SelectedPoint = CursorPoint;
      SetStatusPanel(2, FormatPickedPoint(CursorPoint));
      DoSelect();
      break;
  }
}

void TViewImageForm::DoSelect() {
  if (OnSelect) OnSelect(this);
}

// ---------------------------------------------------------------------------------------------
// Wheel zoom and panning

bool TViewImageForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Returning true stops the event here; returning false lets the image or the scroll area handle
  // it as usual.
  if (Watched != Image && Watched != ScrollBox->viewport()) return false;
  switch (Event->type()) {
    case QEvent::Wheel: {
      const auto& Wheel = static_cast<const QWheelEvent&>(*Event);
      if (Wheel.modifiers() & Qt::ControlModifier) {
        WheelZoom(Wheel);
        return true;
      }
      // Shift turns the wheel sideways; the plain wheel scrolls the viewport as the scroll
      // area does by itself.
      if (!(Wheel.modifiers() & Qt::ShiftModifier) || Wheel.angleDelta().x() != 0) return false;
      // Swapping the axes turns a wheel step of (0, 120) into (120, 0). Shift is removed because a
      // scroll bar that sees it scrolls by whole pages.
      QWheelEvent Sideways(Wheel.position(), Wheel.globalPosition(),
                           Wheel.pixelDelta().transposed(), Wheel.angleDelta().transposed(),
                           Wheel.buttons(), Wheel.modifiers() & ~Qt::ShiftModifier, Wheel.phase(),
                           Wheel.inverted());
      QApplication::sendEvent(ScrollBox->horizontalScrollBar(), &Sideways);
      return true;
    }
    case QEvent::MouseButtonPress:
      return PanPress(static_cast<const QMouseEvent&>(*Event));
    case QEvent::MouseMove:
      return PanMove(static_cast<const QMouseEvent&>(*Event));
    case QEvent::MouseButtonRelease:
      return PanRelease(static_cast<const QMouseEvent&>(*Event));
    default:
      return false;
  }
}

void TViewImageForm::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Space) {
    FSpaceHeld = true;
    return;
  }
  QMainWindow::keyPressEvent(Event);
}

void TViewImageForm::keyReleaseEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Space) {
    // A held key can produce repeated release and press pairs. Ignoring the repeated releases
    // keeps FSpaceHeld set until the key really goes up.
    if (!Event->isAutoRepeat()) FSpaceHeld = false;
    return;
  }
  QMainWindow::keyReleaseEvent(Event);
}

void TViewImageForm::WheelZoom(const QWheelEvent& Event) {
  const int32_t Steps = FZoomWheel.AddWheel(Event.angleDelta().y(), Event.pixelDelta().y());
  if (Steps == 0 || GetBitmap().Empty()) return;
  QScrollBar* Horizontal = ScrollBox->horizontalScrollBar();
  QScrollBar* Vertical = ScrollBox->verticalScrollBar();
  // The scroll position and the cursor must be read before SetZoom, which moves the scroll bars
  // itself.
  const QPoint Scroll(Horizontal->value(), Vertical->value());
  const QPoint Cursor = ScrollBox->viewport()->mapFromGlobal(Event.globalPosition()).toPoint();
  const int32_t OldZoom = ZoomRatio;
  SetZoom(::WheelZoom(ZoomRatio, Steps));
  // Replaces the position chosen by SetZoom, so that the image point under the cursor stays there.
  // ZoomRatio is read again because SetZoom may settle on a level other than the one asked for.
  Horizontal->setValue(ScrollValue(ScrollKeepingPoint(Scroll.x(), Cursor.x(), OldZoom, ZoomRatio)));
  Vertical->setValue(ScrollValue(ScrollKeepingPoint(Scroll.y(), Cursor.y(), OldZoom, ZoomRatio)));
  // The image has moved under a still pointer, so CursorPoint is recomputed without waiting for a
  // mouse move.
  UpdateCursorPointAt(Event.globalPosition());
}

bool TViewImageForm::PanPress(const QMouseEvent& Event) {
  const bool Middle = Event.button() == Qt::MiddleButton;
  const bool SpaceLeft = Event.button() == Qt::LeftButton && FSpaceHeld;
  // A second button cannot take over a running pan. Space matters only at the press; letting it go
  // later does not end the pan.
  if (FPanButton != Qt::NoButton || !(Middle || SpaceLeft)) return false;
  FPanButton = Event.button();
  // Global coordinates, because positions relative to the image would shift as the pan scrolls it.
  FPanStartPointer = Event.globalPosition();
  FPanStartScroll = {ScrollBox->horizontalScrollBar()->value(),
                     ScrollBox->verticalScrollBar()->value()};
  FPanMoved = false;
  Image->setCursor(Qt::ClosedHandCursor);
  return true;
}

bool TViewImageForm::PanMove(const QMouseEvent& Event) {
  if (FPanButton == Qt::NoButton) return false;
  const QPointF Pointer = Event.globalPosition();
  // Until the pointer has gone far enough the press may still be a click. With a drag distance of
  // 10, a move of (4, 3) adds up to 7 and scrolls nothing, while (6, 4) reaches 10 and starts the
  // pan. Once set, FPanMoved stays set even if the pointer returns.
  if ((Pointer - FPanStartPointer).manhattanLength() >= QApplication::startDragDistance())
    FPanMoved = true;
  if (!FPanMoved) return true;
  // Measured from the start of the pan rather than the previous move, so rounding errors do not
  // add up.
  ScrollBox->horizontalScrollBar()->setValue(ScrollValue(
      PanScroll(FPanStartScroll.x(), std::lround(FPanStartPointer.x()), std::lround(Pointer.x()))));
  ScrollBox->verticalScrollBar()->setValue(ScrollValue(
      PanScroll(FPanStartScroll.y(), std::lround(FPanStartPointer.y()), std::lround(Pointer.y()))));
  UpdateCursorPointAt(Pointer);
  return true;
}

bool TViewImageForm::PanRelease(const QMouseEvent& Event) {
  // During a pan the release of another button is swallowed without ending it; with no pan running
  // the event passes through.
  if (FPanButton == Qt::NoButton || Event.button() != FPanButton) return FPanButton != Qt::NoButton;
  FPanButton = Qt::NoButton;
  Image->setCursor(ToolCursor(ToolMode));
  // A middle click on the image that did not drag is still the zoom tool's "back to 1:1".
  const bool OnImage = Image->rect().contains(Image->mapFromGlobal(FPanStartPointer).toPoint());
  // PanPress swallowed the press, so the click is delivered here, to whichever tool is chosen. A
  // Space+left click without a drag does nothing.
  if (!FPanMoved && Event.button() == Qt::MiddleButton && OnImage) ImageMouseDown(Qt::MiddleButton);
  return true;
}

void TViewImageForm::UpdateCursorPointAt(QPointF Global) {
  const QPoint At = Image->mapFromGlobal(Global).toPoint();
  ImageMouseMove(At.x(), At.y());
}
