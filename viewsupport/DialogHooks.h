// The modal dialogs and message boxes of the windows, reached through replaceable functions so
// that a test can answer them without a user.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// The answers of a question box with the buttons Yes, No and Cancel.
enum class TQuestionAnswer { qaYes, qaNo, qaCancel };

struct TDialogHooks {
  // The chosen existing file, or an empty string when the user cancels. Folder may be empty.
  std::function<QString(QWidget* Parent, const QString& Folder, const QStringList& Filters)>
      GetOpenFileName;
  // The name to save under, proposing Name in Folder; DefaultSuffix is added to a name typed
  // without an extension; asks before overwriting; empty when the user cancels.
  std::function<QString(QWidget* Parent, const QString& Folder, const QString& Name,
                        const QStringList& Filters, const QString& DefaultSuffix)>
      GetSaveFileName;
  // The text entered in an input box with an empty edit field, or nothing when cancelled.
  std::function<std::optional<QString>(QWidget* Parent, const QString& Title,
                                       const QString& Prompt)>
      GetText;
  // The index of the item chosen in a list box of Items (the first one preselected), or nothing
  // when cancelled.
  std::function<std::optional<int>(QWidget* Parent, const QString& Title, const QString& Prompt,
                                   const QStringList& Items)>
      GetItem;
  // The colour confirmed in the colour dialog, opened at Initial, or nothing when cancelled.
  std::function<std::optional<QColor>(QWidget* Parent, const QColor& Initial)> GetColor;
  // Message boxes with one OK button: information, warning and error.
  std::function<void(QWidget* Parent, const QString& Text)> Information;
  std::function<void(QWidget* Parent, const QString& Text)> Warning;
  std::function<void(QWidget* Parent, const QString& Text)> Critical;
  // A question box with Yes, No and Cancel; closing it answers Cancel.
  std::function<TQuestionAnswer(QWidget* Parent, const QString& Text)> Question;
  // A question box with Yes and No: true for Yes; closing it answers No.
  std::function<bool(QWidget* Parent, const QString& Text)> Confirm;
};

// The real dialogs: Qt's own file dialog (whose name filters match in either letter case),
// input box, colour dialog and message boxes.
TDialogHooks DefaultDialogHooks();

// Runs one user command. An error it raises (a file that cannot be read or written, an image
// too large, a conversion error) ends the command and is shown in the error box with its
// message; the caller's window goes on running.
void RunCommand(QWidget* Parent, const TDialogHooks& Dialogs, const std::function<void()>& Command);
