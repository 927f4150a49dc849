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
// The viewer's whole-number settings, each a count of at least 1 read as every program reads
// its whole numbers (SettingsStore::readNumber): `fallback` when the setting is missing, and
// also when it holds no such number, `refusal` then (when given) naming the setting, what it
// holds and the value used.

// The largest local file that a document may have read, in bytes ("LocalFileCap").
int64_t localFileCapSetting(const SettingsStore& settings, int64_t fallback,
                            std::string* refusal = nullptr);
// The most sheets one print run may print ("SheetLimit").
int64_t sheetLimitSetting(const SettingsStore& settings, int64_t fallback,
                          std::string* refusal = nullptr);
// The work that one print run may cost in all, its pages, backgrounds and copies
// ("DocumentWorkLimit").
int64_t documentWorkLimitSetting(const SettingsStore& settings, int64_t fallback,
                                 std::string* refusal = nullptr);
// The work one page may cost ("PageWorkLimit").
int64_t pageWorkLimitSetting(const SettingsStore& settings, std::string* refusal = nullptr);

struct XmlReadLimits;
// What reading the main document may cost: `documentLimit` (the document work limit in force)
// in all, and the page work limit of `settings` for each page's content; a refusal names them.
XmlReadLimits documentReadLimits(const SettingsStore& settings, int64_t documentLimit);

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
// arguments can be used, else what is wrong, with every global back at its default: a
// document whose place a switch takes, a switch in the last place (nothing left for its value),
// "-pdf" whose value is empty or another switch, an argument that is no switch where a switch
// belongs (a mistyped one, a second document), or a PDF file that is the document itself.
std::string setParams(const std::vector<std::string>& arguments);
// The program's own arguments; the session ID, when "-s" gives none, comes from the
// environment variable VY_SESSION_ID, which is then removed from the environment.
std::string setParams(int argc, char** argv);

}  // namespace vy::commandParams
