/*
 * Shows a table of control points, takes edits to it and refits a transform after every change.
 * FTable is the data and the grid only its picture: ShowTable redraws all cells from FTable, while
 * GridItemChanged carries typed values and check marks back. Both directions end in ShowFit, which
 * stores the result in FFit for the residual columns, the labels and the world file. FShowing is
 * raised while the form itself writes cells, so that its own writes are not taken for edits.
 * FModified and PointsFileName follow the table's tie to its file and change only after a read or
 * write has succeeded.
 */
#include "ControlPointsUnit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <set>

#include "ControlPointFiles.h"
#include "PathNames.h"
#include "WindowSettings.h"

namespace {

constexpr const char* kCaption = "Control Points";

// clang-format off
constexpr std::array<const char*, TControlPointsForm::colCount> kColumnTitles{
  "No.", "Pixel X", "Pixel Y", "Map X", "Map Y", "Enabled", "dX", "dY", "Residual",
};
// clang-format on

constexpr const char* kPointsFilter = "QGIS Georeferencer points (*.points)";
constexpr const char* kCsvFilter = "CSV (*.csv)";
constexpr const char* kVrtFilter = "GDAL virtual raster (*.vrt)";
constexpr const char* kWorldFilter = "World file (%1)";  // with the extensions' patterns
constexpr const char* kPointsSuffix = "points";
constexpr const char* kPointsExtension = ".points";

constexpr const char* kRmsText = "RMS error: %1 px (%2 points)";
// For a transform that passes through every enabled point, such as the thin plate spline.
constexpr const char* kExactRmsText = "RMS error: %1 px (%2 points, each passed through exactly)";
constexpr const char* kNoFitText = "No fit: %1";
constexpr const char* kNotANumberText = "Map coordinate \"%1\" is not a number";
constexpr const char* kNoSourceImageText = "There is no source image to refer to";
constexpr const char* kAskSaveText = "The control points have changed. Save them?";

// Residuals and the RMS error are shown to a thousandth of a pixel, positions to a hundredth.
constexpr int kResidualDecimals = 3;
constexpr int kPixelDecimals = 2;
// The parameters of the fitted transform, under the table.
constexpr const char* kParameterText = "%1 = %2";
// Counts significant digits, not decimals, because the number is formatted with 'g':
// 1234567.891234 shows as 1234567.891.
constexpr int kParameterDigits = 10;

// The widest texts each column is laid out for at the window's first size: pixel positions of
// a large scan, projected map coordinates, residuals of a poor fit.
// clang-format off
constexpr std::array<const char*, TControlPointsForm::colCount> kColumnSamples{
  "999", "99999.99", "99999.99", "9999999.999", "9999999.999", "", "-999.999", "-999.999",
  "999.999",
};
// clang-format on

// Where the program's own files lie (the sample images and their points), which a save must
// not overwrite.
constexpr const char* kResourceDir = FCP_RESOURCE_DIR;

// Decodes with the file name encoding, the counterpart of LocalPath, so a path passed through both
// comes back unchanged.
QString ToQt(const std::string& Text) {
  return QFile::decodeName(QByteArray::fromStdString(Text));
}
std::string LocalPath(const QString& Path) {
  return QFile::encodeName(Path).toStdString();
}
// The save filter of world files: a pattern for every extension WorldFileName gives.
QString WorldFilter() {
  // Qt expects the patterns of one filter inside the brackets, separated by spaces: extensions .a
  // and .b give "World file (*.a *.b)".
  QStringList Patterns;
  for (const std::string& Extension : WorldFileExtensions())
    Patterns << QString::fromStdString("*" + Extension);
  return QString::fromLatin1(kWorldFilter).arg(Patterns.join(' '));
}
QString NumberText(double Value) {
  return QString::fromStdString(FormatNumber(Value));
}
QString FixedText(double Value, int Decimals) {
  return QString::fromStdString(FormatFixed(Value, Decimals));
}

// The table's grid: after an edit confirmed with Enter, the cell below becomes current, as in
// a spreadsheet.
class TPointGrid : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;

