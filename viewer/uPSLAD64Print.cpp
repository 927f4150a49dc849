/*
 * Prints the open document with the settings that the vendor library gives a printer. startPrint
 * wraps the whole run: it notes the default printer, calls run, and turns an exception into a
 * message and false. run opens the library for the device, raises the print-start event, then has
 * printPages draw the sheets on a print document of the spooler, not on the library's device
 * context. These steps share the library handle in printerAPI; once it is open, every way out goes
 * through release, and the default printer is checked after that.
 */
#include "uPSLAD64Print.h"

#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>

#include "Graphics.h"
#include "PrinterObject.h"
#include "ScopeExit.h"
#include "uBooks.h"
#include "uCommandParams.h"
#include "uLog.h"
#include "uPrinterTools.h"
#include "uTypeConv.h"

namespace vy {

namespace {

constexpr const char* location = "CPSLAD64Print";

// Spaces only: tabs and line breaks stay part of a setting.
std::string trimSpaces(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The sheets of the print document the library's printer settings were given to.
class CPrintDocumentTarget : public CSheetTarget {
 public:
  CPrintDocumentTarget(PrinterObject& document, QvSize dpi) : document_(document), dpi_(dpi) {}
  void beginDoc(const std::string& title) override { document_.beginDoc(title); }
  void newPage() override { document_.newPage(); }
  // The scale is in device dots per hundredth of an inch: 600 dpi gives 6.
  std::unique_ptr<gfx::Graphics> sheet() override {
    using Real = long double;
    return sheetInHundredths(document_.handle(), static_cast<double>(Real(dpi_.cx) / 100),
                             static_cast<double>(Real(dpi_.cy) / 100));
  }
  void endDoc() override { document_.endDoc(); }
  void abort() override { document_.abort(); }

 private:
  PrinterObject& document_;
  QvSize dpi_;
};

// Puts the user's default printer back when the library left another one marked.
void restoreDefaultPrinter(Spooler& spooler, const std::string& previous) {
  // Runs from a scope guard, which no exception may leave, so a failure ends in the log.
  try {
    std::string now = spooler.markedDefaultPrinter();
    if (now == previous) return;
    log.info(location, "default printer restored", previous);
    if (!spooler.setDefaultPrinter(previous))
      log.error(location, "cannot restore the default printer", previous);
  } catch (const std::exception& e) {
    log.error(location, "cannot restore the default printer", e.what());
  } catch (...) {
    log.error(location, "cannot restore the default printer", previous);
  }
}

}  // namespace

// Splits the text at commas outside quotes. The text a,"b,c",d gives the parts a, then b,c, then
// d; "x"y gives x and y; a,,b keeps an empty part in the middle. A quote opens a quoted part only
// as its very first character, so after a space it is an ordinary one. An unclosed quote takes the
// rest of the text, and an empty text gives no parts.
std::vector<std::string> psladSettings(const std::string& value) {
  std::vector<std::string> parts;
  const char quote = '"';
  size_t at = 0;
  const size_t n = value.size();
  while (at < n) {
    std::string part;
    if (value[at] == quote) {
      // To the closing quote; a doubled quote stands for one. What follows the closing quote up
      // to the next comma is a part of its own.
      ++at;
      while (at < n) {
        if (value[at] == quote) {
          // In "5""" the doubled quote adds one quote and the third closes the part, giving 5".
          if (at + 1 < n && value[at + 1] == quote) {
            part += quote;
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        part += value[at++];
      }
    } else {
      size_t comma = value.find(',', at);
      if (comma == std::string::npos) comma = n;
      part = value.substr(at, comma - at);
      at = comma;
    }
    // Quoted parts are trimmed too: quotes do not keep outer spaces.
    parts.push_back(trimSpaces(part));
    if (at < n && value[at] == ',') {
      ++at;
      // A comma at the end leaves one empty part behind it.
      if (at == n) parts.emplace_back();
    }
  }
  return parts;
}

CPSLAD64Print::CPSLAD64Print(CBook& owner, int bookIndex) : b(bookIndex), book_(owner) {
  log.check(location, "create.");
}

void CPSLAD64Print::checkPageCountAndModify() {
  log.start(location, "checkPageCountAndModify");
  int n = book_.getPageCount();
  // In a document of 12 pages, a range of 0 to 0 becomes 1 to 12, and 5 to 99 becomes 5 to 12.
  if (printPageTo > n || printPageTo < 1) printPageTo = n;
  if (printPageFrom < 1) printPageFrom = 1;
  if (paperNumCopy < 1) paperNumCopy = 1;
  log.fin(location, "checkPageCountAndModify");
}

// Gives the library one setting at a time; one that it refuses is logged and skipped, and the rest
// still go in. An empty value sets nothing but still makes the default printer call.
void CPSLAD64Print::selectPaperByPslad(const std::string& value) {
  if (log.isTrace) log.trace(location, "> selectPaperByPslad.");
  for (const std::string& part : psladSettings(value)) {
    log.debug(location, "fxPAPI_SetEX() hAPI=" + vstr(printerAPI) + " buf=" + part);
    if (f_.fxPAPI_SetEX(printerAPI, part.c_str()) != 0) log.debug(location, "set paper : " + part);
    else log.warn(location, "set paper : ", "skip: " + part);
  }
  if (f_.fxPAPI_SetDefaultPrinter && f_.fxPAPI_SetDefaultPrinter(printerAPI, 0) == 0)
    log.warn("print", "cannot set default printer.");
  if (log.isTrace) log.trace(location, "< selectPaperByPslad.");
}

// The handle is zeroed before the library is called, so a second call does nothing, even when the
// first threw while showing its message. The reset comes before the destroy because it needs a
// live handle.
void CPSLAD64Print::release() {
  if (printerAPI == 0) return;
  const int32_t handle = printerAPI;
  printerAPI = 0;
  log.debug(location, "fxPAPI_ResetDefaultPrinter() hAPI=" + vstr(handle));
  if (f_.fxPAPI_ResetDefaultPrinter) f_.fxPAPI_ResetDefaultPrinter(handle);
  log.debug(location, "fxPAPI_Destroy() hAPI=" + vstr(handle));
  if (f_.fxPAPI_Destroy && f_.fxPAPI_Destroy(handle) == 0) {
    log.error(location, "fxPAPI_Destroy: NG");
    book_.showPrintMessage("fxPAPI_Destroy: NG");
  }
}

bool CPSLAD64Print::startPrint() {
  log.start(location, "startPrint. ver.", commandParams::versionText);
  resultData.clear();
  f_ = psladFunctions();
  Spooler& spooler = book_.printers().Printer().spooler();
  std::string previousDefault;
  try {
    previousDefault = spooler.markedDefaultPrinter();
  } catch (const std::exception& e) {
    log.warn(location, "default printer", e.what());
  }
  // Last of all, after the library has been released: the library may reset the default itself.
  ScopeExit restore([&] { restoreDefaultPrinter(spooler, previousDefault); });
  // A copy, because the exception may take its text with it when its handler ends, and the release
  // and the message come later.
  std::string failure;
  try {
    return run();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "Printing failed.";
  }
  // Nothing was handed to the printer; the library is released all the same.
  log.warn(location, "cannot print.", failure);
  book_.printing = false;
  // release may itself throw while showing a message; that is caught so that the first failure is
  // still shown.
  try {
    release();
  } catch (...) {
    log.error(location, "fxPAPI_Destroy: NG");
  }
  book_.showPrintMessage(failure);
  return false;
}

// Returns false when the run stops without an exception, and the handle has then been released
// already. After an exception, startPrint does the release and shows the text.
bool CPSLAD64Print::run() {
  AdjustW = 1;
  AdjustH = 1;
  if (!book_.vyr) throw std::runtime_error("No document is open");
  if (!f_.fxPAPI_Create || !f_.fxPAPI_SetEX || !f_.fxPAPI_CreateDC)
    throw std::runtime_error("The vendor library is not loaded");
  const CVyrNode& vyr = *book_.vyr;
  TQvPrinter& printers = book_.printers();

  std::string device = vyr.attr.printerName;
  if (device.empty()) {
    const std::vector<std::string>& names = printers.PrinterNames();
    int index = printers.GetIndex();
    // With no valid printer index the name stays empty and goes to the library like that.
    if (index >= 0 && index < static_cast<int>(names.size())) device = names[index];
  }
  if (!openLibrary(device)) return false;

  CEventNodeAttr printStart = book_.onEvent(EVENT_TYPE_PRINTSTART);
  if (!printStart.reportOk) {
    log.fin("print.00.", "");
    release();
    return false;
  }

  // The print document is the spooler's, for the device, with the settings the library has
  // given that printer (read afresh). The process's printer object stays as it was.
  Spooler& spooler = printers.Printer().spooler();
  spooler.refresh();
  // This shared pointer has an empty owner and so frees nothing: the spooler belongs to the
  // process's printer object and has to outlive this document.
  PrinterObject printDocument(std::shared_ptr<Spooler>(std::shared_ptr<Spooler>(), &spooler));
  std::string driver, port;
  for (const PrinterEntry& entry : printDocument.printers()) {
    if (entry.name == device) {
      driver = entry.driver;
      port = entry.port;
    }
  }
  printDocument.setPrinter(device, driver, port, std::nullopt);

  // Into the settings of the process's printer object, not into the print document's.
  if (vyr.attr.trayNumber >= 0) setDefaultSource(printers.Printer(), vyr.attr.trayNumber);
  return printPages(printDocument, device);
}

bool CPSLAD64Print::openLibrary(const std::string& device) {
  const CVyrNode& vyr = *book_.vyr;
  // Without a pslad element the library gets switch 0. It takes the switch as 16 bits unsigned.
  const int iDBSwitch = vyr.pslad ? vyr.pslad->iDBSwitch : 0;
  log.debug(location,
            "fxPAPI_Create() hwnd=0 lpDevice=" + device + " iDBSwitch=" + vstr(iDBSwitch));
  // The cast keeps the low 16 bits: -1 goes in as 65535, and 65537 as 1.
  printerAPI = f_.fxPAPI_Create(0, device.c_str(), static_cast<uint16_t>(iDBSwitch));
  if (printerAPI == 0) {
    log.warn("print", "no support: PSLAD");
    book_.showPrintMessage("no support pslad : printerName = " + device);
    return false;
  }

  if (vyr.pslad) {
    const CPsladNodeAttr& p = *vyr.pslad;
    log.debug(location, "fxPAPI_SetFormEX2()  lpDevice=" + p.lpDevice +
                            " iDBSwitch=" + vstr(p.iDBSwitch) + " iHeight=" + vstr(p.iHeight) +
                            " iWidth=" + vstr(p.iWidth) + " pName=" + p.pName + " iDefineUnit=" +
                            vstr(p.iDefineUnit) + " iSharingOption=" + vstr(p.iSharingOption));
    if (f_.fxPAPI_SetFormEX2)
      f_.fxPAPI_SetFormEX2(p.lpDevice.c_str(), p.iDBSwitch, p.iHeight, p.iWidth, p.pName.c_str(),
                           p.iDefineUnit, p.iSharingOption);
  }
  selectPaperByPslad(vyr.attr.pslad);

  log.debug(location, "fxPAPI_SetDefaultPrinter() hAPI=" + vstr(printerAPI) + " prompt=true");
  // A refusal here is shown but does not stop the run, unlike a missing device context below.
  if (f_.fxPAPI_SetDefaultPrinter && f_.fxPAPI_SetDefaultPrinter(printerAPI, 1) == 0) {
    log.error(location, "fxPAPI_SetDefaultPrinter: NG");
    book_.showPrintMessage("fxPAPI_SetDefaultPrinter: NG");
  }
  log.debug(location, "fxPAPI_CreateDC() hAPI=" + vstr(printerAPI));
  // The sheets are drawn on the print document; here the handle only tells whether the library
  // took the job.
  printDC = f_.fxPAPI_CreateDC(printerAPI);
  if (printDC == 0) {
    // The library did not take the job: there is no printer to print on.
    log.warn(location, "cannot print.", "fxPAPI_CreateDC: no device context");
    release();
    return false;
  }
  return true;
}

bool CPSLAD64Print::printPages(PrinterObject& printDocument, const std::string& device) {
  const CVyrNode& vyr = *book_.vyr;
  const DeviceCaps caps = printDocument.deviceCaps();
  printerDPI = {caps.dpiX, caps.dpiY};
  paperRect.width = static_cast<float>(caps.physicalWidth);
  paperRect.height = static_cast<float>(caps.physicalHeight);
  // The sizes below are divided by the resolution, so zero must not get past this point.
  if (printerDPI.cx <= 0 || printerDPI.cy <= 0)
    throw std::runtime_error("The printer " + device + " has no resolution");
  log.info(location, "dpi", vstr(printerDPI.cx));
  log.info(location, "pWidth", vstr(paperRect.width));
  checkPageCountAndModify();
  RSheetRun run;
  run.title = vyr.attr.title;
  run.from = printPageFrom;
  run.to = printPageTo;
  run.copies = paperNumCopy;
  run.collate = printSort;
  // The page's corner lands on the corner of the printable area, not of the paper.
  using Real = long double;
  const Real dpiX = printerDPI.cx, dpiY = printerDPI.cy;
  // Dots divided by dpi give inches, and times 100 hundredths of an inch: a width of 4960 dots at
  // 600 dpi becomes about 826.67 while AdjustW is 1.
  run.dest = {
      static_cast<float>(Real(AdjustPaperPos.x) - std::floor(Real(paperRect.x) / dpiX * AdjustW)),
      static_cast<float>(Real(AdjustPaperPos.y) - std::floor(Real(paperRect.y) / dpiY * AdjustH)),
      static_cast<float>(Real(paperRect.width) / dpiX * AdjustW * 100),
      static_cast<float>(Real(paperRect.height) / dpiY * AdjustH * 100)};
  documentName = run.title;
  CPrintDocumentTarget target(printDocument, printerDPI);
  if (!drawSheets(book_, target, location, run)) {
    release();
    return false;
  }
  try {
    // Reached only when drawSheets returned true. A failure to close the job is logged and
    // returned as false, with no message shown from here.
    printDocument.endDoc();
  } catch (const std::exception& e) {
    log.warn(location, "cannot print.", e.what());
    release();
    return false;
  }
  // Set only once the job is closed; startPrint cleared it, so the result of an earlier run does
  // not outlive a failed one.
  resultData = run.resultData();
  release();
  log.fin(location, "startPrint.");
  return true;
}

}  // namespace vy
