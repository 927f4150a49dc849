#pragma once
// The printer's document properties: paper, bin, resolution, duplex, colour and copies of the
// printer's settings, as the spooler offers them for that printer. OK hands the choice to the
// spooler, which brings it within what the printer supports, and the result becomes the
// printer's settings for the next print; Cancel changes nothing.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "Spooler.h"

namespace vy {

class TQvPrinter;

class TFormPrinterProperties : public QDialog {
 public:
  TFormPrinterProperties(const std::string& device, const PrinterCapabilities& caps,
                         const DevMode& devMode, QWidget* parent);

  // The settings with the dialog's choices.
  DevMode result() const;

  // Shows the dialog, owned by `owner`, on the current printer of the wrapper; true when the
  // user pressed OK and the printer's settings changed to the choice.
  static bool execute(QWidget* owner, TQvPrinter& printers);

  QLabel* LabelPaper;
  QComboBox* ComboBoxPaper;
  QLabel* LabelBin;
  QComboBox* ComboBoxBin;
  QLabel* LabelResolution;
  QComboBox* ComboBoxResolution;
  QLabel* LabelDuplex;
  QComboBox* ComboBoxDuplex;
  QLabel* LabelColor;
  QComboBox* ComboBoxColor;
  QLabel* LabelCopies;
  QSpinBox* SpinEditCopies;
  QPushButton* ButtonOK;
  QPushButton* ButtonCancel;

 private:
  DevMode devMode_;
};

}  // namespace vy
