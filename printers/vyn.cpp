// vyn: the printer lister. Writes the visible printers, or one printer's papers, as one JSON
// line into a file in the per-user data folder, and ends. It always ends with exit code 0: the
// service sees a failure as a missing result file.

#include <exception>
#include <string>
#include <vector>

#include "Folders.h"
#include "SettingsStore.h"
#include "StartDescriptors.h"
#include "uAppParams.h"
#include "uLog.h"
#include "uPrinterList.h"
#include "uWinPrinters.h"

int main(int argc, char** argv) {
  using namespace vy;
  holdStandardDescriptors();
  try {
    TAppParams params(std::vector<std::string>(argv + 1, argv + argc));
    log.openListerLog(SettingsStore(), dataFolder(true));
    for (const std::string& mistake : SettingsStore().mistakes({}))
      log.warn("settings", mistake, "");
    log.isTrace = true;
    listerMain(params, QvPrinter(), *systemSpooler());
  } catch (const std::exception& e) {
    log.error("main", e.what());
  } catch (...) {
  }
  return 0;
}
