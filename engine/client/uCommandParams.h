#pragma once
// The viewer's command line, read once at start into globals that the rest of the viewer reads.

#include <cstdint>
#include <string>
#include <vector>

#include "uWorkBudget.h"

namespace vy {

// The command-line options that drawing a page depends on, handed to the renderer by the
// viewer context.
struct ViewerOptions {
  // "-v": documents of versions before 3 name pictures relative to the page's address.
  double versionNumber = 3.0;
  // "-s": files are downloaded through the local print service.
  bool useLocalServer = false;
  // The work one page may cost (setting "PageWorkLimit" of the viewer's settings).
  int64_t pageWorkLimit = CWorkBudget::kDefaultLimit;

  // The options as the command line (`commandParams`) and the user's settings give them.
  static ViewerOptions fromCommandLine();
};

class SettingsStore;
// The largest local file that a document may have read, in bytes (setting "LocalFileCap" of
// the viewer's settings); 0 when it is not set or not a count.
int64_t localFileCapSetting(const SettingsStore& settings);
// The most sheets one print run may print (setting "SheetLimit" of the viewer's settings); 0
// when it is not set or not a count.
int64_t sheetLimitSetting(const SettingsStore& settings);
// The work that one print run may cost in all, its pages, backgrounds and copies (setting
// "DocumentWorkLimit" of the viewer's settings); 0 when it is not set or not a count.
int64_t documentWorkLimitSetting(const SettingsStore& settings);

}  // namespace vy

namespace vy::commandParams {

extern std::string documentPath;
extern std::string sessionId;
extern std::string baseUrl;
extern bool useLocalServer;
extern std::string printerName;
extern bool isJapanese;
extern std::string versionText;
extern double versionNumber;
extern std::string pdfPath;
extern bool isPdf;

// Reads the arguments (without the program's name). Every global is reset to its default
// first. An empty argument is skipped: the arguments after it move up one place. Empty when the
// arguments can be used, else what is missing, with every global back at its default: a
// document whose place a switch takes, a switch in the last place (nothing left for its value),
// or "-pdf" whose value is empty or another switch.
std::string setParams(const std::vector<std::string>& arguments);
std::string setParams(int argc, char** argv);

}  // namespace vy::commandParams
