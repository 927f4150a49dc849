#include "uVyPrint.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "Graphics.h"
#include "Output.h"
#include "SettingsStore.h"
#include "WorkMeter.h"
#include "uBooks.h"
#include "uCommandParams.h"
#include "uLog.h"
#include "uOutOfMemory.h"
#include "uPSLAD64Print.h"
#include "uPrinterSettings.h"
#include "uTypeConv.h"
#include "uWindowHost.h"
#include "uWorkBudget.h"

namespace vy {

bool printing = false;
bool pdfWritten = false;

namespace {

constexpr const char* location = "CVyPrint";
// Tenths of a millimetre in a hundredth of an inch.
constexpr double tenthsPerHundredth = 2.54;

std::string sizeText(QvSize s) { return vstr(s.cx) + "/" + vstr(s.cy); }

}  // namespace

void waitWhilePrinting(CBookWindow& window) {
  while (printing) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    window.processEvents();
  }
}

int64_t sheetLimit() { return sheetLimitSetting(SettingsStore(), kDefaultSheetLimit); }

int64_t checkSheetCount(const RSheetRun& run, const std::vector<int>& pageCopies, int64_t limit) {
  const int pageCount = static_cast<int>(pageCopies.size());
  const int first = std::max(run.from, 1), last = std::min(run.to, pageCount);
  int64_t perSet = 0;  // at most a million pages of at most kMaxPageCopies each
  for (int p = first; p <= last; ++p) {
    const int copies = pageCopies[size_t(p - 1)];
    if (copies > kMaxPageCopies)
      throw std::runtime_error("A page asks for more than " + vstr(kMaxPageCopies) +
                               " copies; nothing was printed.");
    perSet += std::max(copies, 0);
  }
  // Numbers outside the document print one sheet each, as the loop draws them.
  perSet += std::max<int64_t>(0, int64_t(run.to) - run.from + 1) -
            std::max<int64_t>(0, int64_t(last) - first + 1);
  const int64_t cap = limit + 1;
  int64_t sheets = perSet;
  for (int64_t factor : {int64_t(std::max(run.each(), 0)), int64_t(std::max(run.sets(), 0))})
    sheets = factor != 0 && sheets > cap / factor ? cap : std::min(cap, sheets * factor);
  if (sheets > limit)
    throw std::runtime_error("The document asks for more than " + vstr(limit) +
                             " sheets (the setting SheetLimit); nothing was printed.");
  return sheets;
}

int64_t documentWorkLimit() {
  return documentWorkLimitSetting(SettingsStore(), kDefaultDocumentWorkLimit);
}

std::string cutPageText(int page, const CWorkBudget& budget) {
  return "page " + vstr(page) + " was cut: it reached the work limit " + budget.limitSetting() +
         " (" + vstr(budget.limit()) + "); the PDF holds what was drawn.";
}

std::string leftOutLinesText(int page, const std::string& words) {
  return "page " + vstr(page) + ": a text area left out the lines that do not fit it, from \"" +
         words + "\".";
}

namespace {

constexpr const char* kDocumentWorkSetting = "DocumentWorkLimit";

// Sums and products of counts, held at the largest count instead of overflowing.
int64_t addCounts(int64_t a, int64_t b) {
  int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}
int64_t mulCounts(int64_t a, int64_t b) {
  int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? INT64_MAX : product;
}

// The work of one run against the document work limit. A page is rendered under what is left
// (its own limit when that is lower); its sheets are charged before they are drawn.
class CRunWork {
 public:
  CRunWork(CWorkBudget& pages, int64_t limit) : pages_(pages), limit_(limit) {}
  ~CRunWork() { pages_.liftCeiling(); }
  CRunWork(const CRunWork&) = delete;
  CRunWork& operator=(const CRunWork&) = delete;

  void beforePage() { pages_.setCeiling(limit_ - used_, kDocumentWorkSetting); }
  // The rendered page's cost, charged. Throws when the document's limit cut the page.
  int64_t chargePage(int page, bool started) {
    const int64_t cost = pages_.used();
    used_ = addCounts(used_, cost);
    if (pages_.wasCut() && std::string_view(pages_.limitSetting()) == kDocumentWorkSetting)
      refuse(page, started);
    return cost;
  }
  // Throws when `units` more pass the limit.
  void check(int64_t units, int page, bool started) const {
    if (addCounts(used_, units) > limit_) refuse(page, started);
  }
  void charge(int64_t units) { used_ = addCounts(used_, units); }
  int64_t used() const { return used_; }

