#pragma once
// The print position dialog: the horizontal and vertical scale in percent and the shift to the
// right and downwards in millimetres of one printer. It is filled once, when the program starts,
// with the printer that is current then; it keeps what the user typed from one showing to the
// next. OK saves the values to the printer the dialog shows; choosing another printer shows
// that printer's values.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>

#include "uPrinterSettings.h"

namespace vy {

class TQvPrinter;

class TFormAdjust : public QDialog {
 public:
  explicit TFormAdjust(TQvPrinter& printers, QWidget* parent = nullptr);
  ~TFormAdjust() override;

  // Shows the values of this printer; an empty name changes nothing.
  void LoadSetting(const std::string& printerName);
  // Takes the edits that hold numbers and saves the printer's values.
  void SaveSetting();
  void ButtonOKClick();
  void ButtonCancelClick();

  QLabel* LabelWidth;
  QLabel* LabelHeight;
  QLabel* LabelRight;
  QLabel* LabelDown;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* LabelPrinter;
  QPushButton* ButtonOK;
  QPushButton* ButtonCancel;
  QLineEdit* EditWidth;
  QLineEdit* EditHeight;
  QLineEdit* EditRight;
  QLineEdit* EditDown;
  QComboBox* ComboBoxPrinter;
  // The printer being edited; none until a printer is shown.
  std::unique_ptr<CPrinterSettings> printerSettings;

 private:
  void FormCreate(TQvPrinter& printers);
};

// The print position dialog of the process.
extern TFormAdjust* FormAdjust;

}  // namespace vy
