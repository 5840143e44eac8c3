// The main window: a tool bar with "Open Image" and "Find Control Point", the options of the
// control-point search in its "Find" menu, and a one-line status bar. It creates and owns the
// source view, in which the user opens an image and picks a point, and the work view, which
// receives the 50 by 50 region around each pick and is processed in place by
// "Find Control Point". Every control point found is also added to the control-points window,
// which shows the first one found and is reached through the "Find" menu; a point already there
// is selected instead. The table belongs to the source image: opening another image or closing
// the program with unsaved points asks whether to save them, and a new image starts a new table.
// "Grid..." labels every crossing of the sheet's printed grid from the points of the table that
// have map coordinates (Unit1Grid.cpp).
// On a first start (no placements in the settings) the windows are placed where none hides
// another, on the screen's free area: the source view below the main window, the work view and
// the control-points window beside the source view, moved again when an image enlarges it.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "BackgroundRun.h"
#include "Bitmap.h"
#include "ControlPointProcess.h"
#include "ControlPointsUnit.h"
#include "DialogHooks.h"
#include "GridLabeller.h"
#include "ViewImageUnit.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressDialog;
class QStatusBar;
class QToolBar;
class QToolButton;
class TGridForm;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* Parent = nullptr);

  // The dialogs and message boxes of this window and of both views.
  void SetDialogs(const TDialogHooks& Hooks);
  // Loads a file named on the command line into the source view; a missing or unreadable file
  // is reported in the error box.
  void OpenStartImage(const QString& Path);
  // Picks P in the source view and runs Find, as the pointer tool and the Find button do.
  void FindControlPointNear(TPoint P);
  // Offers the control points a crash or a kill left unsaved (see RecoveryFile.h), with their
  // image, and restores them when the user accepts; declined, they are removed.
  void OfferRecovery();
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
  // Writes the "Sub-pixel" option to the settings, which restore it at the next start.
  void Subpixel1Click();
  void FindControlPointClick();
  // Runs the whole-image run on the source image with the options of the Find menu (with
  // "Sub-pixel", one point per crossing at its refined position), on a thread of its own,
  // behind a progress dialog whose Cancel stops it. When it is through, the junctions are shown
  // as marks over the source view (its pixels are not changed) and the status bar gives their
  // number; an unbinarised gray image that gave none gets Find's hint to binarise it. Ignored
  // while a search is running.
  void FindAllJunctions1Click();
  // Removes the junction marks from the source view and their count from the status bar.
  void ClearJunctions1Click();
  // True from FindAllJunctions1Click until its result (or cancellation) has been taken over.
  bool FindingJunctions() const { return FJunctionRun.Running(); }
  // The progress dialog of a running junction search, else null.
  QProgressDialog* JunctionProgress() const { return FJunctionRun.Dialog(); }
  // Labels the grid of the source image from the table's enabled points with map coordinates
  // (GridLabelsOf; the item is enabled while there are two or more). Asks for the step, CRS and
  // transform (TGridForm, opened with the last ones and the table's CRS when it has one), then
  // runs LabelGridCrossings with the options of the Find menu (on a binarised image, beside the
  // scan the source view kept) on a thread of its own, behind a progress dialog whose Cancel
  // stops it. When it is through it asks whether the crossings replace the points in the table
  // (Yes) or join them (No; AddGridCrossings); Cancel, a refused label or another error (shown in
  // the error box, with Find's hint to binarise an unbinarised gray image) leaves the table as it
  // was. The status bar ends with the labelling's summary. Ignored while a search or a labelling
  // is running.
  void Grid1Click();
  // True from Grid1Click until its result (or cancellation) has been taken over.
  bool LabellingGrid() const { return FGridRun.Running(); }
  // The progress dialog of a running grid labelling, else null.
  QProgressDialog* GridProgress() const { return FGridRun.Dialog(); }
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
  QAction* Subpixel1 = nullptr;
  QAction* FindPoint1 = nullptr;
  QMenu* Window1 = nullptr;
  QAction* SourceView1 = nullptr;
  QAction* WorkView1 = nullptr;
  QAction* ControlPointsWindow1 = nullptr;
  QAction* N4 = nullptr;
  QAction* ControlPoints1 = nullptr;
  QAction* N5 = nullptr;
  QAction* FindAllJunctions1 = nullptr;
  QAction* ClearJunctions1 = nullptr;
  QAction* N6 = nullptr;
  QAction* Grid1 = nullptr;
  QMenu* Help1 = nullptr;
  QAction* About1 = nullptr;
  QToolButton* ToolButton1 = nullptr;
  QToolButton* ToolButton2 = nullptr;

  TDialogHooks Dialogs = DefaultDialogHooks();
  // Shows the grid dialog and tells whether it was confirmed: its own exec() unless a test puts
  // in a function that fills its fields and presses a button.
  std::function<bool(TGridForm& Dialog)> ExecGridDialog;

  // Fields.
  TPoint RegionOrigin;
  TPoint ControlPoint;
  // The source pixel of the last pick in the source view; every Find processes a fresh copy of
  // the region around it. Empty before the first pick.
  std::optional<TPoint> LastPick;
  // The refined position of the last control point found with "Sub-pixel" on; nothing when it
  // was found with the option off. Like ControlPoint, kept when a run finds nothing.
  std::optional<TRefinedPoint> LastRefined;
  TViewImageForm* SourceView = nullptr;
  TViewImageForm* WorkView = nullptr;
  TControlPointsForm* ControlPointsForm = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void CreateMenus();
  void CreateToolBar();
  // The processing options as the Find menu sets them.
  TProcessOptions MenuOptions() const;
  void SetStatusText(const std::string& Text);
  void MarkControlPoint(TPoint P, const std::optional<TRefinedPoint>& Refined);
  void AddControlPoint(TPoint P, const std::optional<TRefinedPoint>& Refined);
  void ShowControlPointMarkers();
  void SelectControlPoint(const TTablePoint& Point);
  // A new image in the source view: the pick, the work region and the control points of the
  // last one go, and points saved beside the image (same name, .points) are offered.
  void NewSourceImage();
  // Writes the unsaved control points to the recovery files, or removes those when everything
  // is saved.
  void KeepRecovery();
  // Shows the control-points window, the first time beside the source and work views unless
  // the settings placed it.
  void ShowControlPoints();
  // On a first start, moves the work view and the control-points window off the source view
  // after an image has sized it.
  void ArrangeBesideSourceView();

  // Shows the outcome of a junction search: the marks and their count, or what stopped it.
  void TakeJunctions(const TRunOutcome<TImageJunctions>& Outcome);
  // Offers the crossings of a grid labelling to the table, or shows what stopped it.
  void TakeGrid(const TRunOutcome<TGridLabelling>& Outcome);
  // Enables "Grid..." while the table holds two or more labels.
  void UpdateGridItem();

  // Set while a recovered table's image is opened, which offers no points of its own.
  bool FRestoring = false;
  // The views had no placement in the settings: the program places the windows.
  bool FArranging = false;
  // The control-points window has its place: from the settings, or beside the views.
  bool FControlPointsPlaced = false;
  // The step, CRS and transform of the last grid labelling, offered by the next.
  TGridInput FLastGrid;
  // The junction search and the grid labelling; one still running when the window goes is
  // cancelled and waited for.
  TBackgroundRun FJunctionRun{this};
  TBackgroundRun FGridRun{this};
};