 protected:
  // Qt's delegate passes SubmitModelCache when Enter confirms an edit; other ways of leaving the
  // editor, such as Tab or Escape, keep their usual handling. The base class still has to close
  // the editor, but gets NoHint, so that the move to the next cell is decided here alone.
  void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override {
    if (Hint != QAbstractItemDelegate::SubmitModelCache) {
      QTableWidget::closeEditor(Editor, Hint);
      return;
    }
    QTableWidget::closeEditor(Editor, QAbstractItemDelegate::NoHint);
    const QModelIndex Current = currentIndex();
    // In the last row the current cell stays: with 5 rows and row 4 current, 5 < 5 fails.
    if (Current.row() + 1 < rowCount()) setCurrentCell(Current.row() + 1, Current.column());
  }
};

}  // namespace

// The order matters: FirstClientWidth measures the grid and the central widget's layout, so
// CreateWidgets comes before it, and the settings are restored after the default size is set, so
// that they can override it. ShowTable fills the window without touching the modified flag.
TControlPointsForm::TControlPointsForm(QWidget* Owner) : QMainWindow(Owner, Qt::Window) {
  setObjectName(QString::fromLatin1(kControlPointsGroup));
  setWindowTitle(QString::fromLatin1(kCaption));
  move(360, 7);
  CreateWidgets();
  CreateMenus();
  resize(std::max(620, FirstClientWidth()), 320);
  RestoreSettings();
  ShowTable();
}

// Runs while the window and its child widgets still exist, since the base class destroys them only
// after this body.
TControlPointsForm::~TControlPointsForm() {
  SaveSettings();
}

void TControlPointsForm::CreateWidgets() {
  auto* Client = new QWidget(this);
  auto* Column = new QVBoxLayout(Client);
  auto* Form = new QFormLayout;
  TransformBox = new QComboBox(Client);
  // Each entry carries its transform type as item data, and the box is read and set through that
  // data, so the order of the entries need not match the values of the enumeration.
  for (const TTransformInfo& Info : kTransformInfos)
    TransformBox->addItem(QString::fromLatin1(Info.Name), static_cast<int>(Info.Type));
  TransformBox->setCurrentIndex(TransformBox->findData(static_cast<int>(FTable.Transform())));
  CrsEdit = new QLineEdit(Client);
  CrsEdit->setPlaceholderText(QStringLiteral("EPSG:n or WKT"));
  RmsLabel = new QLabel(Client);
  RmsLabel->setWordWrap(true);
  Form->addRow(QStringLiteral("Transform:"), TransformBox);
  Form->addRow(QStringLiteral("CRS:"), CrsEdit);
  Form->addRow(RmsLabel);
  Column->addLayout(Form);

  PointGrid = new TPointGrid(0, colCount, Client);
  QStringList Titles;
  for (const char* Title : kColumnTitles) Titles << QString::fromLatin1(Title);
  PointGrid->setHorizontalHeaderLabels(Titles);
  PointGrid->verticalHeader()->hide();
  PointGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // These triggers apply only to cells whose flags allow editing; ShowTable leaves that flag on
  // the two map columns alone.
  PointGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
  // Every column as wide as its widest text, so that the residuals show without scrolling.
  PointGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  Column->addWidget(PointGrid, 1);
  ParametersLabel = new QLabel(Client);
  ParametersLabel->setWordWrap(true);
  ParametersLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Column->addWidget(ParametersLabel);
  setCentralWidget(Client);

  // Connected only after the box is filled. Adding the first entry to an empty box already changes
  // the current index, and the handler would then overwrite the table's transform and mark the
  // table as modified.
  connect(TransformBox, &QComboBox::currentIndexChanged, this, [this](int Index) {
    FTable.SetTransform(static_cast<TTransformType>(TransformBox->itemData(Index).toInt()));
    TableChanged();
  });
  // textEdited reports only what the user types, not setText, so ShowTable can fill the field
  // without causing a change. The table gets the trimmed text while the field keeps what was
  // typed.
  connect(CrsEdit, &QLineEdit::textEdited, this, [this](const QString& Text) {
    FTable.SetCrs(Text.trimmed().toStdString());
    TableChanged();
  });
  // itemChanged is also sent for changes made by the program, which is why GridItemChanged has to
  // look at FShowing.
  connect(PointGrid, &QTableWidget::itemChanged, this, &TControlPointsForm::GridItemChanged);
  connect(PointGrid, &QTableWidget::itemSelectionChanged, this,
          &TControlPointsForm::GridSelectionChanged);
}

