// The main window: a tool bar with "Open Image" and "Find Control Point", the options of the
// control-point search in its "Find" menu, and a one-line status bar. It creates and owns the
// source view, in which the user opens an image and picks a point, and the work view, which
// receives the 50 by 50 region around each pick and is processed in place by
// "Find Control Point". Every control point found is also added to the control-points window,
// which shows the first one found and is reached through the "Find" menu; closing the program
// with unsaved points there asks whether to save them.
#pragma once

#include <QMainWindow>
#include <QString>
#include <optional>
#include <string>

#include "Bitmap.h"
#include "ControlPointsUnit.h"
#include "DialogHooks.h"
#include "ViewImageUnit.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QToolButton;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* Parent = nullptr);

  // The dialogs and message boxes of this window and of both views.
  void SetDialogs(const TDialogHooks& Hooks);
  // Loads a file named on the command line into the source view; a missing or unreadable file
  // is reported in the error box.
  void OpenStartImage(const QString& Path);
  // The text of the status bar.
  QString StatusText() const;

  // Event handlers. The options are checkable items: the menu has already changed an item's
  // check mark when its handler runs, and "Crossing" and "Any Intersections" form a group in
  // which at most one is checked (clicking the checked one clears it).
  void FormCreate();
  void SourceViewSelect(TViewImageForm* Sender);
  void Open1Click();
  void Exit1Click();
  void Interpixel1Click();
  void FindControlPointClick();
  void About1Click();
  // "Window" menu: shows and raises a view, also one the user closed.
  void SourceView1Click();
  void WorkView1Click();
  void ControlPoints1Click();

  // Components.
  QWidget* ControlBar1 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* StatusLabel = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  QMenu* File1 = nullptr;
  QAction* Open1 = nullptr;
  QAction* N1 = nullptr;
  QAction* Exit1 = nullptr;
  QMenu* Find1 = nullptr;
  QAction* Interpixel1 = nullptr;
  QAction* N2 = nullptr;
  QAction* Pruning1 = nullptr;
  QAction* N3 = nullptr;
  QMenu* PointType1 = nullptr;
  QActionGroup* PointTypeGroup = nullptr;
  QAction* Crossing1 = nullptr;
  QAction* AnyIntersections1 = nullptr;
  QAction* FindPoint1 = nullptr;
  QMenu* Window1 = nullptr;
  QAction* SourceView1 = nullptr;
  QAction* WorkView1 = nullptr;
  QAction* ControlPointsWindow1 = nullptr;
  QAction* N4 = nullptr;
  QAction* ControlPoints1 = nullptr;
  QMenu* Help1 = nullptr;
  QAction* About1 = nullptr;
  QToolButton* ToolButton1 = nullptr;
  QToolButton* ToolButton2 = nullptr;

  TDialogHooks Dialogs = DefaultDialogHooks();

  // Fields.
  TPoint RegionOrigin;
  TPoint ControlPoint;
  // The source pixel of the last pick in the source view; every Find processes a fresh copy of
  // the region around it. Empty before the first pick.
  std::optional<TPoint> LastPick;
  TViewImageForm* SourceView = nullptr;
  TViewImageForm* WorkView = nullptr;
  TControlPointsForm* ControlPointsForm = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void CreateMenus();
  void CreateToolBar();
  void SetStatusText(const std::string& Text);
  void MarkControlPoint(TPoint P);
  void AddControlPoint(TPoint P);
  void ShowControlPointMarkers();
  void SelectControlPoint(const TControlPoint& Point);
};
