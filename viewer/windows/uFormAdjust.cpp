#include "uFormAdjust.h"

#include <cmath>
#include <exception>

#include "uLog.h"
#include "uTypeConv.h"
#include "uWinPrinters.h"

namespace vy {

TFormAdjust* FormAdjust = nullptr;

namespace {

QLineEdit* numberEdit(QWidget* parent, int top) {
  auto* edit = new QLineEdit(parent);
  edit->setAlignment(Qt::AlignRight);
  edit->setGeometry(160, top, 121, 27);
  return edit;
}

QLabel* label(const char* text, QWidget* parent, int left, int top, int width) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(left, top, width, 27);
  return l;
}

// The edit's number; the stored value stays when the text is not a number.
void takeNumber(const QLineEdit* edit, double& value) {
  double number = strToFloatDefault(edit->text().trimmed().toStdString(), NAN);
  if (std::isfinite(number)) value = number;
}

}  // namespace

TFormAdjust::TFormAdjust(TQvPrinter& printers, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Adjusting position");
  setFixedSize(452, 276);
  LabelPrinter = label("Printer", this, 24, 20, 120);
  ComboBoxPrinter = new QComboBox(this);
  ComboBoxPrinter->setGeometry(160, 20, 268, 27);
  LabelWidth = label("Width", this, 24, 64, 120);
  EditWidth = numberEdit(this, 64);
  Label5 = label("%", this, 290, 64, 40);
  LabelHeight = label("Height", this, 24, 102, 120);
  EditHeight = numberEdit(this, 102);
  Label6 = label("%", this, 290, 102, 40);
  LabelRight = label("Right", this, 24, 140, 120);
  EditRight = numberEdit(this, 140);
  Label7 = label("mm", this, 290, 140, 40);
  LabelDown = label("Down", this, 24, 178, 120);
  EditDown = numberEdit(this, 178);
  Label8 = label("mm", this, 290, 178, 40);
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setGeometry(232, 228, 95, 30);
  ButtonOK->setDefault(true);
  ButtonCancel = new QPushButton("Cancel", this);
  ButtonCancel->setGeometry(336, 228, 95, 30);
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  FormCreate(printers);
  // Connected after filling: the user's choice switches the printer being edited.
  connect(ComboBoxPrinter, &QComboBox::activated, this, [this] {
    try {
      LoadSetting(ComboBoxPrinter->currentText().toStdString());
    } catch (const std::exception& e) {
      log.warn("TFormAdjust", "printer settings", e.what());
    }
  });
  if (!FormAdjust) FormAdjust = this;
}

TFormAdjust::~TFormAdjust() {
  if (FormAdjust == this) FormAdjust = nullptr;
}

void TFormAdjust::FormCreate(TQvPrinter& printers) {
  EditWidth->setText("100");
  EditHeight->setText("100");
  EditRight->setText("0");
  EditDown->setText("0");
  try {
    // Every installed printer, hidden ones included.
    PrinterObject& printer = printers.Printer();
    for (const PrinterEntry& entry : printer.printers())
      ComboBoxPrinter->addItem(QString::fromStdString(entry.name));
    if (ComboBoxPrinter->count() == 0) return;
    int current = printer.printerIndex();
    if (current >= 0) ComboBoxPrinter->setCurrentIndex(current);
  } catch (const std::exception& e) {
    log.warn("TFormAdjust", "printers", e.what());
    return;
  }
  LoadSetting(ComboBoxPrinter->currentText().toStdString());
}

void TFormAdjust::LoadSetting(const std::string& printerName) {
  if (printerName.empty()) return;
  printerSettings = std::make_unique<CPrinterSettings>(printerName);
  EditRight->setText(QString::fromStdString(vstr(printerSettings->settingRight)));
  EditDown->setText(QString::fromStdString(vstr(printerSettings->settingDown)));
  EditWidth->setText(QString::fromStdString(vstr(printerSettings->settingWidth)));
  EditHeight->setText(QString::fromStdString(vstr(printerSettings->settingHeight)));
}

void TFormAdjust::SaveSetting() {
  if (!printerSettings) return;
  takeNumber(EditRight, printerSettings->settingRight);
  takeNumber(EditDown, printerSettings->settingDown);
  takeNumber(EditWidth, printerSettings->settingWidth);
  takeNumber(EditHeight, printerSettings->settingHeight);
  printerSettings->saveSettings();
}

void TFormAdjust::ButtonOKClick() {
  try {
    SaveSetting();
  } catch (const std::exception& e) {
    log.error("TFormAdjust", "cannot save settings.", e.what());
  }
  accept();
}

void TFormAdjust::ButtonCancelClick() { reject(); }

}  // namespace vy
