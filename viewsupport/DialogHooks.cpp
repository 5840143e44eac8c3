/*
 * Fills the table of dialog functions with Qt's modal dialogs and turns each one's way of
 * reporting a cancel into the table's own: an empty string, an empty optional, qaCancel or false.
 * Both file hooks share RunFileDialog and differ in mode, proposed name and suffix. RunCommand is
 * the link to the commands: it shows what they throw through the same table, so a replaced
 * Critical receives those messages too.
 */
#include "DialogHooks.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <exception>

namespace {

// Qt's own dialog rather than the desktop's: its name filters ignore letter case, and
// HideNameFilterDetails shows each filter's name as written ("BitMap (*.BMP)") while the
// patterns after it do the matching.
QString RunFileDialog(QWidget* Parent, QFileDialog::AcceptMode Mode, const QString& Folder,
                      const QString& Name, const QStringList& Filters,
                      const QString& DefaultSuffix) {
  QFileDialog Dialog(Parent);
  // DontConfirmOverwrite is left out, which keeps Qt's question before an existing file is chosen
  // for saving.
  Dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  Dialog.setAcceptMode(Mode);
  Dialog.setFileMode(Mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  Dialog.setNameFilters(Filters);
  // The folder is set before the name, so that a bare Name is proposed inside it; an empty Folder
  // leaves the dialog's own starting place.
  if (!Folder.isEmpty()) Dialog.setDirectory(Folder);
  if (!Name.isEmpty()) Dialog.selectFile(Name);
  Dialog.setDefaultSuffix(DefaultSuffix);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
  return Dialog.selectedFiles().first();
}

}  // namespace

TDialogHooks DefaultDialogHooks() {
  TDialogHooks Hooks;
  Hooks.GetOpenFileName = [](QWidget* Parent, const QString& Folder, const QStringList& Filters) {
    return RunFileDialog(Parent, QFileDialog::AcceptOpen, Folder, {}, Filters, {});
  };
  Hooks.GetSaveFileName = [](QWidget* Parent, const QString& Folder, const QString& Name,
                             const QStringList& Filters, const QString& DefaultSuffix) {
    return RunFileDialog(Parent, QFileDialog::AcceptSave, Folder, Name, Filters, DefaultSuffix);
  };
  Hooks.GetText = [](QWidget* Parent, const QString& Title,
                     const QString& Prompt) -> std::optional<QString> {
    // Ok tells an empty text confirmed by the user from a cancel, which also returns an empty
    // string.
    bool Ok = false;
    const QString Text = QInputDialog::getText(Parent, Title, Prompt, QLineEdit::Normal, {}, &Ok);
    if (!Ok) return std::nullopt;
    return Text;
  };
  Hooks.GetItem = [](QWidget* Parent, const QString& Title, const QString& Prompt,
                     const QStringList& Items) -> std::optional<int> {
    bool Ok = false;
    // The list is not editable, so the text returned is one of Items. The index is found again by
    // that text, so the items must differ from each other.
    const QString Item = QInputDialog::getItem(Parent, Title, Prompt, Items, 0, false, &Ok);
    if (!Ok) return std::nullopt;
    return static_cast<int>(Items.indexOf(Item));
  };
  Hooks.GetColor = [](QWidget* Parent, const QColor& Initial) -> std::optional<QColor> {
    // Qt reports a cancelled colour dialog as an invalid colour.
    const QColor Color = QColorDialog::getColor(Initial, Parent);
    if (!Color.isValid()) return std::nullopt;
    return Color;
  };
  Hooks.Information = [](QWidget* Parent, const QString& Text) {
    QMessageBox::information(Parent, QStringLiteral("Information"), Text);
  };
  Hooks.Warning = [](QWidget* Parent, const QString& Text) {
    QMessageBox::warning(Parent, QStringLiteral("Warning"), Text);
  };
  Hooks.Critical = [](QWidget* Parent, const QString& Text) {
    QMessageBox::critical(Parent, QStringLiteral("Error"), Text);
  };
  Hooks.Question = [](QWidget* Parent, const QString& Text) {
    switch (QMessageBox::question(Parent, QStringLiteral("Confirm"), Text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::Yes)) {
      case QMessageBox::Yes:
        return TQuestionAnswer::qaYes;
      case QMessageBox::No:
        return TQuestionAnswer::qaNo;
      // Escape or the close button counts as Cancel here, since Qt takes the Cancel button as the
      // escape button.
      default:
        return TQuestionAnswer::qaCancel;
    }
  };
  Hooks.Confirm = [](QWidget* Parent, const QString& Text) {
    // Without a Cancel button Qt takes No as the escape button, so closing the box gives false.
    return QMessageBox::question(Parent, QStringLiteral("Confirm"), Text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
  };
  return Hooks;
}

void RunCommand(QWidget* Parent, const TDialogHooks& Dialogs,
                const std::function<void()>& Command) {
  // Only exceptions derived from std::exception stop here; others pass on to the caller. What
  // Command did before it threw stays done. Critical must be set, as calling an empty
  // std::function throws from inside the handler.
  try {
    Command();
  } catch (const std::exception& Error) {
    Dialogs.Critical(Parent, QString::fromStdString(Error.what()));
  }
}
