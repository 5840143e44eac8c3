/*
 * Drives the main window TForm1 through its menus, buttons and mouse picks, and compares its
 * views, table, status text and dialogs with expected values. A fresh window is built before every
 * test and destroyed after it, with its dialogs answered by a recorder that also keeps the
 * messages shown. A typical test puts an image in the source view, picks a pixel, triggers a
 * search, then reads the result back from the form. Some expected results are fixed numbers for
 * the sample image; others come from calling the search functions directly with the same options.
 * Settings are shared by successive windows, so they are cleared before the window is built.
 */
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ControlPointFiles.h"
#include "ControlPointProcess.h"
#include "DialogRecorder.h"
#include "HoverAt.h"
#include "KavroGraph.h"
#include "OpenImageBy.h"
#include "ResourcePath.h"
#include "SettingsSandbox.h"
#include "ShownWindow.h"
#include "TempDir.h"
#include "Unit1.h"
#include "WholeImageRun.h"

// Lets QtTest hold the answer in a QVariant, which addColumn and QFETCH need. It has to stand at
// global scope and before the first column of this type.
Q_DECLARE_METATYPE(TQuestionAnswer)

namespace {

// The warning is compared as a whole, line break included. The gray scan rows append a further
// line to it.
const QString kNoPoint =
    QStringLiteral("Sorry, computer isn't a god ...\nNo Control Point can be found ...");

// Picks image pixel At in View with the pointer tool, as a user would.
void PickAt(TViewImageForm* View, QPoint At) {
  // The pointer tool is chosen first, so that the click below counts as a pick whatever tool the
  // view had before.
  View->Pointer1->trigger();
  HoverAt(View->Image, At);
  // At is a position in the image widget. It equals the image pixel at zoom 0; in a view at zoom
  // 2, widget (40, 40) is image pixel (10, 10).
  QTest::mouseClick(View->Image, Qt::LeftButton, {}, At);
}

// An 8-bit image whose byte at (x, y) is (x + 2 y) mod 251, so every region is recognisable.
TBitmap Gradient(int32_t Width, int32_t Height) {
  TBitmap Bitmap(Width, Height, TPixelFormat::pf8bit);
  TPalette Palette;
  for (int I = 0; I < 256; ++I)
    Palette.push_back({static_cast<uint8_t>(I), static_cast<uint8_t>(I), static_cast<uint8_t>(I)});
  Bitmap.SetPalette(Palette);
  // The modulus keeps the value in 0 to 250, within one byte. Pixel (100, 80) gives 100 + 160 =
  // 260, stored as 9. A shift of the copied region by one column or one row therefore changes the
  // bytes a test compares.
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X)
      Bitmap.ScanLine(Y)[X] = static_cast<uint8_t>((X + 2 * Y) % 251);
  return Bitmap;
}

// A 24-bit drawing: black plus of one-pixel lines crossing at Centre on white.
TBitmap ColourPlus(int32_t Width, int32_t Height, TPoint Centre) {
  TBitmap Bitmap(Width, Height, TPixelFormat::pf24bit);
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) {
      // The arms run the full width and height, so a region cut around a pick near the centre
      // holds the crossing with its four arms running to the region's edge.
      const bool Line = X == Centre.X || Y == Centre.Y;
      const uint8_t V = Line ? 0 : 255;
      Bitmap.SetPixelColor(X, Y, {V, V, V});
    }
  return Bitmap;
}

// The marks of every point of the whole-image run on Source, sorted by row then column: each on
// the pixel nearest the point.
std::vector<TPoint> AllJunctions(const TBitmap& Source, const TProcessOptions& Options) {
  // Computes the expected marks by running the engine directly, without the form, so a difference
  // points at the form's own handling of options or results.
  const std::optional<TImageJunctions> Run = FindJunctionsInImage(Source, Options);
  std::vector<TPoint> Points;
  for (const TImageJunction& P : Run->Points)
    Points.push_back({static_cast<int32_t>(std::lround(P.Position().X)),
                      static_cast<int32_t>(std::lround(P.Position().Y))});
  // The tests compare this list with the form's marks element by element, so the order matters as
  // much as the points do. For example (9, 2) sorts before (1, 5), since rows are compared first.
  std::sort(Points.begin(), Points.end(),
            [](TPoint A, TPoint B) { return A.Y != B.Y ? A.Y < B.Y : A.X < B.X; });
  return Points;
}

// Records the status bar's text each time the bar is painted.
class TStatusPaints : public QObject {
 public:
  // Filters the label's events from construction on. The label is borrowed and has to be alive
  // when this is made; Qt drops the filter by itself when this object is destroyed.
  explicit TStatusPaints(QLabel* Label) : FLabel(Label) { Label->installEventFilter(this); }
  QStringList Texts;

 protected:
  // Reads the label's text at the moment of painting, so a text that was set but replaced before a
  // repaint is not recorded. Returning false lets the label go on to paint itself.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == FLabel && Event->type() == QEvent::Paint) {
      // Repeated paints of an unchanged text are joined into one entry. A text that comes back
      // after a different one is recorded again.
      if (Texts.isEmpty() || Texts.last() != FLabel->text()) Texts << FLabel->text();
    }
    return false;
  }

 private:
  QLabel* FLabel;
};

}  // namespace

// QtTest runs the private slots as tests, calling init before and cleanup after each one, once per
// row where a slot with the suffix _data supplies rows. Tests share nothing but Recorder and Form,
// and both are renewed in init, so tests may run alone or in any order.
class TForm1Test : public QObject {
  Q_OBJECT

 private slots:
  // The settings are cleared before the window is built, because the window reads them while it is
  // constructed. Clearing them later would let the previous test's zoom, positions and options
  // leak in.
  void init() {
    WindowSettings().clear();
    Recorder = TDialogRecorder();
    Form = std::make_unique<TShownWindow<TForm1>>();
    // The hooks act on this Recorder: answers that a test sets later take effect, and messages
    // shown by the form arrive in its lists.
    Form->SetDialogs(Recorder.Hooks());
    // Mouse clicks, paint events and grabbed pixels need a window that is really on screen, so the
    // test body waits for the source view.
    QVERIFY(QTest::qWaitForWindowExposed(Form->SourceView));
  }

  // Destroys the window even when a test has failed. Whatever it saves on the way out is removed
  // by the next init.
  void cleanup() { Form.reset(); }

