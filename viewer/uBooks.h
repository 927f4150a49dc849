#pragma once
// The viewer's open document: it owns the document model, the print engines, the call-back
// client and the paper type, keeps the page on screen, and runs the event flow: the OPEN event
// once the model is built, automatic printing, and the events and next steps after a print
// (PRINTEND) or a cancel (PRINTCANCEL).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Recording.h"
#include "uBrowser3.h"
#include "uEventNodeAttr.h"
#include "uPageSource.h"
#include "uPaperType.h"
#include "uViewerContext.h"
#include "uVyrNode.h"

namespace vy {

class CPSLAD64Print;
class CVyPrint;
class TQvPrinter;

// What the book asks of the main window.
class CBookWindow {
 public:
  virtual ~CBookWindow() = default;
  virtual void hideWindow() = 0;
  // Makes the window visible with page 1 of the document.
  virtual void showPreview() = 0;
  // Runs the print dialog modally; the application then ends.
  virtual void openPrintDialog() = 0;
  // Tells the application to end.
  virtual void terminate() = 0;
  // A plain message box: the text as plain text, no icon, one OK button.
  virtual void showMessage(const std::string& text) = 0;
  // Handles the window library's pending events (while a print waits for another).
  virtual void processEvents() {}
  // A print attempt that the document's own rules stopped before anything was printed (no
  // printer that its filter allows): no box, but the reason where a failure's goes when the
  // run has one (the error stream, and an exit status that makes the service log it).
  virtual void reportNothingPrinted(const std::string& reason) { (void)reason; }
};

// Selects the printer that "-pn" names, when one is installed; otherwise the current printer
// stays.
void selectCommandLinePrinter(TQvPrinter& printers);
// The text shown when the document file cannot be loaded.
std::string loadFailureText(const std::string& path, const std::string& parseError);

// The message of a print refused by its print-start report: the page's answer, trimmed, or what
// went wrong when there was none.
std::string printStartRefusal(const CEventNodeAttr& printStart);

// The base of the local print service's in-process routes: "localhost", port 2070 or the one
// VY_HTTP_PORT names (the service reads the same variable).
std::string callbackBaseUrl();

// What a print window chose: the page range, the copies and their collation.
struct CPrintChoice {
  int fromPage = 1;
  int toPage = 0;  // below 1, or past the end: the last page
  int copies = 1;
  bool collate = false;
};

class CBook : public CViewerContext {
 public:
  CBook(int bookIndex, TQvPrinter& printers, CBookWindow& window,
        std::string inapiBase = callbackBaseUrl());
  ~CBook() override;
  CBook(const CBook&) = delete;
  CBook& operator=(const CBook&) = delete;

  // What the document engine reads.
  bool isInkscape() const override { return inkscape; }
  void setInkscape(bool value) override { inkscape = value; }
  bool isClosing() const override { return closing; }
  bool isPrinting() const override { return printing; }
  CBrowser& browser() override { return browser_; }
  CPaperType& paperType() override { return paperType_; }
  bool loadXmlFile(const std::string& path, XmlDocument& into) override;

  // Builds the document model from the loaded document.
  void openDocument(const XmlDocument& document);
  // The open step of a loaded document: builds its model and takes the step after opening
  // (ActionAfterOpenDocExecute). A failure outside a print run is logged and shown, and the
  // application ends; false then.
  bool openLoadedDocument(const XmlDocument& document);
  int getPageCount() const;
  void changePage(int page, const std::function<void()>& onTerminate);
  void loadPage(int page);

  void ActionAfterOpenDocExecute();
  void ActionAfterOpenReadyExecute();
  bool ActionAutoPrint();
  // Prints at once with the document's dialog settings (printer filter, range, copies,
  // collation), then reports PRINTEND and takes its next step.
  void printNow();
  // The print action of the windows: prints the choice with the engine the document asks for.
  void print(const CPrintChoice& choice);
  // The print-end report and the next step its event names, once the run has ended; then the
  // messages of the run, held until the page has heard.
  void ActionNextPrintEnd();
  void ActionNextCancelPrint();
  // A message of a print run (its failure, the page's refusal): held from the start of a run
  // (print, printNow) until the page has heard of its end, so that a message waiting for someone
  // at the screen never keeps the page waiting; shown at once outside a run.
  void showPrintMessage(const std::string& text);
  // The print-end report and the next page of the document that reports to its page, sent from
  // the CPU time cap's own thread while the program may be busy drawing (uCapWatch.h), unless
  // the page has heard of the end already. It touches no window and no result: the run failed.
  static void tellPageOfCapEnd();
  // The document asks for the vendor library's print path (a root "pslad" list) and the library
  // is loaded: the print actions then run psladPrint instead of vyPrint.
  bool printsThroughPslad() const;
  // The result text of the engine that prints the document, for the next step after a print.
  const std::string& printResultData() const;
  // Reports one event through the call-back client (see CVyrNode::onEvent).
  CEventNodeAttr onEvent(EnumEventType eventType);
  // The page that sent the document hears of its events: false only for a PDF made without a
  // page session ("-pdf" without "-s"), which has nobody to report to.
  bool reportsToPage() const;

  TQvPrinter& printers() { return printers_; }
  CBookWindow& window() { return window_; }
  // Where the pages come from; the book's own renderer unless replaced.
  CPageSource& pageSource() { return *pageSource_; }
  void setPageSource(std::unique_ptr<CPageSource> source) { pageSource_ = std::move(source); }

  int fBookIndex = 0;
  int fMetaPage = 0;
  std::optional<gfx::Recording> fMeta;
  std::unique_ptr<CVyrNode> vyr;
  std::unique_ptr<CVyPrint> vyPrint;
  std::unique_ptr<CPSLAD64Print> psladPrint;
  bool inkscape = false;
  // No operation sets it; page reading and the print loops stop when it is set.
  bool closing = false;
  // Set by the print engines while their page loops draw.
  bool printing = false;

 private:
  // The document's event without its report, for a run that reports to no page.
  CEventNodeAttr unreportedEvent(EnumEventType eventType) const;
  // The event's report through the document model, as the print end and the cancel send it.
  CEventNodeAttr reportThroughModel(EnumEventType eventType);
  // Has the page show the next page (browser.go), when there is a page.
  void goToNextPage(const std::string& url, const std::string& frame);
  // The page hears of the end (a print's or a cancel's) once, from one thread: true for the
  // caller that is to tell it, after which pageEndSent; false once it has heard (a call made
  // while another thread tells it waits until it has).
  bool claimPageEnd();
  void pageEndSent();
  // Sends the print-end report and takes the next step its event names, with `result` added to
  // the next page's address; true when the page shows another page (the window then goes).
  bool sendPrintEnd(const std::string& result);
  // Shows the messages held for the end of the run.
  void releaseMessages();

  TQvPrinter& printers_;
  CBookWindow& window_;
  CBrowser browser_;
  CPaperType paperType_;
  std::unique_ptr<CPageSource> pageSource_;
  std::vector<std::string> heldMessages_;
  bool holdingMessages_ = false;
  enum class PageEnd { open, telling, told } pageEnd_ = PageEnd::open;  // under the book's lock
};

// The one open document of the process, made by the main window.
extern std::unique_ptr<CBook> book;
void addBook(TQvPrinter& printers, CBookWindow& window);

}  // namespace vy
