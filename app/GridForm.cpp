/*
 * Turns a TGridInput into editable fields and back. The constructor fills the fields and ties both
 * step fields to UpdateOk, which enables OK only while StepOf accepts their texts; Input later
 * parses the same texts with StepOf again. The widgets hold the only copy of the values.
 */
#include "GridForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <cmath>
#include <optional>

namespace {

constexpr const char* kCaption = "Grid";
constexpr const char* kDefaultTransform = "Default (Polynomial 2 from 12 crossings, else Affine)";
constexpr const char* kSameStep = "as Step";
constexpr const char* kCrsHint = "EPSG:n or WKT";
// The transform box's data for the default transform.
constexpr int kDefaultData = -1;

// A positive finite number in Text, else nothing.
std::optional<double> StepOf(const QString& Text) {
  bool Ok = false;
  // The C locale reads a decimal point whatever the user's language, matching what StepText
  // writes.
  const double Value = QLocale::c().toDouble(Text.trimmed(), &Ok);
  if (!Ok || !std::isfinite(Value) || !(Value > 0)) return std::nullopt;
  return Value;
}

QString StepText(double Step) {
  // 17 significant digits bring the same double back through StepOf.
  return Step > 0 ? QString::number(Step, 'g', 17) : QString();
}

}  // namespace

TGridForm::TGridForm(QWidget* Parent, const TGridInput& Initial) : QDialog(Parent) {
  setWindowTitle(QString::fromLatin1(kCaption));
  auto* Form = new QFormLayout(this);
  StepEdit = new QLineEdit(StepText(Initial.StepX), this);
  // Equal steps leave this blank, so it follows Step when only that is edited: 10 and 10 open as
  // 10 and blank.
  StepYEdit =
      new QLineEdit(Initial.StepY != Initial.StepX ? StepText(Initial.StepY) : QString(), this);
  StepYEdit->setPlaceholderText(QString::fromLatin1(kSameStep));
  CrsEdit = new QLineEdit(QString::fromStdString(Initial.Crs), this);
  CrsEdit->setPlaceholderText(QString::fromLatin1(kCrsHint));
  TransformBox = new QComboBox(this);
  TransformBox->addItem(QString::fromLatin1(kDefaultTransform), kDefaultData);
  for (const TTransformInfo& Info : kTransformInfos)
    TransformBox->addItem(QString::fromLatin1(Info.Name), static_cast<int>(Info.Type));
  if (Initial.Transform)
    TransformBox->setCurrentIndex(TransformBox->findData(static_cast<int>(*Initial.Transform)));
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Form->addRow(QStringLiteral("Step (map units):"), StepEdit);
  Form->addRow(QStringLiteral("Step Y:"), StepYEdit);
  Form->addRow(QStringLiteral("CRS:"), CrsEdit);
  Form->addRow(QStringLiteral("Transform:"), TransformBox);
  Form->addRow(Buttons);

  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(StepEdit, &QLineEdit::textChanged, this, &TGridForm::UpdateOk);
  connect(StepYEdit, &QLineEdit::textChanged, this, &TGridForm::UpdateOk);
  // The texts were set before the signals were connected, so OK gets its first state here.
  UpdateOk();
}

void TGridForm::UpdateOk() {
  const bool StepYOk = StepYEdit->text().trimmed().isEmpty() || StepOf(StepYEdit->text());
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(StepOf(StepEdit->text()) && StepYOk);
}

TGridInput TGridForm::Input() const {
  TGridInput Input;
  Input.StepX = StepOf(StepEdit->text()).value_or(0);
  // A Step of 10 with Step Y blank gives 10 and 10.
  Input.StepY = StepOf(StepYEdit->text()).value_or(Input.StepX);
  Input.Crs = CrsEdit->text().trimmed().toStdString();
  const int Transform = TransformBox->currentData().toInt();
  // Relies on no TTransformType having the value of kDefaultData.
  if (Transform != kDefaultData) Input.Transform = static_cast<TTransformType>(Transform);
  return Input;
}
