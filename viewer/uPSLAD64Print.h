#pragma once
// The vendor library's print path: the library takes the document's vendor parameters for the
// printer and, when it accepts the job, the pages are printed on that printer with the settings
// the library gave it, without the GDI+ engine's paper matching or print-position adjustment.
// The library may make the printer the user's default while it works; whatever it does, the
// default printer from before the run is the default again when the run ends, failures
// included.
//
// A run: fxPAPI_Create, fxPAPI_SetFormEX2 (with a pslad element), one fxPAPI_SetEX per setting
// of the root's "pslad" list, fxPAPI_SetDefaultPrinter (handle, 0), fxPAPI_SetDefaultPrinter
// (handle, 1), fxPAPI_CreateDC, the PRINTSTART report, the pages, then fxPAPI_ResetDefaultPrinter
// and fxPAPI_Destroy. Runs are never collated.

#include <cstdint>
#include <string>
#include <vector>

#include "uPSLAD64.h"
#include "uVyPrint.h"
#include "uWinPrinters.h"

namespace vy {

class CBook;

class CPSLAD64Print {
 public:
  // Calls the functions of the loaded library (uPSLAD64).
  CPSLAD64Print(CBook& book, int bookIndex);

  void setNumCopy(int num) { paperNumCopy = num; }
  void setPageFrom(int page) { printPageFrom = page; }
  void setPageTo(int page) { printPageTo = page; }
  // Hands each setting of the comma-separated list to the library, then lets it set the
  // printer's settings without asking.
  void selectPaperByPslad(const std::string& value);
  // One print run; true when the document was ended and `resultData` built. No exception
  // leaves it.
  bool startPrint();
  // Clamps the range and the copy count to the document.
  void checkPageCountAndModify();

  QvSize paperSize;  // not used by this path
  QvSize printerDPI;
  double paperWH = 0;  // not used by this path
  double AdjustW = 1;  // 1 during a run
  double AdjustH = 1;
  RSizeF AdjustPaperPos;  // stays (0, 0): this path applies no print-position adjustment
  int32_t printDC = 0;
  int32_t printerAPI = 0;
  int b = 0;
  bool printSort = false;  // nothing sets it
  int paperNumCopy = 0;
  int printPageTo = 0;
  int printPageFrom = 0;
  RRectF paperRect;  // width, height: the physical paper in device pixels; x, y stay 0
  std::string resultData;
  std::string documentName;  // the title the print document is started with

 private:
  bool run();
  // fxPAPI_Create for the device with the document's vendor settings, up to fxPAPI_CreateDC;
  // false (with the library released) when the library does not take the job.
  bool openLibrary(const std::string& device);
  // The pages of the range on the print document, then the result text; the library is
  // released in the end.
  bool printPages(PrinterObject& printDocument, const std::string& device);
  // fxPAPI_ResetDefaultPrinter and fxPAPI_Destroy, once per handle.
  void release();

  CBook& book_;
  TPsladFunctions f_;
};

// The settings of a comma-separated list: split at commas only, a part that begins with a
// double quote runs to its closing quote (a doubled quote inside stands for one) and may hold
// commas; each part without leading and trailing blanks. An empty text has no part.
std::vector<std::string> psladSettings(const std::string& value);

}  // namespace vy
