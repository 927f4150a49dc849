#pragma once
// The GDI+ print engine: one print run makes a second one wait, reports PRINTSTART, matches the
// document's paper to one of the printer's papers, sets orientation, paper, bin and port, applies
// the printer's print-position adjustment, draws each page of the range on as many sheets as
// copies, collation and each page's own copy count ask, ends the document and builds the result
// text that the next step appends to the next URL.
//
// The drawing unit on a sheet is a hundredth of an inch from the printable area's corner, as on
// a printer's device context; unscaled and unshifted, a page covers the whole physical paper.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uWinPrinters.h"

namespace vy {

class CBook;
class CPSLAD64Print;
class CWorkBudget;
namespace gfx {
class Graphics;
}  // namespace gfx

// A GDI+ print run of this process is under way.
extern bool printing;
// A print run of this process completed the "-pdf" file.
extern bool pdfWritten;
class CBookWindow;
// Waits while `printing` is set, processing the window's events every 100 ms.
void waitWhilePrinting(CBookWindow& window);

struct RSizeF {
  float x = 0;
  float y = 0;
};

struct RRectF {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// Where the sheets of one run go: the printer's document, or a PDF file without a printer.
class CSheetTarget {
 public:
  virtual ~CSheetTarget() = default;
  virtual void beginDoc(const std::string& title) = 0;
  virtual void newPage() = 0;
  // The current sheet in the drawing unit.
  virtual std::unique_ptr<gfx::Graphics> sheet() = 0;
  virtual void endDoc() = 0;
  virtual void abort() = 0;
};

// A sheet on a printer's drawing context, drawn in hundredths of an inch: the context counts
// device pixels, `xScale` and `yScale` of them to a hundredth.
std::unique_ptr<gfx::Graphics> sheetInHundredths(cairo_t* context, double xScale, double yScale);

// One run's sheets, for both print paths.
struct RSheetRun {
  std::string title;  // the document's title, the target's document is started with it
  int from = 0;       // the page range, already fitted to the document
  int to = 0;
  int copies = 1;
  // Collated copies repeat the whole range; otherwise each page is repeated.
  bool collate = false;
  RRectF dest;  // where a page lands on its sheet, in the drawing unit
  // The work that drawing the run charged to the document work limit, once drawn.
  int64_t work = 0;

  int sets() const { return collate ? copies : 1; }
  int each() const { return collate ? 1 : copies; }
  // The result text that the next step appends to the next URL.
  std::string resultData() const;
};

// The most copies of one page a document may ask for (as many as CUPS takes by default).
inline constexpr int kMaxPageCopies = 9999;
// The most sheets one run may print, unless the setting "SheetLimit" of the viewer's settings
// says otherwise.
inline constexpr int64_t kDefaultSheetLimit = 100'000;
// The sheet limit in force.
int64_t sheetLimit();

// The sheets that `run` prints of pages whose own copy counts are `pageCopies` (page 1 first).
// Throws, naming what is wrong, when a page of the range asks for more than kMaxPageCopies
// copies or the run for more than `limit` sheets (counted without overflow however large).
int64_t checkSheetCount(const RSheetRun& run, const std::vector<int>& pageCopies, int64_t limit);

// The most work one run may cost in all, unless the setting "DocumentWorkLimit" of the
// viewer's settings says otherwise: reading the document, every page rendered (backgrounds
// within it included, once for each set of a collated run) charged what its page budget
// counted, which pays its first sheet, and every further sheet what replaying the page's
// recording costs. Fifteen pages at the page work limit, each printed once; a run that uses all
// of it ends within half a minute on two cores, and the project's benchmark documents (a
// thousand slips, barcode or text pages) use at most 1,930,000 of it.
inline constexpr int64_t kDefaultDocumentWorkLimit = 3'000'000;
// The document work limit in force.
int64_t documentWorkLimit();
// The note of page `page` cut by `budget`'s limit, for a PDF made from a script.
std::string cutPageText(int page, const CWorkBudget& budget);
// What -pdf says of a text area on the page that left out lines, from the first words left out.
std::string leftOutLinesText(int page, const std::string& words);

// The sheet loop: checks the run's sheets against the bounds above before anything else (a
// refusal throws), starts the target's document, draws each page of the range on as many
// sheets as the copies and the page's own copy count ask (`afterSheet` runs after each), and
// leaves the document to be ended by the caller. `owner.printing` is set while it draws. False
// when the document began closing: the target is then aborted. `where` names the caller in the
// log lines. The run's work is charged to the document work limit as it goes: a run that would
// pass it throws, before the target's document is started when the first page's cost, its
// copies and sets already pass it, otherwise as soon as the next step would; a page cut by its
// own limit is noted on the standard error stream under "-pdf".
bool drawSheets(CBook& owner, CSheetTarget& target, const char* where, RSheetRun& run,
                const std::function<void()>& afterSheet = {});

class CVyPrint {
 public:
  CVyPrint(CBook& book, int bookIndex);
  ~CVyPrint();

  void setNumCopy(int num);
  void setPageFrom(int page);
  void setPageTo(int page);
  // Orientation and paper of the current printer: by the dedicated name, by exact size, by size
  // within 3 mm, else a user size.
  void selectPaperSize();
  // Paper measurements, the printer's scales and the shift.
  void adjustPaperPosition();
  // Clamps the range and the copy count to the document.
  void checkPageCountAndModify();
  // One print run; true when the document was ended and `resultData` built. No exception leaves
  // it: a failure aborts the job, clears the flags, is logged and shown.
  bool startPrint();
  // Where page `sheet` of the run is drawn, in the drawing unit (from the fields above).
  RRectF sheetRect() const;

  QvSize paperSize;  // the document's paper, tenths of a millimetre, as the paper type gives it
  QvSize printerDPI;
  double paperWH = 0;
  double AdjustW = 100;
  double AdjustH = 100;
  RSizeF AdjustPaperPos;
  int b = 0;
  bool printSort = false;
  int paperNumCopy = 0;
  int printPageTo = 0;
  int printPageFrom = 0;
  RRectF paperRect;
  std::string resultData;
  // The work that the last run drew was charged (see drawSheets).
  int64_t documentWork = 0;
  CPSLAD64Print* pslad = nullptr;

 private:
  bool runOn(CSheetTarget& target);
  bool printToPrinter();
  bool printToPdfFile();
  void fail(const std::string& message);

  CBook& book_;
  TQvPrinter& printer_;
};

}  // namespace vy