void TControlPointsForm::CreateMenus() {
  // Adds one menu entry and ties it to a member function; an empty key sequence leaves the entry
  // without a shortcut.
  const auto Item = [this](QMenu* Menu, const char* Caption, QKeySequence Shortcut,
                           void (TControlPointsForm::*Handler)()) {
    QAction* Action = Menu->addAction(QString::fromLatin1(Caption));
    Action->setShortcut(Shortcut);
    connect(Action, &QAction::triggered, this, Handler);
    return Action;
  };
  File1 = menuBar()->addMenu(QStringLiteral("&File"));
  Open1 = Item(File1, "&Open Points ...", QKeySequence(Qt::CTRL | Qt::Key_O),
               &TControlPointsForm::Open1Click);
  Save1 = Item(File1, "&Save Points", QKeySequence(Qt::CTRL | Qt::Key_S),
               &TControlPointsForm::Save1Click);
  SaveAs1 = Item(File1, "Save Points &As ...", QKeySequence(), &TControlPointsForm::SaveAs1Click);
  File1->addSeparator();
  SaveVrt1 = Item(File1, "Save &VRT ...", QKeySequence(), &TControlPointsForm::SaveVrt1Click);
  SaveWorldFile1 =
      Item(File1, "Save &World File ...", QKeySequence(), &TControlPointsForm::SaveWorldFile1Click);
  File1->addSeparator();
  Close1 = Item(File1, "&Close", QKeySequence(), &TControlPointsForm::Close1Click);

  Edit1 = menuBar()->addMenu(QStringLiteral("&Edit"));
  Delete1 = Item(Edit1, "&Delete Points", QKeySequence(QKeySequence::Delete),
                 &TControlPointsForm::Delete1Click);
}

// ---------------------------------------------------------------------------------------------
// The table and the fit

void TControlPointsForm::AddPoint(TPointF Pixel) {
  // A new point changes the number of rows, so the whole grid is rebuilt; TableChanged would only
  // refit. The callbacks come last and find the grid and the fit up to date.
  FTable.Add(Pixel);
  ShowTable();
  SetModified(true);
  if (OnPointsChanged) OnPointsChanged();
}

// Returns the first match in table order, as an index and not as the point's Number. The
// comparison is strict: points at (10, 10) and (13, 14) are 5 apart and match only if
// kSamePointDistance is greater than 5.
std::optional<size_t> TControlPointsForm::FindPoint(TPointF Pixel) const {
  for (size_t Index = 0; Index < FTable.Size(); ++Index) {
    const TPointF At = FTable.At(Index).Pixel;
    if (std::hypot(At.X - Pixel.X, At.Y - Pixel.Y) < kSamePointDistance) return Index;
  }
  return std::nullopt;
}

// Clearing first makes selecting an already selected row a change again, so GridSelectionChanged
// runs and passes the point on. The empty selection in between is ignored there.
void TControlPointsForm::SelectPoint(size_t Index) {
  PointGrid->clearSelection();
  PointGrid->selectRow(static_cast<int>(Index));
}

void TControlPointsForm::NewTable() {
  // The transform and the CRS chosen stay: the next sheet of a series takes the same.
  TControlPointTable Fresh;
  Fresh.SetTransform(FTable.Transform());
  Fresh.SetCrs(FTable.Crs());
  TakeTable(std::move(Fresh), false);
}

// Unlike NewTable, this marks the table as modified: it has no file name after TakeTable, so its
// contents count as unsaved.
void TControlPointsForm::RestoreTable(TControlPointTable Table) {
  TakeTable(std::move(Table), true);
}

// Keeps PointsFileName, unlike TakeTable, so the next Save writes the new contents to the same
// file without asking for a name.
void TControlPointsForm::ReplaceTable(TControlPointTable Table) {
  FTable = std::move(Table);
  ShowTable();
  SetModified(true);
  if (OnPointsChanged) OnPointsChanged();
}

void TControlPointsForm::TakeTable(TControlPointTable Table, bool Modified) {
  FTable = std::move(Table);
  // The new table does not belong to the file opened before; with the name cleared, Save goes
  // through the save dialog instead of overwriting that file.
  PointsFileName.clear();
  ShowTable();
  SetModified(Modified);
  if (OnPointsChanged) OnPointsChanged();
}

// The callback runs on every call, even when the flag keeps its value, so listeners hear of each
// further edit to a table that is already modified.
void TControlPointsForm::SetModified(bool Modified) {
  FModified = Modified;
  if (OnTableChanged) OnTableChanged();
}

