#pragma once
// The GDI+ print engine: one print run makes a second one wait, reports PRINTSTART, matches the
// document's paper to one of the printer's papers, sets orientation, paper, bin and port, applies
// the printer's print-position adjustment, draws each page of the range on as many sheets as
// copies, collation and each page's own copy count ask, ends the document and builds the result
// text that the next step appends to the next URL.
//
// The drawing unit on a sheet is a hundredth of an inch from the printable area's corner, as on
// a printer's device context; unscaled and unshifted, a page covers the whole physical paper.

#include <string>

#include "uWinPrinters.h"

namespace vy {

class CBook;
class CPSLAD64Print;
class CSheetTarget;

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