 private:
  [[noreturn]] void refuse(int page, bool started) const {
    std::string text = "The document asks for more than " + vstr(limit_) +
                       " units of work (the setting " + kDocumentWorkSetting + ")";
    if (started) text += "; it was stopped at page " + vstr(page);
    throw std::runtime_error(text + "; nothing was printed.");
  }

  CWorkBudget& pages_;
  int64_t limit_;
  int64_t used_ = 0;
};

}  // namespace

bool drawSheets(CBook& owner, CSheetTarget& target, const char* where, RSheetRun& run,
                const std::function<void()>& afterSheet) {
  log.info(where, "from", vstr(run.from));
  log.info(where, "to", vstr(run.to));
  log.info(where, "cp", vstr(run.copies));
  log.info(where, "title", run.title);
  {
    std::vector<int> pageCopies;
    for (const CPageNodeAttr& page : owner.vyr->listPageNodeAttr) pageCopies.push_back(page.copy);
    log.info(where, "sheets", vstr(checkSheetCount(run, pageCopies, sheetLimit())));
  }

  const int sets = run.sets(), each = run.each();
  CRunWork work(owner.workBudget, documentWorkLimit());
  // Reading the document was paid against the same limit before it was held.
  work.charge(owner.vyr->document.readWork());
  log.info(where, "read work", vstr(work.used()));
  // The cost of one set as far as the first set has shown it: what is left of the run after
  // the first set costs at least that for each further set.
  int64_t knownSet = 0;
  bool started = false;
  auto start = [&] {
    if (started) return;
    started = true;
    target.beginDoc(run.title);
    log.info(where, "| startPrint.begin.");
  };
  owner.printing = true;
  // A run stopped by a bound or a failure leaves nothing behind on its target.
  auto stop = [&] {
    if (started) target.abort();
    owner.printing = false;
  };
  const gfx::Rect dest{run.dest.x, run.dest.y, run.dest.width, run.dest.height};
  // One document: a picture drawn again in it is written once (WorkMeter.h).
  gfx::PrintRunScope printRun;
  bool first = true;
  try {
    for (int set = 0; set < sets; ++set) {
      for (int p = run.from; p <= run.to; ++p) {
        if (owner.isClosing()) {
          stop();
          return false;
        }
        checkCpuTime();
        log.info(where, "printing. page", vstr(p));
        log.info(where, "print meta image", vstr(p));
        work.beforePage();
        // A page source that charges nothing leaves the budget of the last page: a fresh one.
        owner.workBudget.start(owner.options.pageWorkLimit);
        gfx::Recording page = [&] {
          gfx::GlyphTextScope glyphs;  // printed text stays text
          return owner.pageSource().renderPage(p);
        }();
        // A page cut because the CPU time cap was reached, or one that the drawing library
        // failed on, ends the run as a failure.
        checkCpuTime();
        checkMemory();
        const int64_t cost = work.chargePage(p, started);
        if (set == 0 && owner.workBudget.wasCut()) {
          log.warn(where, "page cut.", cutPageText(p, owner.workBudget));
          if (commandParams::isPdf) reportNote(cutPageText(p, owner.workBudget));
        }
        if (set == 0 && commandParams::isPdf)
          for (const std::string& words : owner.textAreaLosses)
            reportNote(leftOutLinesText(p, words));
        const auto& pages = owner.vyr->listPageNodeAttr;
        int n = p >= 1 && p <= static_cast<int>(pages.size()) ? pages[p - 1].copy : 1;
        const int64_t sheets = int64_t(std::max(n, 0)) * std::max(each, 0);
        // A sheet replays the page's recording. Rendering paid for the first replay (its drawing
        // charged each step as it was recorded); every further sheet is charged what the
        // recording holds, which decodes and lays out nothing again.
        const int64_t sheetCost = page.work();
        const int64_t pageSheets = mulCounts(std::max<int64_t>(sheets - 1, 0), sheetCost);
        if (set == 0) {
          knownSet = addCounts(knownSet, addCounts(cost, pageSheets));
          work.check(addCounts(pageSheets, mulCounts(sets - 1, knownSet)), p, started);
        } else {
          work.check(pageSheets, p, started);
        }
        log.info(where, "page work", vstr(cost) + "/" + vstr(work.used()));
        start();
        for (int64_t k = 0; k < sheets; ++k) {
          if (!first) target.newPage();
          first = false;
          log.info(where, "send to printer");
          if (k > 0) {
            work.charge(sheetCost);
            checkCpuTime();
          }
          target.sheet()->drawRecording(page, dest);
          // A sheet that the drawing library failed on is not a sheet printed.
          checkMemory();
          if (afterSheet) afterSheet();
          log.info(where, "send to printer.", "end");
        }
      }
    }
    start();
  } catch (...) {
    // A refused or failed run reports what it was charged, as a finished one does.
    log.info(where, "document work", vstr(work.used()));
    stop();
    throw;
  }
  run.work = work.used();
  log.info(where, "document work", vstr(run.work));
  log.info(where, "send to printer.", "finish");
  owner.printing = false;
  return true;
}