void TControlPointsForm::ShowTable() {
  // Filling the cells sends itemChanged for each of them; without the flag, half-filled rows would
  // be read back into FTable.
  FShowing = true;
  PointGrid->clearContents();
  PointGrid->setRowCount(static_cast<int>(FTable.Size()));
  // Makes a cell that can be selected but not edited, by leaving out Qt::ItemIsEditable.
  const auto Fixed = [](const QString& Text) {
    auto* Cell = new QTableWidgetItem(Text);
    Cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    Cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return Cell;
  };
  for (size_t Index = 0; Index < FTable.Size(); ++Index) {
    const TTablePoint& P = FTable.At(Index);
    const int Row = static_cast<int>(Index);
    PointGrid->setItem(Row, colNumber, Fixed(QString::number(P.Number)));
    PointGrid->setItem(Row, colPixelX, Fixed(FixedText(P.Pixel.X, kPixelDecimals)));
    PointGrid->setItem(Row, colPixelY, Fixed(FixedText(P.Pixel.Y, kPixelDecimals)));
    // These cells keep the default flags and so can be edited. A point without a map position gets
    // two empty cells, never one number alone.
    for (const int Col : {int{colMapX}, int{colMapY}}) {
      QString Text;
      if (P.Map) Text = NumberText(Col == colMapX ? P.Map->X : P.Map->Y);
      auto* Cell = new QTableWidgetItem(Text);
      Cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      PointGrid->setItem(Row, Col, Cell);
    }
    auto* Enabled = new QTableWidgetItem;
    Enabled->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    Enabled->setCheckState(P.Enabled ? Qt::Checked : Qt::Unchecked);
    PointGrid->setItem(Row, colEnabled, Enabled);
    // The cells are created empty here because ShowFit only sets their text and relies on an item
    // being present in each.
    for (const int Col : {int{colDx}, int{colDy}, int{colResidual}})
      PointGrid->setItem(Row, Col, Fixed(QString()));
  }
  FShowing = false;
  CrsEdit->setText(ToQt(FTable.Crs()));
  {
    // Setting the index would otherwise run the handler of the box, and merely showing a table
    // would mark it as modified.
    const QSignalBlocker Quiet(TransformBox);
    TransformBox->setCurrentIndex(TransformBox->findData(static_cast<int>(FTable.Transform())));
  }
  ShowFit();
}

void TControlPointsForm::TableChanged() {
  SetModified(true);
  ShowFit();
}

// Refits from scratch and updates only the residual cells and the labels. The other cells are left
// alone, so this can run in the middle of an edit.
void TControlPointsForm::ShowFit() {
  FFit = FitTransform(FTable);
  FShowing = true;
  for (size_t Index = 0; Index < FTable.Size() && Index < FFit.Residuals.size(); ++Index) {
    const std::optional<TResidual>& R = FFit.Residuals[Index];
    const int Row = static_cast<int>(Index);
    // The member pointer picks which of the three values to show; a point without a residual gets
    // an empty text.
    const auto Text = [&R](double TResidual::*Field) {
      return R ? FixedText((*R).*Field, kResidualDecimals) : QString();
    };
    PointGrid->item(Row, colDx)->setText(Text(&TResidual::Dx));
    PointGrid->item(Row, colDy)->setText(Text(&TResidual::Dy));
    PointGrid->item(Row, colResidual)->setText(Text(&TResidual::Length));
  }
  FShowing = false;
  if (FFit.Transform)
    RmsLabel->setText(QString::fromLatin1(TransformInfo(FFit.Transform->Type()).Interpolates
                                              ? kExactRmsText
                                              : kRmsText)
                          .arg(FixedText(FFit.Rms, kResidualDecimals))
                          .arg(FFit.PointsUsed));
  else
    RmsLabel->setText(QString::fromLatin1(kNoFitText).arg(ToQt(FFit.NoFitReason)));
  ShowParameters();
}

