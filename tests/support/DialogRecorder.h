// Dialog hooks for the window tests: each dialog answers what the test set beforehand, and
// each message box records its text instead of waiting for a user.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

#include "DialogHooks.h"

struct TDialogRecorder {
  // Answers.
  QString OpenAnswer;
  QString SaveAnswer;
  std::optional<QString> TextAnswer;
  std::optional<int> ItemAnswer;
  std::optional<QColor> ColorAnswer;
  TQuestionAnswer QuestionAnswer = TQuestionAnswer::qaCancel;
  bool ConfirmAnswer = false;

  // What the dialogs were given.
  int OpenCalls = 0;
  QString OpenFolder;
  QStringList OpenFilters;
  int SaveCalls = 0;
  QString SaveFolder;
  QString SaveName;
  QStringList SaveFilters;
  QString SaveSuffix;
  QString TextTitle;
  QString TextPrompt;
  int ItemCalls = 0;
  QString ItemTitle;
  QStringList Items;
  int ColorCalls = 0;
  QColor ColorInitial;

  // What the message boxes showed.
  QStringList Informations;
  QStringList Warnings;
  QStringList Criticals;
  QStringList Questions;
  QStringList Confirmations;
  // Whether the wait cursor was showing when the last warning appeared.
  bool WaitCursorAtWarning = false;

  TDialogHooks Hooks();
};
