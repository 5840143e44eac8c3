// The image view window: one bitmap shown at a power-of-two zoom in a scrollable viewport, with
// a three-panel status bar, four mouse tools, file, clipboard, zoom and preview commands, and a
// selection event that tells the owner which image pixel the user picked.
//
// The window owns its bitmap (the picture of its image control). Other code borrows it through
// GetBitmap, may change it in place, and must then call RefreshView. Commands that can fail
// (reading or writing a file, a conversion, an image too large) show the error box and leave
// the window's image, name and state as they were.
//
// Image and scaled sizes are held in 32-bit fields, so bitmaps wider or higher than 65535
// pixels are shown at their real size; the scaled size is held to what a widget can take
// (QWIDGETSIZE_MAX).
#pragma once

#include <QMainWindow>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "DialogHooks.h"
#include "KavroGraph.h"
#include "TImageControl.h"
#include "ViewMath.h"
#include "ViewNavigation.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QStatusBar;
class QDragEnterEvent;
class QDropEvent;
class QMouseEvent;
class QWheelEvent;

class TViewImageForm : public QMainWindow {
  Q_OBJECT

 public:
  // Owner, when given, owns the window (it is destroyed with it) and keeps it above itself.
  explicit TViewImageForm(QWidget* Owner = nullptr);
  ~TViewImageForm() override;

  // The bitmap shown. Call RefreshView after changing it.
  TBitmap& GetBitmap() { return Image->Picture(); }
  // Re-reads the bitmap's size, re-scales, rewrites status panel 0 and the caption, repaints.
  void RefreshView();
  // Runs the open dialog and loads the chosen file; false when the user cancelled.
  bool OpenImage();
  // Loads a file into the bitmap and returns true. A missing file changes nothing; a file that
  // cannot be read throws EImageFileError, its message naming the file, and changes nothing. The
  // file is read first, then CloseImageQuery decides whether it replaces the image shown (false
  // when not).
  bool LoadImage(const std::string& Name);
  // Whether the image shown may be replaced or the program closed: a changed image asks whether
  // to save it (Yes runs Save As), then OnCloseImageQuery asks the owner. False when the user
  // cancelled a question or the save.
  bool CloseImageQuery();
  // Sets the zoom (a request outside kMinZoom..kMaxZoom is ignored), re-scales the picture and
  // scrolls to the fractions of the last mouse position over the image.
  void SetZoom(int32_t NewZoom);
  void UpdateImageInfo();
  // Scrolls so that image position (X, Y) (pixel centres at whole numbers) is in the middle of
  // the viewport, as far as the scroll bars reach.
  void CentreOn(double X, double Y);
  // Sizes the client area (below the menu bar) to the scaled image, within the screen.
  void FitWindowToImage();
  // The zoom at which the image fits the free part of the screen from where the window is,
  // menu bar, status bar and frame included (FittingZoom): what a newly opened or pasted
  // image starts at, whatever the zoom of the image before.
  int32_t ScreenFittingZoom() const;
  // Writes the window's settings (QSettings "KAVRO", group SettingsSection): its outer bounds
  // (Left, Top, Width, Height), its client size (ClientWidth, ClientHeight), zoom and folders.
  void SaveSettings();
  // Reads back what SaveSettings wrote: place and size (moved onto a screen when saved where no
  // screen now is), zoom, the Open and Save folders, and the recent files. False when the
  // settings hold nothing for this window (a first start); then nothing changes.
  bool RestoreSettings();
  // Whether the window found its settings when it was created.
  bool SettingsRestored = false;
  // The client width at which the menu bar and the status panels read in full.
  int32_t ReadableClientWidth() const;
  // Loads one of the recent files; a file that is gone is reported and taken off the list.
  void OpenRecentFile(const std::string& Name);
  // Takes a bitmap from the clipboard, as 24 bits per pixel; nothing when it holds no image.
  void PasteImage();
  void NewImageName();
  // Fires OnSelect with this window as the sender.
  virtual void DoSelect();

  // Event handlers, each run by its menu item (a checkable item has already changed its check
  // mark when its handler runs) or by the image control.
  void Open1Click();
  void SaveAs1Click();
  void Close1Click();
  void Copy1Click();
  void Paste1Click();
  // Asks for Otsu's global or Sauvola's local threshold and turns the bitmap into an 8-bit
  // raster of 0 (background, white) and 1 (line, black), the binary raster of Scan (BinaryRaster,
  // as findcp's --binarize makes it); the caption then shows it as changed. The first keeps the
  // image it replaces as Scan, and every later one starts from Scan again.
  void Binarize1Click();
  void Less1Click();
  void More1Click();
  void GotoZOOM1Click();
  void Zoom111Click();
  void FullWindowPreview1Click();
  void ImageInfo1Click();
  void Zoom1Click();
  void Length1Click();
  void Pointer1Click();
  void SelectRectangle1Click();
  void Stretch1Click();
  void AutoResize1Click();
  void ShowStatus1Click();
  void ResetWindow1Click();
  void About1Click();
  void ImageMouseMove(int X, int Y);
  void ImageMouseDown(Qt::MouseButton Button);