void TControlPointsForm::ShowParameters() {
  QStringList Parameters;
  QString Formula;
  if (FFit.Transform) {
    // Both texts go into one call of arg, which replaces the markers in a single pass, so a
    // percent sign and digit within a name would not be taken for a marker.
    for (const TTransformParameter& P : FFit.Transform->Parameters())
      Parameters << QString::fromLatin1(kParameterText)
                        .arg(ToQt(P.Name), QString::number(P.Value, 'g', kParameterDigits));
    Formula = ToQt(FFit.Transform->Formula());
  }
  // Without a fit the list is empty, so the label is cleared as well as hidden and no parameters
  // of an earlier fit remain.
  ParametersLabel->setText(Parameters.join(QStringLiteral(", ")));
  ParametersLabel->setToolTip(Formula);
  ParametersLabel->setVisible(FFit.Transform.has_value());
}

// Adds up the widths at which all columns show without horizontal scrolling. It needs the central
// widget, its layout and the grid, so it can only be called after CreateWidgets.
int TControlPointsForm::FirstClientWidth() const {
  // The grid's frame and vertical scroll bar and the margins of the window's layout.
  const QMargins Margins = centralWidget()->layout()->contentsMargins();
  int Width = 2 * PointGrid->frameWidth() + PointGrid->verticalScrollBar()->sizeHint().width() +
              Margins.left() + Margins.right();
  const QFontMetrics Metrics = PointGrid->fontMetrics();
  QHeaderView* Header = PointGrid->horizontalHeader();
  for (int Col = 0; Col < colCount; ++Col) {
    // A cell's text with the room a cell leaves round it, and a check box for Enabled.
    const int Cell = Metrics.horizontalAdvance(QString::fromLatin1(kColumnSamples[Col])) +
                     2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, PointGrid) +
                     (Col == colEnabled ? style()->pixelMetric(QStyle::PM_IndicatorWidth) : 0) + 2;
    // The wider of sample and title counts: a sample 70 pixels wide under a title of 55 adds 70.
    Width += std::max(Cell, Header->sectionSizeHint(Col));
  }
  return Width;
}

void TControlPointsForm::GridItemChanged(QTableWidgetItem* Item) {
  if (FShowing) return;
  const int Row = Item->row();
  if (Row < 0 || static_cast<size_t>(Row) >= FTable.Size()) return;
  if (Item->column() == colEnabled) {
    FTable.SetEnabled(static_cast<size_t>(Row), Item->checkState() == Qt::Checked);
    // Refits without calling ShowTable, which would delete the grid's items, including the one
    // whose change is being handled.
    TableChanged();
  } else if (Item->column() == colMapX || Item->column() == colMapY) {
    StoreMap(Row);
  }
}

// Reads both map cells of the row and stores them as one position, which exists only when both
// hold a number. With X "500" and Y empty, the point has no position; once Y becomes "200", (500,
// 200) is stored. A number without its partner stays only in its cell, and the next ShowTable
// clears it.
void TControlPointsForm::StoreMap(int Row) {
  const size_t Index = static_cast<size_t>(Row);
  std::array<std::optional<double>, 2> Values;
  const std::array<int, 2> Columns{colMapX, colMapY};
  for (size_t I = 0; I < Columns.size(); ++I) {
    QTableWidgetItem* Cell = PointGrid->item(Row, Columns[I]);
    const QString Text = Cell->text().trimmed();
    if (Text.isEmpty()) continue;
    bool Ok = false;
    // The C locale makes the point the decimal sign whatever the system's language is.
    const double Value = QLocale::c().toDouble(Text, &Ok);
    if (!Ok) {
      Dialogs.Warning(this, QString::fromLatin1(kNotANumberText).arg(Text));
      // The cell goes back to what the table holds.
      const std::optional<TMapPoint>& Map = FTable.At(Index).Map;
      // Keeps the correction from coming back through itemChanged as another edit.
      FShowing = true;
      Cell->setText(Map ? NumberText(I == 0 ? Map->X : Map->Y) : QString());
      FShowing = false;
      return;
    }
    Values[I] = Value;
  }
  std::optional<TMapPoint> Map;
  if (Values[0] && Values[1]) Map = TMapPoint{*Values[0], *Values[1]};
  // Retyping an equal value, such as 500.0 over 500, or entering only the first of two coordinates
  // neither marks the table as modified nor refits.
  if (Map == FTable.At(Index).Map) return;
  FTable.SetMap(Index, Map);
  TableChanged();
}

