/*
 * Fills a printer combo box from the document's printer filter and returns that filter, which the
 * caller must keep to translate rows into printers.
 */
#include "uPrinterCombo.h"

#include "uBooks.h"

namespace vy {

std::unique_ptr<CPrinterFilter> fillFilteredPrinters(const CBook* shown, TQvPrinter& printers,
                                                     QComboBox& combo) {
  if (!shown || !shown->vyr || !shown->vyr->printerFilterXml) return nullptr;
  auto filter =
      std::make_unique<CPrinterFilter>(printers, readPrinterRules(shown->vyr->printerFilterXml));
  combo.clear();
  for (int i = 0; i < static_cast<int>(filter->enableList().size()); ++i)
    combo.addItem(QString::fromStdString(filter->getPrinterName(i)));
  // A negative default means there is none, and the current printer then stays as it is.
  const int chosen = filter->enableListDefault();
  if (chosen >= 0) {
    combo.setCurrentIndex(chosen);
    filter->selectPrinter(chosen);
  }
  return filter;
}

}  // namespace vy
