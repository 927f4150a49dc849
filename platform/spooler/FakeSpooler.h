#pragma once
// An in-memory spooler for tests: printers, capabilities and defaults as the test sets them,
// documents kept instead of printed, and a count of the calls that change settings.

#include <string>
#include <vector>

#include "Spooler.h"

namespace vy {

class FakeSpooler : public Spooler {
 public:
  struct Printer {
    PrinterEntry entry;
    PrinterCapabilities caps;
    DevMode defaults;
    bool readable = true;  // false: its settings and capabilities cannot be read
  };
  struct Document {
    std::string printer;
    DevMode devMode;
    std::string title;
    std::string pdf;  // the document's bytes
  };

  // A printer with A4 (9, default), A3 (8), Letter (1) and A5 (11) with 5 mm margins, bins
  // auto (7, default) and manual (4), 300 and 600 dpi (600 default), 99 copies, colour and
  // duplex; its port is "recorder:/" + name.
  static Printer samplePrinter(const std::string& name, bool hidden = false);

  std::vector<Printer> printers;
  std::string defaultName;         // empty: the first printer
  std::vector<std::string> ports;  // empty: each printer's port
  std::vector<Document> documents;
  int documentPropertiesCalls = 0;
  bool refuseDocuments = false;

  std::vector<PrinterEntry> enumPrinters() override;
  std::string defaultPrinterName() override;
  std::string markedDefaultPrinter() override { return defaultName; }
  bool setDefaultPrinter(const std::string& printer) override {
    defaultName = printer;
    return true;
  }
  std::optional<DevMode> defaultDevMode(const std::string& printer) override;
  std::optional<PrinterCapabilities> capabilities(const std::string& printer) override;
  std::vector<std::string> enumPorts() override;
  bool documentProperties(const std::string& printer, DevMode& devMode) override;
  int submitDocument(const std::string& printer, const DevMode& devMode, const std::string& title,
                     const std::string& pdfPath) override;

 private:
  const Printer* find(const std::string& name) const;
};

}  // namespace vy
