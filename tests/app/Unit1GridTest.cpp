// The main window's "Grid..." on the bundled sample sheet, with the dialog filled by the test.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <memory>
#include <optional>

#include "DialogRecorder.h"
#include "GridForm.h"
#include "GridTable.h"
#include "KavroGraph.h"
#include "ResourcePath.h"
#include "SettingsSandbox.h"
#include "ShownWindow.h"
#include "Unit1.h"

Q_DECLARE_METATYPE(TQuestionAnswer)

namespace {

// The sample sheet's labels (as README gives them) and its grid step in metres.
constexpr TPointF kPick1{506, 1019};
constexpr TMapPoint kMap1{432000, 5213000};
constexpr TPointF kPick2{1492, 480};
constexpr TMapPoint kMap2{436000, 5215000};
constexpr double kStep = 1000;
constexpr const char* kCrs = "EPSG:32633";

// Adds a point at Pixel and types its map coordinates into its row, as a user does.
void AddLabel(TControlPointsForm* Points, TPointF Pixel, TMapPoint Map) {
  Points->AddPoint(Pixel);
  const int Row = Points->PointGrid->rowCount() - 1;
  Points->PointGrid->item(Row, TControlPointsForm::colMapX)->setText(QString::number(Map.X));
  Points->PointGrid->item(Row, TControlPointsForm::colMapY)->setText(QString::number(Map.Y));
}

// A 200 by 200 8-bit raster: a gray gradient, or background codes only.
TBitmap Blank(bool Gray) {
  TBitmap Bitmap(200, 200, TPixelFormat::pf8bit);
  for (int32_t Y = 0; Y < 200; ++Y)
    for (int32_t X = 0; X < 200; ++X)
      Bitmap.ScanLine(Y)[X] = Gray ? static_cast<uint8_t>(X + Y) : uint8_t{0};
  return Bitmap;
}

}  // namespace

