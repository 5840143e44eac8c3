/*
 * Shows the bitmap at a zoom level and keeps window, scroll bars, caption and status panels in
 * step with it. A new image enters through ShowNewImage, which picks a level that fits the screen,
 * and changed pixels through RefreshView; both pass through UpdateImageInfo, which rereads the
 * bitmap and applies the level with SetZoom. SetZoom derives ScaledWidth and ScaledHeight from
 * ZoomRatio, and FitWindowToImage relies on these being up to date. Stretching leaves ZoomRatio
 * alone, so the earlier zoom can be restored.
 */
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <algorithm>
#include <climits>

#include "FullScrPreviewUnit.h"
#include "PixelFormatNames.h"
#include "ViewImageShared.h"
#include "ViewImageUnit.h"
#include "ViewTexts.h"
#include "WaitCursor.h"

namespace {

// Qt widgets cannot exceed QWIDGETSIZE_MAX (16777215), so a scaled width of 32000000 is cut to
// that before it is narrowed to 32 bits.
int32_t WidgetSize(int64_t Size) {
  return static_cast<int32_t>(std::min<int64_t>(Size, QWIDGETSIZE_MAX));
}

}  // namespace

int ScrollValue(int64_t Position) {
  return static_cast<int>(std::clamp<int64_t>(Position, INT_MIN, INT_MAX));
}

// ---------------------------------------------------------------------------------------------
// Showing the image

void TViewImageForm::SetStatusPanel(int Panel, const std::string& Text) {
  // Panel indexes StatusPanels unchecked. Panel 0 holds the image size and format, 1 the cursor
  // position, 2 the tool or its last result.
  QLabel* Label = StatusPanels[static_cast<size_t>(Panel)];
  Label->setText(ToQt(Text));
  Label->setToolTip(Label->text());
}

int32_t TViewImageForm::ReadableClientWidth() const {
  return std::max(MainMenu->sizeHint().width(), StatusBar->sizeHint().width());
}

void TViewImageForm::SetZoom(int32_t NewZoom) {
  TWaitCursor Wait;
  // The cursor's place as a share of the image does not depend on the zoom, so the same share can
  // be scrolled to at the new size.
  const double Fx = SafeRatio(CursorPoint.X, ImageWidth);
  const double Fy = SafeRatio(CursorPoint.Y, ImageHeight);
  ZoomRatio = NextZoomRatio(ZoomRatio, NewZoom);
  ZoomPanel->setText(ToQt(FormatZoomLevel(ZoomRatio)));
  // With an empty bitmap the new level is still stored and shown, but no size changes.
  if (!GetBitmap().Empty()) {
    ScaledWidth = WidgetSize(ScaledSize(ImageWidth, ZoomRatio));
    ScaledHeight = WidgetSize(ScaledSize(ImageHeight, ZoomRatio));
    if (AutoResize) FitWindowToImage();
    Stretch1->setChecked(false);
    // Must come before the resize: while the scroll area is resizable it sets the image's size
    // itself.
    ScrollBox->setWidgetResizable(false);
    Image->resize(ScaledWidth, ScaledHeight);
  }
  // A scroll bar clamps its value to its current range, so the scrolling has to follow the resize
  // that sets the range.
  ScrollBox->horizontalScrollBar()->setValue(ScrollValue(ScrollPosition(ScaledWidth, Fx)));
  ScrollBox->verticalScrollBar()->setValue(ScrollValue(ScrollPosition(ScaledHeight, Fy)));
}

void TViewImageForm::CentreOn(double X, double Y) {
  const QSize Viewport = ScrollBox->viewport()->size();
  // Uses the control's real width rather than ScaledWidth, which does not apply while the image is
  // stretched.
  ScrollBox->horizontalScrollBar()->setValue(
      ScrollValue(CentredScrollPosition(X, ImageWidth, Image->width(), Viewport.width())));
  ScrollBox->verticalScrollBar()->setValue(
      ScrollValue(CentredScrollPosition(Y, ImageHeight, Image->height(), Viewport.height())));
}

