// vyprint: the document viewer and print engine. The local print service starts it on a
// document file; it prints without a window or shows the preview, reports the document's
// events back through the service and ends. The window library is loaded only when there is
// something to show.

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "Folders.h"
#include "FontSetup.h"
#include "GfxLog.h"
#include "LocalFile.h"
#include "Output.h"
#include "PrinterObject.h"
#include "SettingsStore.h"
#include "StartDescriptors.h"
#include "ViewerCaps.h"
#include "XmlDocument.h"
#include "uBooks.h"
#include "uBrowser3.h"
#include "uCapWatch.h"
#include "uCommandParams.h"
#include "uGfxUtil.h"
#include "uLog.h"
#include "uOutOfMemory.h"
#include "uPSLAD64.h"
#include "uSettingsKeys.h"
#include "uVyPrint.h"
#include "uWinPrinters.h"
#include "uWindowHost.h"

namespace vy {
namespace {

// The document file that the service wrote for this viewer is the viewer's alone: it goes once
// it is read, so that documents (often invoices and addresses) do not pile up in the temporary
// folder. The trace keeps its own copy of a loaded document; one that could not be loaded stays
// while tracing, for a look at what arrived.
void removeServiceDocument(const std::string& path, bool loaded) {
  if (!CBrowser::isServiceTempFile(path) || (!loaded && log.isTrace)) return;
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) log.warn("formMain.FormCreate.", "document not removed.", error.message());
}

// Loads the document file, builds its model and takes its open step: printing at once, or
// the preview through the window host. The exit code.
int openDocument(CWindowHost& host, XmlDocument& document) {
  const std::string& path = commandParams::documentPath;
  const bool loaded =
      document.loadFile(path, documentReadLimits(SettingsStore(), documentWorkLimit()));
  // The trace keeps the file's own bytes, copied before the file goes.
  if (loaded) log.saveDocumentFile(path);
  removeServiceDocument(path, loaded);
  if (!loaded) {
    const std::string text = loadFailureText(path, document.parseError());
    log.error("formMain.FormCreate.", "cannot load the document.", text);
    host.showMessage(text);
    return 1;
  }
  addBook(QvPrinter(), host);
  book->openLoadedDocument(document);
  return host.run();
}

// A whole-number setting that holds no usable value is named once, at start, in the log and on
// the standard error stream, with the value used instead; the readers later in the run use that
// value without a word. So is a value in the viewer's key that no program reads, and every
// mistake of the settings file that the viewer sees (SettingsStore::mistakes).
void reportUnusableSettings(const SettingsStore& settings) {
  std::string refusal;
  auto report = [&](bool logged) {
    if (refusal.empty()) return;
    if (!logged) log.warn("settings", refusal);
    reportNote(refusal);
    refusal.clear();
  };
  // The file's own mistakes first: a file ignored explains every default that follows.
  const char* const ownKeys[] = {kViewerSettingsKey};
  for (const std::string& mistake : settings.mistakes(ownKeys)) {
    refusal = mistake;
    report(false);
  }
  localFileCapSetting(settings, kDefaultLocalFileCap, &refusal);
  report(false);
  sheetLimitSetting(settings, kDefaultSheetLimit, &refusal);
  report(false);
  documentWorkLimitSetting(settings, kDefaultDocumentWorkLimit, &refusal);
  report(false);
  pageWorkLimitSetting(settings, &refusal);
  report(false);
  refusal = settings.unknownNames(kViewerSettingsKey, kViewerSettingNames);
  report(false);
  // The log named its own limit when it opened.
  refusal = settings
                .readNumber(kViewerSettingsKey, "LogFileLimit", CLog::kDefaultFileLimit,
                            CLog::kMinFileLimit, SettingsStore::kLargestNumber)
                .refusal;
  report(true);
}

// Under "-pdf", what the drawing layer refused (a picture it does not read) is named on the
// standard error stream, once however often the document draws it. The names in it come from
// the document: one line each, control characters escaped ("\n"), at most 300 bytes.
void reportDrawingNote(std::string_view text) {
  static std::set<std::string, std::less<>> told;
  constexpr size_t kLongest = 300;
  std::string line(text.substr(0, kLongest));
  if (text.size() > kLongest) {
    while (!line.empty() && (uint8_t(line.back()) & 0xC0) == 0x80) line.pop_back();
    if (!line.empty() && uint8_t(line.back()) >= 0xC0) line.pop_back();  // a cut character
    line += "...";
  }
  if (told.insert(std::string(text)).second) reportNote(line);
}

}  // namespace
}  // namespace vy

namespace {

constexpr const char* usage =
    "usage: vyprint <document> [-s session] [-bu base-url] [-ln ja|en] [-pn printer] "
    "[-v version] [-pdf file]\n"
    "  -o, -or, -w, -h and -bc take a value that nothing reads (accepted for older callers):\n"
    "  -o out.pdf writes no file; -pdf writes the PDF file";

}  // namespace

int main(int argc, char** argv) {
  using namespace vy;
  holdStandardDescriptors();
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::puts(usage);
    return 0;
  }
  // Numbers in documents, settings and logs are always read and written with ".".
  std::setlocale(LC_NUMERIC, "C");
  // The log writer first, then the command line, the printer wrapper and the vendor library.
  const SettingsStore settings;
  vy::log.openViewerLog(settings, dataFolder());
  connectDrawingLog();
  gfx::keepFreedMemory();
  watchAllocations();
  watchCpuTimeCap();
  // Local files that documents name are read up to this size.
  setLocalFileCap(localFileCapSetting(settings, kDefaultLocalFileCap));
  reportUnusableSettings(settings);
  text::loadShippedFontAliases(programFolder());
  removeStalePrintFiles();
  // Arguments that lack a part end the run before anything is printed or shown: a run without
  // its PDF file or its printer would print elsewhere than asked.
  if (const std::string missing = commandParams::setParams(argc, argv); !missing.empty()) {
    reportFailure(missing);
    std::fprintf(stderr, "%s\n", usage);
    return 1;
  }
  if (commandParams::isPdf) gfx::setNoteSink(&reportDrawingNote);
  watchCpuTimeCapEnd(&CBook::tellPageOfCapEnd);
  QvPrinter();
  searchPslad(programFolder());

  int exitCode = 1;
  {
    CWindowHost host(argc, argv, QvPrinter());
    // The document's model refers to the loaded file: it goes after the open document.
    XmlDocument document;
    if (commandParams::documentPath.empty()) {
      exitCode = host.runEmpty();
    } else {
      selectCommandLinePrinter(QvPrinter());
      exitCode = openDocument(host, document);
    }
    host.closeWindows();
    // The open document goes before the process-wide objects that it logs to.
    book.reset();
  }
  // "-pdf" succeeds only with the file written, whatever stopped the print.
  if (commandParams::isPdf && !pdfWritten) {
    reportFailure("no PDF was written to " + commandParams::pdfPath);
    exitCode = 1;
  }
  return exitStatus(exitCode);
}
