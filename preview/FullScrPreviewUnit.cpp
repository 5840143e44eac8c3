/*
 * Shows one bitmap full screen in a modal dialog and closes it on a click, a typed character or a
 * menu choice. ShowPreview hands the bitmap to the child picture widget first, because placing
 * that widget reads the size back from it, and then blocks in exec. The ways of closing all lead
 * through close() to closeEvent, which empties the picture before the dialog ends. The background
 * colour lives in the form's palette, so it outlasts a closing.
 */
#include "FullScrPreviewUnit.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "ViewMath.h"

// ---------------------------------------------------------------------------------------------
// TPreviewImage

TPreviewImage::TPreviewImage(QWidget* Parent) : QWidget(Parent) {}

// The display image is rebuilt from the new copy, so the copy comes first. Invalidating the
// reduced view keeps the next paint from using the previous picture.
void TPreviewImage::SetPicture(const TBitmap& Bitmap) {
  FPicture.Assign(Bitmap);
  FDisplay.Rebuild(FPicture);
  FReduced.Invalidate();
  update();
}

void TPreviewImage::ClearPicture() {
  FPicture = TBitmap();
  FDisplay.Rebuild(FPicture);
  FReduced.Invalidate();
  update();
}

void TPreviewImage::paintEvent(QPaintEvent* Event) {
  QPainter Painter(this);
  // Draw returns false when it has not painted the picture; the full display image is then
  // stretched instead.
  if (!FReduced.Draw(Painter, FPicture, size(), Event->rect()))
    DrawScaledImage(Painter, FDisplay.Image(), size(), Event->rect());
}

// A press that is dragged off the picture before release does not count as a click. The event
// stays accepted, so Qt does not pass it on to the form as a second click.
void TPreviewImage::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
    emit Clicked();
}

// ---------------------------------------------------------------------------------------------
// TPreviewForm

TPreviewForm::TPreviewForm(QWidget* Owner) : QDialog(Owner, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(QStringLiteral("PreviewForm"));
  setAutoFillBackground(true);
  SetColor(Qt::black);

  Image = new TPreviewImage(this);
  connect(Image, &TPreviewImage::Clicked, this, &TPreviewForm::ImageClick);

  PopupMenu1 = new QMenu(this);
  BackGroundColor1 = PopupMenu1->addAction(QStringLiteral("BackGround Color"));
  Close1 = PopupMenu1->addAction(QStringLiteral("Close"));
  connect(BackGroundColor1, &QAction::triggered, this, &TPreviewForm::BackGroundColor1Click);
  connect(Close1, &QAction::triggered, this, &TPreviewForm::Close1Click);
}

QColor TPreviewForm::Color() const {
  return palette().color(QPalette::Window);
}

void TPreviewForm::SetColor(const QColor& Color) {
  QPalette Background = palette();
  Background.setColor(QPalette::Window, Color);
  setPalette(Background);
}

void TPreviewForm::ShowPreview(const TBitmap& Bitmap) {
  if (Bitmap.Empty()) return;
  Image->SetPicture(Bitmap);
  ResizeImageToScreen();
  // Full screen rather than maximised: the window covers exactly the screen the picture was
  // placed for, panels included.
  setGeometry(QGuiApplication::primaryScreen()->geometry());
  // Qt fills the screen the window is on, so the geometry must be set before this.
  setWindowState(Qt::WindowFullScreen);
  exec();
}

void TPreviewForm::ResizeImageToScreen() {
  const TBitmap& Picture = Image->Picture();
  if (Picture.Empty()) return;
  const QSize Screen = QGuiApplication::primaryScreen()->size();
  const TRect64 P =
      PreviewPlacement(Picture.Width(), Picture.Height(), Screen.width(), Screen.height());
  // Placement is in 64 bits, while Qt limits widget sizes to 16777215: a width of 20000000 becomes
  // 16777215. The lower bound is negative because Left and Top may lie off the screen.
  const auto Fit = [](int64_t V) {
    return static_cast<int>(std::clamp<int64_t>(V, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  };
  Image->setGeometry(Fit(P.Left), Fit(P.Top), Fit(P.Width), Fit(P.Height));
}

void TPreviewForm::ImageClick() {
  close();
}
void TPreviewForm::FormClick() {
  close();
}
void TPreviewForm::Close1Click() {
  close();
}

void TPreviewForm::FormKeyPress(QKeyEvent* Event) {
  // Only keys that type a character close the window; which one does not matter.
  if (!Event->text().isEmpty()) close();
}

void TPreviewForm::BackGroundColor1Click() {
  // No value means no colour was chosen, and the present one stays.
  const std::optional<QColor> Chosen = Dialogs.GetColor(this, Color());
  if (Chosen) SetColor(*Chosen);
}

void TPreviewForm::FormClose() {
  Image->ClearPicture();
}

bool TPreviewForm::event(QEvent* Event) {
  // Every key goes to FormKeyPress, Tab and Escape included, before the dialog's own handling.
  if (Event->type() == QEvent::KeyPress) {
    FormKeyPress(static_cast<QKeyEvent*>(Event));
    // Returning true keeps QDialog from acting on Enter or Escape itself; a key without text, such
    // as Shift, does nothing.
    return true;
  }
  return QDialog::event(Event);
}

void TPreviewForm::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) FormClick();
}

void TPreviewForm::contextMenuEvent(QContextMenuEvent* Event) {
  // popup returns at once; the choice arrives later through the triggered signals.
  PopupMenu1->popup(Event->globalPos());
}

void TPreviewForm::closeEvent(QCloseEvent* Event) {
  FormClose();
  QDialog::closeEvent(Event);
}
