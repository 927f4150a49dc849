#pragma once
// The spooler on CUPS (libcups 2.4), reached as libcups is told (CUPS_SERVER, client.conf).
//
// Papers are the PageSize choices of the printer's PPD (or its media names without a PPD),
// numbered as Windows numbers them (A4 9, Letter 1, ...) from the PWG media name CUPS gives
// them; other papers get numbers from 257 up in the printer's order. Bins are media sources (auto
// 7, manual 4, ...; others 256 + their position); the default bin is the PPD's DefaultInputSlot.
// Names are the PPD's own texts for exactly that choice, else from a table of common names, else
// the media name. Printers come in CUPS's own order, as lpstat lists them.

#include <map>
#include <mutex>

#include "Spooler.h"

namespace vy {

class CupsSpooler : public Spooler {
 public:
  std::vector<PrinterEntry> enumPrinters() override;
  std::string defaultPrinterName() override;
  std::string markedDefaultPrinter() override;
  // The user's choice goes into the user's lpoptions file, as lpoptions -d writes it.
  bool setDefaultPrinter(const std::string& printer) override;
  std::optional<DevMode> defaultDevMode(const std::string& printer) override;
  std::optional<PrinterCapabilities> capabilities(const std::string& printer) override;
  std::vector<std::string> enumPorts() override;
  int submitDocument(const std::string& printer, const DevMode& devMode, const std::string& title,
                     const std::string& pdfPath) override;
  void refresh() override;

  // Points the process's CUPS connection at another server; empty: back to CUPS_SERVER and the
  // client configuration.
  static void setServer(const std::string& server);

  // The CUPS job options that the settings stand for on this printer.
  std::vector<std::pair<std::string, std::string>> jobOptions(const std::string& printer,
                                                              const DevMode& devMode);

 private:
  struct PrinterData {
    PrinterCapabilities caps;
    DevMode defaults;
    bool ppdCustomSizes = false;  // the PPD takes PageSize=Custom.WxH
    // Paper number -> PPD PageSize choice, for the papers CUPS has no media name for.
    std::map<int, std::string> pageSizes;
  };
  const PrinterData* load(const std::string& printer);

  std::mutex mutex_;
  std::map<std::string, std::optional<PrinterData>> cache_;
};

// The Windows paper number of a PWG media name; 0 when the table has none.
int paperNumberForMedia(const std::string& pwgName);

}  // namespace vy
