// The full-screen preview: a borderless window over the whole screen that shows a copy of one
// bitmap, scaled with its aspect kept and centred, on a background of a chosen colour. On a
// screen at least as wide as high the whole picture fits, with bands of the background on two
// sides; on a screen higher than wide the picture covers the screen and is cut off at two edges
// (PreviewPlacement says why). A left click, a key that types a character, or "Close" in its
// pop-up menu closes it.
#pragma once

#include <QColor>
#include <QDialog>
#include <QWidget>

#include "Bitmap.h"
#include "BitmapImage.h"
#include "DialogHooks.h"
#include "ReducedView.h"

class QAction;
class QKeyEvent;
class QMenu;

// The picture: draws its own copy of the bitmap stretched to the control's size; reduced from
// its pyramid when smaller, so that thin lines stay visible.
class TPreviewImage : public QWidget {
  Q_OBJECT

 public:
  explicit TPreviewImage(QWidget* Parent = nullptr);

  const TBitmap& Picture() const { return FPicture; }
  void SetPicture(const TBitmap& Bitmap);
  void ClearPicture();

 signals:
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  TBitmap FPicture;
  TBitmapImage FDisplay;
  TReducedView FReduced{this};
};

class TPreviewForm : public QDialog {
  Q_OBJECT

 public:
  explicit TPreviewForm(QWidget* Owner = nullptr);

  // Shows a copy of Bitmap full screen, modally; returns when the window has been closed.
  // An empty bitmap returns at once without showing anything. Bitmap is not changed.
  void ShowPreview(const TBitmap& Bitmap);
  // Places and sizes the picture for the primary screen by PreviewPlacement; on a portrait
  // screen the picture's bounds pass the screen's edges.
  void ResizeImageToScreen();

  QColor Color() const;
  void SetColor(const QColor& Color);

  void ImageClick();
  void FormClick();
  void FormKeyPress(QKeyEvent* Event);
  void Close1Click();
  void BackGroundColor1Click();
  void FormClose();

  TPreviewImage* Image = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* BackGroundColor1 = nullptr;
  QAction* Close1 = nullptr;
  // The colour dialog and any other box this window opens.
  TDialogHooks Dialogs = DefaultDialogHooks();

 protected:
  bool event(QEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
};
