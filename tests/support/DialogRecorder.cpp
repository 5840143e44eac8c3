/*
 * Builds callbacks that stand in for the dialogs and message boxes. They hold a pointer to this
 * recorder, so it must outlive them and stay at the same address. Answers are read when a dialog
 * is called, which lets a test change them after Hooks() has returned. Dialog arguments overwrite
 * those of the previous call, while message texts pile up in lists.
 */
#include "DialogRecorder.h"

#include <QApplication>
#include <QCursor>

TDialogHooks TDialogRecorder::Hooks() {
  TDialogHooks H;
  H.GetOpenFileName = [this](QWidget*, const QString& Folder, const QStringList& Filters) {
    ++OpenCalls;
    OpenFolder = Folder;
    OpenFilters = Filters;
    return OpenAnswer;
  };
  H.GetSaveFileName = [this](QWidget*, const QString& Folder, const QString& Name,
                             const QStringList& Filters, const QString& Suffix) {
    ++SaveCalls;
    SaveFolder = Folder;
    SaveName = Name;
    SaveFilters = Filters;
    SaveSuffix = Suffix;
    return SaveAnswer;
  };
  H.GetText = [this](QWidget*, const QString& Title, const QString& Prompt) {
    TextTitle = Title;
    TextPrompt = Prompt;
    return TextAnswer;
  };
  // The third argument is not recorded.
  H.GetItem = [this](QWidget*, const QString& Title, const QString&, const QStringList& List) {
    ++ItemCalls;
    ItemTitle = Title;
    Items = List;
    return ItemAnswer;
  };
  H.GetColor = [this](QWidget*, const QColor& Initial) {
    ++ColorCalls;
    ColorInitial = Initial;
    return ColorAnswer;
  };
  H.Information = [this](QWidget*, const QString& Text) { Informations << Text; };
  H.Warning = [this](QWidget*, const QString& Text) {
    // overrideCursor() is null when no override cursor is set, so the pointer is tested before its
    // shape.
    const QCursor* Override = QApplication::overrideCursor();
    WaitCursorAtWarning = Override && Override->shape() == Qt::WaitCursor;
    Warnings << Text;
  };
  H.Critical = [this](QWidget*, const QString& Text) { Criticals << Text; };
  H.Question = [this](QWidget*, const QString& Text) {
    Questions << Text;
    return QuestionAnswer;
  };
  H.Confirm = [this](QWidget*, const QString& Text) {
    Confirmations << Text;
    return ConfirmAnswer;
  };
  return H;
}