  void CreationBuildsTheWindowAndItsViews() {
    QCOMPARE(Form->windowTitle(), QStringLiteral("Find Control Point"));
    QCOMPARE(Form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(Form->pos(), QPoint(3, 7));
    QCOMPARE(Form->ToolButton1->text(), QStringLiteral("Open Image"));
    QCOMPARE(Form->ToolButton2->text(), QStringLiteral("Find Control Point"));
    QCOMPARE(Form->ToolButton1->size(), QSize(90, 52));
    QVERIFY(!Form->ToolButton1->icon().isNull());
    QVERIFY(!Form->ToolButton2->icon().isNull());
    QVERIFY(!Form->windowIcon().isNull());
    QCOMPARE(Form->SourceView->SettingsSection, QStringLiteral("ViewImageForm"));
    QCOMPARE(Form->WorkView->SettingsSection, QStringLiteral("ViewImageForm_1"));
    QCOMPARE(Form->SourceView->parent(), Form.get());
    QCOMPARE(Form->WorkView->parent(), Form.get());
    QVERIFY(Form->SourceView->isVisible());
    QVERIFY(Form->WorkView->isVisible());
    // Picks reach the form through this callback. The work view has none, which is why a pick
    // there leaves the region alone.
    QVERIFY(static_cast<bool>(Form->SourceView->OnSelect));
    QVERIFY(!Form->WorkView->OnSelect);
    QCOMPARE(Form->RegionOrigin, (TPoint{0, 0}));
    QCOMPARE(Form->ControlPoint, (TPoint{0, 0}));
    QCOMPARE(Form->StatusText(), QString());
  }

  void MenusHaveTheirCaptionsAndNoShortcuts() {
    QCOMPARE(Form->File1->title(), QStringLiteral("File"));
    QCOMPARE(Form->Find1->title(), QStringLiteral("Find"));
    QCOMPARE(Form->PointType1->title(), QStringLiteral("Point Type"));
    QCOMPARE(Form->Help1->title(), QStringLiteral("Help"));
    QStringList Captions;
    // A submenu shows up twice in the list: as the item "Point Type" inside Find, and then through
    // its own items when the loop reaches PointType1.
    for (QMenu* Menu : {Form->File1, Form->Find1, Form->PointType1, Form->Help1})
      for (QAction* Item : Menu->actions()) {
        Captions << (Item->isSeparator() ? QStringLiteral("-") : Item->text());
        QVERIFY(Item->shortcut().isEmpty());
      }
    // File, Find, its Point Type submenu, Help.
    const QStringList Expected =
        QStringList{"Open ...", "-", "Exit"} +
        QStringList{
            "Interpixel", "-",      "Pruning",        "-", "Point Type",         "Sub-pixel",
            "Find Point", "-",      "Control Points", "-", "Find All Junctions", "Clear Junctions",
            "-",          "Grid..."} +
        QStringList{"Crossing", "Any Intersections"} + QStringList{"About"};
    // Comparing one joined list checks the order of items and the place of separators as well as
    // the captions.
    QCOMPARE(Captions, Expected);
    QVERIFY(!Form->Interpixel1->isChecked());
    QVERIFY(!Form->Pruning1->isChecked());
    QVERIFY(Form->Crossing1->isChecked());
    QVERIFY(!Form->AnyIntersections1->isChecked());
    QVERIFY(Form->Subpixel1->isCheckable());
    QVERIFY(!Form->Subpixel1->isChecked());
  }

  void SubpixelIsKeptInTheSettings() {
    Form->Subpixel1->trigger();
    // The option is written at the moment of the toggle, while the window still exists, and not
    // just when it closes.
    QCOMPARE(WindowSettings().value(QStringLiteral("Form1/Subpixel")).toBool(), true);
    // The old window is destroyed before the new one is built, so its saved state is complete when
    // the new one reads it. Assigning without the reset would construct the second window while
    // the first was still alive. The rebuilt window gets no recorder hooks, so nothing after this
    // may open a dialog.
    Form.reset();
    Form = std::make_unique<TShownWindow<TForm1>>();
    QVERIFY(Form->Subpixel1->isChecked());
    Form->Subpixel1->trigger();
    Form.reset();
    Form = std::make_unique<TShownWindow<TForm1>>();
    QVERIFY(!Form->Subpixel1->isChecked());
  }

  void InterpixelAlsoChecksPruning() {
    Form->Interpixel1->trigger();
    QVERIFY(Form->Interpixel1->isChecked());
    QVERIFY(Form->Pruning1->isChecked());
    // The link works one way: switching Interpixel on checks Pruning too, while switching it off
    // leaves Pruning checked until it is cleared by itself.
    Form->Interpixel1->trigger();
    QVERIFY(!Form->Interpixel1->isChecked());
    QVERIFY(Form->Pruning1->isChecked());
    Form->Pruning1->trigger();
    QVERIFY(!Form->Pruning1->isChecked());
    QVERIFY(!Form->Interpixel1->isChecked());
  }

  void PointTypeItemsCanBothBeCleared() {
    // Checking one type clears the other, and triggering the checked one clears it as well. So at
    // most one is checked, and none is a valid state.
    Form->AnyIntersections1->trigger();
    QVERIFY(Form->AnyIntersections1->isChecked());
    QVERIFY(!Form->Crossing1->isChecked());
    Form->AnyIntersections1->trigger();
    QVERIFY(!Form->AnyIntersections1->isChecked());
    QVERIFY(!Form->Crossing1->isChecked());
    Form->Crossing1->trigger();
    QVERIFY(Form->Crossing1->isChecked());
    QVERIFY(!Form->AnyIntersections1->isChecked());
  }

  void PickCopiesTheRegionAroundIt_data() {
    QTest::addColumn<QPoint>("Pick");
    QTest::addColumn<QPoint>("Origin");
    QTest::addColumn<QSize>("Size");
    // The region is up to 50 by 50 and starts 25 pixels left of and above the pick: 100 - 25 = 75
    // and 80 - 25 = 55.
    QTest::newRow("Inside") << QPoint(100, 80) << QPoint(75, 55) << QSize(50, 50);
    // 10 - 25 = -15 is clamped to 0, and the size stays 50, so the pick is no longer in the middle
    // of the region.
    QTest::newRow("NearTopLeft") << QPoint(10, 10) << QPoint(0, 0) << QSize(50, 50);
    // The origin is 199 - 25 = 174, and the region ends at the image edge, leaving 200 - 174 = 26
    // pixels each way.
    QTest::newRow("LastPixel") << QPoint(199, 199) << QPoint(174, 174) << QSize(26, 26);
  }

  void PickCopiesTheRegionAroundIt() {
    QFETCH(QPoint, Pick);
    QFETCH(QPoint, Origin);
    QFETCH(QSize, Size);
    const TBitmap Source = Gradient(200, 200);
    // The bitmap is replaced in place, without opening a file, so no name is set and no dialog can
    // come up. RefreshView then makes the view take up the new size before the pick.
    Form->SourceView->GetBitmap() = Source;
    Form->SourceView->RefreshView();
    PickAt(Form->SourceView, Pick);
    QCOMPARE(Form->RegionOrigin, (TPoint{Origin.x(), Origin.y()}));
    const TBitmap& Work = Form->WorkView->GetBitmap();
    QCOMPARE(QSize(Work.Width(), Work.Height()), Size);
    QCOMPARE(Work.ScanLine(0)[0], Source.ScanLine(Origin.y())[Origin.x()]);
    // Checks the far corner of the region. For the row Inside that is source pixel (75 + 49, 55 +
    // 49) = (124, 104), whose byte is (124 + 208) mod 251 = 81.
    QCOMPARE(Work.ScanLine(Size.height() - 1)[Size.width() - 1],
             Source.ScanLine(Origin.y() + Size.height() - 1)[Origin.x() + Size.width() - 1]);
    QVERIFY(Work.Palette() == Source.Palette());
    // The region was copied and not loaded from a file, so the file name between the brackets is
    // empty.
    QCOMPARE(Form->WorkView->windowTitle(), QStringLiteral("()"));
    QCOMPARE(Form->WorkView->StatusPanels[0]->text(),
             QStringLiteral("(%1*%2*8bpp)").arg(Size.width()).arg(Size.height()));
  }

  void PickInTheWorkViewChangesNothing() {
    Form->SourceView->GetBitmap() = Gradient(200, 200);
    Form->SourceView->RefreshView();
    PickAt(Form->SourceView, {100, 80});
    // A copy, not a reference: the comparison at the end would otherwise compare the bitmap with
    // itself.
    const TBitmap Before = Form->WorkView->GetBitmap();
    // The work view shows its region at zoom 2, four times its size.
    PickAt(Form->WorkView, {40, 40});
    // The view does register the pick, as 40 / 4 = 10 on both axes; it is the form's region and
    // bitmap that have to stay as they were.
    QCOMPARE(Form->WorkView->SelectedPoint, (TPoint{10, 10}));
    QCOMPARE(Form->RegionOrigin, (TPoint{75, 55}));
    QVERIFY(Form->WorkView->GetBitmap() == Before);
  }

  void FindBeforeAnyPickWarns() {
    Form->FindPoint1->trigger();
    QCOMPARE(Recorder.Warnings, QStringList{kNoPoint});
    // The wait cursor is still set while the warning is up, and the next check makes sure it is
    // restored once Find returns.
    QVERIFY(Recorder.WaitCursorAtWarning);
    QVERIFY(!QApplication::overrideCursor());
    // The status bar is idle again, not left on the last stage.
    QCOMPARE(Form->StatusText(), QString());
    // A failed search leaves the point at its initial value, adds no table row and does not bring
    // up the control-points window.
    QCOMPARE(Form->ControlPoint, (TPoint{0, 0}));
    QVERIFY(Form->ControlPointsForm->Table().Empty());
    QVERIFY(!Form->ControlPointsForm->isVisible());
  }

  // An 8-bit gray scan is processed as it stands: its values from 4 up pass only an any cell,
  // so nothing is found, and the warning suggests binarising. Codes 0 to 3 alone do not.
  void FindOnAGrayScanSuggestsBinarizing_data() {
    QTest::addColumn<bool>("Gray");
    QTest::addColumn<QString>("Warning");
    QTest::newRow("GrayScan") << true
                              << kNoPoint + QStringLiteral(
                                                "\nThe image is not binary: binarize it "
                                                "first (Binarize...) ...");
    QTest::newRow("BinaryRaster") << false << kNoPoint;
  }

  void FindOnAGrayScanSuggestsBinarizing() {
    QFETCH(bool, Gray);
    QFETCH(QString, Warning);
    ShowGrayScan(Gray);
    PickAt(Form->SourceView, {100, 80});
    Form->FindPoint1->trigger();
    QCOMPARE(Recorder.Warnings, QStringList{Warning});
  }

  void FindOnTheSampleMarksTheCrossing() {
    // Installed before the image is opened, because the stage texts are replaced while Find runs
    // and could not be read afterwards.
    TStatusPaints Paints(Form->StatusLabel);
    Recorder.OpenAnswer = QString::fromStdString(SamplePath());
    Form->Open1->trigger();
    QCOMPARE(Form->SourceView->GetBitmap().Width(), 400);
    // Copied before the search, to show below that the source pixels stay untouched.
    const TBitmap Before = Form->SourceView->GetBitmap();
    PickAt(Form->SourceView, {62, 58});
    // The region starts 25 pixels before the pick: 62 - 25 = 37 and 58 - 25 = 33.
    QCOMPARE(Form->RegionOrigin, (TPoint{37, 33}));

    // Find is started from the tool button here and from the menu item further down, so both ways
    // are covered.
    Form->ToolButton2->click();
    QVERIFY(Recorder.Warnings.isEmpty());
    QCOMPARE(Form->StatusText(), QStringLiteral("[60, 60]"));
    QCOMPARE(Form->ControlPoint, (TPoint{60, 60}));
    // The four stages are announced in this order although Interpixel and Pruning are unchecked. A
    // stage whose text is set without a repaint would be absent from this list.
    QCOMPARE(Paints.Texts,
             QStringList({"Processing : Interpixel", "Processing : Thinning",
                          "Processing : Pruning", "Processing : Find Point", "[60, 60]"}));
    QVERIFY(!QApplication::overrideCursor());
    // A palette image keeps its pixel codes; the view marks the point over it.
    QVERIFY(Form->SourceView->GetBitmap() == Before);
    QCOMPARE(Form->SourceView->Image->Markers(), std::vector<QPointF>({{60, 60}}));
    // The work view shows the processed raster with the junction marked.
    const TBitmap& Work = Form->WorkView->GetBitmap();
    // The work raster is relative to the region origin, so image point (60, 60) lies at column 60
    // - 37 = 23 and row 60 - 33 = 27. This holds with Interpixel off; with it on the raster is
    // nearly twice as wide.
    QCOMPARE(Work.ScanLine(60 - 33)[60 - 37], uint8_t{pxMarked});
    // The point is the first row of the control-points window, which shows itself, and the
    // source view shows its number.
    QVERIFY(Form->ControlPointsForm->isVisible());
    QCOMPARE(Form->ControlPointsForm->Table().Size(), size_t{1});
    QCOMPARE(Form->ControlPointsForm->Table().At(0).Pixel, (TPointF{60, 60}));
    QCOMPARE(Form->SourceView->Image->NumberedMarkers(),
             std::vector<TNumberedMarker>({{60, 60, 1}}));

    // A second pick and run adds a second mark.
    PickAt(Form->SourceView, {180, 60});
    Form->FindPoint1->trigger();
    QCOMPARE(Form->StatusText(), QStringLiteral("[180, 60]"));
    QCOMPARE(Form->SourceView->Image->Markers().size(), size_t{2});
    QCOMPARE(Form->ControlPointsForm->Table().Size(), size_t{2});
    // Rows are appended, so the first point keeps row 0 and number 1.
    QCOMPARE(Form->ControlPointsForm->Table().At(1).Pixel, (TPointF{180, 60}));
    QCOMPARE(Form->SourceView->Image->NumberedMarkers().size(), size_t{2});
  }

  void ControlPointsItemShowsTheWindow() {
    QVERIFY(!Form->ControlPointsForm->isVisible());
    Form->ControlPoints1->trigger();
    QVERIFY(Form->ControlPointsForm->isVisible());
    // The window exists from the start, hidden, and belongs to the form, which destroys it along
    // with itself.
    QCOMPARE(Form->ControlPointsForm->parent(), Form.get());
  }

  // Selecting a row scrolls the source view so that the point is in the middle of the viewport
  // and highlights its marker.
  void SelectingARowCentresTheSourceView() {
    // Larger than the viewport both ways, so that both scroll bars have room to move.
    Form->SourceView->GetBitmap() = Gradient(3000, 2500);
    Form->SourceView->RefreshView();
    TControlPointsForm* Points = Form->ControlPointsForm;
    // Points are added straight to the table, without a search. Rows count from 0 and markers from
    // 1, so row 1 goes with marker 2.
    Points->AddPoint({100, 100});
    Points->AddPoint({2000, 1500});
    Points->PointGrid->selectRow(1);
    QScrollArea* Box = Form->SourceView->ScrollBox;
    // Scroll bars hold whole pixels, so the ideal position can be missed by half a pixel. With a
    // viewport 600 wide it is 2000.5 - 300 = 1700.5, and both 1700 and 1701 pass.
    const QSize Viewport = Box->viewport()->size();
    // The centre of pixel (2000, 1500) is at (2000.5, 1500.5) in the shown image.
    QVERIFY(std::abs(Box->horizontalScrollBar()->value() - (2000.5 - Viewport.width() / 2.0)) <=
            0.5);
    QVERIFY(std::abs(Box->verticalScrollBar()->value() - (1500.5 - Viewport.height() / 2.0)) <=
            0.5);
    QCOMPARE(Form->SourceView->Image->HighlightedMarker(), 2);
    // Near the corner the bars stop at their ends.
    Points->PointGrid->selectRow(0);
    // Half the viewport is wider than the 100.5 pixels left of this point, so the wanted position
    // is negative and the bar stays at 0.
    QCOMPARE(Box->horizontalScrollBar()->value(), 0);
    QCOMPARE(Form->SourceView->Image->HighlightedMarker(), 1);
  }

  // Closing the program with unsaved points or a changed (binarised) source image asks first:
  // Yes saves (through the save dialog) and closes, No closes, Cancel (or a cancelled save
  // dialog) keeps the program open.
  void CloseWithUnsavedChangesAsks_data() {
    QTest::addColumn<bool>("Points");
    QTest::addColumn<TQuestionAnswer>("Answer");
    QTest::addColumn<bool>("ChooseFile");
    QTest::addColumn<bool>("Closed");
    // Runs the same four answers for both kinds of unsaved change. Row names are joined from two
    // parts, as in PointsYes or ImageCancel.
    for (const bool Points : {true, false}) {
      const char* What = Points ? "Points" : "Image";
      const auto Row = [What](const char* Name) -> QTestData& {
        return QTest::addRow("%s%s", What, Name);
      };
      Row("Yes") << Points << TQuestionAnswer::qaYes << true << true;
      // ChooseFile is false, so SaveAnswer keeps its reset value, which makes the save dialog
      // count as cancelled. The close is then given up, although the question was answered Yes.
      Row("YesThenCancelTheDialog") << Points << TQuestionAnswer::qaYes << false << false;
      Row("No") << Points << TQuestionAnswer::qaNo << false << true;
      Row("Cancel") << Points << TQuestionAnswer::qaCancel << false << false;
    }
  }

  void CloseWithUnsavedChangesAsks() {
    QFETCH(bool, Points);
    QFETCH(TQuestionAnswer, Answer);
    QFETCH(bool, ChooseFile);
    QFETCH(bool, Closed);
    TTempDir Dir;
    // The name fits what is saved: a table for points, a bitmap for the image. The folder starts
    // out empty, so a file found there later was written by the save.
    const std::string Path = Dir.File(Points ? "left.csv" : "binary.bmp");
    if (Points) {
      Form->ControlPointsForm->AddPoint({5, 6});
    } else {
      Form->OpenStartImage(QString::fromStdString(SamplePath()));
      // Answers the choice that Binarize asks for; it has to be set before the action is
      // triggered, because the dialog is answered during the call.
      Recorder.ItemAnswer = 0;
      Form->SourceView->Binarize1->trigger();
    }
    Recorder.QuestionAnswer = Answer;
    if (ChooseFile) Recorder.SaveAnswer = QString::fromStdString(Path);
    Form->Exit1->trigger();
    // Comparing the whole list also proves that the question is asked once, and that a changed
    // image is named in it.
    QCOMPARE(Recorder.Questions,
             QStringList{Points ? "The control points have changed. Save them?"
                                : "The image sample.bmp has changed. Save it?"});
    QCOMPARE(Form->isHidden(), Closed);
    // Something is written exactly in the rows where a file name was chosen; answering No or
    // Cancel leaves no file.
    QCOMPARE(!ReadFileBytes(Path).empty(), ChooseFile);
    // The points are still unsaved; answering No closes.
    if (!Closed) {
      // Giving up the first close must not lose the changed state or block a later one, so a
      // second Exit answered No has to close the window.
      Recorder.QuestionAnswer = TQuestionAnswer::qaNo;
      Form->Exit1->trigger();
      QVERIFY(Form->isHidden());
    }
  }

  // Control points belong to the image they were found on. Opening another image with unsaved
  // points asks as closing does; once the image is replaced, its table, marks, pick and work
  // region go with it, and a Find before the next pick finds nothing.
  void OpenWithUnsavedPointsAsks_data() {
    // Way names how the second image is opened. The dialog rows cover each answer, and the other
    // two ways show that a recent file and a drop go through the same question.
    QTest::addColumn<QString>("Way");
    QTest::addColumn<TQuestionAnswer>("Answer");
    QTest::addColumn<bool>("ChooseFile");
    QTest::addColumn<bool>("Opened");
    QTest::newRow("Yes") << kOpenByDialog << TQuestionAnswer::qaYes << true << true;
    QTest::newRow("YesThenCancelTheDialog")
        << kOpenByDialog << TQuestionAnswer::qaYes << false << false;
    QTest::newRow("No") << kOpenByDialog << TQuestionAnswer::qaNo << false << true;
    QTest::newRow("Cancel") << kOpenByDialog << TQuestionAnswer::qaCancel << false << false;
    QTest::newRow("RecentFileNo") << kOpenByRecentFile << TQuestionAnswer::qaNo << false << true;
    QTest::newRow("DropNo") << kOpenByDrop << TQuestionAnswer::qaNo << false << true;
    QTest::newRow("DropCancel") << kOpenByDrop << TQuestionAnswer::qaCancel << false << false;
  }

  void OpenWithUnsavedPointsAsks() {
    QFETCH(QString, Way);
    QFETCH(TQuestionAnswer, Answer);
    QFETCH(bool, ChooseFile);
    QFETCH(bool, Opened);
    TTempDir Dir;
    const std::string Other = Dir.File("other.bmp");
    // The second image has its crossing at (30, 30), away from the sample's, so a leftover mark or
    // point from the first image would be noticed.
    SaveImageFile(ColourPlus(90, 80, {30, 30}), Other);
    Recorder.OpenAnswer = QString::fromStdString(SamplePath());
    Form->Open1->trigger();
    PickAt(Form->SourceView, {62, 58});
    Form->FindPoint1->trigger();
    QCOMPARE(Form->ControlPointsForm->Table().Size(), size_t{1});

    Recorder.QuestionAnswer = Answer;
    // Set after the sample is opened and searched, so the name can serve just the save that the
    // question leads to.
    if (ChooseFile) Recorder.SaveAnswer = QString::fromStdString(Dir.File("sample.csv"));
    // Everything up to the question, the save and the replacement happens inside this call, so the
    // answers have to be in place before it.
    OpenImageBy(*Form->SourceView, Way, Other, Recorder);
    QCOMPARE(Recorder.Questions, QStringList{"The control points have changed. Save them?"});
    QCOMPARE(!ReadFileBytes(Dir.File("sample.csv")).empty(), ChooseFile);
    // The title tells which image the view holds: a refused question or a cancelled save dialog
    // leaves the sample in place.
    QCOMPARE(Form->SourceView->windowTitle(),
             Opened ? QStringLiteral("(other.bmp)") : QStringLiteral("(sample.bmp)"));
    QCOMPARE(Form->ControlPointsForm->Table().Empty(), Opened);
    // Where the opening was given up the points are still unsaved. Where it went ahead the table
    // is new and empty, which counts as unmodified whether the old points were saved or dropped.
    QCOMPARE(Form->ControlPointsForm->Modified(), !Opened && !ChooseFile);
    QCOMPARE(Form->SourceView->Image->NumberedMarkers().empty(), Opened);
    QCOMPARE(Form->SourceView->Image->Markers().empty(), Opened);
    // Table, numbered markers, plain marks, pick and work region have to go together. A pick kept
    // over the change would let Find search the new image at a place chosen on the old one.
    QCOMPARE(Form->LastPick.has_value(), !Opened);
    QCOMPARE(Form->WorkView->GetBitmap().Empty(), Opened);
    if (!Opened) return;
    // The old pick is not searched on the new image, and the status bar is idle after it.
    Form->FindPoint1->trigger();
    QCOMPARE(Recorder.Warnings, QStringList{kNoPoint});
    QCOMPARE(Form->StatusText(), QString());
    // The new image's own point is a new table's first row.
    PickAt(Form->SourceView, {31, 29});
    Form->FindPoint1->trigger();
    QCOMPARE(Form->ControlPointsForm->Table().Size(), size_t{1});
    // Numbering starts again at 1 with the new table instead of going on from the old image's
    // points.
    QCOMPARE(Form->ControlPointsForm->Table().At(0).Number, 1);
    QCOMPARE(Form->SourceView->Image->NumberedMarkers(),
             std::vector<TNumberedMarker>({{30, 30, 1}}));
  }

  // Points saved beside an image (its name with .points) are offered when it is opened.
  void PointsSavedBesideTheImageAreOffered_data() {
    QTest::addColumn<bool>("Accept");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
  }

  void PointsSavedBesideTheImageAreOffered() {
    QFETCH(bool, Accept);
    TTempDir Dir;
    const std::string Image = Dir.File("sheet.bmp");
    SaveImageFile(ColourPlus(90, 80, {30, 30}), Image);
    TControlPointTable Saved;
    // The saved table has one row, with pixel (30, 30) and a map position, so a load that succeeds
    // is seen as exactly one row and one marker.
    Saved.Add(TPointF{30, 30});
    Saved.SetMap(0, TMapPoint{1000, 2000});
    WriteQgisPoints(Dir.File("sheet.points"), Saved);
    // Set before the image is opened, because the offer to load comes up during the opening.
    Recorder.ConfirmAnswer = Accept;
    Form->OpenStartImage(QString::fromStdString(Image));
    QCOMPARE(Recorder.Confirmations,
             QStringList{QString::fromStdString("Control points of this image were saved in " +
                                                Dir.File("sheet.points") + ". Load them?")});
    QCOMPARE(Form->ControlPointsForm->Table().Size(), size_t{Accept ? 1u : 0u});
    // The file name is taken over when the offer is accepted; after a refusal the form keeps no
    // link to that file.
    QCOMPARE(Form->ControlPointsForm->PointsFileName,
             Accept ? Dir.File("sheet.points") : std::string());
    // Points just loaded equal those on disk, so they do not count as unsaved.
    QCOMPARE(Form->ControlPointsForm->Modified(), false);
    QCOMPARE(Form->SourceView->Image->NumberedMarkers().size(), size_t{Accept ? 1u : 0u});
    // An image with nothing beside it asks nothing.
    Form->OpenStartImage(QString::fromStdString(SamplePath()));
    // The count is still 1: opening the sample added no second offer.
    QCOMPARE(Recorder.Confirmations.size(), 1);
  }

  // A Find whose point the table already holds selects its row: no second row, no second mark.
  void FindOfAKnownPointSelectsItsRow_data() {
    QTest::addColumn<bool>("Subpixel");
    QTest::newRow("Pixel") << false;
    QTest::newRow("Subpixel") << true;
  }

  void FindOfAKnownPointSelectsItsRow() {
    QFETCH(bool, Subpixel);
    Recorder.OpenAnswer = QString::fromStdString(SamplePath());
    Form->Open1->trigger();
    if (Subpixel) Form->Subpixel1->trigger();
    // The first and third picks lie on opposite sides of the same crossing at (60, 60), with
    // another point found in between. The third run therefore has to go back to row 0 and not
    // merely stay on the last row.
    for (const QPoint Pick : {QPoint(62, 58), QPoint(180, 60), QPoint(58, 62)}) {
      PickAt(Form->SourceView, Pick);
      Form->FindPoint1->trigger();
    }
    QVERIFY(Recorder.Warnings.isEmpty());
    TControlPointsForm* Points = Form->ControlPointsForm;
    QCOMPARE(Points->Table().Size(), size_t{2});
    QCOMPARE(Form->SourceView->Image->NumberedMarkers().size(), size_t{2});
    QCOMPARE(Form->SourceView->Image->Markers().size(), size_t{2});
    const QModelIndexList Selected = Points->PointGrid->selectionModel()->selectedRows();
    QCOMPARE(Selected.size(), 1);
    QCOMPARE(Selected.first().row(), 0);
    QCOMPARE(Form->SourceView->Image->HighlightedMarker(), 1);
    // Compares the first 8 characters, the length of "[60, 60]", because the sub-pixel row has the
    // refined position after them.
    QCOMPARE(Form->StatusText().left(8), QStringLiteral("[60, 60]"));
  }

  void CloseWithoutPointsAsksNothing() {
    Form->Exit1->trigger();
    QVERIFY(Recorder.Questions.isEmpty());
    QVERIFY(Form->isHidden());
  }

  // With "Sub-pixel" on, the status bar adds the refined position to the control point and the
  // mark stands at the refined position; the pixel search itself gives the same point.
  void SubpixelFindShowsAndMarksTheRefinedPoint() {
    Recorder.OpenAnswer = QString::fromStdString(SamplePath());
    Form->Open1->trigger();
    // A copy taken before the form searches, so the direct call below works on the same pixels.
    const TBitmap Source = Form->SourceView->GetBitmap();
    Form->Subpixel1->trigger();
    PickAt(Form->SourceView, {62, 58});
    Form->FindPoint1->trigger();
    QVERIFY(Recorder.Warnings.isEmpty());

    // Same image, pick and options as the form uses: no Interpixel, no Pruning, the Crossing type
    // and sub-pixel refinement on.
    const TFindResult Expected =
        FindControlPointAt(Source, {62, 58}, {false, false, TPointType::Crossing, true}, {});
    QVERIFY(Expected.Point && Expected.Refined);
    QCOMPARE(Form->ControlPoint, *Expected.Point);
    QCOMPARE(Form->StatusText(), QString::fromStdString(FormatControlPointWithRefined(
                                     *Expected.Point, *Expected.Refined)));
    // The whole-pixel point still leads the text; two spaces and a bracket introduce the refined
    // position.
    QVERIFY(Form->StatusText().startsWith(QStringLiteral("[60, 60]  (")));
    QVERIFY(Form->LastRefined.has_value());
    QCOMPARE(Form->LastRefined->Point.X, Expected.Refined->Point.X);
    QCOMPARE(Form->LastRefined->Point.Y, Expected.Refined->Point.Y);
    QCOMPARE(Form->SourceView->Image->Markers(),
             std::vector<QPointF>({{Expected.Refined->Point.X, Expected.Refined->Point.Y}}));
    // The control-point table keeps the refined position.
    QCOMPARE(Form->ControlPointsForm->Table().At(0).Pixel,
             (TPointF{Expected.Refined->Point.X, Expected.Refined->Point.Y}));

    // Off again: the plain text, a mark on the pixel, and no refined position.
    Form->Subpixel1->trigger();
    PickAt(Form->SourceView, {62, 58});
    Form->FindPoint1->trigger();
    QCOMPARE(Form->StatusText(), QStringLiteral("[60, 60]"));
    // A run without refinement has to clear the value of the run before, or stale coordinates
    // would stay in the form.
    QVERIFY(!Form->LastRefined.has_value());
    // Looks at the last mark alone, so the check does not depend on whether the earlier refined
    // mark is still there.
    QCOMPARE(Form->SourceView->Image->Markers().back(), QPointF(60, 60));
  }

  void FindAllJunctionsMarksEveryJunctionOfTheSource_data() {
    QTest::addColumn<bool>("Interpixel");
    QTest::addColumn<bool>("Subpixel");
    QTest::newRow("Plain") << false << false;
    QTest::newRow("Interpixel") << true << false;
    QTest::newRow("Subpixel") << false << true;
  }

  void FindAllJunctionsMarksEveryJunctionOfTheSource() {
    QFETCH(bool, Interpixel);
    QFETCH(bool, Subpixel);
    Recorder.OpenAnswer = QString::fromStdString(SamplePath());
    Form->Open1->trigger();
    const TBitmap Before = Form->SourceView->GetBitmap();
    // The existing remark matters for the expected value: Pruning follows Interpixel here, so both
    // options are given the same flag below.
    if (Interpixel) Form->Interpixel1->trigger();  // also checks Pruning
    if (Form->Subpixel1->isChecked() != Subpixel) Form->Subpixel1->trigger();
    Form->FindAllJunctions1->trigger();
    // The action returns while the search is still running. The progress dialog exists for just
    // that time, and QTRY_VERIFY below keeps the event loop going until the search ends.
    QVERIFY(Form->FindingJunctions());
    QVERIFY(Form->JunctionProgress());
    QTRY_VERIFY(!Form->FindingJunctions());
    QVERIFY(!Form->JunctionProgress());

    const std::vector<TPoint> Expected =
        AllJunctions(Before, {Interpixel, Interpixel, TPointType::Crossing, Subpixel});
    QVERIFY(!Expected.empty());
    // The sizes are compared first because a mismatch there gives a far clearer message than two
    // unequal lists.
    QCOMPARE(Form->SourceView->Image->JunctionMarkers().size(), Expected.size());
    QCOMPARE(Form->SourceView->Image->JunctionMarkers(), Expected);
    QCOMPARE(Form->StatusText(), QStringLiteral("Junctions : %1").arg(Expected.size()));
    // The marks are an overlay: the bitmap is the same after the search, and again after the marks
    // are cleared.
    QVERIFY(Form->SourceView->GetBitmap() == Before);
    QVERIFY(Recorder.Criticals.isEmpty());
    // Drawn over the image at zoom 0: the square's left side, 3 pixels left of the junction.
    const TPoint First = Expected.front();
    const QImage Shot = Form->SourceView->Image->grab().toImage();
    QCOMPARE(Shot.pixelColor(First.X - 3, First.Y), QColor(0, 192, 0));

    // Clearing also empties the status text, which would otherwise still state a number of
    // junctions that are no longer shown.
    Form->ClearJunctions1->trigger();
    QVERIFY(Form->SourceView->Image->JunctionMarkers().empty());
    QCOMPARE(Form->StatusText(), QString());
    QVERIFY(Form->SourceView->GetBitmap() == Before);
  }

  // As Find does, a search that finds nothing on an unbinarised gray scan suggests binarising.
  void FindAllJunctionsOnAGrayScanSuggestsBinarizing_data() {
    // QtTest finds the rows by the test's own name plus _data, so the shared table needs this
    // forwarding slot.
    FindOnAGrayScanSuggestsBinarizing_data();
  }

  void FindAllJunctionsOnAGrayScanSuggestsBinarizing() {
    QFETCH(bool, Gray);
    QFETCH(QString, Warning);
    ShowGrayScan(Gray);
    Form->FindAllJunctions1->trigger();
    QTRY_VERIFY(!Form->FindingJunctions());
    QCOMPARE(Form->StatusText(), QStringLiteral("Junctions : 0"));
    // Unlike Find, this search gives no warning for a binary raster without junctions; the status
    // bar's 0 is the whole answer. The Warning column is thus used for the gray row alone.
    QCOMPARE(Recorder.Warnings, Gray ? QStringList{Warning} : QStringList{});
  }

  // Cancel discards the run, even when the engine got through before it saw the request.
  void CancelledJunctionSearchLeavesNoMarks() {
    Recorder.OpenAnswer = QString::fromStdString(SamplePath());
    Form->Open1->trigger();
    Form->FindAllJunctions1->trigger();
    // Clicks the button in the progress dialog right after the start, without waiting in between.
    // The click has to come before the wait below, as the dialog is gone once the search has
    // ended.
    Form->JunctionProgress()->findChild<QPushButton*>()->click();
    QTRY_VERIFY(!Form->FindingJunctions());
    QVERIFY(Form->SourceView->Image->JunctionMarkers().empty());
    QCOMPARE(Form->StatusText(), QStringLiteral("Junctions : cancelled"));
    // The next run is not cancelled.
    Form->FindAllJunctions1->trigger();
    // Shows that the cancel request belongs to one run: if it stayed set, this second search would
    // end without marks.
    QTRY_VERIFY(!Form->FindingJunctions());
    QVERIFY(!Form->SourceView->Image->JunctionMarkers().empty());
    // A new image takes the marks away.
    Form->Open1->trigger();
    QVERIFY(Form->SourceView->Image->JunctionMarkers().empty());
  }

  // An image opened in the source view while the search runs cancels the search: the old
  // image's junctions never mark the new one.
  void NewImageDuringJunctionSearchCancelsIt() {
    Recorder.OpenAnswer = QString::fromStdString(SamplePath());
    Form->Open1->trigger();
    Form->FindAllJunctions1->trigger();
    QVERIFY(Form->FindingJunctions());
    // Uses the source view's own Open item, not the form's. The recorder answers with the same
    // sample file again, so even reopening the same image ends the search.
    Form->SourceView->Open1->trigger();
    QTRY_VERIFY(!Form->FindingJunctions());
    QVERIFY(Form->SourceView->Image->JunctionMarkers().empty());
    QCOMPARE(Form->StatusText(), QStringLiteral("Junctions : cancelled"));
  }

  void FindOnAColourImagePaintsTheMarkRed() {
    Form->SourceView->GetBitmap() = ColourPlus(120, 100, {70, 40});
    Form->SourceView->RefreshView();
    PickAt(Form->SourceView, {68, 43});
    Form->FindPoint1->trigger();
    QVERIFY(Recorder.Warnings.isEmpty());
    QCOMPARE(Form->StatusText(), QStringLiteral("[70, 40]"));
    // A 24-bit image gets the mark painted into its pixels, unlike the palette sample, whose codes
    // stay as they are. Just the one pixel changes: its neighbour on the line is still black.
    QCOMPARE(Form->SourceView->GetBitmap().PixelColor(70, 40), kMarkColor);
    QCOMPARE(Form->SourceView->GetBitmap().PixelColor(71, 40), (TRGBColor{0, 0, 0}));
  }

  // Find copies the region at the last pick afresh from the source image as it is now, so an
  // image changed after the pick is searched as it now is.
  void FindSearchesTheSourceImageAsItIsNow() {
    Form->SourceView->GetBitmap() = ColourPlus(120, 100, {70, 40});
    Form->SourceView->RefreshView();
    PickAt(Form->SourceView, {68, 43});
    // Replacing the bitmap directly keeps the last pick, whereas opening a file drops it. That is
    // what lets Find below run without a new pick.
    Form->SourceView->GetBitmap() = ColourPlus(120, 100, {60, 45});
    Form->SourceView->RefreshView();
    Form->FindPoint1->trigger();
    QVERIFY(Recorder.Warnings.isEmpty());
    // The moved crossing is within reach of the old pick: the region starts at (68 - 25, 43 - 25)
    // = (43, 18) and spans 50 pixels, so it contains (60, 45).
    QCOMPARE(Form->ControlPoint, (TPoint{60, 45}));
    QCOMPARE(Form->StatusText(), QStringLiteral("[60, 45]"));
    QCOMPARE(Form->RegionOrigin, (TPoint{43, 18}));
  }

  // A repeated Find processes a fresh copy of the picked region, never the raster the last run
  // left: the same options give the same point, and new options give the point a single run
  // with them gives.
  void RepeatedFindGivesTheSamePoint() {
    Recorder.OpenAnswer = QString::fromStdString(SamplePath());
    Form->Open1->trigger();
    Form->AnyIntersections1->trigger();
    Form->Interpixel1->trigger();
    PickAt(Form->SourceView, {63, 62});
    // Copied before the first run, because Find replaces the work view's bitmap with the processed
    // raster.
    const TBitmap Picked = Form->WorkView->GetBitmap();
    for (int Run = 0; Run < 3; ++Run) {
      Form->FindPoint1->trigger();
      QCOMPARE(Form->StatusText(), QStringLiteral("[61, 60]"));
      QCOMPARE(Form->ControlPoint, (TPoint{61, 60}));
      QCOMPARE(Form->RegionOrigin, (TPoint{38, 37}));
      // Interpixel puts one new pixel between neighbours, so a width of 50 becomes 2 * 50 - 1 =
      // 99. Had a run started from the previous result, the second would give 197.
      QCOMPARE(Form->WorkView->GetBitmap().Width(), 2 * Picked.Width() - 1);
    }
    QVERIFY(Recorder.Warnings.isEmpty());

    // Each row switches options without a new pick, so all three runs go back to the region at
    // (63, 62).
    const struct {
      bool Interpixel, Pruning, Crossing;
    } Changes[] = {{false, false, false}, {false, true, true}, {true, true, true}};
    for (const auto& Change : Changes) {
      Form->Interpixel1->setChecked(Change.Interpixel);
      // Set after Interpixel, because switching Interpixel on checks Pruning as well; in this
      // order the value from the row is the one that stands.
      Form->Pruning1->setChecked(Change.Pruning);
      Form->Crossing1->setChecked(Change.Crossing);
      Form->AnyIntersections1->setChecked(!Change.Crossing);
      const TFindResult Expected =
          FindControlPointAt(Form->SourceView->GetBitmap(), {63, 62},
                             {Change.Interpixel, Change.Pruning,
                              Change.Crossing ? TPointType::Crossing : TPointType::AnyIntersection},
                             nullptr);
      // Emptied before each run, so that the check below speaks of this run and not of an earlier
      // one.
      Recorder.Warnings.clear();
      Form->FindPoint1->trigger();
      // A warning appears exactly when the direct call finds no point. The point itself is
      // compared just where there is one, but the work raster has to match in both cases.
      QCOMPARE(Recorder.Warnings.isEmpty(), Expected.Point.has_value());
      if (Expected.Point) QCOMPARE(Form->ControlPoint, *Expected.Point);
      QVERIFY(Form->WorkView->GetBitmap() == Expected.Work);
    }
  }

  void NewImageClearsTheMarks() {
    Recorder.OpenAnswer = QString::fromStdString(SamplePath());
    Form->Open1->trigger();
    PickAt(Form->SourceView, {60, 60});
    Form->FindPoint1->trigger();
    QCOMPARE(Form->SourceView->Image->Markers().size(), size_t{1});
    // The point just found is unsaved, so opening an image asks first. The answer No lets the
    // opening go ahead without a save.
    Recorder.QuestionAnswer = TQuestionAnswer::qaNo;
    Form->ToolButton1->click();
    QVERIFY(Form->SourceView->Image->Markers().empty());
  }

  void OpenItemAndButtonLoadIntoTheSourceView() {
    TTempDir Dir;
    TBitmap Small(4, 4, TPixelFormat::pf8bit);
    SaveImageFile(Small, Dir.File("one.bmp"));
    SaveImageFile(Small, Dir.File("two.bmp"));
    Recorder.OpenAnswer = QString::fromStdString(Dir.File("one.bmp"));
    Form->Open1->trigger();
    QCOMPARE(Form->SourceView->windowTitle(), QStringLiteral("(one.bmp)"));
    Recorder.OpenAnswer = QString::fromStdString(Dir.File("two.bmp"));
    Form->ToolButton1->click();
    QCOMPARE(Form->SourceView->windowTitle(), QStringLiteral("(two.bmp)"));
    // Opening an image fills the source view alone; the work view stays without bitmap and name
    // until a pick copies a region into it.
    QVERIFY(Form->WorkView->GetBitmap().Empty());
    QVERIFY(Form->WorkView->FileName.empty());
  }

  // A small image opened after a large one is shown 1:1 in a source view whose menus and
  // status bar still read in full, not at the large one's reduction in a sliver of a window.
  void SmallImageAfterALargeOneKeepsTheMenusReadable() {
    TTempDir Dir;
    const QRect Free = QGuiApplication::primaryScreen()->availableGeometry();
    // Sized from the free screen area, so the image has to be reduced on whatever display runs
    // this; a fixed size might fit a large one.
    SaveImageFile(Gradient(4 * Free.width(), 2 * Free.height()), Dir.File("large.bmp"));
    SaveImageFile(Gradient(75, 60), Dir.File("small.bmp"));
    Form->OpenStartImage(QString::fromStdString(Dir.File("large.bmp")));
    QVERIFY(Form->SourceView->ZoomRatio < -1);
    Form->OpenStartImage(QString::fromStdString(Dir.File("small.bmp")));
    // The reduction chosen for the large image must not carry over: 0 is 1:1, so the image widget
    // is exactly 75 by 60.
    QCOMPARE(Form->SourceView->ZoomRatio, 0);
    QCOMPARE(Form->SourceView->Image->size(), QSize(75, 60));
    // The window is wider than the image needs, because its width may not fall below what the menu
    // bar and the status bar ask for.
    const int Width = Form->SourceView->width();
    QVERIFY(Width >= Form->SourceView->MainMenu->sizeHint().width());
    QVERIFY(Width >= Form->SourceView->StatusBar->sizeHint().width());
    QCOMPARE(Form->SourceView->ZoomPanel->text(), QStringLiteral("Zoom 0 (1:1)"));
  }

  void OpenOfABrokenFileShowsTheError() {
    TTempDir Dir;
    const std::string Broken = Dir.File("broken.gif");
    // Five bytes that break off inside the file signature, so the load fails before there is any
    // picture data.
    WriteFileBytes(Broken, "GIF00");
    Recorder.OpenAnswer = QString::fromStdString(Broken);
    Form->Open1->trigger();
    QCOMPARE(Recorder.Criticals.size(), 1);
    // A failed load leaves neither a bitmap nor the name of the broken file in the view.
    QVERIFY(Form->SourceView->GetBitmap().Empty());
    QVERIFY(Form->SourceView->FileName.empty());
  }

  void StartImageIsOpenedOrReported() {
    TTempDir Dir;
    Form->OpenStartImage(QString::fromStdString(Dir.File("absent.bmp")));
    QCOMPARE(Recorder.Criticals,
             QStringList{QString::fromStdString("Cannot open file " + Dir.File("absent.bmp"))});
    // The failed start image does not stand in the way of the next one, which opens normally in
    // the same window.
    Form->OpenStartImage(QString::fromStdString(SamplePath()));
    QCOMPARE(Form->SourceView->windowTitle(), QStringLiteral("(sample.bmp)"));
  }

  void WindowMenuShowsAndRaisesTheViews() {
    QCOMPARE(Form->Window1->title(), QStringLiteral("Window"));
    QCOMPARE(Form->SourceView1->text(), QStringLiteral("Source View"));
    QCOMPARE(Form->WorkView1->text(), QStringLiteral("Work View"));
    QCOMPARE(Form->ControlPointsWindow1->text(), QStringLiteral("Control Points"));
    // Closing a view hides it and does not destroy it, so the form's pointers stay valid and the
    // menu can show the same object again.
    Form->SourceView->Close1->trigger();
    Form->WorkView->Close1->trigger();
    QVERIFY(Form->SourceView->isHidden());
    QVERIFY(Form->WorkView->isHidden());
    Form->SourceView1->trigger();
    QVERIFY(Form->SourceView->isVisible());
    // Each item brings back its own view and leaves the other hidden.
    QVERIFY(Form->WorkView->isHidden());
    Form->WorkView1->trigger();
    QVERIFY(Form->WorkView->isVisible());
    Form->ControlPointsWindow1->trigger();
    QVERIFY(Form->ControlPointsForm->isVisible());
  }

  void FirstStartPlacesTheWorkViewBesideTheSourceView() {
    // With the settings cleared in init there is nothing to restore, so the default placement
    // applies. The frames are compared, borders included, so that the windows do not overlap.
    QVERIFY(!Form->WorkView->SettingsRestored);
    QVERIFY(Form->WorkView->frameGeometry().left() > Form->SourceView->frameGeometry().right());
    QCOMPARE(Form->WorkView->ZoomRatio, 2);
    Form->SourceView->GetBitmap() = Gradient(200, 200);
    Form->SourceView->RefreshView();
    PickAt(Form->SourceView, {100, 80});
    // Zoom 2 shows the 50 by 50 region four times as large, 200 by 200.
    QCOMPARE(Form->WorkView->Image->size(), QSize(200, 200));
    // Menu bar and status panels read in full.
    const int Width = Form->WorkView->width();
    QVERIFY(Width >= Form->WorkView->MainMenu->sizeHint().width());
    QVERIFY(Width >= Form->WorkView->StatusBar->sizeHint().width());
  }

  void ViewsComeBackWhereTheyWere() {
    // Position and zooms differ from the first-start values, so finding them again cannot be
    // mistaken for the defaults.
    Form->WorkView->move(500, 300);
    Form->WorkView->SetZoom(3);
    Form->SourceView->SetZoom(-1);
    Form.reset();
    Form = std::make_unique<TShownWindow<TForm1>>();
    QVERIFY(Form->SourceView->SettingsRestored);
    QVERIFY(Form->WorkView->SettingsRestored);
    QCOMPARE(Form->WorkView->pos(), QPoint(500, 300));
    QCOMPARE(Form->WorkView->ZoomRatio, 3);
    QCOMPARE(Form->SourceView->ZoomRatio, -1);
  }

  void AboutShowsAnInformationBox() {
    Form->About1->trigger();
    QCOMPARE(Recorder.Informations.size(), 1);
    QVERIFY(Recorder.Informations[0].startsWith(QStringLiteral("Find Control Point")));
  }

  void ExitClosesTheMainWindowAndTheViewsSaveTheirSettings() {
    Form->Exit1->trigger();
    QVERIFY(Form->isHidden());
    // The window is destroyed before the settings are read, so values written during its
    // destruction are seen too.
    Form.reset();
    QSettings Read = WindowSettings();
    QVERIFY(Read.childGroups().contains(QStringLiteral("ViewImageForm")));
    QVERIFY(Read.childGroups().contains(QStringLiteral("ViewImageForm_1")));
    // Compared as text, which gives the same result whether the settings store keeps the number as
    // a number or as a string.
    QCOMPARE(Read.value(QStringLiteral("ViewImageForm_1/ZoomRatio")).toString(),
             QStringLiteral("2"));
    QVERIFY(Read.childGroups().contains(QStringLiteral("ControlPointsForm")));
  }

 private:
  // Shows a 200 by 200 gray gradient in the source view, or a raster of background codes.
  void ShowGrayScan(bool Gray) {
    // The gradient holds values from 0 to 250, far beyond the codes 0 to 3. The other raster keeps
    // size and palette and sets every byte to 0, so the two differ in their codes alone.
    TBitmap Source = Gradient(200, 200);
    if (!Gray)
      for (int32_t Y = 0; Y < 200; ++Y)
        for (int32_t X = 0; X < 200; ++X) Source.ScanLine(Y)[X] = 0;
    Form->SourceView->GetBitmap() = Source;
    Form->SourceView->RefreshView();
  }

  // Declared before Form, so it is destroyed after it: the window's hooks point back to this
  // object.
  TDialogRecorder Recorder;
  std::unique_ptr<TShownWindow<TForm1>> Form;
};

int main(int argc, char** argv) {
  // Made before the application and the tests, and so destroyed after them; windows that save
  // settings while closing still find it in place.
  TSettingsSandbox Sandbox;
  QApplication Application(argc, argv);
  // Declared after the application, so a window still held by the test object is destroyed while
  // QApplication is alive, as Qt widgets require.
  TForm1Test Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "Unit1Test.moc"
