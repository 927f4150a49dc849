/*
 * Runs the print dialog from filling its printer list to handing the job to the global book. Each
 * show refills the combo box through FormShow, first with every printer name and then, when the
 * open document has a printer filter, with that filter's list. selectChosenPrinter turns the
 * chosen row into the current printer; Print and Properties both call it before going on, so they
 * act on the row the user sees. Print and Cancel run the book's matching next step and then close
 * the dialog.
 */
#include "uFormPrintDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>

#include <exception>

#include "uBooks.h"
#include "uFormMain.h"
#include "uFormPrinterProperties.h"
#include "uLog.h"
#include "uPSLAD64Print.h"
#include "uPrinterCombo.h"
#include "uTypeConv.h"
#include "uVyPrint.h"
#include "uWinPrinters.h"

namespace vy {

TFormPrintDialog* FormPrintDialog = nullptr;

namespace {

constexpr const char* location = "TFormPrintDialog";

QSpinBox* spinEdit(QWidget* parent, int maximum, int left, int top, int width) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(1, maximum);
  spin->setValue(1);
  // QSpinBox keeps its line edit protected, so it is reached as a child object. Ten characters
  // leave room for the nine digits of the largest maximum used here, 999999999.
  spin->findChild<QLineEdit*>()->setMaxLength(10);
  spin->setGeometry(left, top, width, 26);
  return spin;
}

QLabel* label(const char* text, QWidget* parent, int left, int top, int width) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(left, top, width, 26);
  return l;
}

}  // namespace

TFormPrintDialog::TFormPrintDialog(TQvPrinter& printers, QWidget* parent)
    : QDialog(parent), printers_(printers) {
  setWindowTitle(" ");
  setFixedSize(494, 271);
  // Topmost while shown. Set before it shows: changing the flags of a shown window hides it.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  ActionCancel = new QAction("Cancel", this);
  ActionPrint = new QAction("Print", this);
  ActionProperties = new QAction("Properties", this);

  GroupBoxPrinter = new QGroupBox("Printer", this);
  GroupBoxPrinter->setGeometry(8, 8, 478, 66);
  LabelName = label("Name:", GroupBoxPrinter, 12, 28, 64);
  ComboBoxPrinter = new QComboBox(GroupBoxPrinter);
  ComboBoxPrinter->setGeometry(80, 28, 280, 26);
  ButtonShowPrinterProperty = new TActionButton(ActionProperties, GroupBoxPrinter);
  ButtonShowPrinterProperty->setGeometry(370, 26, 96, 30);

  GroupBoxPrintRange = new QGroupBox("Print range", this);
  GroupBoxPrintRange->setGeometry(8, 82, 250, 140);
  RadioButtonAll = new QRadioButton("All", GroupBoxPrintRange);
  RadioButtonAll->setGeometry(12, 24, 220, 24);
  // Radio buttons with the same parent exclude one another, so this sets the starting choice and a
  // click on either of the others clears it.
  RadioButtonAll->setChecked(true);
  RadioButtonPages = new QRadioButton("Pages", GroupBoxPrintRange);
  RadioButtonPages->setGeometry(12, 50, 220, 24);
  LabelFrom = label("from", GroupBoxPrintRange, 30, 78, 40);
  SpinEditPageFrom = spinEdit(GroupBoxPrintRange, 999999999, 70, 78, 70);
  LabelTo = label("to", GroupBoxPrintRange, 146, 78, 30);
  SpinEditPageTo = spinEdit(GroupBoxPrintRange, 9999999, 176, 78, 66);
  RadioButtonSelection = new QRadioButton("Selection", GroupBoxPrintRange);
  RadioButtonSelection->setGeometry(12, 108, 220, 24);

  GroupBoxCopies = new QGroupBox("Copies", this);
  GroupBoxCopies->setGeometry(266, 82, 220, 140);
  LabelNumberOfCopies = label("Number of copies", GroupBoxCopies, 12, 28, 120);
  SpinEditCopies = spinEdit(GroupBoxCopies, 999999999, 134, 28, 76);
  CheckBoxCollate = new QCheckBox("Collate", GroupBoxCopies);
  CheckBoxCollate->setGeometry(12, 66, 196, 24);

  Button2 = new TActionButton(ActionPrint, this);
  Button2->setGeometry(290, 232, 96, 30);
  Button2->setDefault(true);
  Button3 = new TActionButton(ActionCancel, this);
  Button3->setGeometry(390, 232, 96, 30);

  connect(ActionPrint, &QAction::triggered, this, [this] { ActionPrintExecute(); });
  connect(ActionCancel, &QAction::triggered, this, [this] { ActionCancelExecute(); });
  connect(ActionProperties, &QAction::triggered, this, [this] { ActionPropertiesExecute(); });
  // QComboBox emits activated for a user's choice only, not for setCurrentIndex, so filling the
  // list in FormShow does not switch printers through this handler.
  connect(ComboBoxPrinter, &QComboBox::activated, this, [this] { selectChosenPrinter(); });
  // The first dialog made becomes the global one that CLang captions. The destructor clears the
  // pointer only when it refers to the dialog being destroyed, so a second dialog coming and going
  // leaves it intact.
  if (!FormPrintDialog) FormPrintDialog = this;
}