void TViewImageForm::FitWindowToImage() {
  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  const QRect Outer = frameGeometry();
  // isHidden, unlike isVisible, does not count a bar as hidden merely because the window has not
  // been shown yet.
  const int64_t Bars = StatusBar->isHidden() ? 0 : StatusBar->height();
  const int64_t Narrowest = KeepReadableWidth ? ReadableClientWidth() : 0;
  const int ClientWidth = static_cast<int>(
      std::max(Narrowest, FitClientWidth(Screen.width(), Outer.left(), ScaledWidth)));
  const int ClientHeight = static_cast<int>(
      std::max<int64_t>(0, FitClientHeight(Screen.height(), Outer.top(), ScaledHeight, Bars)));
  // The client area lies below the menu bar, which Qt places inside the window.
  const int MenuHeight = std::max(0, MainMenu->heightForWidth(ClientWidth));
  // The menu height was taken for the final width, since a narrow menu bar can wrap onto more
  // rows.
  resize(ClientWidth, MenuHeight + ClientHeight);
}

int32_t TViewImageForm::ScreenFittingZoom() const {
  const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect Free = Screen->availableGeometry();
  const QRect Outer = frameGeometry();
  // What the window adds round the image: its frame, menu bar and status bar.
  const int AroundWidth = Outer.width() - width();
  const int AroundHeight = Outer.height() - height() + MainMenu->sizeHint().height() +
                           (StatusBar->isHidden() ? 0 : StatusBar->height());
  // QRect::right() is the last pixel inside, hence the + 1. With a free area of 0 to 1919, the
  // window at 100 and 16 pixels of frame, 1919 + 1 - 100 - 16 = 1804 pixels remain for the image.
  return FittingZoom(ImageWidth, ImageHeight,
                     Free.right() + 1 - std::max(Outer.left(), Free.left()) - AroundWidth,
                     Free.bottom() + 1 - std::max(Outer.top(), Free.top()) - AroundHeight);
}

void TViewImageForm::ShowNewImage() {
  ImageWidth = GetBitmap().Width();
  ImageHeight = GetBitmap().Height();
  // Reads ImageWidth and ImageHeight, so both must already be those of the new bitmap.
  ZoomRatio = ScreenFittingZoom();
  UpdateImageInfo();
}

void TViewImageForm::UpdateImageInfo() {
  const TBitmap& Bitmap = GetBitmap();
  ImageWidth = Bitmap.Width();
  ImageHeight = Bitmap.Height();
  Image->ReloadPicture();
  SetZoom(ZoomRatio);
  SetStatusPanel(
      0, FormatImageSize(ImageWidth, ImageHeight, PixelFormatShortName(Bitmap.PixelFormat())));
  setWindowTitle(ToQt(FormatCaption(FileName, ImageChanged)));
}

void TViewImageForm::RefreshView() {
  UpdateImageInfo();
  // Resizing to an unchanged size paints nothing, so new pixels at the same zoom need this
  // explicit repaint.
  Image->update();
}

void TViewImageForm::Stretch1Click() {
  if (Stretch1->isChecked()) {
    ScrollBox->setWidgetResizable(true);
    Image->update();
    return;
  }
  ScrollBox->setWidgetResizable(false);
  SetZoom(ZoomRatio);
}

void TViewImageForm::AutoResize1Click() {
  AutoResize = AutoResize1->isChecked();
  if (AutoResize) FitWindowToImage();
}

void TViewImageForm::ShowStatus1Click() {
  StatusBar->setVisible(ShowStatus1->isChecked());
}

// ---------------------------------------------------------------------------------------------
// View and Window menu commands

void TViewImageForm::Less1Click() {
  SetZoom(ZoomRatio - 1);
}
void TViewImageForm::More1Click() {
  SetZoom(ZoomRatio + 1);
}
void TViewImageForm::Zoom111Click() {
  SetZoom(0);
}

void TViewImageForm::GotoZOOM1Click() {
  const std::optional<QString> Text =
      Dialogs.GetText(this, QString::fromLatin1(kGotoZoomTitle), ToQt(GotoZoomPrompt()));
  if (!Text) return;
  RunCommand(this, Dialogs, [this, &Text] { SetZoom(StrToInt(Text->toStdString())); });
}

void TViewImageForm::FullWindowPreview1Click() {
  RunCommand(this, Dialogs, [this] {
    TPreviewForm Preview(this);
    Preview.Dialogs = Dialogs;
    Preview.ShowPreview(GetBitmap());
  });
}

void TViewImageForm::ImageInfo1Click() {
  const TBitmap& Bitmap = GetBitmap();
  if (Bitmap.Empty()) return;
  Dialogs.Information(this, ToQt(FormatImageInfo(FileName, ImageWidth, ImageHeight,
                                                 PixelFormatLongName(Bitmap.PixelFormat()))));
}

void TViewImageForm::ResetWindow1Click() {
  RefreshView();
}
