#include "BackgroundRun.h"

#include <QWidget>
#include <utility>

TBackgroundRun::TBackgroundRun(QWidget* Parent) : FParent(Parent) {}

TBackgroundRun::~TBackgroundRun() {
  FCancel = true;
  if (FThread.joinable()) FThread.join();
  if (FDialog) CloseDialog();
}

void TBackgroundRun::Launch(const char* Label, Qt::WindowModality Modality,
                            std::function<TDelivery(const TProgress&)> Work) {
  FDialog = new QProgressDialog(QString::fromLatin1(Label), QStringLiteral("Cancel"), 0,
                                kRunProgressSteps, FParent);
  FDialog->setWindowModality(Modality);
  FDialog->setMinimumDuration(0);
  FDialog->setAutoClose(false);
  FDialog->setAutoReset(false);
  QObject::connect(FDialog, &QProgressDialog::canceled, &FReceiver, [this] { FCancel = true; });
  FDialog->setValue(0);
  FCancel = false;
  FThread = std::thread([this, Work = std::move(Work)] {
    const TDelivery Deliver = Work({PostedProgress(), &FCancel});
    QMetaObject::invokeMethod(
        &FReceiver, [this, Deliver] { Finish(Deliver); }, Qt::QueuedConnection);
  });
}

std::function<void(double)> TBackgroundRun::PostedProgress() {
  return [this, Shown = -1](double Fraction) mutable {
    const int Permille = static_cast<int>(Fraction * kRunProgressSteps);
    if (Permille == Shown) return;
    Shown = Permille;
    QMetaObject::invokeMethod(
        &FReceiver,
        [this, Permille] {
          if (FDialog) FDialog->setValue(Permille);
        },
        Qt::QueuedConnection);
  };
}

void TBackgroundRun::Finish(const TDelivery& Deliver) {
  FThread.join();
  // A Cancel that came after the work's last step still discards its value. (Closing the
  // dialog would itself report a cancel, so the flag is read first.)
  const bool Cancelled = FCancel;
  CloseDialog();
  Deliver(Cancelled);
}

void TBackgroundRun::CloseDialog() {
  // The dialog may be inside its own setValue, which lets events through while it is modal.
  FDialog->close();
  FDialog->deleteLater();
  FDialog = nullptr;
}