std::unique_ptr<gfx::Graphics> sheetInHundredths(cairo_t* context, double xScale, double yScale) {
  auto g = std::make_unique<gfx::Graphics>(context);
  if (!g->isValid()) throw std::runtime_error("The printer has no page to draw on");
  gfx::Matrix m;
  m.scale(xScale, yScale);
  g->setTransform(m);
  return g;
}

std::string RSheetRun::resultData() const {
  return "copy=" + vstr(each()) + "&collate=" + vstr(sets()) + "&from=" + vstr(from) +
         "&to=" + vstr(to);
}

namespace {

class CPrinterTarget : public CSheetTarget {
 public:
  CPrinterTarget(TQvPrinter& printer, QvSize dpi) : printer_(printer), dpi_(dpi) {}
  void beginDoc(const std::string& title) override { printer_.BeginDoc(title); }
  void newPage() override { printer_.Newpage(); }
  std::unique_ptr<gfx::Graphics> sheet() override {
    return sheetInHundredths(printer_.Handle(), dpi_.cx > 0 ? dpi_.cx / 100.0 : 1,
                             dpi_.cy > 0 ? dpi_.cy / 100.0 : 1);
  }
  void endDoc() override { printer_.EndDoc(); }
  void abort() override { printer_.Abort(); }

 private:
  TQvPrinter& printer_;
  QvSize dpi_;
};

// Sheets of the document's paper size, drawn straight into the PDF file: each is written out
// when the next one starts, so that one sheet at a time is held.
class CPdfFileTarget : public CSheetTarget {
 public:
  CPdfFileTarget(std::string path, gfx::Rect frame) : path_(std::move(path)), frame_(frame) {}
  void beginDoc(const std::string& title) override {
    pdf_ = std::make_unique<gfx::PdfDocument>(path_);
    pdf_->newPage(frame_);
    // A file that cannot be opened is named before any sheet is drawn for it.
    if (!pdf_->error().empty()) throw std::runtime_error(failure());
  }
  void newPage() override {
    if (pdf_) pdf_->newPage(frame_);
  }
  std::unique_ptr<gfx::Graphics> sheet() override {
    if (!pdf_) throw std::runtime_error("No document is started");
    auto g = pdf_->graphics();
    gfx::Matrix m;
    m.scale(tenthsPerHundredth, tenthsPerHundredth);
    g->setTransform(m);
    return g;
  }
  void endDoc() override {
    const bool written = pdf_ && pdf_->finish();
    const std::string text = failure();
    pdf_.reset();
    if (!written) throw std::runtime_error(text);
  }
  // A run given up leaves no file behind, and an earlier file of that name as it was.
  void abort() override {
    if (pdf_) pdf_->discard();
    pdf_.reset();
  }

 private:
  // The message of a file that was not written, with the system's reason when there is one.
  std::string failure() const {
    const std::string reason = pdf_ ? pdf_->error() : std::string();
    return "Cannot write the PDF file " + path_ + (reason.empty() ? "" : ": " + reason);
  }

