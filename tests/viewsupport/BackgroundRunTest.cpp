#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <QtTest>
#include <atomic>
#include <optional>
#include <stdexcept>

#include "BackgroundRun.h"
#include "ShownWindow.h"

namespace {

// How the test's work ends once the test lets it: with its value, by throwing, or with nothing
// when it finds the cancel flag set.
enum class TWorkEnd { ReturnsValue, Throws, StopsOnCancel };
// What cancels the run while the work waits, after its last step.
enum class TCancelBy { Nothing, Button, Call };

constexpr int kValue = 42;
constexpr const char* kError = "no grid crossing near the pick";
constexpr const char* kLabel = "Working ...";

// A work on the run's thread that reports its steps and then waits until the test lets it end
// or the run is cancelled.
struct TGatedWork {
  TWorkEnd End = TWorkEnd::ReturnsValue;
  std::atomic<bool> Released{false};

  std::optional<int> operator()(const TProgress& Progress) {
    Progress(0.25);
    Progress(1.0);
    while (!Released && !Progress.Cancelled()) QThread::yieldCurrentThread();
    if (End == TWorkEnd::Throws) throw std::runtime_error(kError);
    if (End == TWorkEnd::StopsOnCancel && Progress.Cancelled()) return std::nullopt;
    return kValue;
  }
  void Release() { Released = true; }
};

}  // namespace

Q_DECLARE_METATYPE(TWorkEnd)
Q_DECLARE_METATYPE(TCancelBy)

class TBackgroundRunTest : public QObject {
  Q_OBJECT

 private slots:
  // The outcome reaches the caller on the GUI thread once the dialog has closed; a Cancel wins
  // over what the work gave, even when it came after the work's last step.
  void DeliversTheOutcome_data() {
    QTest::addColumn<TWorkEnd>("End");
    QTest::addColumn<TCancelBy>("CancelBy");
    QTest::addColumn<std::optional<int>>("Value");
    QTest::addColumn<QString>("Error");
    QTest::addColumn<bool>("Cancelled");
    QTest::newRow("Value") << TWorkEnd::ReturnsValue << TCancelBy::Nothing
                           << std::optional<int>(kValue) << QString() << false;
    QTest::newRow("Error") << TWorkEnd::Throws << TCancelBy::Nothing << std::optional<int>()
                           << QString::fromLatin1(kError) << false;
    QTest::newRow("CancelButtonStopsTheWork") << TWorkEnd::StopsOnCancel << TCancelBy::Button
                                              << std::optional<int>() << QString() << true;
    QTest::newRow("CancelCallStopsTheWork")
        << TWorkEnd::StopsOnCancel << TCancelBy::Call << std::optional<int>() << QString() << true;
    QTest::newRow("CancelAfterTheLastStepDiscardsTheValue")
        << TWorkEnd::ReturnsValue << TCancelBy::Button << std::optional<int>() << QString() << true;
    QTest::newRow("CancelBeforeAnError")
        << TWorkEnd::Throws << TCancelBy::Button << std::optional<int>() << QString() << true;
  }

  void DeliversTheOutcome() {
    QFETCH(TWorkEnd, End);
    QFETCH(TCancelBy, CancelBy);
    QFETCH(std::optional<int>, Value);
    QFETCH(QString, Error);
    QFETCH(bool, Cancelled);
    TShownWindow<QWidget> Parent;
    TBackgroundRun Run(&Parent);
    TGatedWork Work{End};
    std::optional<TRunOutcome<int>> Taken;
    bool TakenOnGuiThread = false;
    bool RunningAtTake = true;
    Run.Start<int>(
        kLabel, Qt::WindowModal, [&Work](const TProgress& Progress) { return Work(Progress); },
        [&](const TRunOutcome<int>& Outcome) {
          Taken = Outcome;
          TakenOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
          RunningAtTake = Run.Running() || Run.Dialog();
        });

    QVERIFY(Run.Running());
    QProgressDialog* Dialog = Run.Dialog();
    QVERIFY(Dialog);
    QCOMPARE(Dialog->parentWidget(), &Parent);
    QCOMPARE(Dialog->labelText(), QString::fromLatin1(kLabel));
    QCOMPARE(Dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(Dialog->maximum(), kRunProgressSteps);
    QTRY_VERIFY(Dialog->isVisible());
    // The work's last step reaches the bar.
    QTRY_COMPARE(Dialog->value(), kRunProgressSteps);
    if (CancelBy == TCancelBy::Button) Dialog->findChild<QPushButton*>()->click();
    if (CancelBy == TCancelBy::Call) Run.Cancel();
    Work.Release();
    QTRY_VERIFY(Taken);

    QVERIFY(TakenOnGuiThread);
    QVERIFY(!RunningAtTake);
    QCOMPARE(Taken->Value, Value);
    QCOMPARE(QString::fromStdString(Taken->Error), Error);
    QCOMPARE(Taken->Cancelled, Cancelled);
    QTRY_VERIFY(Parent.findChildren<QProgressDialog*>().isEmpty());

    // The next run starts afresh, not cancelled.
    Taken.reset();
    Run.Start<int>(
        kLabel, Qt::ApplicationModal, [](const TProgress&) { return std::optional<int>(7); },
        [&](const TRunOutcome<int>& Outcome) { Taken = Outcome; });
    QCOMPARE(Run.Dialog()->windowModality(), Qt::ApplicationModal);
    QTRY_VERIFY(Taken);
    QCOMPARE(Taken->Value, std::optional<int>(7));
    QVERIFY(!Taken->Cancelled);
  }

  // A run destroyed while its work goes on cancels the work and waits for it; its outcome is
  // never delivered and its dialog goes.
  void DestroyedWhileRunningJoinsTheWork() {
    TShownWindow<QWidget> Parent;
    std::atomic<bool> Stopped = false;
    bool Delivered = false;
    {
      TBackgroundRun Run(&Parent);
      Run.Start<int>(
          kLabel, Qt::WindowModal,
          [&Stopped](const TProgress& Progress) {
            while (!Progress.Cancelled()) QThread::yieldCurrentThread();
            Stopped = true;
            return std::optional<int>(kValue);
          },
          [&Delivered](const TRunOutcome<int>&) { Delivered = true; });
      QVERIFY(Run.Running());
    }
    QVERIFY(Stopped);
    QTRY_VERIFY(Parent.findChildren<QProgressDialog*>().isEmpty());
    QVERIFY(!Delivered);
  }
};

int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  TBackgroundRunTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "BackgroundRunTest.moc"