  // Components.
  QScrollArea* ScrollBox = nullptr;
  TImageControl* Image = nullptr;
  QStatusBar* StatusBar = nullptr;
  std::array<QLabel*, 3> StatusPanels{};
  // Beside the three panels, at the right: the zoom and its scale, kept current.
  QLabel* ZoomPanel = nullptr;
  QMenuBar* MainMenu = nullptr;
  QMenu* File1 = nullptr;
  QAction* Open1 = nullptr;
  QAction* SaveAs1 = nullptr;
  QAction* Close1 = nullptr;
  QMenu* RecentFiles1 = nullptr;
  QMenu* Edit1 = nullptr;
  QAction* Copy1 = nullptr;
  QAction* Paste1 = nullptr;
  QAction* N5 = nullptr;
  QAction* Binarize1 = nullptr;
  QMenu* View1 = nullptr;
  QAction* Less1 = nullptr;
  QAction* More1 = nullptr;
  QAction* GotoZOOM1 = nullptr;
  QAction* Zoom111 = nullptr;
  QAction* N1 = nullptr;
  QAction* FullWindowPreview1 = nullptr;
  QAction* N2 = nullptr;
  QAction* ImageInfo1 = nullptr;
  QMenu* Tools1 = nullptr;
  QActionGroup* ToolGroup = nullptr;
  QAction* Zoom1 = nullptr;
  QAction* Length1 = nullptr;
  QAction* Pointer1 = nullptr;
  QAction* SelectRectangle1 = nullptr;
  QMenu* Window1 = nullptr;
  QAction* Stretch1 = nullptr;
  QAction* AutoResize1 = nullptr;
  QAction* N3 = nullptr;
  QAction* ShowStatus1 = nullptr;
  QAction* N4 = nullptr;
  QAction* ResetWindow1 = nullptr;
  QMenu* Help1 = nullptr;
  QAction* About1 = nullptr;

  // The dialogs and message boxes this window opens.
  TDialogHooks Dialogs = DefaultDialogHooks();

  // Fields.
  std::function<void(TViewImageForm* Sender)> OnSelect;
  // Asked before the image is replaced by another (opened, recent, dropped or pasted) and by
  // CloseImageQuery; false keeps the image. After a new image is shown, OnNewImage runs.
  std::function<bool()> OnCloseImageQuery;
  std::function<void()> OnNewImage;
  bool AutoResize = true;
  int32_t ScaledWidth = 0;
  int32_t ScaledHeight = 0;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  std::string FileName;
  // The bitmap was changed in the window (binarised) since it was loaded or pasted.
  bool ImageChanged = false;
  // The image as the file FileName holds it, kept beside the binary raster Binarize... put in the
  // bitmap: what the grid labelling places crossings on, and what a VRT describes that file by.
  // Save As of the binary raster to another file keeps it (FileName still holds the scan the
  // points are placed on); saved over FileName itself, the file holds the binary image from then
  // on, and the bitmap becomes that image as the file gives it back. Null while the bitmap is the
  // file's image: as loaded or pasted.
  std::shared_ptr<const TBitmap> Scan;
  int32_t ZoomRatio = 0;
  int32_t NextImageNumber = 1;
  TToolMode ToolMode = TToolMode::tmZoom;
  TPoint SelectedPoint;
  QString SettingsSection;
  TPoint CursorPoint;
  TLineLengthMeeter LineMeter;
  TJpegPixelFormat JpegPixelFormat = TJpegPixelFormat::jf24Bit;
  bool JpegGrayscale = false;
  // The folder the open dialog starts in: the last opened image's, else the saved one.
  std::string OpenDir;
  // What the save dialog keeps between runs: its file name and its initial folder.
  std::string SaveDialogFileName;
  std::string SaveDialogInitialDir;
  // The last images opened in this window, newest first, at most kMaxRecentFiles.
  std::vector<std::string> RecentFiles;
  // Whether FitWindowToImage keeps the client area at least ReadableClientWidth wide (else it
  // makes it as narrow as the scaled image).
  bool KeepReadableWidth = false;

 protected:
  // Ctrl+wheel zoom, and panning by dragging with the middle button (or the left one while
  // Space is held), for the image control and the viewport around it.
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  // Dropping an image file on the window opens it, as Open does.
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void CreateMenus();
  void CreateStatusBar();
  // Zooms by the whole steps of a Ctrl+wheel event, keeping the image point under the cursor.
  void WheelZoom(const QWheelEvent& Event);
  // Starts, continues and ends a drag of the image; each returns whether it used the event.
  bool PanPress(const QMouseEvent& Event);
  bool PanMove(const QMouseEvent& Event);
  bool PanRelease(const QMouseEvent& Event);
  // Shows the image pixel under the pointer at Global after the image moved under it.
  void UpdateCursorPointAt(QPointF Global);
  void FormCreate();
  void FormDestroy();
  void ChooseTool(TToolMode Mode);
  // Shows a bitmap that replaced the image: at ScreenFittingZoom, then as UpdateImageInfo.
  void ShowNewImage();
  void SetStatusPanel(int Panel, const std::string& Text);
  // Puts Name first in the recent files, in the menu and in the settings.
  void RememberRecentFile(const std::string& Name);
  void StoreRecentFiles();
  void RebuildRecentFilesMenu();

  TWheelAccumulator FZoomWheel;
  bool FSpaceHeld = false;
  // The drag in progress: its button (NoButton when none), where it started, whether it moved.
  Qt::MouseButton FPanButton = Qt::NoButton;
  QPointF FPanStartPointer;
  QPoint FPanStartScroll;
  bool FPanMoved = false;
};
