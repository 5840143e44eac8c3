/*
 * Tests the grid dialog without showing it: each case builds a TGridForm, fills its edits or hands
 * it an initial input, then reads back the state of its widgets and what Input() returns. Both
 * tests are data driven, so a _data slot lays out the rows and Qt Test runs the slot of the same
 * name once per row.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <optional>

#include "GridForm.h"

// The Transform column and its QFETCH carry the optional through a QVariant, which needs the type
// declared to Qt.
Q_DECLARE_METATYPE(std::optional<TTransformType>)

class TGridFormTest : public QObject {
  Q_OBJECT

 private slots:
  // OK waits for a positive step, and for Step Y a positive one or none (the step then).
  void StepsAreNumbersAboveZero_data() {
    QTest::addColumn<QString>("Step");
    QTest::addColumn<QString>("StepY");
    QTest::addColumn<bool>("Ok");
    QTest::addColumn<double>("StepX");
    QTest::addColumn<double>("StepYTaken");
    // An empty Step Y takes the value of Step, so Input() gives 1000 for both.
    QTest::newRow("OneStep") << "1000"
                             << "" << true << 1000.0 << 1000.0;
    // Blanks around a number are ignored: " 0.1" and "0.05 " are read as 0.1 and 0.05.
    QTest::newRow("TwoSteps") << " 0.1"
                              << "0.05 " << true << 0.1 << 0.05;
    QTest::newRow("Exponent") << "1e3"
                              << "" << true << 1000.0 << 1000.0;
    QTest::newRow("Empty") << ""
                           << "" << false << 0.0 << 0.0;
    QTest::newRow("Negative") << "-5"
                              << "" << false << 0.0 << 0.0;
    QTest::newRow("Zero") << "0"
                          << "" << false << 0.0 << 0.0;
    // Step is readable here, so Input() still gives 1000 for both steps, and only the disabled OK
    // shows that "x" was refused.
    QTest::newRow("StepYNotANumber") << "1000"
                                     << "x" << false << 1000.0 << 1000.0;
    // Only the point is a decimal separator: "0,1" is refused and reads as 0, not as 0.1 or 1.
    QTest::newRow("DecimalComma") << "0,1"
                                  << "" << false << 0.0 << 0.0;
  }

  void StepsAreNumbersAboveZero() {
    QFETCH(QString, Step);
    QFETCH(QString, StepY);
    QFETCH(bool, Ok);
    QFETCH(double, StepX);
    QFETCH(double, StepYTaken);
    TGridForm Dialog(nullptr, {});
    Dialog.StepEdit->setText(Step);
    Dialog.StepYEdit->setText(StepY);
    QCOMPARE(Dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled(), Ok);
    // Input() is read even where OK is disabled; a refused Step then gives 0 for both steps.
    QCOMPARE(Dialog.Input().StepX, StepX);
    QCOMPARE(Dialog.Input().StepY, StepYTaken);
  }

  // The dialog opens with what it is given; the first transform is the labelling's default.
  void OpensWithTheInitialInput_data() {
    QTest::addColumn<std::optional<TTransformType>>("Transform");
    QTest::addColumn<QString>("Shown");
    // An empty optional stands for the default entry, not for one of the transforms.
    QTest::newRow("Default") << std::optional<TTransformType>()
                             << "Default (Polynomial 2 from 12 crossings, else Affine)";
    QTest::newRow("Tps") << std::optional(TTransformType::ttThinPlateSpline) << "Thin Plate Spline";
  }

  void OpensWithTheInitialInput() {
    QFETCH(std::optional<TTransformType>, Transform);
    QFETCH(QString, Shown);
    TGridInput Initial;
    // Two different steps, so that a mix-up of the two edits would show.
    Initial.StepX = 0.25;
    Initial.StepY = 0.125;
    Initial.Crs = "EPSG:4326";
    Initial.Transform = Transform;
    TGridForm Dialog(nullptr, Initial);
    QCOMPARE(Dialog.StepEdit->text(), QStringLiteral("0.25"));
    QCOMPARE(Dialog.StepYEdit->text(), QStringLiteral("0.125"));
    QCOMPARE(Dialog.CrsEdit->text(), QStringLiteral("EPSG:4326"));
    QCOMPARE(Dialog.TransformBox->currentText(), Shown);
    // The box holds the default entry besides one entry for each of kTransformInfos.
    QCOMPARE(Dialog.TransformBox->count(), 1 + int(std::size(kTransformInfos)));
    const TGridInput Input = Dialog.Input();
    QCOMPARE(Input.StepX, 0.25);
    QCOMPARE(Input.StepY, 0.125);
    QCOMPARE(Input.Crs, std::string("EPSG:4326"));
    QCOMPARE(Input.Transform, Transform);
    QVERIFY(Input.Labels.empty());
  }
};

int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  TGridFormTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "GridFormTest.moc"