  std::string path_;
  gfx::Rect frame_;
  std::unique_ptr<gfx::PdfDocument> pdf_;
};

// The "-pdf" path as a file path of its own (a port that is a path begins with "/").
std::string absolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

}  // namespace

CVyPrint::CVyPrint(CBook& owner, int bookIndex)
    : b(bookIndex), book_(owner), printer_(owner.printers()) {
  log.check(location, "create.");
}

CVyPrint::~CVyPrint() = default;

void CVyPrint::setNumCopy(int num) {
  paperNumCopy = num;
  if (pslad) pslad->setNumCopy(num);
}

void CVyPrint::setPageFrom(int page) {
  printPageFrom = page;
  if (pslad) pslad->setPageFrom(page);
}

void CVyPrint::setPageTo(int page) {
  printPageTo = page;
  if (pslad) pslad->setPageTo(page);
}

void CVyPrint::checkPageCountAndModify() {
  log.start(location, "checkPageCountAndModify");
  int n = book_.getPageCount();
  if (printPageTo > n || printPageTo < 1) printPageTo = n;
  if (printPageFrom < 1) printPageFrom = 1;
  if (paperNumCopy < 1) paperNumCopy = 1;
  log.fin(location, "checkPageCountAndModify");
}

void CVyPrint::selectPaperSize() {
  if (log.isTrace) log.trace(location, "> selectPaperSize.");
  CPaperType& t = book_.paperType();
  int number = -1;
  RPaperSize size = t.getDefaultPaperSize();
  paperSize = {size.width, size.height};

  // The target is in the orientation in which the driver lists its papers.
  QvSize target = paperSize;
  try {
    if (t.getPaperOrientation() == poLandscape) {
      printer_.SetOrientation(qvOrLandScape);
      target = {paperSize.cy, paperSize.cx};
    } else {
      printer_.SetOrientation(qvOrPortrait);
    }
    printer_.ApplySettings();
  } catch (const std::exception& e) {
    log.error(location, "select orientation error", e.what());
    if (t.getPaperOrientation() == poLandscape) target = {paperSize.cy, paperSize.cx};
  }
  log.debug(location, "1.-----------------------------");

  int count = 0;
  std::vector<std::string> names;
  try {
    if (printer_.AvailInfos().has(qvAvPaperSize)) {
      names = printer_.GetPaperSizeNames();
      count = static_cast<int>(names.size());
    }
  } catch (const std::exception& e) {
    log.error(location, "select papersize error", e.what());
  }

  std::string name = lowerAscii(book_.vyr ? book_.vyr->attr.dedicated_paper_name : std::string());
  if (!name.empty()) {
    log.info(location, "select paperType", name);
    // Every entry is compared: a later match replaces an earlier one.
    for (int i = 0; i < count; ++i) {
      log.info(location, "printers paperType list", names[i]);
      if (lowerAscii(names[i]) == name) {
        try {
          number = printer_.GetPaperSizeNumbers(i);
          log.info(location, "match paperType", vstr(i));
        } catch (const std::exception& e) {
          log.error(location, "select paperType error", e.what());
        }
      }
    }
  }
  log.debug(location, "2.-----------------------------");

  if (number < 0) {
    try {
      log.info(location, "compare papersize", sizeText(target));
      for (int i = 0; i < count; ++i) {
        QvSize s = printer_.GetPaperMMSize(i);
        log.info(location, "printers papersize", sizeText(s));
        if (s == target) {
          log.info(location, "match papersize", vstr(i));
          number = printer_.GetPaperSizeNumbers(i);
          break;
        }
      }
      if (number == -1) {
        // The first paper in the driver's order within 3 mm both ways wins, not the nearest.
        for (int i = 0; i < count; ++i) {
          QvSize s = printer_.GetPaperMMSize(i);
          if (target.cx - 30 <= s.cx && s.cx <= target.cx + 30 && target.cy - 30 <= s.cy &&
              s.cy <= target.cy + 30) {
            log.info(location, "nearly size", sizeText(s));
            number = printer_.GetPaperSizeNumbers(i);
            break;
          }
        }
      }
    } catch (const std::exception& e) {
      log.error(location, "select papersize error", e.what());
    }
  }
  log.debug(location, "3.-----------------------------");

  if (number < 0) {
    try {
      printer_.SetPaperSizeNumber(dm::PAPER_USER);
      log.info(location, "set papersize", "usersize");
      log.info(location, "set papersize", sizeText(target));
      printer_.SetUserPaperExtent(target);
      number = dm::PAPER_USER;
    } catch (const std::exception&) {
      number = -1;
    }
  }
  if (number != -1) {
    try {
      log.info(location, "paperTypeNumber", vstr(number));
      printer_.SetPaperSizeNumber(number);
      log.info(location, "paperTypeNumber", vstr(number));
    } catch (const std::exception& e) {
      log.error(location, "set paperTypeNumber", vstr(number));
    }
  }
  log.debug(location, "-----------------------------");
  printer_.ApplySettings();
  if (log.isTrace) log.trace(location, "< selectPaperSize.");
}

