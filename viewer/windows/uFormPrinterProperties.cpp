/*
 * Edits a printer's DevMode through a modal dialog and writes the choice back to the wrapper's
 * printer settings. execute drives it all: it fetches the current printer's settings and
 * capabilities, builds the dialog from them, and after OK passes result() to the spooler before
 * storing it. Each combo box item carries the DevMode number as its data, so result() reads
 * numbers back and never parses captions. The dialog works on its own copy, devMode_, which leaves
 * the printer's settings untouched until execute stores the outcome.
 */
#include "uFormPrinterProperties.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "uLog.h"
#include "uWinPrinters.h"

namespace vy {

namespace {

constexpr const char* location = "TFormPrinterProperties";

// Selects the item whose data is `value`; without one, adds `missing` for it and selects that,
// so that a setting the list does not name is kept as it is.
void selectValue(QComboBox* box, int value, const QString& missing) {
  int at = box->findData(value);
  if (at < 0) {
    // With four items and a value that none of them carries, this appends a fifth, and count() - 1
    // gives its index, 4.
    box->addItem(missing, value);
    at = box->count() - 1;
  }
  box->setCurrentIndex(at);
}

// Packs both resolutions into one int so that a combo box item can hold the pair: 1200 x 600 gives
// 1200 * 65536 + 600 = 78643800. result() splits it again, which needs y to stay below 65536.
int resolutionKey(int x, int y) { return x * 65536 + y; }

}  // namespace

TFormPrinterProperties::TFormPrinterProperties(const std::string& device,
                                               const PrinterCapabilities& caps,
                                               const DevMode& devMode, QWidget* parent)
    : QDialog(parent), devMode_(devMode) {
  setWindowTitle(QString::fromStdString(device) + " - Properties");
  auto* form = new QFormLayout;
  LabelPaper = new QLabel("Paper", this);
  ComboBoxPaper = new QComboBox(this);
  for (const PaperInfo& paper : caps.papers)
    ComboBoxPaper->addItem(QString::fromStdString(paper.name), paper.number);
  // The DevMode lengths are in tenths of a millimetre, so 2100 and 2970 read as 210 x 297 mm. The
  // caption is used only when the printer's list lacks this paper number.
  selectValue(ComboBoxPaper, devMode.dmPaperSize,
              QString("User size (%1 x %2 mm)")
                  .arg(devMode.dmPaperWidth / 10.0)
                  .arg(devMode.dmPaperLength / 10.0));
  form->addRow(LabelPaper, ComboBoxPaper);

  LabelBin = new QLabel("Paper source", this);
  ComboBoxBin = new QComboBox(this);
  for (const BinInfo& bin : caps.bins)
    ComboBoxBin->addItem(QString::fromStdString(bin.name), bin.number);
  selectValue(ComboBoxBin, devMode.dmDefaultSource, "Printer default");
  form->addRow(LabelBin, ComboBoxBin);

  LabelResolution = new QLabel("Resolution", this);
  ComboBoxResolution = new QComboBox(this);
  for (const Resolution& r : caps.resolutions)
    ComboBoxResolution->addItem(QString("%1 x %2 dpi").arg(r.x).arg(r.y), resolutionKey(r.x, r.y));
  // Without a vertical resolution the horizontal one counts for both: a print quality of 600 with
  // dmYResolution 0 looks up 600 x 600. result() then writes 600 into both fields.
  const int y = devMode.dmYResolution > 0 ? devMode.dmYResolution : devMode.dmPrintQuality;
  selectValue(ComboBoxResolution, resolutionKey(devMode.dmPrintQuality, y), "Printer default");
  form->addRow(LabelResolution, ComboBoxResolution);

  LabelDuplex = new QLabel("Two-sided", this);
  ComboBoxDuplex = new QComboBox(this);
  ComboBoxDuplex->addItem("Off", int(dm::DUP_SIMPLEX));
  ComboBoxDuplex->addItem("Long edge", int(dm::DUP_VERTICAL));
  ComboBoxDuplex->addItem("Short edge", int(dm::DUP_HORIZONTAL));
  // A printer without duplex shows Off in a disabled box. result() skips disabled boxes, so the
  // stored dmDuplex survives even though the box shows something else.
  selectValue(ComboBoxDuplex, caps.duplex ? devMode.dmDuplex : dm::DUP_SIMPLEX, "Off");
  ComboBoxDuplex->setEnabled(caps.duplex);
  form->addRow(LabelDuplex, ComboBoxDuplex);

  LabelColor = new QLabel("Colour", this);
  ComboBoxColor = new QComboBox(this);
  ComboBoxColor->addItem("Colour", int(dm::COLOR_COLOR));
  ComboBoxColor->addItem("Monochrome", int(dm::COLOR_MONOCHROME));
  // Same rule as for duplex: the disabled box shows Monochrome, but dmColor is kept as it was.
  selectValue(ComboBoxColor, caps.color ? devMode.dmColor : dm::COLOR_MONOCHROME, "Monochrome");
  ComboBoxColor->setEnabled(caps.color);
  form->addRow(LabelColor, ComboBoxColor);

  LabelCopies = new QLabel("Copies", this);
  SpinEditCopies = new QSpinBox(this);
  // The lower bound of 1 keeps the range valid when the printer reports no copies, and 32767 is
  // the most that dmCopies, an int16_t, can hold. The range goes first because a new spin box
  // stops at 99 and would cut a stored 200.
  SpinEditCopies->setRange(1, std::clamp(caps.maxCopies, 1, 32767));
  SpinEditCopies->setValue(devMode.dmCopies);
  form->addRow(LabelCopies, SpinEditCopies);

  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setDefault(true);
  ButtonCancel = new QPushButton("Cancel", this);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  setMinimumWidth(360);
}

// Starts from the settings the dialog was opened with, so the fields it does not offer pass
// through unchanged.
DevMode TFormPrinterProperties::result() const {
  DevMode d = devMode_;
  d.dmPaperSize = static_cast<int16_t>(ComboBoxPaper->currentData().toInt());
  d.dmDefaultSource = static_cast<int16_t>(ComboBoxBin->currentData().toInt());
  const int resolution = ComboBoxResolution->currentData().toInt();
  // Undoes resolutionKey: 78643800 / 65536 gives 1200 and the remainder is 600.
  d.dmPrintQuality = static_cast<int16_t>(resolution / 65536);
  d.dmYResolution = static_cast<int16_t>(resolution % 65536);
  if (ComboBoxDuplex->isEnabled())
    d.dmDuplex = static_cast<int16_t>(ComboBoxDuplex->currentData().toInt());
  if (ComboBoxColor->isEnabled())
    d.dmColor = static_cast<int16_t>(ComboBoxColor->currentData().toInt());
  d.dmCopies = static_cast<int16_t>(SpinEditCopies->value());
  return d;
}

bool TFormPrinterProperties::execute(QWidget* owner, TQvPrinter& printers) {
  try {
    TQvPrinterInfo info = printers.GetInfo();
    Spooler& spooler = printers.Printer().spooler();
    // Without a device name the spooler is not asked; the empty optional takes the same exit as a
    // printer whose capabilities are unavailable.
    auto caps = info.Device.empty() ? std::nullopt : spooler.capabilities(info.Device);
    if (!info.pDevMode || !caps) {
      log.warn(location, "no printer settings", info.Device);
      // Each return inside the try hands info back through ReleaseInfo first; a new exit here has
      // to do the same.
      printers.ReleaseInfo(info);
      return false;
    }
    TFormPrinterProperties dialog(info.Device, *caps, *info.pDevMode, owner);
    if (dialog.exec() != QDialog::Accepted) {
      printers.ReleaseInfo(info);
      return false;
    }
    DevMode chosen = dialog.result();
    // The choice is stored only once the spooler has accepted it, so a refusal leaves the
    // printer's settings as they were.
    if (!spooler.documentProperties(info.Device, chosen)) {
      log.warn(location, "the printer refused its settings", info.Device);
      printers.ReleaseInfo(info);
      return false;
    }
    // The printer's own settings change; the wrapper reads them again before its next change,
    // so that the choice is not overwritten by an older copy.
    *info.pDevMode = chosen;
    // The settings are written through info's pointer, so the release has to come after that
    // assignment.
    printers.ReleaseInfo(info);
    printers.DiscardModification();
    return true;
  } catch (const std::exception& e) {
    log.warn(location, "properties", e.what());
    return false;
  }
}

}  // namespace vy
