/*
 * Tests that control points not yet saved outlive the program through the recovery file. Each test
 * changes the table through the main window and reads the file back with ReadRecovery. A restart
 * is played by destroying the window and building another, which then offers the recovery; one
 * test kills the real program instead. All tests share one recovery file, so init and cleanup both
 * remove it.
 */
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "DialogRecorder.h"
#include "RecoveryFile.h"
#include "SettingsSandbox.h"
#include "ShownWindow.h"
#include "TempDir.h"
#include "Unit1.h"

namespace {

std::string SamplePath() {
  return SourceDir() + "/resources/sample.bmp";
}

// The points the recovery file holds; empty when there is none.
std::vector<TTablePoint> RecoveredPoints() {
  // A missing file and a file without points give the same result here, so tests that must tell
  // them apart call ReadRecovery themselves.
  const std::optional<TRecovery> Recovery = ReadRecovery();
  return Recovery ? Recovery->Table.Points() : std::vector<TTablePoint>();
}

}  // namespace

class TRecoveryFileTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Settings and recovery file are cleared before the window is built, so it meets nothing left
    // by an earlier test.
    WindowSettings().clear();
    RemoveRecovery();
    Recorder = TDialogRecorder();
    Form = std::make_unique<TShownWindow<TForm1>>();
    // The hooks keep reading Recorder, so an answer a test sets on it later still reaches the
    // window's dialogs.
    Form->SetDialogs(Recorder.Hooks());
    Form->OpenStartImage(QString::fromStdString(SamplePath()));
  }

  void cleanup() {
    // The window goes first, so that it cannot write the file again after the removal.
    Form.reset();
    RemoveRecovery();
  }

  // Every change of the table is in the recovery file as soon as it is made, with the image.
  void EveryChangeIsWrittenAtOnce_data() {
    QTest::addColumn<QString>("Change");
    // "add" has no branch of its own in the test: the two points found for every row are the
    // change.
    QTest::newRow("AddPoint") << "add";
    QTest::newRow("MapCoordinates") << "map";
    QTest::newRow("Disable") << "disable";
    QTest::newRow("Delete") << "delete";
  }

  void EveryChangeIsWrittenAtOnce() {
    QFETCH(QString, Change);
    TControlPointsForm* Points = Form->ControlPointsForm;
    // Opening an image alone writes no file; the first point does.
    QVERIFY(!ReadRecovery());
    Form->FindControlPointNear({62, 58});
    Form->FindControlPointNear({180, 60});
    QCOMPARE(Points->Table().Size(), size_t{2});
    QTableWidget* Grid = Points->PointGrid;
    if (Change == "map") {
      // Setting an item's text makes the table widget report a change, as an edit by the user
      // would.
      Grid->item(1, TControlPointsForm::colMapX)->setText(QStringLiteral("500"));
      Grid->item(1, TControlPointsForm::colMapY)->setText(QStringLiteral("700"));
      QCOMPARE(Points->Table().At(1).Map, (TMapPoint{500, 700}));
    } else if (Change == "disable") {
      Grid->item(0, TControlPointsForm::colEnabled)->setCheckState(Qt::Unchecked);
      QVERIFY(!Points->Table().At(0).Enabled);
    } else if (Change == "delete") {
      Points->SelectPoint(0);
      Points->Delete1->trigger();
      QCOMPARE(Points->Table().Size(), size_t{1});
    }
    // Read straight after the change without waiting, so a write put off to a timer would fail
    // here. The table holds at least one point in every row, so equality also proves that the file
    // exists, which the next line relies on.
    QCOMPARE(RecoveredPoints(), Points->Table().Points());
    QCOMPARE(ReadRecovery()->ImageName, SamplePath());
  }

  // Saved points, or points the user discarded on closing, leave no recovery file behind.
  void SavedOrDiscardedPointsLeaveNoFile_data() {
    QTest::addColumn<bool>("Save");
    QTest::newRow("Saved") << true;
    QTest::newRow("DiscardedOnClosing") << false;
  }

  void SavedOrDiscardedPointsLeaveNoFile() {
    QFETCH(bool, Save);
    TTempDir Dir;
    Form->FindControlPointNear({62, 58});
    // Proves there is a file to remove; without this the check after saving or closing could pass
    // for nothing.
    QVERIFY(ReadRecovery());
    if (Save) {
      Recorder.SaveAnswer = QString::fromStdString(Dir.File("sample.csv"));
      Form->ControlPointsForm->Save1->trigger();
    } else {
      // No to the question asked on closing discards the points; the hidden window then shows that
      // the closing went through.
      Recorder.QuestionAnswer = TQuestionAnswer::qaNo;
      Form->Exit1->trigger();
      QVERIFY(Form->isHidden());
    }
    QVERIFY(!ReadRecovery());
    // A change after the save is kept again.
    if (Save) {
      // The file holds the whole table again, the saved point and the new one, hence 2.
      Form->FindControlPointNear({180, 60});
      QCOMPARE(RecoveredPoints().size(), size_t{2});
    }
  }

  // A start after a crash offers the points with their image; declined, they are removed.
  void NextStartOffersTheRecoveredPoints_data() {
    QTest::addColumn<bool>("Accept");
    QTest::newRow("Restore") << true;
    QTest::newRow("Decline") << false;
  }

  void NextStartOffersTheRecoveredPoints() {
    QFETCH(bool, Accept);
    Form->FindControlPointNear({62, 58});
    TControlPointsForm* Points = Form->ControlPointsForm;
    // The entry is looked up by its data, not its position. Polynomial 2 differs from the affine
    // transform of an empty table, so a transform that was not restored would show.
    Points->TransformBox->setCurrentIndex(
        Points->TransformBox->findData(static_cast<int>(TTransformType::ttPolynomial2)));
    // Typed key by key, as a user does, which also raises the signals that setText leaves out.
    QTest::keyClicks(Points->CrsEdit, QStringLiteral("EPSG:25832"));
    // Copied now, because Points dangles once the window is destroyed.
    const std::vector<TTablePoint> Written = Points->Table().Points();
    // As a crash would leave it: the window goes without closing.
    Form.reset();
    QVERIFY(ReadRecovery());
    StartAgainAndAnswer(Accept);
    QCOMPARE(Form->ControlPointsForm->Table().Points(),
             Accept ? Written : std::vector<TTablePoint>());
    QCOMPARE(Form->SourceView->FileName, Accept ? SamplePath() : std::string());
    QCOMPARE(Form->ControlPointsForm->Modified(), Accept);
    // The table's transform and CRS come back with its points.
    QCOMPARE(Form->ControlPointsForm->Table().Crs(), Accept ? "EPSG:25832" : "");
    QCOMPARE(Form->ControlPointsForm->Table().Transform(),
             Accept ? TTransformType::ttPolynomial2 : TTransformType::ttAffine);
    QCOMPARE(Form->ControlPointsForm->CrsEdit->text(),
             Accept ? QStringLiteral("EPSG:25832") : QString());
    // Accept counts as 1 or 0: one marker per restored point, none when declined.
    QCOMPARE(Form->SourceView->Image->NumberedMarkers().size(), Written.size() * Accept);
    // Restored points are still unsaved, so their file stays; declining removes it.
    QCOMPARE(ReadRecovery().has_value(), Accept);
  }

  // The real program, killed after it found a point, leaves the point for the next start.
  void KilledProgramLeavesItsPointsForTheNextStart() {
    // Without this process's own window, only the started program can write the file.
    Form.reset();
    TTempDir Home;
    QProcess Program;
    // The program inherits this process's environment except for the three variables set below,
    // which let it run without a display and with a temporary home.
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Environment.insert(QStringLiteral("HOME"), QString::fromStdString(Home.Path()));
    Environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(Home.Path()));
    Program.setProcessEnvironment(Environment);
    Program.start(
        QStringLiteral(FINDCONTROLPOINT_BINARY),
        {QString::fromStdString(SamplePath()), QStringLiteral("--at"), QStringLiteral("62,58")});
    QVERIFY(Program.waitForStarted());
    // The file comes from another process, so it is polled, for up to 60 seconds; RecoveredPoints
    // gives an empty list until it is there.
    QTRY_VERIFY_WITH_TIMEOUT(!RecoveredPoints().empty(), 60000);
    Program.kill();
    QVERIFY(Program.waitForFinished());
    // Shows that the program was killed while running and had not ended by itself, which might
    // have gone through the normal closing.
    QCOMPARE(Program.exitStatus(), QProcess::CrashExit);

    StartAgainAndAnswer(true);
    QCOMPARE(Recorder.Confirmations,
             QStringList{QString::fromStdString(
                 "The control points of " + SamplePath() +
                 " were not saved when the program last ended. Restore them?")});
    QCOMPARE(Form->ControlPointsForm->Table().Size(), size_t{1});
    // The pick at 62,58 was moved to the junction at 60,60, and that position is what comes back.
    QCOMPARE(Form->ControlPointsForm->Table().At(0).Pixel, (TPointF{60, 60}));
    QCOMPARE(Form->SourceView->FileName, SamplePath());
  }

 private:
  // Plays the next start: like init, but it keeps the settings and the recovery file and opens no
  // image, so whatever the window shows came from the recovery.
  void StartAgainAndAnswer(bool Accept) {
    Recorder = TDialogRecorder();
    // Set before OfferRecovery, which asks during the call. The fresh recorder makes the count
    // below cover this start alone.
    Recorder.ConfirmAnswer = Accept;
    Form = std::make_unique<TShownWindow<TForm1>>();
    Form->SetDialogs(Recorder.Hooks());
    Form->OfferRecovery();
    QCOMPARE(Recorder.Confirmations.size(), 1);
  }

  // Declared before Form so that it is destroyed after it: the window's hooks use the recorder.
  TDialogRecorder Recorder;
  std::unique_ptr<TShownWindow<TForm1>> Form;
};

int main(int argc, char** argv) {
  // Made before the application and the window, and destroyed after them, so the sandbox is in
  // place for their whole life.
  TSettingsSandbox Sandbox;
  QApplication Application(argc, argv);
  TRecoveryFileTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "RecoveryFileTest.moc"
