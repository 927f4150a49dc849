#pragma once
// The printer combo of the main window and the print dialog under the document's printer
// filter.

#include <QComboBox>

#include <memory>

#include "uPrinterFilter.h"
#include "uWinPrinters.h"

namespace vy {

class CBook;

// Fills the combo with the printers the document's filter lets through and selects the filter's
// default; the filter, or null (combo unchanged) when the document has none.
std::unique_ptr<CPrinterFilter> fillFilteredPrinters(const CBook* book, TQvPrinter& printers,
                                                     QComboBox& combo);

}  // namespace vy
