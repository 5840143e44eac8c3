// The dialog of the main window's "Grid...": the grid step in map units (one for both axes, or
// a second one for Y), the CRS of the map coordinates and the transform to fit. OK stays
// disabled until every step given is a positive number; an empty "Step Y" takes the step.
#pragma once

#include <QDialog>

#include "GridLabeller.h"

class QComboBox;
class QDialogButtonBox;
class QLineEdit;

class TGridForm : public QDialog {
  Q_OBJECT

 public:
  // Opens with Initial's steps (none when 0), CRS and transform.
  TGridForm(QWidget* Parent, const TGridInput& Initial);

  // The steps, CRS and transform as entered (no labels); valid once OK is enabled.
  TGridInput Input() const;

  // Components.
  QLineEdit* StepEdit = nullptr;
  QLineEdit* StepYEdit = nullptr;
  QLineEdit* CrsEdit = nullptr;
  // The default first (kept as nothing in Input), then every transform of the table.
  QComboBox* TransformBox = nullptr;
  QDialogButtonBox* Buttons = nullptr;

 private:
  void UpdateOk();
};