void TControlPointsForm::GridSelectionChanged() {
  const QModelIndexList Rows = PointGrid->selectionModel()->selectedRows();
  // Reports a point only when exactly one row is selected; an empty or multiple selection is
  // passed over.
  if (Rows.size() != 1 || !OnSelectPoint) return;
  const size_t Index = static_cast<size_t>(Rows.first().row());
  // FTable is changed before the grid's rows are, so a selection signal sent during the redraw can
  // still carry a row that is no longer in the table.
  if (Index < FTable.Size()) OnSelectPoint(FTable.At(Index));
}

void TControlPointsForm::Delete1Click() {
  // Rows are removed from the highest down, because each removal shifts the later ones. For rows 1
  // and 3, removing 1 first would move point 3 to index 2, and the second removal would hit the
  // former point 4.
  std::set<int, std::greater<>> Rows;
  for (const QModelIndex& Row : PointGrid->selectionModel()->selectedRows()) Rows.insert(Row.row());
  if (Rows.empty()) return;
  for (const int Row : Rows) FTable.Remove(static_cast<size_t>(Row));
  ShowTable();
  SetModified(true);
  if (OnPointsChanged) OnPointsChanged();
}

// ---------------------------------------------------------------------------------------------
// Files

void TControlPointsForm::LoadPoints(const std::string& FileName) {
  // Read into a local first: if reading throws, the present table, its file name and its modified
  // flag stay as they were.
  TControlPointTable Read = ReadControlPoints(FileName);
  FTable = std::move(Read);
  PointsFileName = FileName;
  ShowTable();
  SetModified(false);
  if (OnPointsChanged) OnPointsChanged();
}

void TControlPointsForm::SavePoints(const std::string& FileName) {
  // The image description is passed as a function, so a missing source image raises an error only
  // if the writer asks for it.
  WriteControlPoints(FileName, FTable, [this] {
    const TSourceImage Source = RequireSourceImage();
    return DescribeVrtImage(Source.FileName, *Source.Bitmap);
  });
  // Reached only when the write did not throw. After a failure the table stays modified under its
  // old name, which CloseQuery relies on.
  PointsFileName = FileName;
  SaveDir = FolderOf(FileName);
  SetModified(false);
}

void TControlPointsForm::Open1Click() {
  const QString Name = Dialogs.GetOpenFileName(
      this, ToQt(OpenDir), {QString::fromLatin1(kPointsFilter), QString::fromLatin1(kCsvFilter)});
  if (Name.isEmpty()) return;
  // The folder is remembered before loading, so it is kept even if the file cannot be read.
  OpenDir = FolderOf(LocalPath(Name));
  RunCommand(this, Dialogs, [this, &Name] { LoadPoints(LocalPath(Name)); });
}

void TControlPointsForm::Save1Click() {
  if (PointsFileName.empty()) {
    SaveAs1Click();
    return;
  }
  RunCommand(this, Dialogs, [this] { SavePoints(PointsFileName); });
}

void TControlPointsForm::SaveAs1Click() {
  const std::string Proposed =
      PointsFileName.empty() ? ProposedName(kPointsExtension) : FileNameOf(PointsFileName);
  WriteFile({QString::fromLatin1(kPointsFilter), QString::fromLatin1(kCsvFilter)},
            QString::fromLatin1(kPointsSuffix), Proposed,
            [this](const std::string& Name) { SavePoints(Name); });
}

void TControlPointsForm::SaveVrt1Click() {
  // This outer RunCommand covers the check for a source image, made before the dialog opens;
  // WriteFile wraps the writing itself in its own.
  RunCommand(this, Dialogs, [this] {
    const TSourceImage Source = RequireSourceImage();
    WriteFile({QString::fromLatin1(kVrtFilter)}, QStringLiteral("vrt"), ProposedName(".vrt"),
              [this, &Source](const std::string& Name) {
                WriteVrt(Name, FTable, DescribeVrtImage(Source.FileName, *Source.Bitmap));
              });
  });
}

void TControlPointsForm::SaveWorldFile1Click() {
  RunCommand(this, Dialogs, [this] {
    const TSourceImage Source = RequireSourceImage();
    // A world file is written from the fitted transform, so without a fit the command stops with
    // the reason before asking for a name.
    if (!FFit.Transform)
      throw EControlPointFileError(
          QString::fromLatin1(kNoFitText).arg(ToQt(FFit.NoFitReason)).toStdString());
    const std::string Proposed = FileNameOf(WorldFileName(Source.FileName));
    WriteFile({WorldFilter()}, QStringLiteral("wld"), Proposed,
              [this](const std::string& Name) { WriteWorldFile(Name, *FFit.Transform); });
  });
}

