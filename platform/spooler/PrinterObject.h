#pragma once
// The process's printer object: the printer list, the selected printer with its settings, and
// the print document, which is drawn with cairo into a PDF and handed to the spooler when it
// ends (or written to the port when the port is a file path).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Spooler.h"

// The page's drawing context. Only platform code (the drawing layer) looks inside it.
typedef struct _cairo cairo_t;

namespace vy {

class PrinterObject {
 public:
  explicit PrinterObject(std::shared_ptr<Spooler> spooler);
  ~PrinterObject();
  PrinterObject(const PrinterObject&) = delete;
  PrinterObject& operator=(const PrinterObject&) = delete;

  Spooler& spooler() { return *spooler_; }

  // Every printer's name, read when the object was made.
  const std::vector<PrinterEntry>& printers() const { return printers_; }
  // Position of the selected printer in `printers()`; -1 when none can be selected.
  int printerIndex();
  // -1 selects the default printer. Drops the settings, which are loaded again on demand.
  void setPrinterIndex(int index);

  // The selected printer and its settings (loaded from its defaults when there are none).
  // `devMode` is null when the printer's settings cannot be read.
  struct Current {
    std::string device, driver, port;
    DevMode* devMode = nullptr;
  };
  Current getPrinter();
  // Makes these the printer and settings of the next document; no settings means the printer's
  // defaults.
  void setPrinter(const std::string& device, const std::string& driver, const std::string& port,
                  std::optional<DevMode> devMode);

  // The selected printer's settings when they are loaded; null otherwise (nothing is loaded).
  DevMode* loadedDevMode() { return devMode_ ? &*devMode_ : nullptr; }

  // Measurements of a page for the selected printer and its settings.
  DeviceCaps deviceCaps();

  // The print document. beginDoc and endDoc raise SpoolerError on failure; abort never fails.
  void beginDoc(const std::string& title);
  void newPage();
  void endDoc();
  void abort();
  bool printing() const { return document_ != nullptr; }
  // The current page's drawing context, in device pixels from the printable area's top left
  // corner; null outside a document.
  cairo_t* handle() const;
  // The job number of the last document handed to the spooler; 0 when it went to a file.
  int lastJobId() const { return lastJobId_; }

 private:
  struct Document;
  void selectDefault();

  std::shared_ptr<Spooler> spooler_;
  std::vector<PrinterEntry> printers_;
  int index_ = -1;
  bool selected_ = false;
  std::string device_, driver_, port_;
  std::optional<DevMode> devMode_;
  std::unique_ptr<Document> document_;
  int lastJobId_ = 0;
};

// The print document's file lives in the temporary folder until the document ends; a viewer
// ended mid-print leaves it behind. This removes such files that belong to this user and were
// last written more than `age` ago (a print still running writes its file all along); the
// number removed.
int removeStalePrintFiles(std::chrono::seconds age = std::chrono::hours(1));

}  // namespace vy
