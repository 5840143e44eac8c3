// The main window's "Grid..." on the bundled sample sheet, with the dialog filled by the test;
// and on a scan binarised with the source view's Binarize..., where its Find, its Grid... and its
// VRT give what findcp gives with --binarize.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <cmath>
#include <memory>
#include <optional>
#include <regex>

#include "ControlPointFiles.h"
#include "ControlPointProcess.h"
#include "DialogRecorder.h"
#include "GridForm.h"
#include "GridTable.h"
#include "KavroGraph.h"
#include "ResourcePath.h"
#include "SettingsSandbox.h"
#include "SheetGenerator.h"
#include "ShownWindow.h"
#include "TempDir.h"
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

constexpr double kSouthWestX = 431000;
constexpr double kSouthWestY = 5212000;

struct TLabel {
  TPoint Pick;  // a few pixels off the crossing, as a user picks it
  TMapPoint Map;
};

// A gray scan of an unturned, slightly warped sheet, whose ink is as dark as the share of each
// pixel the lines cover; with Colour in 24 bits. Saved as sheet.png in Dir; gives two labels.
std::vector<TLabel> SaveSheet(const TTempDir& Dir, bool Colour) {
  TSheet Sheet = DrawSheet({.Width = 900,
                            .Height = 700,
                            .StepX = 110,
                            .StepY = 110,
                            .Turn = 0,
                            .Warp = 2,
                            .Gray = true,
                            .AreaCoverage = true});
  if (Colour) ConvertTo24Bit(Sheet.Image);
  SaveImageFile(Sheet.Image, Dir.File("sheet.png"));
  std::vector<TLabel> Labels;
  for (const TSheetCrossing& C : Sheet.Crossings)
    if ((C.I == 1 && C.J == 1) || (C.I == 4 && C.J == 2))
      Labels.push_back({{static_cast<int32_t>(std::lround(C.Pixel.X)) - 2,
                         static_cast<int32_t>(std::lround(C.Pixel.Y)) + 3},
                        {kSouthWestX + C.I * kStep, kSouthWestY + C.J * kStep}});
  return Labels;
}

// Runs findcp with Args and tells whether it exited 0; Out takes what it printed.
bool RunFindcp(const QStringList& Args, QString* Out = nullptr) {
  QProcess Findcp;
  Findcp.start(QStringLiteral(FINDCP_PATH), Args);
  const bool Done = Findcp.waitForFinished(120000) && Findcp.exitStatus() == QProcess::NormalExit &&
                    Findcp.exitCode() == 0;
  if (!Done) qWarning() << "findcp" << Args << "failed:" << Findcp.readAllStandardError();
  if (Out) *Out = QString::fromLocal8Bit(Findcp.readAllStandardOutput());
  return Done;
}

// A 30 by 20 colour image of a black cross on white, one junction.
TBitmap Cross() {
  TBitmap Image(30, 20, TPixelFormat::pf24bit);
  for (int32_t Y = 0; Y < 20; ++Y)
    for (int32_t X = 0; X < 30; ++X)
      Image.SetPixelColor(X, Y, X == 15 || Y == 10 ? TRGBColor{0, 0, 0} : TRGBColor{255, 255, 255});
  return Image;
}

QString Text(const std::string& Name) {
  return QString::fromStdString(Name);
}

// A VRT's text without the GCPs' Id attributes: the window numbers its crossings on from the
// points its table had, findcp from 1.
QString WithoutIds(const std::string& Vrt) {
  return Text(std::regex_replace(Vrt, std::regex(R"( Id="\d+")"), ""));
}

