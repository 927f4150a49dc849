#pragma once
// The print dialog, shown modally instead of the main window when a document prints by itself
// with a visible dialog: the printer (filtered by the document's printer filter) and its
// properties, the page range, the copy count and collation, Print and Cancel. Print prints on
// the printer chosen here and takes the PRINTEND next step; Cancel takes the PRINTCANCEL next
// step. However the dialog closes, the viewer then ends.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include <memory>

#include "uActionButton.h"
#include "uPrinterFilter.h"

namespace vy {

class TQvPrinter;

class TFormPrintDialog : public QDialog {
 public:
  explicit TFormPrintDialog(TQvPrinter& printers, QWidget* parent = nullptr);
  ~TFormPrintDialog() override;

  void FormShow();
  void FormActivate();
  void ActionPrintExecute();
  void ActionCancelExecute();
  void ActionPropertiesExecute();
  // With a printer filter in the open document: its enabled printers, its default selected
  // and made current.
  void SetFilteredPrinterNames();

  QGroupBox* GroupBoxPrintRange;
  QLabel* LabelFrom;
  QLabel* LabelTo;
  QSpinBox* SpinEditPageFrom;
  QSpinBox* SpinEditPageTo;
  QGroupBox* GroupBoxPrinter;
  QLabel* LabelName;
  QComboBox* ComboBoxPrinter;
  TActionButton* ButtonShowPrinterProperty;
  QGroupBox* GroupBoxCopies;
  QLabel* LabelNumberOfCopies;
  QSpinBox* SpinEditCopies;
  QCheckBox* CheckBoxCollate;
  TActionButton* Button2;
  TActionButton* Button3;
  QRadioButton* RadioButtonAll;
  QRadioButton* RadioButtonPages;
  QRadioButton* RadioButtonSelection;
  QAction* ActionCancel;
  QAction* ActionPrint;
  QAction* ActionProperties;

  bool isPrinting = false;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Makes the printer chosen in the combo box the current printer.
  void selectChosenPrinter();

  TQvPrinter& printers_;
  std::unique_ptr<CPrinterFilter> filter_;
};

// The print dialog of the process.
extern TFormPrintDialog* FormPrintDialog;

}  // namespace vy
