// A workflow run on a thread of its own behind a progress dialog: the desktop's whole-image
// junction search and its grid labelling.
//
// The work gets a TProgress: what it reports moves the dialog's bar in steps of a thousandth,
// on the GUI thread, and its cancel flag is set by the dialog's Cancel (or by Cancel()). When the
// work is through, its outcome (a value, the message of the error that stopped it, or
// "cancelled") reaches the caller's function on the GUI thread, after the dialog has closed. A
// Cancel that comes after the work's last step still discards its value. One run at a time.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Progress.h"

class QWidget;

// The steps of a run's progress bar.
inline constexpr int kRunProgressSteps = 1000;

// How a run ended: exactly one of a Value, an Error message, or Cancelled.
template <typename T>
struct TRunOutcome {
  std::optional<T> Value;
  std::string Error;
  bool Cancelled = false;
};

class TBackgroundRun {
 public:
  // The progress dialogs open on Parent, which must outlive this object.
  explicit TBackgroundRun(QWidget* Parent);
  // Cancels a run that is still going and waits for its thread; its outcome is not delivered.
  ~TBackgroundRun();
  TBackgroundRun(const TBackgroundRun&) = delete;
  TBackgroundRun& operator=(const TBackgroundRun&) = delete;

  // Shows a progress dialog with Label, a Cancel button and Modality, and calls Work on a thread
  // of its own. Work returns its value, or nothing when it saw the cancel flag; what it throws
  // (a std::exception) becomes the outcome's Error. Take receives the outcome on the GUI thread;
  // Running() is false by then, so Take may start the next run.
  template <typename T>
  void Start(const char* Label, Qt::WindowModality Modality,
             std::function<std::optional<T>(const TProgress&)> Work,
             std::function<void(const TRunOutcome<T>&)> Take);

  // True from Start until the outcome is taken.
  bool Running() const { return FThread.joinable(); }
  // The progress dialog of the run, null when none runs.
  QProgressDialog* Dialog() const { return FDialog; }
  // Asks the run to stop, as the dialog's Cancel does: its outcome is "cancelled".
  void Cancel() { FCancel = true; }

 private:
  // What the thread hands to the GUI thread; its argument tells that the run was cancelled.
  using TDelivery = std::function<void(bool Cancelled)>;
  void Launch(const char* Label, Qt::WindowModality Modality,
              std::function<TDelivery(const TProgress&)> Work);
  // The progress function of the work: each new step is posted to the dialog.
  std::function<void(double)> PostedProgress();
  void Finish(const TDelivery& Deliver);
  void CloseDialog();

  QWidget* FParent;
  // The context of the calls posted to the GUI thread, which go with it.
  QObject FReceiver;
  QPointer<QProgressDialog> FDialog;
  std::atomic<bool> FCancel{false};
  std::thread FThread;
};

template <typename T>
void TBackgroundRun::Start(const char* Label, Qt::WindowModality Modality,
                           std::function<std::optional<T>(const TProgress&)> Work,
                           std::function<void(const TRunOutcome<T>&)> Take) {
  Launch(Label, Modality,
         [Work = std::move(Work), Take = std::move(Take)](const TProgress& Progress) {
           auto Outcome = std::make_shared<TRunOutcome<T>>();
           try {
             Outcome->Value = Work(Progress);
             Outcome->Cancelled = !Outcome->Value;
           } catch (const std::exception& Error) {
             Outcome->Error = Error.what();
           }
           return TDelivery([Take, Outcome](bool Cancelled) {
             if (Cancelled) *Outcome = {std::nullopt, {}, true};
             Take(*Outcome);
           });
         });
}