class TForm1GridTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    WindowSettings().clear();
    Recorder = TDialogRecorder();
    Form = std::make_unique<TShownWindow<TForm1>>();
    Form->SetDialogs(Recorder.Hooks());
    // The dialog is filled with the step and the CRS and confirmed.
    Form->ExecGridDialog = [this](TGridForm& Dialog) {
      ++GridDialogs;
      Dialog.StepEdit->setText(QString::number(kStep));
      Dialog.CrsEdit->setText(QString::fromLatin1(kCrs));
      Dialog.Buttons->button(QDialogButtonBox::Ok)->click();
      return Dialog.result() == QDialog::Accepted;
    };
    GridDialogs = 0;
  }

  void cleanup() { Form.reset(); }

  void GridItemNeedsTwoEnabledLabels() {
    TControlPointsForm* Points = Form->ControlPointsForm;
    QVERIFY(!Form->Grid1->isEnabled());
    Points->AddPoint({10, 10});
    AddLabel(Points, kPick1, kMap1);
    QVERIFY(!Form->Grid1->isEnabled());
    AddLabel(Points, kPick2, kMap2);
    QVERIFY(Form->Grid1->isEnabled());
    Points->PointGrid->item(2, TControlPointsForm::colEnabled)->setCheckState(Qt::Unchecked);
    QVERIFY(!Form->Grid1->isEnabled());
    Form->Grid1->trigger();
    QCOMPARE(GridDialogs, 0);
  }

  // Yes replaces the table's points by the crossings, No keeps them and adds the crossings that
  // are not already there (the two labels are), Cancel leaves the table as it was. The crossings
  // are those the labelling gives findcp grid.
  void GridLabelsTheSampleSheet_data() {
    QTest::addColumn<TQuestionAnswer>("Answer");
    QTest::newRow("Replace") << TQuestionAnswer::qaYes;
    QTest::newRow("Keep") << TQuestionAnswer::qaNo;
    QTest::newRow("Cancel") << TQuestionAnswer::qaCancel;
  }

  void GridLabelsTheSampleSheet() {
    QFETCH(TQuestionAnswer, Answer);
    OpenSheetWithLabels();
    const TControlPointTable Before = Form->ControlPointsForm->Table();
    Recorder.QuestionAnswer = Answer;
    Form->Grid1->trigger();
    QCOMPARE(GridDialogs, 1);
    QVERIFY(Form->LabellingGrid());
    QVERIFY(Form->GridProgress());
    QTRY_VERIFY_WITH_TIMEOUT(!Form->LabellingGrid(), 120000);
    QVERIFY(!Form->GridProgress());
    QVERIFY2(Recorder.Criticals.isEmpty(), qPrintable(Recorder.Criticals.join('\n')));

    const TGridLabelling& Expected = SheetLabelling();
    QVERIFY(Expected.Table.Size() >= 30);
    QCOMPARE(Recorder.Questions,
             QStringList{QStringLiteral("Replace the 3 control points of the table by the %1 grid "
                                        "crossings found?\nNo keeps them and adds the crossings; "
                                        "Cancel leaves the table as it is.")
                             .arg(Expected.Table.Size())});
    const TControlPointTable& Table = Form->ControlPointsForm->Table();
    if (Answer == TQuestionAnswer::qaCancel) {
      QCOMPARE(Table.Points(), Before.Points());
      QCOMPARE(Form->StatusText(), QStringLiteral("Grid : cancelled"));
      return;
    }

    // Replaced, the rows are the crossings, numbered on from the points there were; kept, the
    // points stay first and the crossings of the two labels are not added again.
    std::vector<TTablePoint> Rows;
    if (Answer == TQuestionAnswer::qaNo) Rows = Before.Points();
    int32_t Number = 4;
    for (const TTablePoint& P : Expected.Table.Points()) {
      if (Answer == TQuestionAnswer::qaNo && (P.Map == kMap1 || P.Map == kMap2)) continue;
      Rows.push_back({Number++, P.Pixel, P.Map, P.Enabled});
    }
    QCOMPARE(Table.Points(), Rows);
    QCOMPARE(Table.Crs(), std::string(kCrs));
    QCOMPARE(Table.Transform(), TTransformType::ttPolynomial2);
    QVERIFY(Form->ControlPointsForm->isVisible());
    QVERIFY(Form->ControlPointsForm->Modified());
    QCOMPARE(Form->StatusText(),
             QStringLiteral("Grid : ") + QString::fromStdString(FormatGridSummary(Expected)));
    // Each row is a numbered marker in the source view, a disabled one greyed.
    const std::vector<TNumberedMarker>& Markers = Form->SourceView->Image->NumberedMarkers();
    QCOMPARE(Markers.size(), Rows.size());
    for (size_t I = 0; I < Rows.size(); ++I)
      QCOMPARE(Markers[I], (TNumberedMarker{Rows[I].Pixel.X, Rows[I].Pixel.Y, Rows[I].Number,
                                            Rows[I].Enabled}));
  }

  void CancelledLabellingLeavesTheTable() {
    OpenSheetWithLabels();
    const TControlPointTable Before = Form->ControlPointsForm->Table();
    Form->Grid1->trigger();
    Form->GridProgress()->findChild<QPushButton*>()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Form->LabellingGrid(), 120000);
    QCOMPARE(Form->ControlPointsForm->Table().Points(), Before.Points());
    QCOMPARE(Form->StatusText(), QStringLiteral("Grid : cancelled"));
    QVERIFY(Recorder.Questions.isEmpty());
    QVERIFY(Recorder.Criticals.isEmpty());
  }

  // A refused label is named in the error box, with Find's hint on an unbinarised gray image,
  // and nothing in the table changes.
  void RefusedLabelLeavesTheTable_data() {
    QTest::addColumn<bool>("Gray");
    QTest::addColumn<double>("MapX2");
    QTest::addColumn<QString>("Error");
    QTest::newRow("NotAWholeStep")
        << false << 1500.0
        << QStringLiteral(
               "label 2 (point 2: 150,50=1500,0): its map coordinates lie 1.50 by "
               "0.00 steps from label 1's, not a whole number of steps");
    QTest::newRow("NoCrossingOnAGrayScan")
        << true << 1000.0
        << QStringLiteral(
               "label 1 (point 1: 50,50=0,0): no grid crossing within 20 px of the "
               "pick\nThe image is not binary: binarize it first (Binarize...) ...");
  }

  void RefusedLabelLeavesTheTable() {
    QFETCH(bool, Gray);
    QFETCH(double, MapX2);
    QFETCH(QString, Error);
    Form->SourceView->GetBitmap() = Blank(Gray);
    Form->SourceView->RefreshView();
    AddLabel(Form->ControlPointsForm, {50, 50}, {0, 0});
    AddLabel(Form->ControlPointsForm, {150, 50}, {MapX2, 0});
    const TControlPointTable Before = Form->ControlPointsForm->Table();
    Form->Grid1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!Form->LabellingGrid(), 60000);
    QCOMPARE(Recorder.Criticals, QStringList{Error});
    QCOMPARE(Form->ControlPointsForm->Table().Points(), Before.Points());
    QCOMPARE(Form->ControlPointsForm->Table().Crs(), std::string());
    QVERIFY(Recorder.Questions.isEmpty());
    QCOMPARE(Form->StatusText(), QString());
  }

 private:
  // Opens the sample sheet with its two labels and a point without map coordinates.
  void OpenSheetWithLabels() {
    Recorder.OpenAnswer = QString::fromStdString(ResourcePath("sample-sheet.png"));
    Form->Open1->trigger();
    QCOMPARE(Form->SourceView->GetBitmap().Width(), 2000);
    TControlPointsForm* Points = Form->ControlPointsForm;
    AddLabel(Points, kPick1, kMap1);
    Points->AddPoint({100, 100});
    AddLabel(Points, kPick2, kMap2);
  }

  // The labelling of the sample sheet as findcp grid runs it with the README's labels.
  const TGridLabelling& SheetLabelling() {
    if (!FSheetLabelling) {
      TGridInput Grid;
      Grid.Labels = {{kPick1, kMap1, {}}, {kPick2, kMap2, {}}};
      Grid.StepX = Grid.StepY = kStep;
      Grid.Crs = kCrs;
      TBitmap Sheet;
      LoadImageFile(ResourcePath("sample-sheet.png"), Sheet);
      FSheetLabelling = LabelGridCrossings(Sheet, Grid, {});
    }
    return *FSheetLabelling;
  }

  TDialogRecorder Recorder;
  std::unique_ptr<TShownWindow<TForm1>> Form;
  int GridDialogs = 0;
  std::optional<TGridLabelling> FSheetLabelling;
};

int main(int argc, char** argv) {
  TSettingsSandbox Sandbox;
  QApplication Application(argc, argv);
  TForm1GridTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "Unit1GridTest.moc"