TFormPrintDialog::~TFormPrintDialog() {
  if (FormPrintDialog == this) FormPrintDialog = nullptr;
}

void TFormPrintDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

bool TFormPrintDialog::event(QEvent* event) {
  // The base class sees the event first; the dialog is then positioned at every activation, not
  // just the first one.
  bool handled = QDialog::event(event);
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return handled;
}

void TFormPrintDialog::FormShow() {
  log.start("printdialog_create", "");
  ComboBoxPrinter->clear();
  try {
    for (const std::string& name : printers_.PrinterNames())
      ComboBoxPrinter->addItem(QString::fromStdString(name));
    if (ComboBoxPrinter->count() > 0) {
      // At this point the rows follow the order of PrinterNames, so GetIndex serves directly as
      // the row. It has to come before the filter, which may replace the rows.
      ComboBoxPrinter->setCurrentIndex(printers_.GetIndex());
      SetFilteredPrinterNames();
      log.fin("printdialog_create", "");
    }
  } catch (const std::exception& e) {
    log.warn(location, "printers", e.what());
  }
}

void TFormPrintDialog::SetFilteredPrinterNames() {
  // Null means the document has no printer filter: the combo box then keeps the full list from
  // FormShow. A new filter replaces the one held before, which the unique_ptr frees.
  if (auto filter = fillFilteredPrinters(book.get(), printers_, *ComboBoxPrinter))
    filter_ = std::move(filter);
}

void TFormPrintDialog::FormActivate() {
  // Centred on the window in front when this dialog came up; on the screen without one.
  QRect over;
  QWidget* front = QApplication::activeWindow();
  if (front && front != this && front->isVisible()) over = front->frameGeometry();
  else if (QScreen* s = screen()) over = s->availableGeometry();
  else return;
  // The halves are whole numbers: for an area of 1920 x 1040 at 0, 0 the 494 x 271 dialog goes to
  // 960 - 247 = 713 and 520 - 135 = 385.
  move(over.left() + over.width() / 2 - width() / 2, over.top() + over.height() / 2 - height() / 2);
}

void TFormPrintDialog::selectChosenPrinter() {
  const int chosen = ComboBoxPrinter->currentIndex();
  if (chosen < 0) return;
  try {
    // With a filter the row is a position in the filter's enabled list, not in the list of
    // printers_, so only the filter can translate it. Passing it to SetIndex would pick another
    // printer whenever the filter leaves one out.
    if (filter_) {
      filter_->selectPrinter(chosen);
    } else {
      printers_.SetIndex(chosen);
      printers_.ApplySettings();
    }
  } catch (const std::exception& e) {
    log.warn(location, "select printer", e.what());
  }
}

void TFormPrintDialog::ActionPrintExecute() {
  log.trace(location, ">ActionPrintExecute.");
  // processEvents below can deliver a second trigger while the first is still running; this flag
  // makes that one return without printing again.
  if (isPrinting) {
    log.trace(location, "<ActionPrintExecute.DP.");
    return;
  }
  // Checked before the flag is set and the dialog disabled, so this return leaves nothing to undo.
  if (!book || !book->vyr) return;
  isPrinting = true;
  setEnabled(false);
  ActionPrint->setEnabled(false);
  ActionCancel->setEnabled(true);
  // Lets Qt paint the disabled dialog before printing starts. Waiting events are delivered here as
  // well, which is why isPrinting must already be set.
  QCoreApplication::processEvents();
  try {
    const CPrintChoice choice = readPrintChoice(
        {RadioButtonAll, RadioButtonSelection, SpinEditPageFrom, SpinEditPageTo, SpinEditCopies,
         CheckBoxCollate},
        FormMain ? FormMain->EditNowPage->text().toStdString() : std::string(), location);
    // The printer and the collation chosen here are the ones printed with.
    selectChosenPrinter();
    book->print(choice);
    log.check(location, "actionPrintExe.6");
    log.check(location, "actionPrintExe.7");
  } catch (const std::exception& e) {
    log.error(location, "cannot print.", e.what());
  }
  // Reached after a failed print too, since the catch above only logs it; without these lines the
  // dialog would stay disabled.
  ActionPrint->setEnabled(true);
  log.check(location, "actionPrintExe.9");
  ActionCancel->setEnabled(true);
  setEnabled(true);
  log.check(location, "actionPrintExe.10");
  isPrinting = false;
  if (FormMain) FormMain->setEnabled(true);
  // The next step has a try of its own so that an exception from it still leads to accept() and
  // the dialog closes.
  try {
    book->ActionNextPrintEnd();
  } catch (const std::exception& e) {
    log.error(location, "next step.", e.what());
  }
  accept();
  log.trace(location, "<f.");
}

// The next step runs while the dialog is still open, and an exception from it is only logged, so
// reject() is reached either way.
void TFormPrintDialog::ActionCancelExecute() {
  try {
    if (book) book->ActionNextCancelPrint();
  } catch (const std::exception& e) {
    log.error(location, "cancel.", e.what());
  }
  QCoreApplication::processEvents();
  reject();
}

void TFormPrintDialog::ActionPropertiesExecute() {
  // The properties belong to the printer that the dialog prints on.
  selectChosenPrinter();
  TFormPrinterProperties::execute(this, printers_);
}

}  // namespace vy
