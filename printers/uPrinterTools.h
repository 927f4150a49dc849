#pragma once
// Small helpers over a printer's page measurements and over the printer object of the
// settings wrapper (its printer list, its current printer and that printer's settings).

#include <cstdint>
#include <string>

#include "uWinPrinters.h"

namespace vy {

class CPrinterTools {
 public:
  // Measurements of the printer object's page (its device context).
  static void GetDPI(PrinterObject& printerHandle, QvSize& size);
  static void GetMMPageExtent(PrinterObject& printerHandle, QvSize& size);
  static uint16_t GetScale();
  static void GetMMPaperExtent(PrinterObject& printerHandle, QvSize& size);
  static void GetPageExtent(PrinterObject& printerHandle, QvSize& size);
  static void GetPaperExtent(PrinterObject& printerHandle, QvSize& size);
  static void GetOffset(PrinterObject& printerHandle, QvSize& size);

  // The printer object's current settings, kept aside (nothing reads them).
  static void resetSettings(PrinterObject& printer);
  // Selects the printer object's first printer and looks up the system's default printer.
  static void setDefaultPrinter(PrinterObject& printer);
  // Selects the first printer of this name (exactly), with its own default settings; false when
  // there is none.
  static bool setDefaultPrinter(PrinterObject& printer, const std::string& printerName);
  // A user paper size (tenths of a millimetre) in the printer object's settings, when loaded.
  static void setPaperCustomSize(PrinterObject& printer, int width, int height);
  static int getPrinterIndex(PrinterObject& printer, const std::string& printerName);
  static void getPrinterName(PrinterObject& printer, std::string& name);
};

// Sets the bin in the printer object's current settings; nothing happens when it has none yet.
void setDefaultSource(PrinterObject& printer, int value);

}  // namespace vy
