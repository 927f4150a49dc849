// vyprint: the document viewer and print engine. The local print service starts it on a
// document file; it prints without a window or shows the preview, reports the document's
// events back through the service and ends.

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "Folders.h"
#include "FontSetup.h"
#include "LocalFile.h"
#include "SettingsStore.h"
#include "uBooks.h"
#include "uCommandParams.h"
#include "uFormAdjust.h"
#include "uFormInfo.h"
#include "uFormMain.h"
#include "uFormPrintDialog.h"
#include "uGfxUtil.h"
#include "uLang.h"
#include "uLog.h"
#include "uPSLAD64.h"
#include "uTypeConv.h"
#include "uWinPrinters.h"

int main(int argc, char** argv) {
  using namespace vy;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::puts(
        "usage: vyprint <document> [-s session] [-bu base-url] [-ln ja|en] [-pn printer] "
        "[-v version] [-pdf file]");
    return 0;
  }
  // The log writer first, then the command line, the printer wrapper and the vendor library,
  // all before any window exists.
  const SettingsStore settings;
  vy::log.openViewerLog(settings, dataFolder());
  connectDrawingLog();
  // Local files that documents name are read up to this size (setting "LocalFileCap").
  const double cap = strToFloatDefault(settings.read("Software\\vyr2", "LocalFileCap"), 0);
  if (cap >= 1 && cap < 9e18) setLocalFileCap(static_cast<int64_t>(cap));
  text::loadShippedFontAliases(programFolder());
  commandParams::setParams(argc, argv);
  QvPrinter();
  searchPslad(programFolder());

  QApplication application(argc, argv);
  // Qt takes the user's locale; numbers in documents, settings and logs are always read and
  // written with ".".
  std::setlocale(LC_NUMERIC, "C");

  int exitCode = 1;
  {
    // The windows in their order; the version and position dialogs are centred on the main
    // window, which owns them.
    TFormMain formMain(QvPrinter());
    new TFormInfo(&formMain);
    new TFormAdjust(QvPrinter(), &formMain);
    TFormPrintDialog printDialog(QvPrinter());
    CLang::init();
    if (formMain.loadFailed) {
      std::fprintf(stderr, "vyprint: cannot load %s\n", commandParams::documentPath.c_str());
      formMain.reportLoadFailure();
    } else {
      // With a document the window stays hidden until the document's open step decides.
      if (!formMain.isLoadedDocument) formMain.show();
      exitCode = application.exec();
    }
  }
  // The open document goes before the process-wide objects that it logs to.
  book.reset();
  return exitCode;
}