// Runs the save dialog proposing ProposedName, in the folder of the points file once the table
// was saved or opened, else in ProposedFolder; remembers the folder chosen and writes the file;
// errors go to the error box.
void TControlPointsForm::WriteFile(const QStringList& Filters, const QString& Suffix,
                                   const std::string& ProposedName,
                                   const std::function<void(const std::string&)>& Write) {
  // SaveDir may come from the settings of an earlier session, so it is passed over while the table
  // has no file name.
  const std::string Folder = PointsFileName.empty() || SaveDir.empty() ? ProposedFolder() : SaveDir;
  const QString Name =
      Dialogs.GetSaveFileName(this, ToQt(Folder), ToQt(ProposedName), Filters, Suffix);
  // Cancelling changes nothing; Save and CloseQuery notice it only by FModified still being set.
  if (Name.isEmpty()) return;
  SaveDir = FolderOf(LocalPath(Name));
  RunCommand(this, Dialogs, [&Write, &Name] { Write(LocalPath(Name)); });
}

// Takes the image's name with its extension replaced: scan.tif and ".points" give scan.points.
// Without a SourceImage callback the proposal is empty.
std::string TControlPointsForm::ProposedName(const char* Extension) const {
  return SourceImage ? FileNameOf(ChangeFileExt(SourceImage().FileName, Extension)) : std::string();
}

// Prefers the image's own folder if it exists, can be written to and is not the program's resource
// folder; next comes the documents folder, and the home folder if that does not exist.
std::string TControlPointsForm::ProposedFolder() const {
  const std::string Image = SourceImage ? SourceImage().FileName : std::string();
  const QFileInfo Folder(ToQt(FolderOf(Image)));
  // Canonical paths are compared so that links and relative parts cannot make the same folder look
  // different. If the resource folder does not exist, its canonical path is empty and equals no
  // existing folder.
  const QString Resources = QFileInfo(QString::fromLatin1(kResourceDir)).canonicalFilePath();
  if (!Image.empty() && Folder.isDir() && Folder.isWritable() &&
      Folder.canonicalFilePath() != Resources)
    return LocalPath(Folder.filePath());
  const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return LocalPath(QFileInfo(Documents).isDir() ? Documents : QDir::homePath());
}

// Either returns an image that has pixels and a file name or throws, so callers may use Bitmap
// without checking it.
TSourceImage TControlPointsForm::RequireSourceImage() const {
  TSourceImage Source;
  if (SourceImage) Source = SourceImage();
  if (!Source.Bitmap || Source.Bitmap->Empty() || Source.FileName.empty())
    throw EControlPointFileError(kNoSourceImageText);
  return Source;
}

bool TControlPointsForm::CloseQuery() {
  if (!FModified) return true;
  switch (Dialogs.Question(this, QString::fromLatin1(kAskSaveText))) {
    case TQuestionAnswer::qaYes:
      Save1Click();
      // Saving may have been cancelled or have failed; the flag is then still set and the answer
      // is no, so unsaved points are not lost.
      return !FModified;
    case TQuestionAnswer::qaNo:
      return true;
    case TQuestionAnswer::qaCancel:
      return false;
  }
  return false;
}

void TControlPointsForm::Close1Click() {
  close();
}

// ---------------------------------------------------------------------------------------------
// Settings

void TControlPointsForm::RestoreSettings() {
  QSettings Settings = ProgramSettings();
  Settings.beginGroup(kControlPointsGroup);
  RestoreWindowPlacement(Settings, *this);
  // A key not stored yet gives an empty path, which the code treats as no folder remembered.
  OpenDir = LocalPath(Settings.value(kOpenPathKey).toString());
  SaveDir = LocalPath(Settings.value(kSavePathKey).toString());
  Settings.endGroup();
}

void TControlPointsForm::SaveSettings() {
  QSettings Settings = ProgramSettings();
  Settings.beginGroup(kControlPointsGroup);
  SaveWindowPlacement(Settings, *this);
  // An empty folder is not written, so a value stored earlier stays in place.
  if (!OpenDir.empty()) Settings.setValue(kOpenPathKey, ToQt(OpenDir));
  if (!SaveDir.empty()) Settings.setValue(kSavePathKey, ToQt(SaveDir));
  Settings.endGroup();
}
