/*
 * Drives one open print document from loading to the final report to the page that sent it.
 * openLoadedDocument builds the model and reports OPEN, then printing starts at once, a print
 * dialog runs, or a preview appears. A print ends in ActionNextPrintEnd and a cancel in
 * ActionNextCancelPrint; both claim the page's end, report their event and follow the next action
 * it names. Another thread may send that end through tellPageOfCapEnd, so a state in the book,
 * guarded by one process-wide lock, lets a single thread send it. Messages raised during a run
 * wait in the book until then.
 */
#include "uBooks.h"

#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>
#include <vector>

#include "ScopeExit.h"
#include "ViewerCaps.h"

#include "uCommandParams.h"
#include "uLog.h"
#include "uPSLAD64.h"
#include "uPSLAD64Print.h"
#include "uPrinterFilter.h"
#include "uStrUtils.h"
#include "uTypeConv.h"
#include "uUrl.h"
#include "uUrl2.h"
#include "uVyPrint.h"
#include "uWinPrinters.h"

namespace vy {

std::unique_ptr<CBook> book;

namespace {
constexpr const char* location = "CBook";

// The book whose page hears of the end, as the CPU time cap's thread finds it, and the state of
// each book's telling: a book is not destroyed while its page is being told.
std::mutex pageEndLock;
std::condition_variable pageEndChanged;
CBook* reportingBook = nullptr;
}  // namespace

std::string callbackBaseUrl() {
  unsigned port = 2070;
  if (const char* value = std::getenv("VY_HTTP_PORT")) {
    std::string_view text(value);
    unsigned parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole value must be a number from 1 to 65535: "8080" is taken, while "8080x" stops
    // before the end of the text, "70000" is out of range and an empty value fails to parse, so
    // all three leave 2070.
    if (ec == std::errc() && end == text.data() + text.size() && parsed > 0 && parsed <= 65535)
      port = parsed;
  }
  return "http://localhost:" + std::to_string(port) + "/inapi/vyr/1";
}

void selectCommandLinePrinter(TQvPrinter& printers) {
  const std::string& wanted = commandParams::printerName;
  if (wanted.empty()) return;
  try {
    // A copy: selecting a printer refills the wrapper's list.
    const std::vector<std::string> names = printers.PrinterNames();
    for (size_t i = 0; i < names.size(); ++i) {
      log.debug("TFormMain", " printerName " + names[i]);
      // The match is exact, case included, and the first one wins; a name that matches nothing
      // leaves the selection untouched.
      if (names[i] == wanted) {
        printers.SetIndex(static_cast<int>(i));
        printers.ApplySettings();
        break;
      }
    }
  } catch (const std::exception& e) {
    // No printer, or one that cannot be read: the current printer stays.
    log.warn("TFormMain", "printerName", e.what());
  }
}

std::string loadFailureText(const std::string& path, const std::string& parseError) {
  return "Cannot load the document " + path + ": " + parseError;
}

std::string printStartRefusal(const CEventNodeAttr& printStart) {
  std::string answer = trimBlanks(printStart.reportMessage);
  if (!answer.empty()) return answer;
  // No answer at all: the page could not be reached, or it answered with nothing.
  return "The print was refused: the page gave no answer to the print-start report.";
}

void addBook(TQvPrinter& printers, CBookWindow& window) {
  log.start("book.add", "");
  // The new book is complete before the assignment destroys an earlier one, whose destructor may
  // wait for a report still being sent.
  book = std::make_unique<CBook>(0, printers, window);
  log.fin("book.add", "");
}

CBook::CBook(int bookIndex, TQvPrinter& printers, CBookWindow& window, std::string inapiBase)
    : fBookIndex(bookIndex),
      printers_(printers),
      window_(window),
      browser_(std::move(inapiBase)),
      pageSource_(std::make_unique<CBookPageSource>(*this)) {
  vyPrint = std::make_unique<CVyPrint>(*this, bookIndex);
  if (psladLoaded()) {
    psladPrint = std::make_unique<CPSLAD64Print>(*this, bookIndex);
    // The copy count and range given to the GDI+ engine reach the vendor engine too.
    vyPrint->pslad = psladPrint.get();
  }
}

CBook::~CBook() {
  std::unique_lock lock(pageEndLock);
  // The thread telling the page uses this object without holding the lock, so the members must
  // outlive the telling state.
  pageEndChanged.wait(lock, [this] { return pageEnd_ != PageEnd::telling; });
  // Another book may have registered since; only this book's own entry is cleared, after which the
  // cap's thread can no longer find it.
  if (reportingBook == this) reportingBook = nullptr;
}

bool CBook::loadXmlFile(const std::string& path, XmlDocument& into) { return into.loadFile(path); }

void CBook::openDocument(const XmlDocument& document) {
  vyr = std::make_unique<CVyrNode>(*this);
  // The book is registered only after create returns: if it throws, the cap's thread never sees a
  // book with a half-built model.
  vyr->create(document, 0);
  // From here on the CPU time cap's thread may tell the page of the end.
  std::lock_guard lock(pageEndLock);
  reportingBook = this;
}

bool CBook::printsThroughPslad() const { return psladPrint && vyr && !vyr->attr.pslad.empty(); }

const std::string& CBook::printResultData() const {
  return printsThroughPslad() ? psladPrint->resultData : vyPrint->resultData;
}

int CBook::getPageCount() const { return vyr ? vyr->getPageCount() : 0; }

void CBook::changePage(int page, const std::function<void()>& onTerminate) {
  log.start("book.changePage", vstr(page));
  loadPage(page);
  log.fin("book.changePage.", "");
  // Runs even when there was no page to load, but not when rendering throws.
  if (onTerminate) onTerminate();
}

void CBook::loadPage(int page) {
  const int count = getPageCount();
  log.start("book.changePage.", vstr(page), vstr(count));
  if (count == 0) {
    log.fin("book.changePage.", "no page");
    return;
  }
  // With 5 pages, 9 becomes 5, and 0 or -2 becomes 1.
  if (page > count) page = count;
  if (page < 1) page = 1;
  // The old recording is freed before the new one is rendered, so if rendering throws, fMeta stays
  // empty and fMetaPage keeps its former number.
  fMeta.reset();
  fMeta.emplace(pageSource_->renderPage(page));
  log.info("book.changePage.", "w/h",
           vstr(fMeta->frame().width) + "/" + vstr(fMeta->frame().height));
  fMetaPage = page;
  log.fin("book.changePage.", vstr(page));
}

bool CBook::reportsToPage() const {
  return !(commandParams::isPdf && commandParams::sessionId.empty());
}

CEventNodeAttr CBook::unreportedEvent(EnumEventType eventType) const {
  CEventNodeAttr e = vyr->getEvent(eventType);
  // The event counts as delivered though nothing was sent; its next action and address stay as the
  // document gave them.
  e.reportOk = true;
  e.reportMessage.clear();
  if (!e.reportUrl.empty()) log.info(location, "no page session: report skipped.", vstr(eventType));
  return e;
}

CEventNodeAttr CBook::reportThroughModel(EnumEventType eventType) {
  // Both branches use vyr, so a document must be open; onEvent and ActionNextCancelPrint check
  // that first.
  return reportsToPage() ? vyr->onEvent(eventType) : unreportedEvent(eventType);
}

void CBook::goToNextPage(const std::string& url, const std::string& frame) {
  if (reportsToPage()) browser_.go(url, frame);
  else log.info(location, "no page session: next page not sent.", url);
}

CEventNodeAttr CBook::onEvent(EnumEventType eventType) {
  log.start("book.onEvent.", "");
  if (log.isDebug) log.debug(location, "|onEvent.eventType.:", vstr(eventType));
  if (!vyr) {
    log.fin("book.onEvent.2.", "");
    return CEventNodeAttr();
  }
  CEventNodeAttr e = reportThroughModel(eventType);
  log.fin(e.reportUrl.empty() ? "book.onEvent.2." : "book.onEvent.", "");
  return e;
}

bool CBook::openLoadedDocument(const XmlDocument& document) {
  log.start("formMain_open1.", "");
  // The trace's copy of the document (src.txt) is taken from its file where it was loaded.
  bool opened = false;
  try {
    openDocument(document);
    // This runs inside the try because it may carry out a whole automatic print, not just the OPEN
    // report.
    ActionAfterOpenDocExecute();
    opened = true;
  } catch (const std::exception& e) {
    // The print engine handles its own failures; this is one outside a print run.
    log.error("formMain_open1.", "failed.", e.what());
    window_.showMessage(e.what());
    window_.terminate();
  } catch (...) {
    log.error("formMain_open1.", "failed.");
    window_.terminate();
  }
  log.fin("formMain_open1.", "");
  return opened;
}

void CBook::ActionAfterOpenDocExecute() {
  log.start("book.ActionAfterOpenDocExecute", "");
  // The returned event is not looked at: its answer does not decide whether the document goes on
  // to print or preview.
  onEvent(EVENT_TYPE_OPEN);
  ActionAfterOpenReadyExecute();
  log.fin("book.ActionAfterOpenDocExecute", "");
}

void CBook::ActionAfterOpenReadyExecute() {
  if (ActionAutoPrint()) {
    window_.terminate();
    return;
  }
  window_.showPreview();
}

// True means that the automatic path was taken and the application may end, even if the printer
// filter left nothing to print; false leads to the preview. A PDF run takes this path whether or
// not the document asks for automatic printing.
bool CBook::ActionAutoPrint() {
  log.start("book.AAP.", "");
  if (!vyr || (!vyr->attr.isAutoPrint && !commandParams::isPdf)) {
    log.fin("book.AAP.not.", "");
    return false;
  }
  window_.hideWindow();
  if (vyr->dialog.visible) {
    window_.openPrintDialog();
    log.fin("book.AAP.", "");
    return true;
  }
  printNow();
  log.fin("book.APP.notDialog.", "");
  return true;
}

void CBook::printNow() {
  // A PDF file needs no printer: with none installed there is nothing for the filter to choose.
  bool pdfWithoutPrinter = commandParams::isPdf && printers_.VisiblePrinters().empty();
  if (vyr->printerFilterXml && !pdfWithoutPrinter) {
    log.trace("AutoPrint.printerFilter.38892", "");
    CPrinterFilter filter(printers_, readPrinterRules(vyr->printerFilterXml));
    if (filter.enableList().empty()) {
      log.warn("AutoPrint.printerFilter. No such printer error.", "");
      // The attempt ends as any other that printed nothing: the page hears of its end and gets
      // its next page (without a print result), and the reason is not lost.
      window_.reportNothingPrinted(
          "no printer is left by the document's printer filter: nothing was printed");
      ActionNextPrintEnd();
      return;
    }
    filter.selectPrinter(filter.enableListDefault());
  }
  holdingMessages_ = true;
  const CNodeAttrDialog& dialog = vyr->dialog;
  vyPrint->printSort = dialog.sort;
  if (dialog.fromPage > 0) vyPrint->setPageFrom(dialog.fromPage);
  // From 2 to 5 sets 5, and a last page of 0 is passed on by the next test. From 3 to 2 meets
  // neither test, so the engine keeps the last page it had.
  if (dialog.toPage >= dialog.fromPage) vyPrint->setPageTo(dialog.toPage);
  // A last page below 1 becomes the page count in the engine's range check.
  if (dialog.toPage < 1) vyPrint->setPageTo(dialog.toPage);
  vyPrint->setNumCopy(dialog.copy < 1 ? 1 : dialog.copy);
  vyPrint->startPrint();
  ActionNextPrintEnd();
}

void CBook::print(const CPrintChoice& choice) {
  // Messages stay held after this returns, until ActionNextPrintEnd or ActionNextCancelPrint
  // releases them.
  holdingMessages_ = true;
  vyPrint->setPageFrom(choice.fromPage);
  vyPrint->setPageTo(choice.toPage);
  vyPrint->setNumCopy(choice.copies);
  vyPrint->printSort = choice.collate;
  // The vendor library's print path when the document asks for it.
  if (printsThroughPslad()) psladPrint->startPrint();
  else vyPrint->startPrint();
}

void CBook::ActionNextPrintEnd() {
  log.trace(location, "> doNextPrintAction.");
  // Declared first so that it runs on every way out, also when the end was already told or the
  // report throws.
  ScopeExit release([this] { releaseMessages(); });
  if (!claimPageEnd()) {
    log.info(location, "the page has heard of the end already.");
    return;
  }
  bool hide = false;
  {
    // The inner block marks the end as told before the window is touched, and does so even on an
    // exception; otherwise a thread waiting on the telling state would never wake.
    ScopeExit told([this] { pageEndSent(); });
    hide = sendPrintEnd(printResultData());
  }
  if (hide) window_.hideWindow();
}

void CBook::tellPageOfCapEnd() {
  // A run that handed on its job before the cap tells its page itself, with its result.
  if (!capCameFirst()) return;
  CBook* telling = nullptr;
  {
    std::lock_guard lock(pageEndLock);
    if (!reportingBook || reportingBook->pageEnd_ != PageEnd::open) return;
    telling = reportingBook;
    // Claimed under the same lock that found the book. The report itself then runs unlocked, and
    // this state alone keeps the destructor and claimPageEnd waiting.
    telling->pageEnd_ = PageEnd::telling;
  }
  log.warn(location, "the CPU time cap was reached: the page hears of the end.");
  try {
    // The empty result leaves the next page's address without a print result. The returned wish to
    // hide the window is ignored, as this is not the window's thread.
    telling->sendPrintEnd({});
  } catch (const std::exception& e) {
    log.error(location, "print end at the cap.", e.what());
  } catch (...) {
    log.error(location, "print end at the cap.");
  }
  telling->pageEndSent();
}

bool CBook::claimPageEnd() {
  std::unique_lock lock(pageEndLock);
  // If the cap's thread is sending, this waits for it and then finds the state told, so the caller
  // sends nothing. Nothing sets the state back to open: a book tells its page of one end, however
  // many prints follow.
  pageEndChanged.wait(lock, [this] { return pageEnd_ != PageEnd::telling; });
  if (pageEnd_ == PageEnd::told) return false;
  pageEnd_ = PageEnd::telling;
  return true;
}

void CBook::pageEndSent() {
  {
    std::lock_guard lock(pageEndLock);
    pageEnd_ = PageEnd::told;
  }
  // The condition variable belongs to the process, not the book, so notifying is valid even if the
  // destructor has already gone ahead.
  pageEndChanged.notify_all();
}

void CBook::showPrintMessage(const std::string& text) {
  if (holdingMessages_) heldMessages_.push_back(text);
  else window_.showMessage(text);
}

void CBook::releaseMessages() {
  holdingMessages_ = false;
  // The list is moved out before any box opens, so a message arriving while one is on screen is
  // shown directly and cannot disturb this loop.
  const std::vector<std::string> held = std::move(heldMessages_);
  heldMessages_.clear();
  for (const std::string& text : held) window_.showMessage(text);
}

bool CBook::sendPrintEnd(const std::string& result) {
  CEventNodeAttr e = reportThroughModel(EVENT_TYPE_PRINTEND);
  switch (e.nextAction) {
    case EVENT_NEXT_GO: {
      std::string url = CUrl(commandParams::baseUrl).getRealPath(e.toUrl);
      log.info(location, "next-baseUrl", commandParams::baseUrl);
      log.info(location, "next", url);
      // With result "r=1", "next?id=3" becomes "next?id=3&r=1" and "next" becomes "next?r=1". An
      // address starting with "_" is sent without the result.
      if (!result.empty() && !CString::startsWith(url, "_"))
        url += (url.find('?', 1) == std::string::npos ? "?" : "&") + result;
      goToNextPage(url, e.frame);
      log.trace(location, "< doNextPrintAction.2.");
      return true;
    }
    case EVENT_NEXT_BACK:
      log.info(location, "| doNextPrintAction.next.", "3");
      // An empty address stands for going back here, whereas the cancel path calls goBack.
      goToNextPage("", e.frame);
      log.trace(location, "< doNextPrintAction.3.");
      return true;
    case EVENT_NEXT_CLOSE:
      log.info(location, "next", "1");
      browser_.close();
      log.trace(location, "< doNextPrintAction.1.");
      return false;
    case EVENT_NEXT_STAY:
      log.info(location, "next", "4");
      log.trace(location, "< doNextPrintAction.");
      return false;
  }
  return false;
}

void CBook::ActionNextCancelPrint() {
  log.start("book.NextPrintCancelAction.", "");
  ScopeExit release([this] { releaseMessages(); });
  if (!vyr) {
    log.fin("book.NextPrintCancelAction.", "no document");
    return;
  }
  if (!claimPageEnd()) {
    log.fin("book.NextPrintCancelAction.", "the page has heard of the end already");
    return;
  }
  // Declared after the release, so it runs before it: the page's end is marked as told first, and
  // only then do the held messages open their boxes.
  ScopeExit told([this] { pageEndSent(); });
  CEventNodeAttr e = reportThroughModel(EVENT_TYPE_PRINTCANCEL);
  switch (e.nextAction) {
    case EVENT_NEXT_GO: {
      log.info(location, " base : " + commandParams::baseUrl);
      // Joined as text, without resolution, unlike the next step after printing.
      std::string url = CUrl2(commandParams::baseUrl).getPath() + e.toUrl;
      log.info(location, "next", url);
      window_.hideWindow();
      goToNextPage(url, e.frame);
      break;
    }
    case EVENT_NEXT_BACK:
      log.info(location, "| doNextPrintCancelAction.next.", "3");
      window_.hideWindow();
      browser_.goBack();
      break;
    case EVENT_NEXT_CLOSE:
      log.info(location, "next", "1");
      browser_.close();
      break;
    case EVENT_NEXT_STAY:
      log.info("book.next", "4");
      log.fin("book.NextPrintCancelAction.", "");
      break;
  }
}

}  // namespace vy