// What a VRT says of its image: its size and bands, the text around the GCP list.
QString ImageDescription(const std::string& Vrt) {
  return Text(Vrt.substr(0, Vrt.find('\n')) + Vrt.substr(Vrt.find("  </GCPList>")));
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

  // Binarize... shows the binary raster, and Find, Grid... and Save VRT then give what findcp
  // gives the scan with --binarize: the crossings placed on the scan's values, and a VRT that
  // refers to the scan's file as it is.
  void GivesWhatFindcpGivesWithBinarize_data() {
    QTest::addColumn<bool>("Colour");
    QTest::addColumn<int>("Method");  // the choice in the Binarize dialog
    QTest::addColumn<QString>("Option");
    QTest::newRow("GraySauvola") << false << 1 << QStringLiteral("--binarize=sauvola");
    QTest::newRow("ColourOtsu") << true << 0 << QStringLiteral("--binarize=otsu");
  }

  void GivesWhatFindcpGivesWithBinarize() {
    QFETCH(bool, Colour);
    QFETCH(int, Method);
    QFETCH(QString, Option);
    TTempDir Dir;
    const std::vector<TLabel> Labels = SaveSheet(Dir, Colour);
    QCOMPARE(Labels.size(), size_t{2});
    OpenAndBinarize(Dir.File("sheet.png"), Method);

    // Find with Sub-pixel at the first label's pick.
    Form->Subpixel1->setChecked(true);
    Form->FindControlPointNear(Labels[0].Pick);
    QVERIFY(Form->LastRefined);
    const QString Pick = QString("%1,%2").arg(Labels[0].Pick.X).arg(Labels[0].Pick.Y);
    QString Found;
    QVERIFY(RunFindcp({"find", Text(Dir.File("sheet.png")), "--at", Pick, "--subpixel", Option},
                      &Found));
    QCOMPARE(Text(FormatControlPoint(Form->ControlPoint) + "\n" +
                  FormatRefinedPoint(*Form->LastRefined) + "\n"),
             Found);

    // Grid... from the two labels, its crossings replacing the table's points.
    QStringList GridArgs{"grid",
                         Text(Dir.File("sheet.png")),
                         Text(Dir.File("findcp.vrt")),
                         "--step",
                         QString::number(kStep),
                         "--crs",
                         kCrs,
                         Option};
    for (const TLabel& Label : Labels) {
      AddLabel(Form->ControlPointsForm, ToPointF(Label.Pick), Label.Map);
      GridArgs << "--label"
               << QString("%1,%2=%3,%4")
                      .arg(Label.Pick.X)
                      .arg(Label.Pick.Y)
                      .arg(Text(FormatNumber(Label.Map.X)))
                      .arg(Text(FormatNumber(Label.Map.Y)));
    }
    Recorder.QuestionAnswer = TQuestionAnswer::qaYes;
    Form->Grid1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!Form->LabellingGrid(), 120000);
    QVERIFY2(Recorder.Criticals.isEmpty(), qPrintable(Recorder.Criticals.join('\n')));
    QVERIFY(RunFindcp(GridArgs));

    Recorder.SaveAnswer = Text(Dir.File("desktop.vrt"));
    Form->ControlPointsForm->SaveVrt1->trigger();
    QVERIFY2(Recorder.Criticals.isEmpty(), qPrintable(Recorder.Criticals.join('\n')));
    const std::string Vrt = ReadFileBytes(Dir.File("desktop.vrt"));
    QVERIFY(Vrt.find("<GCP ") != std::string::npos);
    QCOMPARE(WithoutIds(Vrt), WithoutIds(ReadFileBytes(Dir.File("findcp.vrt"))));
  }

  // The scan stays beside the binary image until another image is opened or the binary image is
  // saved over the scan's file. A VRT refers to the file opened, as that file holds the image: the
  // scan, unless the binary image replaced it there.
  void ScanIsKeptWhileItsFileHoldsIt_data() {
    QTest::addColumn<QString>("Then");
    QTest::addColumn<bool>("Kept");
    QTest::addColumn<QString>("Described");  // the file a VRT then refers to
    QTest::newRow("Nothing") << QString() << true << QStringLiteral("sheet.png");
    QTest::newRow("SaveAsAnotherFile")
        << QStringLiteral("binary.png") << true << QStringLiteral("sheet.png");
    QTest::newRow("SaveAsTheDatListing")
        << QStringLiteral("binary.dat") << true << QStringLiteral("sheet.png");
    QTest::newRow("SaveOverTheScan")
        << QStringLiteral("sheet.png") << false << QStringLiteral("sheet.png");
    QTest::newRow("OpenAnother") << QStringLiteral("open") << false << QStringLiteral("other.bmp");
  }

  void ScanIsKeptWhileItsFileHoldsIt() {
    QFETCH(QString, Then);
    QFETCH(bool, Kept);
    QFETCH(QString, Described);
    TTempDir Dir;
    SaveSheet(Dir, /*Colour=*/true);
    SaveImageFile(Cross(), Dir.File("other.bmp"));
    OpenAndBinarize(Dir.File("sheet.png"), 0);
    QVERIFY(Form->SourceView->Scan);
    Recorder.QuestionAnswer = TQuestionAnswer::qaNo;
    if (Then == QStringLiteral("open")) {
      QVERIFY(Form->SourceView->LoadImage(Dir.File("other.bmp")));
    } else if (!Then.isEmpty()) {
      Recorder.SaveAnswer = Text(Dir.File(Then.toStdString()));
      Form->SourceView->SaveAs1->trigger();
      QVERIFY(!Form->SourceView->ImageChanged);
    }
    QCOMPARE(bool(Form->SourceView->Scan), Kept);

    Form->ControlPointsForm->AddPoint({10, 10});
    Recorder.SaveAnswer = Text(Dir.File("desktop.vrt"));
    Form->ControlPointsForm->SaveVrt1->trigger();
    QVERIFY2(Recorder.Criticals.isEmpty(), qPrintable(Recorder.Criticals.join('\n')));
    const std::string Vrt = ReadFileBytes(Dir.File("desktop.vrt"));
    QVERIFY(Vrt.find(">" + Described.toStdString() + "</SourceFilename>") != std::string::npos);
    QVERIFY(RunFindcp({"junctions", Text(Dir.File(Described.toStdString())), "--out",
                       Text(Dir.File("findcp.vrt"))}));
    QCOMPARE(ImageDescription(Vrt), ImageDescription(ReadFileBytes(Dir.File("findcp.vrt"))));
  }

 private:
  void OpenAndBinarize(const std::string& Scan, int Method) {
    Recorder.OpenAnswer = Text(Scan);
    Form->Open1->trigger();
    const TBitmap Loaded = Form->SourceView->GetBitmap();
    Recorder.ItemAnswer = Method;
    Form->SourceView->Binarize1->trigger();
    QCOMPARE(Form->SourceView->GetBitmap().Palette(), TPalette({{255, 255, 255}, {0, 0, 0}}));
    QVERIFY(Form->SourceView->Scan && *Form->SourceView->Scan == Loaded);
  }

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
