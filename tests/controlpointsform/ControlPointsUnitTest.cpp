/*
 * Drives the control points window through its grid, actions and labels, and checks what it shows
 * against the table behind it. Before each test, init clears the stored settings, resets the
 * dialog recorder and shows a new window whose dialogs go to that recorder. A test that needs a
 * file name or an answer sets it in the recorder first, then triggers the action, then reads what
 * was proposed, asked or reported. Many tests start from four corner points whose map coordinates
 * fit exactly, so an error that appears comes from the one thing the test changed.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QtTest>
#include <cmath>
#include <memory>

#include "ControlPointFiles.h"
#include "ControlPointsUnit.h"
#include "DialogRecorder.h"
#include "KavroGraph.h"
#include "ResourcePath.h"
#include "SettingsSandbox.h"
#include "ShownWindow.h"
#include "TempDir.h"

namespace {

using TForm = TControlPointsForm;

// Four corners of a 10-pixel square and the map coordinates of an exact affine transform:
// X = 1000 + 2 col, Y = 5000 - 2 row.
constexpr TPointF kCorners[] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};

// The corner (10, 0) gives "1020". The values have four digits, so the six significant digits
// QString::number writes by default lose nothing.
QString MapXOf(TPointF P) {
  return QString::number(1000 + 2 * P.X);
}
// Map Y falls as the row grows: the corner (0, 10) gives "4980".
QString MapYOf(TPointF P) {
  return QString::number(5000 - 2 * P.Y);
}

// The cell must already have an item, since the pointer is used unchecked.
QString CellText(const TForm& Form, int Row, int Column) {
  return Form.PointGrid->item(Row, Column)->text();
}

// Types Text into the current cell's editor and confirms it with Enter, as a user does. The
// view closes the editor on the next turn of the event loop.
void TypeIntoCurrentCell(TForm& Form, const QString& Text) {
  QTableWidget* Grid = Form.PointGrid;
  Grid->edit(Grid->currentIndex());
  auto* Editor = qobject_cast<QLineEdit*>(Grid->indexWidget(Grid->currentIndex()));
  // QVERIFY returns from this helper only. The calling test is marked failed but runs on with the
  // text not entered.
  QVERIFY(Editor);
  // The editor may open with the cell's present text, which must not mix with the typed one.
  Editor->clear();
  QTest::keyClicks(Editor, Text);
  QTest::keyClick(Editor, Qt::Key_Return);
  QCoreApplication::processEvents();
}

// Fills a column of map coordinates by typing down it from the first row.
void TypeColumn(TForm& Form, int Column, const QStringList& Values) {
  // Only the start is set here. Enter moves the current cell one row down, so the second value
  // lands in row 1, and so on; typing a column therefore also tests that movement.
  Form.PointGrid->setCurrentCell(0, Column);
  for (const QString& Value : Values) TypeIntoCurrentCell(Form, Value);
}

void AddCorners(TForm& Form) {
  // Rows 0 to 3 follow the order of kCorners and, in an empty table, get the numbers 1 to 4.
  // EnterCornerMaps and the tests that name rows rely on this.
  for (const TPointF P : kCorners) Form.AddPoint(P);
}

// Gives every corner its map coordinates, straight into the cells.
void EnterCornerMaps(TForm& Form) {
  for (int Row = 0; Row < 4; ++Row) {
    // Setting the item's text reaches the form through the grid's change signal, without an
    // editor. Between the two calls the row holds half a pair, which does not count as map
    // coordinates yet.
    Form.PointGrid->item(Row, TForm::colMapX)->setText(MapXOf(kCorners[Row]));
    Form.PointGrid->item(Row, TForm::colMapY)->setText(MapYOf(kCorners[Row]));
  }
}

}  // namespace

// Qt Test runs the private slots as tests, calls init and cleanup around each test and each data
// row, and takes the rows from the slot with the same name and the ending _data.
class TControlPointsFormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // The settings must be cleared before the window is created, because it takes its placement
    // from them. This also drops what the previous test's window stored when it was destroyed.
    WindowSettings().clear();
    Recorder = TDialogRecorder();
    Form = std::make_unique<TShownWindow<TForm>>();
    // The hooks are taken after the recorder is reset, so no answer or message of an earlier test
    // is left in it.
    Form->Dialogs = Recorder.Hooks();
    Form->activateWindow();
  }
  void cleanup() { Form.reset(); }

  void AddedPointsAreRowsWithoutMapCoordinates() {
    AddCorners(*Form);
    Form->AddPoint({2.25, 7.5});
    QCOMPARE(Form->PointGrid->rowCount(), 5);
    QCOMPARE(CellText(*Form, 4, TForm::colNumber), QStringLiteral("5"));
    QCOMPARE(CellText(*Form, 4, TForm::colPixelX), QStringLiteral("2.25"));
    QCOMPARE(CellText(*Form, 4, TForm::colPixelY), QStringLiteral("7.50"));
    QCOMPARE(CellText(*Form, 4, TForm::colMapX), QString());
    // A new point is enabled at once but has no map coordinates, which is why the label below
    // counts 0 usable points and not 5.
    QCOMPARE(Form->PointGrid->item(4, TForm::colEnabled)->checkState(), Qt::Checked);
    QVERIFY(Form->Modified());
    QCOMPARE(Form->RmsLabel->text(),
             QStringLiteral("No fit: the Affine transform needs at least 3 enabled points with "
                            "map coordinates; the table has 0"));
  }

  // Typing map coordinates down the columns fits the transform; a map coordinate off by two
  // map units puts that point one pixel off; a disabled point leaves the fit.
  void EditingMapCoordinatesRefitsAtOnce() {
    AddCorners(*Form);
    QStringList Xs, Ys;
    for (const TPointF P : kCorners) {
      Xs << MapXOf(P);
      Ys << MapYOf(P);
    }
    TypeColumn(*Form, TForm::colMapX, Xs);
    QCOMPARE(Form->PointGrid->currentRow(), 3);  // Enter moved down, and stays on the last row
    TypeColumn(*Form, TForm::colMapY, Ys);
    // Row 1 is the corner (10, 0), so X = 1000 + 2 * 10 and Y = 5000 - 2 * 0.
    QCOMPARE(Form->Table().At(1).Map, (TMapPoint{1020, 5000}));
    QCOMPARE(Form->RmsLabel->text(), QStringLiteral("RMS error: 0.000 px (4 points)"));
    QCOMPARE(CellText(*Form, 3, TForm::colResidual), QStringLiteral("0.000"));

    Form->PointGrid->setCurrentCell(3, TForm::colMapX);
    // The exact value for the corner (10, 10) is 1020. Four points give an affine transform eight
    // equations for six parameters, so it cannot bend to the wrong corner and an error must
    // remain.
    TypeIntoCurrentCell(*Form, QStringLiteral("1022"));
    QVERIFY(Form->Fit().Rms > 0.1);
    QVERIFY(CellText(*Form, 3, TForm::colResidual) != QStringLiteral("0.000"));
    QVERIFY(Form->RmsLabel->text().endsWith(QStringLiteral("px (4 points)")));

    // The three corners left determine the affine transform exactly, so the RMS returns to zero.
    // The disabled corner is 2 map units off at 2 units per pixel, hence the dX of 1.000 below.
    Form->PointGrid->item(3, TForm::colEnabled)->setCheckState(Qt::Unchecked);
    QVERIFY(!Form->Table().At(3).Enabled);
    QCOMPARE(Form->RmsLabel->text(), QStringLiteral("RMS error: 0.000 px (3 points)"));
    // A disabled point still shows where the fit puts it.
    QCOMPARE(CellText(*Form, 3, TForm::colDx), QStringLiteral("1.000"));
  }

  // Points off the round numbers fitted exactly: positions show two decimals, residuals three,
  // and a residual a hair below zero shows as 0.000, not -0.000.
  void NumbersHaveFixedDecimalsAndNoNegativeZero() {
    for (int I = 0; I < 6; ++I) {
      const TPointF P{I * 3.7 + 0.13, I * I * 1.9 + 0.71};
      Form->AddPoint(P);
      // Seventeen significant digits carry a double through text unchanged. With fewer, the
      // rounding of the input could show up in the residuals.
      Form->PointGrid->item(I, TForm::colMapX)
          ->setText(QString::number(1000 + 2.3 * P.X - 0.4 * P.Y, 'g', 17));
      Form->PointGrid->item(I, TForm::colMapY)
          ->setText(QString::number(5000 + 0.7 * P.X - 2.1 * P.Y, 'g', 17));
    }
    // Plain formatting to two decimals would show this as "-0.00". The point has no map
    // coordinates and stays out of the fit, so the label still counts 6 points.
    Form->AddPoint({-0.001, 4});
    QCOMPARE(CellText(*Form, 1, TForm::colPixelX), QStringLiteral("3.83"));
    QCOMPARE(CellText(*Form, 0, TForm::colPixelY), QStringLiteral("0.71"));
    QCOMPARE(CellText(*Form, 6, TForm::colPixelX), QStringLiteral("0.00"));
    QCOMPARE(CellText(*Form, 6, TForm::colPixelY), QStringLiteral("4.00"));
    for (int Row = 0; Row < 6; ++Row)
      for (const int Col : {int{TForm::colDx}, int{TForm::colDy}, int{TForm::colResidual}})
        QCOMPARE(CellText(*Form, Row, Col), QStringLiteral("0.000"));
    QCOMPARE(Form->RmsLabel->text(), QStringLiteral("RMS error: 0.000 px (6 points)"));
  }

  // At the window's first size every column shows in full: no horizontal scrolling, even for
  // a large scan with projected map coordinates and a poor fit, in a large font.
  void ColumnsFitWithoutScrolling() {
    const QFont Normal = QApplication::font();
    QFont Large = Normal;
    Large.setPointSize(16);
    QApplication::setFont(Large);
    // The guard puts the font back even when a failing check returns early; the font belongs to
    // the whole application and would otherwise affect the tests after this one.
    const auto RestoreFont = qScopeGuard([&Normal] { QApplication::setFont(Normal); });
    // The order matters: destroying the window stores its placement, so the settings are cleared
    // afterwards. Only then does the next window open at its first size.
    Form.reset();
    WindowSettings().clear();
    TShownWindow<TForm> Large16;
    for (const TPointF P : {TPointF{12345.67, 9876.54}, TPointF{23456.78, 123.4},
                            TPointF{345.6, 18765.43}, TPointF{21000.5, 17000.25}})
      Large16.AddPoint(P);
    const QStringList Xs{"512345.125", "534567.5", "489012.25", "529876.75"};
    const QStringList Ys{"5712345.5", "5734567.25", "5689012.125", "5690000.5"};
    for (int Row = 0; Row < 4; ++Row) {
      Large16.PointGrid->item(Row, TForm::colMapX)->setText(Xs[Row]);
      Large16.PointGrid->item(Row, TForm::colMapY)->setText(Ys[Row]);
    }
    // Makes sure a fit exists, so that the residual columns hold text when their width is checked.
    QVERIFY(!CellText(Large16, 3, TForm::colResidual).isEmpty());
    // Lets pending layout work finish before the scroll bar and header are measured.
    QCoreApplication::processEvents();
    // A maximum of 0 means there is nothing to scroll to.
    QCOMPARE(Large16.PointGrid->horizontalScrollBar()->maximum(), 0);
    QVERIFY(Large16.PointGrid->horizontalHeader()->length() <=
            Large16.PointGrid->viewport()->width());
  }

  // The fitted transform's parameters show under the table, its formula in their tool tip;
  // without a fit there are none.
  void FitShowsItsParameters() {
    AddCorners(*Form);
    QVERIFY(Form->ParametersLabel->isHidden());
    EnterCornerMaps(*Form);
    Form->TransformBox->setCurrentIndex(Form->TransformBox->findText("Affine"));
    QVERIFY(!Form->ParametersLabel->isHidden());
    const QString Text = Form->ParametersLabel->text();
    // These are the numbers of the corner transform: X = 1000 + 2 col and Y = 5000 - 2 row.
    for (const char* Expected : {"a0 = 1000", "a1 = 2", "b0 = 5000", "b2 = -2"})
      QVERIFY2(Text.contains(QLatin1String(Expected)), qPrintable(Text));
    QVERIFY(Form->ParametersLabel->toolTip().startsWith(QStringLiteral("X = a0 + a1*col")));
    // Two enabled points remain, one fewer than the affine transform needs, so the fit and its
    // parameters go.
    Form->PointGrid->item(0, TForm::colEnabled)->setCheckState(Qt::Unchecked);
    Form->PointGrid->item(1, TForm::colEnabled)->setCheckState(Qt::Unchecked);
    QVERIFY(Form->ParametersLabel->isHidden());
  }

  // The first save of the points of a sample image proposes its name, not beside the sample
  // (which would overwrite the program's own points) but in the user's documents or home.
  void FirstSaveNeverProposesTheProgramsOwnFiles() {
    const TBitmap Source(20, 20, TPixelFormat::pf8bit);
    const std::string Sample = ResourcePath("sample-map.bmp");
    // The callback gives the form the image's file name together with its pixels. Here the name
    // matters: it lies in the program's own resources.
    Form->SourceImage = [&] { return TSourceImage{Sample, &Source}; };
    AddCorners(*Form);
    // The table has no file yet, so Save has to ask for a name as Save As does.
    Form->Save1->trigger();
    QCOMPARE(Recorder.SaveCalls, 1);
    QCOMPARE(Recorder.SaveName, QStringLiteral("sample-map.points"));
    const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Repeats the choice expected of the form: the documents folder if it exists, otherwise the
    // home folder.
    const QString Expected = QFileInfo(Documents).isDir() ? Documents : QDir::homePath();
    QCOMPARE(Recorder.SaveFolder, Expected);
    // Nothing was written: the user cancelled the dialog.
    QVERIFY(Form->Modified());
  }

  void TransformAndCrsAreTakenAtOnce() {
    AddCorners(*Form);
    EnterCornerMaps(*Form);
    Form->TransformBox->setCurrentIndex(Form->TransformBox->findText("Polynomial 2"));
    QCOMPARE(Form->Table().Transform(), TTransformType::ttPolynomial2);
    QVERIFY(Form->RmsLabel->text().startsWith(
        QStringLiteral("No fit: the Polynomial 2 transform needs at least 6")));
    // The corner transform has one scale for both axes and no shear, so Helmert fits it as exactly
    // as the affine transform does.
    Form->TransformBox->setCurrentIndex(Form->TransformBox->findText("Helmert"));
    QCOMPARE(Form->RmsLabel->text(), QStringLiteral("RMS error: 0.000 px (4 points)"));
    // The CRS is taken from the typed text itself; no Enter and no change of focus follows before
    // the table is checked.
    QTest::keyClicks(Form->CrsEdit, QStringLiteral("EPSG:32633"));
    QCOMPARE(Form->Table().Crs(), std::string("EPSG:32633"));
  }

  // Every transform is offered by its name and fitted to the four corners as soon as chosen.
  void EveryTransformIsOffered_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Shown");
    // Shared by the transforms that the corners determine without error. The two polynomials need
    // 6 and 10 points and must instead say why four do not give a fit.
    const QString Exact = QStringLiteral("RMS error: 0.000 px (4 points)");
    QTest::newRow("Helmert") << QStringLiteral("Helmert") << Exact;
    QTest::newRow("Affine") << QStringLiteral("Affine") << Exact;
    QTest::newRow("Polynomial2")
        << QStringLiteral("Polynomial 2")
        << QStringLiteral(
               "No fit: the Polynomial 2 transform needs at least 6 enabled points "
               "with map coordinates; the table has 4");
    QTest::newRow("Polynomial3")
        << QStringLiteral("Polynomial 3")
        << QStringLiteral(
               "No fit: the Polynomial 3 transform needs at least 10 enabled points "
               "with map coordinates; the table has 4");
    QTest::newRow("Projective") << QStringLiteral("Projective") << Exact;
    QTest::newRow("ThinPlateSpline")
        << QStringLiteral("Thin Plate Spline")
        << QStringLiteral("RMS error: 0.000 px (4 points, each passed through exactly)");
  }

  void EveryTransformIsOffered() {
    QFETCH(QString, Name);
    QFETCH(QString, Shown);
    // A transform added to kTransformInfos must also reach the box. It needs a row of its own in
    // the data slot above to be chosen and fitted here.
    QCOMPARE(Form->TransformBox->count(), static_cast<int>(std::size(kTransformInfos)));
    AddCorners(*Form);
    EnterCornerMaps(*Form);
    const int Index = Form->TransformBox->findText(Name);
    QVERIFY(Index >= 0);
    Form->TransformBox->setCurrentIndex(Index);
    // Checks that the entry chosen by its text sets the transform of that name, so the order of
    // the box and the table's type cannot drift apart.
    QCOMPARE(TransformInfo(Form->Table().Transform()).Name, Name.toStdString());
    QCOMPARE(Form->RmsLabel->text(), Shown);
  }

  // The spline bends to pass through a fifth point in the middle, half a pixel off the corners'
  // transform: every residual is 0. Disabled, the point is measured against the spline through
  // the corners alone, the corners' own transform.
  void ThinPlateSplineShowsWhatADisabledPointMisses() {
    AddCorners(*Form);
    EnterCornerMaps(*Form);
    Form->AddPoint({5, 5});
    // The corners' transform puts (5, 5) at 1010, 4990. One map unit more in X is half a pixel,
    // which is the 0.500 expected once the point is disabled.
    Form->PointGrid->item(4, TForm::colMapX)->setText(QStringLiteral("1011"));
    Form->PointGrid->item(4, TForm::colMapY)->setText(QStringLiteral("4990"));
    Form->TransformBox->setCurrentIndex(Form->TransformBox->findText("Thin Plate Spline"));
    QCOMPARE(Form->RmsLabel->text(),
             QStringLiteral("RMS error: 0.000 px (5 points, each passed through exactly)"));
    for (int Row = 0; Row < 5; ++Row)
      for (const int Column : {int{TForm::colDx}, int{TForm::colDy}, int{TForm::colResidual}})
        QCOMPARE(CellText(*Form, Row, Column), QStringLiteral("0.000"));
    Form->PointGrid->item(4, TForm::colEnabled)->setCheckState(Qt::Unchecked);
    QCOMPARE(Form->RmsLabel->text(),
             QStringLiteral("RMS error: 0.000 px (4 points, each passed through exactly)"));
    QCOMPARE(CellText(*Form, 4, TForm::colDx), QStringLiteral("0.500"));
    // The residual is optional for each point. A disabled point with map coordinates still has
    // one, and here its error lies in X alone.
    QVERIFY(std::abs(Form->Fit().Residuals[4]->Dy) < 1e-9);
  }

  // Text that is no number is refused and the cell shows the table's value again; a half
  // entered pair gives no map coordinates yet.
  void MapCellTakesOnlyNumbers() {
    Form->AddPoint({1, 1});
    Form->PointGrid->item(0, TForm::colMapX)->setText(QStringLiteral("12.5"));
    // The lone X stays in its cell as text while the table reports no map coordinates; entering Y
    // completes the pair.
    QVERIFY(!Form->Table().At(0).Map);
    QCOMPARE(CellText(*Form, 0, TForm::colMapX), QStringLiteral("12.5"));
    Form->PointGrid->item(0, TForm::colMapY)->setText(QStringLiteral("7"));
    QCOMPARE(Form->Table().At(0).Map, (TMapPoint{12.5, 7}));
    Form->PointGrid->item(0, TForm::colMapY)->setText(QStringLiteral("seven"));
    // Comparing the whole list also shows that putting the old value back into the cell raises no
    // second warning.
    QCOMPARE(Recorder.Warnings,
             QStringList{QStringLiteral("Map coordinate \"seven\" is not a number")});
    QCOMPARE(CellText(*Form, 0, TForm::colMapY), QStringLiteral("7"));
    QCOMPARE(Form->Table().At(0).Map, (TMapPoint{12.5, 7}));
  }

  void DeleteRemovesTheSelectedPoints() {
    int Changes = 0;
    Form->OnPointsChanged = [&Changes] { ++Changes; };
    AddCorners(*Form);
    // The first call selects row 0 and the second adds row 2 to it, so the deleted rows are not
    // neighbours. Removing one must not shift the other out of reach: numbers 1 and 3 go, 2 and 4
    // stay.
    Form->PointGrid->selectRow(0);
    Form->PointGrid->selectionModel()->select(
        Form->PointGrid->model()->index(2, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Adding the corners may have been counted already; from here on only the deletion counts, and
    // it must report once for both points.
    Changes = 0;
    QCOMPARE(Form->Delete1->shortcut(), QKeySequence(QKeySequence::Delete));
    Form->Delete1->trigger();
    QCOMPARE(Changes, 1);
    QCOMPARE(Form->PointGrid->rowCount(), 2);
    QCOMPARE(Form->Table().At(0).Number, 2);
    QCOMPARE(Form->Table().At(1).Number, 4);
    QCOMPARE(CellText(*Form, 1, TForm::colNumber), QStringLiteral("4"));
    // Numbers are not reused.
    Form->AddPoint({3, 3});
    // The highest number given so far was 4, so the new point gets 5 although 1 and 3 are free.
    QCOMPARE(Form->Table().At(2).Number, 5);
  }

  void SelectingOneRowReportsItsPoint() {
    std::vector<int32_t> Selected;
    Form->OnSelectPoint = [&Selected](const TTablePoint& P) { Selected.push_back(P.Number); };
    AddCorners(*Form);
    Form->PointGrid->selectRow(2);
    // The full list must be a single 3: adding the points reports no selection, and selecting row
    // 2 reports its point once, by number and not by row.
    QCOMPARE(Selected, std::vector<int32_t>{3});
  }

  void SaveAndOpenRoundTrip_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Crs");  // CSV files hold no CRS
    // The CRS column holds what the reopened table should have, not what is typed: the same CRS is
    // entered for both formats and the CSV row expects it to be lost.
    QTest::newRow("QgisPoints") << QStringLiteral("picks.points") << QStringLiteral("EPSG:25832");
    QTest::newRow("Csv") << QStringLiteral("picks.csv") << QString();
  }

  void SaveAndOpenRoundTrip() {
    QFETCH(QString, Name);
    QFETCH(QString, Crs);
    TTempDir Dir;
    // The image gets a folder of its own, so a proposal beside the image can be told from one
    // beside the saved points.
    TTempDir SourceDir;
    const TBitmap Source(20, 20, TPixelFormat::pf8bit);
    Form->SourceImage = [&] { return TSourceImage{SourceDir.File("scan.bmp"), &Source}; };
    AddCorners(*Form);
    EnterCornerMaps(*Form);
    Form->PointGrid->item(1, TForm::colEnabled)->setCheckState(Qt::Unchecked);
    QTest::keyClicks(Form->CrsEdit, QStringLiteral("EPSG:25832"));
    const std::string Path = Dir.File(Name.toStdString());
    Recorder.SaveAnswer = QString::fromStdString(Path);
    Form->SaveAs1->trigger();
    QVERIFY2(Recorder.Criticals.isEmpty(), qPrintable(Recorder.Criticals.join('\n')));
    QCOMPARE(Recorder.SaveFolder, QString::fromStdString(SourceDir.Path()));
    // The first proposal comes from the image's name and is .points in both rows, even when the
    // answer then chooses .csv.
    QCOMPARE(Recorder.SaveName, QStringLiteral("scan.points"));
    QCOMPARE(Recorder.SaveSuffix, QStringLiteral("points"));
    QVERIFY(!Form->Modified());
    QCOMPARE(Form->PointsFileName, Path);

    // A second form reads the file, so nothing can pass by still being in the first one. It shares
    // the recorder, whose list of errors must stay empty for both.
    TForm Reader;
    Reader.Dialogs = Recorder.Hooks();
    Recorder.OpenAnswer = QString::fromStdString(Path);
    Reader.Open1->trigger();
    QVERIFY2(Recorder.Criticals.isEmpty(), qPrintable(Recorder.Criticals.join('\n')));
    QCOMPARE(Reader.Table().Size(), size_t{4});
    for (size_t I = 0; I < 4; ++I) {
      QCOMPARE(Reader.Table().At(I).Pixel, Form->Table().At(I).Pixel);
      QCOMPARE(Reader.Table().At(I).Map, Form->Table().At(I).Map);
      QCOMPARE(Reader.Table().At(I).Enabled, Form->Table().At(I).Enabled);
    }
    QCOMPARE(Reader.Table().Crs(), Crs.toStdString());
    QCOMPARE(Reader.CrsEdit->text(), Crs);
    // The point disabled before saving is still left out, so the fit counts 3 of the 4 points.
    QCOMPARE(Reader.RmsLabel->text(), QStringLiteral("RMS error: 0.000 px (3 points)"));
    QVERIFY(!Reader.Modified());

    // The next save proposes the file and its folder.
    Form->SaveAs1->trigger();
    // Once the points have a file, its folder and name take precedence over those of the source
    // image.
    QCOMPARE(Recorder.SaveFolder, QString::fromStdString(Dir.Path()));
    QCOMPARE(Recorder.SaveName, Name);
  }

  // A table replaced by a command is an edit: shown and refitted, changed since the save, and
  // saved where the table was.
  void ReplacedTableIsAnEditOfTheSavedOne() {
    TTempDir Dir;
    AddCorners(*Form);
    EnterCornerMaps(*Form);
    const std::string Path = Dir.File("picks.points");
    // Saving gives the form a file name and an unmodified table, the state that the replacement
    // has to change only in part.
    Form->SavePoints(Path);
    int Changes = 0;
    Form->OnPointsChanged = [&Changes] { ++Changes; };
    TControlPointTable Table;
    for (const TPointF P : kCorners)
      Table.Add(TTablePoint{0, {P.X + 1, P.Y}, TMapPoint{1000 + 2 * P.X, 5000 - 2 * P.Y}, true});
    // A transform other than the form's own shows that the box follows the new table.
    Table.SetTransform(TTransformType::ttHelmert);
    Form->ReplaceTable(Table);
    QCOMPARE(Form->Table().Points(), Table.Points());
    QCOMPARE(Form->PointGrid->rowCount(), 4);
    QCOMPARE(CellText(*Form, 3, TForm::colPixelX), QStringLiteral("11.00"));
    QCOMPARE(Form->TransformBox->currentText(), QStringLiteral("Helmert"));
    QCOMPARE(Form->RmsLabel->text(), QStringLiteral("RMS error: 0.000 px (4 points)"));
    // Replacing the whole table is one change to the listener, not one for each row.
    QCOMPARE(Changes, 1);
    QVERIFY(Form->Modified());
    QCOMPARE(Form->PointsFileName, Path);
  }

  void VrtAndWorldFileAreWrittenBesideTheImage() {
    TTempDir Dir;
    const TBitmap Source(20, 20, TPixelFormat::pf8bit);
    SaveImageFile(Source, Dir.File("scan.bmp"));
    Form->SourceImage = [&] { return TSourceImage{Dir.File("scan.bmp"), &Source}; };
    AddCorners(*Form);
    EnterCornerMaps(*Form);
    Recorder.SaveAnswer = QString::fromStdString(Dir.File("scan.vrt"));
    Form->SaveVrt1->trigger();
    QCOMPARE(Recorder.SaveName, QStringLiteral("scan.vrt"));
    const std::string Vrt = ReadFileBytes(Dir.File("scan.vrt"));
    QVERIFY(Vrt.find("<GCPList") != std::string::npos);
    QVERIFY(Vrt.find("scan.bmp") != std::string::npos);

    Recorder.SaveAnswer = QString::fromStdString(Dir.File("scan.bpw"));
    Form->SaveWorldFile1->trigger();
    // The extension is derived from the image's: .bmp gives .bpw.
    QCOMPARE(Recorder.SaveName, QStringLiteral("scan.bpw"));
    QCOMPARE(Recorder.SaveFilters,
             QStringList{QStringLiteral("World file (*.bpw *.jgw *.gfw *.tfw *.pgw *.wld)")});
    QVERIFY2(Recorder.Criticals.isEmpty(), qPrintable(Recorder.Criticals.join('\n')));
    // Six lines, the first the pixel width in map units.
    const QStringList Lines =
        QString::fromStdString(ReadFileBytes(Dir.File("scan.bpw"))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(Lines.size(), 6);
    // One column is 2 map units wide. The value comes out of a computed fit, hence the tolerance.
    QVERIFY(std::abs(Lines[0].toDouble() - 2) < 1e-9);
  }

  void VrtWithoutASourceImageIsRefused() {
    AddCorners(*Form);
    Form->SaveVrt1->trigger();
    // The refusal comes before the file dialog, so the user is not asked for a name that cannot be
    // used.
    QCOMPARE(Recorder.SaveCalls, 0);
    QCOMPARE(Recorder.Criticals,
             QStringList{QStringLiteral("There is no source image to refer to")});
  }

  // Save As writes by the extension typed, as every front end does.
  void SaveAsWritesByTheExtensionTyped_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<bool>("HasImage");
    QTest::addColumn<QString>("Start");     // of the file written
    QTest::addColumn<QString>("Critical");  // "%1" the path
    QTest::newRow("Vrt") << QStringLiteral("picks.vrt") << true << QStringLiteral("<VRTDataset")
                         << QString();
    // Unlike the VRT action, Save As learns the format only from the name typed, so this refusal
    // comes after the dialog.
    QTest::newRow("VrtWithoutImage") << QStringLiteral("picks.vrt") << false << QString()
                                     << QStringLiteral("There is no source image to refer to");
    QTest::newRow("Unknown") << QStringLiteral("picks.txt") << true << QString()
                             << QStringLiteral(
                                    "%1: unknown point file format (.csv, .points or .vrt)");
  }

  void SaveAsWritesByTheExtensionTyped() {
    QFETCH(QString, Name);
    QFETCH(bool, HasImage);
    QFETCH(QString, Start);
    QFETCH(QString, Critical);
    TTempDir Dir;
    const TBitmap Source(20, 20, TPixelFormat::pf8bit);
    // The image file is never created: its name and the bitmap in memory are enough to write the
    // virtual raster.
    if (HasImage) Form->SourceImage = [&] { return TSourceImage{Dir.File("scan.bmp"), &Source}; };
    AddCorners(*Form);
    EnterCornerMaps(*Form);
    const std::string Path = Dir.File(Name.toStdString());
    Recorder.SaveAnswer = QString::fromStdString(Path);
    Form->SaveAs1->trigger();
    if (Critical.isEmpty()) {
      QVERIFY2(Recorder.Criticals.isEmpty(), qPrintable(Recorder.Criticals.join('\n')));
      QVERIFY(QString::fromStdString(ReadFileBytes(Path)).startsWith(Start));
      QCOMPARE(Form->PointsFileName, Path);
    } else {
      // The temporary path is not known when the data rows are built, so it is filled in here.
      Critical.replace(QStringLiteral("%1"), QString::fromStdString(Path));
      QCOMPARE(Recorder.Criticals, QStringList{Critical});
      QVERIFY(!QFileInfo::exists(QString::fromStdString(Path)));
      // A failed save must not become the table's file, or the next Save would go to that name.
      QVERIFY(Form->PointsFileName.empty());
    }
  }

  void BadFileIsReportedAndTheTableKept_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QByteArray>("Content");
    // Each row fails for a different reason: a value that is no number, required columns that are
    // absent, and an extension that names no known format.
    QTest::newRow("BadNumber") << QStringLiteral("bad.points")
                               << QByteArray("mapX,mapY,pixelX,pixelY,enable\n1,2,x,4,1\n");
    QTest::newRow("MissingColumns")
        << QStringLiteral("bad.csv") << QByteArray("number,pixelX\n1,2\n");
    QTest::newRow("UnknownExtension") << QStringLiteral("bad.txt") << QByteArray("1,2,3\n");
  }

  void BadFileIsReportedAndTheTableKept() {
    QFETCH(QString, Name);
    QFETCH(QByteArray, Content);
    TTempDir Dir;
    const std::string Path = Dir.File(Name.toStdString());
    WriteFileBytes(Path, Content.toStdString());
    AddCorners(*Form);
    // A copy, taken before the open, to compare with the form's table afterwards.
    const TControlPointTable Before = Form->Table();
    Recorder.OpenAnswer = QString::fromStdString(Path);
    Form->Open1->trigger();
    QCOMPARE(Recorder.Criticals.size(), 1);
    QVERIFY2(Recorder.Criticals[0].contains(Name), qPrintable(Recorder.Criticals[0]));
    QCOMPARE(Form->Table().Points(), Before.Points());
    QCOMPARE(Form->PointGrid->rowCount(), 4);
    // The corners are still unsaved, so a failed open may neither clear the modified state nor
    // take over the file name.
    QVERIFY(Form->Modified());
    QVERIFY(Form->PointsFileName.empty());
  }

  void CloseQueryAsksOnlyAboutUnsavedPoints() {
    // An untouched form closes without a question.
    QVERIFY(Form->CloseQuery());
    QVERIFY(Recorder.Questions.isEmpty());
    Form->AddPoint({1, 1});
    // Cancel must keep the window open; the changed table is what makes the question appear.
    Recorder.QuestionAnswer = TQuestionAnswer::qaCancel;
    QVERIFY(!Form->CloseQuery());
    QCOMPARE(Recorder.Questions,
             QStringList{QStringLiteral("The control points have changed. Save them?")});
  }

  void PlacementIsKeptInTheSettings() {
    Form->move(140, 90);
    Form->resize(500, 260);
    // Destroying the window stores its placement, which the next window reads when it is created.
    Form.reset();
    TShownWindow<TForm> Again;
    QCOMPARE(Again.size(), QSize(500, 260));
    QCOMPARE(Again.frameGeometry().topLeft(), QPoint(140, 90));
  }

  // Settings of an earlier version, which kept the client size in Width and Height.
  void WindowSavedOffTheScreenComesBackOnIt() {
    // The window goes first, because it stores its own placement when destroyed and would
    // overwrite the values set below.
    Form.reset();
    QSettings Settings = WindowSettings();
    Settings.clear();
    Settings.beginGroup(QStringLiteral("ControlPointsForm"));
    // The corner is far to the right of and above the screen, so both coordinates have to be
    // corrected while the size is kept.
    Settings.setValue("Left", "30000");
    Settings.setValue("Top", "-20000");
    Settings.setValue("Width", "500");
    Settings.setValue("Height", "260");
    TShownWindow<TForm> Again;
    QCOMPARE(Again.size(), QSize(500, 260));
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    // On the screen, give or take the window frame, which is not known before the window shows.
    QVERIFY(Screen.contains(Again.frameGeometry().topLeft()));
    // The frame may pass the right and bottom edges by at most 8 pixels; its top left corner gets
    // no such allowance in the check above.
    QVERIFY(Screen.adjusted(0, 0, 8, 8).contains(Again.frameGeometry()));
  }

 private:
  // Declared before the form and therefore destroyed after it, so the form's dialog hooks do not
  // outlive the recorder.
  TDialogRecorder Recorder;
  std::unique_ptr<TShownWindow<TForm>> Form;
};

int main(int argc, char** argv) {
  // Created before the application and destroyed after it, so it is in place for the application's
  // whole life.
  TSettingsSandbox Sandbox;
  QApplication Application(argc, argv);
  TControlPointsFormTest Test;
  // The result is the number of failed tests, so the process exits with 0 only when none failed.
  return QTest::qExec(&Test, argc, argv);
}

#include "ControlPointsUnitTest.moc"