void CVyPrint::adjustPaperPosition() {
  QvSize extent = printer_.GetPaperExtent();
  paperRect.width = static_cast<float>(extent.cx);
  paperRect.height = static_cast<float>(extent.cy);
  // A zero size on either side leaves the proportion unknown: no shift.
  paperWH = 0;
  if (paperSize.cx > 0 && paperSize.cy > 0 && extent.cx > 0 && extent.cy > 0)
    paperWH = (double(paperRect.height) / paperSize.cy) / (double(paperRect.width) / paperSize.cx);
  QvSize offset = printer_.GetOffset();
  paperRect.x = static_cast<float>(offset.cx);
  paperRect.y = static_cast<float>(offset.cy);

  std::string name;
  const std::vector<std::string>& names = printer_.PrinterNames();
  int index = printer_.GetIndex();
  if (index >= 0 && index < static_cast<int>(names.size())) name = names[index];
  CPrinterSettings s(name);
  AdjustW = s.settingWidth;
  AdjustH = s.settingHeight;
  double right = s.settingRight;
  double down = s.settingDown;

  AdjustPaperPos = {0, 0};
  if (0.5 < paperWH && paperWH < 1.5) {
    QvSize m = printer_.GetMMPaperExtent();
    if (m.cx > 0 && m.cy > 0 && printerDPI.cx > 0 && printerDPI.cy > 0) {
      AdjustPaperPos.x = static_cast<float>((double(paperRect.width) / printerDPI.cx * AdjustW) /
                                            (m.cx / 10.0) * right);
      AdjustPaperPos.y = static_cast<float>((double(paperRect.height) / printerDPI.cy * AdjustH) /
                                            (m.cy / 10.0) * down);
    }
  }
}

RRectF CVyPrint::sheetRect() const {
  if (printerDPI.cx <= 0 || printerDPI.cy <= 0) {
    // Without a resolution nothing can be fitted: the page at its own size.
    return {0, 0, static_cast<float>(paperSize.cx / tenthsPerHundredth),
            static_cast<float>(paperSize.cy / tenthsPerHundredth)};
  }
  using Real = long double;
  Real dpiX = printerDPI.cx, dpiY = printerDPI.cy;
  Real x = Real(AdjustPaperPos.x) - std::floor(Real(paperRect.x) / dpiX * AdjustW);
  Real y = Real(AdjustPaperPos.y) - std::floor(Real(paperRect.y) / dpiY * AdjustH);
  Real width = Real(paperRect.width) / dpiX * AdjustW;
  Real height = Real(paperRect.height) / dpiY * AdjustH;
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
          static_cast<float>(height)};
}

void CVyPrint::fail(const std::string& message) {
  try {
    printer_.Abort();
  } catch (...) {
  }
  book_.printing = false;
  printing = false;
  log.warn(location, "cannot print.", message);
  book_.showPrintMessage(message);
}

