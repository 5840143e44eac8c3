// The control-points window: the table of the control points found on the source image, with
// the map coordinates the user types in, the transform fitted to them and each point's
// residual, and the files the points are kept in.
//
// Above the table stand the transform (a choice of six), the CRS (a line of text) and the RMS
// error of the fit, or the reason there is none; below it the fitted transform's parameters
// (its formula in their tool tip). Everything is refitted as soon as a point, a map
// coordinate, an enabled flag, the transform or the CRS changes. The columns fit their
// contents (pixel positions to a hundredth, residuals to a thousandth of a pixel, never "-0")
// and the window opens wide enough to show them all. Map X and Map Y are edited
// in place (Enter moves to the row below); the enabled flag is a check box; Delete removes the
// selected rows. A point keeps the map coordinates only when both are numbers; a half-typed pair
// stays in the table's cells until its other half is entered.
//
// The window knows nothing of the views: it tells its owner through OnSelectPoint and
// OnPointsChanged, and asks it for the source image through SourceImage (for the VRT and the
// world file). File errors are shown in the error box with the file's name; the table is then
// unchanged. The first save of a table proposes the image's name with the file's extension,
// beside the image, unless that folder cannot be written or holds the program's own files (the
// samples): then in the user's documents folder, or home.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "Bitmap.h"
#include "ControlPointTable.h"
#include "DialogHooks.h"
#include "GeoTransform.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;
class QTableWidgetItem;

// The source image as the owner knows it: its file name (empty for a pasted image) and bitmap.
struct TSourceImage {
  std::string FileName;
  const TBitmap* Bitmap = nullptr;
};

// Two positions nearer than this (in pixels) are the same control point.
inline constexpr double kSamePointDistance = 1.0;

class TControlPointsForm : public QMainWindow {
  Q_OBJECT

 public:
  // The columns of the table, left to right.
  enum TColumn {
    colNumber,
    colPixelX,
    colPixelY,
    colMapX,
    colMapY,
    colEnabled,
    colDx,
    colDy,
    colResidual,
    colCount
  };

  // Owner, when given, owns the window and keeps it above itself. The placement is read from
  // the settings (group "ControlPointsForm", as WindowSettings.h describes) when they hold one,
  // and written back on destruction.
  explicit TControlPointsForm(QWidget* Owner = nullptr);
  ~TControlPointsForm() override;

  const TControlPointTable& Table() const { return FTable; }
  const TFitResult& Fit() const { return FFit; }
  // True when the table changed since it was last opened or saved.
  bool Modified() const { return FModified; }

  // Adds a point found at Pixel (no map coordinates yet) as the last row.
  void AddPoint(TPointF Pixel);
  // The row of the point less than kSamePointDistance from Pixel, if there is one.
  std::optional<size_t> FindPoint(TPointF Pixel) const;
  // Selects the row Index alone, as a click on it does.
  void SelectPoint(size_t Index);
  // Replaces the table by Table, as not yet saved anywhere.
  void RestoreTable(TControlPointTable Table);
  // Replaces the table by Table, an edit of it (points added or replaced by a command): changed
  // since it was saved, and saved to the same points file.
  void ReplaceTable(TControlPointTable Table);
  // Starts an empty table for a new image, not yet saved anywhere and with nothing to save;
  // the transform and the CRS stay.
  void NewTable();
  // Replaces the table by the file's (.points or .csv by extension); throws the reader's
  // error and keeps the table when the file cannot be read.
  void LoadPoints(const std::string& FileName);
  // Writes the table to FileName by its extension (WriteControlPoints: .points, .csv, or .vrt
  // referring to the source image); throws on failure.
  void SavePoints(const std::string& FileName);
  // Asks whether to save unsaved points: true when the program may close (saved, discarded or
  // nothing to save), false when the user cancelled or the save failed or was cancelled.
  bool CloseQuery();
  // Writes the placement and the dialog folders to the settings.
  void SaveSettings();

  // Menu commands.
  void Open1Click();
  void Save1Click();
  void SaveAs1Click();
  void SaveVrt1Click();
  void SaveWorldFile1Click();
  void Close1Click();
  void Delete1Click();

  // Components.
  QComboBox* TransformBox = nullptr;
  QLineEdit* CrsEdit = nullptr;
  QLabel* RmsLabel = nullptr;
  QTableWidget* PointGrid = nullptr;
  QLabel* ParametersLabel = nullptr;
  QMenu* File1 = nullptr;
  QAction* Open1 = nullptr;
  QAction* Save1 = nullptr;
  QAction* SaveAs1 = nullptr;
  QAction* SaveVrt1 = nullptr;
  QAction* SaveWorldFile1 = nullptr;
  QAction* Close1 = nullptr;
  QMenu* Edit1 = nullptr;
  QAction* Delete1 = nullptr;

  TDialogHooks Dialogs = DefaultDialogHooks();
  // Called with the point of the selected row when exactly one row is selected.
  std::function<void(const TTablePoint& Point)> OnSelectPoint;
  // After every change of the points (added, removed, loaded).
  std::function<void()> OnPointsChanged;
  // After every change of the table (points, map coordinates, flags, transform, CRS) and after
  // it was saved, loaded or started anew: whenever Modified may have changed.
  std::function<void()> OnTableChanged;
  std::function<TSourceImage()> SourceImage;

  // The points file last opened or saved; empty before.
  std::string PointsFileName;
  // The folders the open and save dialogs start in.
  std::string OpenDir;
  std::string SaveDir;

 private:
  void CreateMenus();
  void CreateWidgets();
  // Rebuilds every row from the table, then refits.
  void ShowTable();
  // Refits and rewrites the residual columns and the RMS line; marks the table changed.
  void TableChanged();
  void ShowFit();
  void ShowParameters();
  // The client width at which every column shows its widest expected text.
  int FirstClientWidth() const;
  void GridItemChanged(QTableWidgetItem* Item);
  void GridSelectionChanged();
  void StoreMap(int Row);
  void WriteFile(const QStringList& Filters, const QString& Suffix, const std::string& ProposedName,
                 const std::function<void(const std::string&)>& Write);
  // The source image's name with Extension in place of its own; empty without a file name.
  std::string ProposedName(const char* Extension) const;
  // The folder a file written for the source image is proposed in (see above).
  std::string ProposedFolder() const;
  TSourceImage RequireSourceImage() const;
  void RestoreSettings();
  void SetModified(bool Modified);
  // Shows Table in place of the table, saved nowhere yet.
  void TakeTable(TControlPointTable Table, bool Modified);

  TControlPointTable FTable;
  TFitResult FFit;
  bool FModified = false;
  // Set while the grid is written from the table, so that its change signals are ignored.
  bool FShowing = false;
};
