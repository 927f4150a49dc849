/*
 * Reads page measurements from a printer object's device caps and changes that object's selection
 * and settings directly. The measuring methods ask the object anew on each call and hand the
 * result back through size. setPaperCustomSize and setDefaultSource write into the object's own
 * DevMode, not into the private copy that TQvPrinter edits, and do nothing when no settings are
 * loaded.
 */
#include "uPrinterTools.h"

#include <algorithm>

#include "uLog.h"

namespace vy {

namespace {

// What resetSettings keeps.
struct SavedSettings {
  int16_t paperSize = 0, paperLength = 0, paperWidth = 0, scale = 0;
  uint32_t fields = 0;
} saved;

}  // namespace

void CPrinterTools::GetDPI(PrinterObject& printerHandle, QvSize& size) {
  DeviceCaps dc = printerHandle.deviceCaps();
  size = {dc.dpiX, dc.dpiY};
}

void CPrinterTools::GetMMPageExtent(PrinterObject& printerHandle, QvSize& size) {
  DeviceCaps dc = printerHandle.deviceCaps();
  size = {dc.horzSizeMM * 10, dc.vertSizeMM * 10};
}

uint16_t CPrinterTools::GetScale() { return 100; }

// Pixels become tenths of a millimetre through 254 tenths to the inch: 4960 pixels at 600 dpi give
// 2099, fractions dropped. The 64-bit product keeps large pages from overflowing, and a dpi of
// zero or less yields 0 instead of a division by zero.
void CPrinterTools::GetMMPaperExtent(PrinterObject& printerHandle, QvSize& size) {
  DeviceCaps dc = printerHandle.deviceCaps();
  auto convert = [](int pixels, int dpi) -> int {
    if (dpi <= 0) return 0;
    int64_t value = static_cast<int64_t>(pixels) * 254 * GetScale() / dpi / 100;
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  };
  size = {convert(dc.physicalWidth, dc.dpiX), convert(dc.physicalHeight, dc.dpiY)};
}

void CPrinterTools::GetPageExtent(PrinterObject& printerHandle, QvSize& size) {
  DeviceCaps dc = printerHandle.deviceCaps();
  size = {dc.horzRes, dc.vertRes};
}

void CPrinterTools::GetPaperExtent(PrinterObject& printerHandle, QvSize& size) {
  DeviceCaps dc = printerHandle.deviceCaps();
  size = {dc.physicalWidth, dc.physicalHeight};
}

void CPrinterTools::GetOffset(PrinterObject& printerHandle, QvSize& size) {
  DeviceCaps dc = printerHandle.deviceCaps();
  size = {dc.offsetX, dc.offsetY};
}

// Without loaded settings the values saved earlier stay as they are. There is one saved record for
// the whole process, not one per printer object.
void CPrinterTools::resetSettings(PrinterObject& printer) {
  if (DevMode* d = printer.getPrinter().devMode)
    saved = {d->dmPaperSize, d->dmPaperLength, d->dmPaperWidth, d->dmScale, d->dmFields};
}

// An empty printer list selects index -1, which stands for no printer.
void CPrinterTools::setDefaultPrinter(PrinterObject& printer) {
  printer.setPrinterIndex(printer.printers().empty() ? -1 : 0);
  if (printer.spooler().defaultPrinterName().empty())
    log.warn("CPrinterTools.setDefaultPrinter", "no default printer");
}

bool CPrinterTools::setDefaultPrinter(PrinterObject& printer, const std::string& printerName) {
  for (const PrinterEntry& entry : printer.printers()) {
    if (entry.name == printerName) {
      printer.setPrinter(entry.name, entry.driver, entry.port, std::nullopt);
      return true;
    }
  }
  return false;
}

void CPrinterTools::setPaperCustomSize(PrinterObject& printer, int width, int height) {
  if (DevMode* d = printer.loadedDevMode()) {
    d->dmFields |= dm::PAPERSIZE | dm::PAPERLENGTH | dm::PAPERWIDTH;
    d->dmPaperSize = dm::PAPER_USER;
    d->dmPaperWidth = static_cast<int16_t>(width);
    d->dmPaperLength = static_cast<int16_t>(height);
  }
}

// The position counts the printer object's own list, unlike TQvPrinter::IndexOfPrinter, which
// skips hidden printers, so the two must not be mixed.
int CPrinterTools::getPrinterIndex(PrinterObject& printer, const std::string& printerName) {
  const auto& printers = printer.printers();
  for (size_t i = 0; i < printers.size(); ++i)
    if (printers[i].name == printerName) return static_cast<int>(i);
  return -1;
}

// Without a selection the name becomes empty rather than keeping its old content.
void CPrinterTools::getPrinterName(PrinterObject& printer, std::string& name) {
  name = printer.printerIndex() >= 0 ? printer.getPrinter().device : std::string();
}

void setDefaultSource(PrinterObject& printer, int value) {
  if (DevMode* d = printer.loadedDevMode()) {
    d->dmFields |= dm::DEFAULTSOURCE;
    d->dmDefaultSource = static_cast<int16_t>(value);
  }
}

}  // namespace vy