bool CVyPrint::startPrint() {
  log.start(location, "startPrint. ver.", commandParams::versionText);
  // The vendor library's path runs on its own: it neither waits for nor sets `printing`.
  if (book_.printsThroughPslad()) return book_.psladPrint->startPrint();

  waitWhilePrinting(book_.window());
  printing = true;
  resultData.clear();
  try {
    if (!book_.vyr) throw std::runtime_error("No document is open");
    // A PDF of a document without pages would be one blank sheet.
    if (!commandParams::pdfPath.empty() && book_.getPageCount() == 0)
      throw std::runtime_error("no page in the document");
    CEventNodeAttr e = book_.onEvent(EVENT_TYPE_PRINTSTART);
    if (!e.reportOk) {
      // Cleared before the box: a run started from its event loop must not wait for this one.
      printing = false;
      book_.showPrintMessage(printStartRefusal(e));
      log.fin(location, "print.00.");
      return false;
    }
    bool done = printer_.VisiblePrinters().empty() ? printToPdfFile() : printToPrinter();
    printing = false;
    if (done) log.fin(location, "startPrint.");
    return done;
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("Printing failed.");
  }
  return false;
}

bool CVyPrint::printToPrinter() {
  selectPaperSize();
  const CVyrNodeAttr& attr = book_.vyr->attr;
  if (attr.trayNumber >= 0) {
    try {
      printer_.SetBinIndex(attr.trayNumber);
      printer_.ApplySettings();
    } catch (const EQvPrinter& e) {
      log.error(location, "select bin error", e.what());
      printer_.DiscardModification();
    }
  }
  if (!commandParams::pdfPath.empty()) {
    printer_.SetPort(absolutePath(commandParams::pdfPath));
    printer_.ApplySettings();
  }
  printerDPI = printer_.GetDPI();
  adjustPaperPosition();
  log.info(location, "dpi", vstr(printerDPI.cx));
  log.info(location, "pWidth", vstr(paperRect.width));
  checkPageCountAndModify();
  CPrinterTarget target(printer_, printerDPI);
  return runOn(target);
}

bool CVyPrint::printToPdfFile() {
  if (commandParams::pdfPath.empty()) throw std::runtime_error("No printer is installed.");
  log.info(location, "no printer", "pdf");
  RPaperSize size = book_.paperType().getDefaultPaperSize();
  paperSize = {size.width, size.height};
  // A device whose pixel is a tenth of a millimetre, its paper the document's, all printable.
  printerDPI = {254, 254};
  paperRect = {0, 0, static_cast<float>(size.width), static_cast<float>(size.height)};
  paperWH = 1;
  AdjustW = 100;
  AdjustH = 100;
  AdjustPaperPos = {0, 0};
  checkPageCountAndModify();
  CPdfFileTarget target(absolutePath(commandParams::pdfPath),
                        {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
  return runOn(target);
}

bool CVyPrint::runOn(CSheetTarget& target) {
  RSheetRun run;
  run.title = book_.vyr->attr.title;
  run.from = printPageFrom;
  run.to = printPageTo;
  run.copies = paperNumCopy;
  run.collate = printSort;
  run.dest = sheetRect();
  const RRectF& r = run.dest;
  auto logSheet = [&] {
    if (!log.isDebug) return;
    log.info(location, "rect",
             vstr(r.x) + "/" + vstr(r.y) + "/" + vstr(r.width) + "/" + vstr(r.height));
    log.info(location, "x",
             vstr(paperRect.x) + "/" + vstr(paperRect.y) + "/" + vstr(paperRect.width) + "/" +
                 vstr(paperRect.height) + "*" + sizeText(printerDPI) + "*" + vstr(AdjustW) + "/" +
                 vstr(AdjustH) + "*" + vstr(AdjustPaperPos.x) + "/" + vstr(AdjustPaperPos.y) + "*");
  };
  try {
    const bool drawn = drawSheets(book_, target, location, run, logSheet);
    documentWork = run.work;
    if (!drawn) {
      printing = false;
      return false;
    }
    // An allocation refused anywhere (even one skipped as a bad element is) may have left out a
    // part of what was drawn, and a step refused at the CPU time cap did: the job is not
    // completed.
    checkMemory();
    checkCpuTime();
    target.endDoc();
  } catch (...) {
    target.abort();
    // A job or file refused because the cap came while it was finished fails at the cap.
    checkCpuTime();
    throw;
  }
  resultData = run.resultData();
  if (!commandParams::pdfPath.empty()) pdfWritten = true;
  return true;
}

}  // namespace vy
