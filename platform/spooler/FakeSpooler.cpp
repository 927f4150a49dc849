/*
 * Answers the spooler interface from public vectors that a test fills, so printing code can run
 * without a print system. Queries about one printer look it up with find and return copies.
 * Validation of settings stays with the base class, and a submitted PDF is read into memory at
 * once, so the record outlives its file.
 */
#include "FakeSpooler.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vy {

FakeSpooler::Printer FakeSpooler::samplePrinter(const std::string& name, bool hidden) {
  Printer p;
  p.entry = {name, "Fake Driver", "recorder:/" + name, hidden};
  Margins m{50, 50, 50, 50};
  p.caps.papers = {{9, "A4", 2100, 2970, m, "iso_a4_210x297mm"},
                   {8, "A3", 2970, 4200, m, "iso_a3_297x420mm"},
                   {1, "Letter", 2159, 2794, m, "na_letter_8.5x11in"},
                   {11, "A5", 1480, 2100, m, "iso_a5_148x210mm"}};
  p.caps.bins = {{7, "Auto", "auto"}, {4, "Manual", "manual"}};
  p.caps.resolutions = {{300, 300}, {600, 600}};
  p.caps.maxCopies = 99;
  p.caps.color = true;
  p.caps.duplex = true;
  p.caps.customSizes = true;
  p.caps.customMinWidth = 500;
  p.caps.customMinLength = 500;
  p.caps.customMaxWidth = 3000;
  p.caps.customMaxLength = 5000;
  p.caps.customMargins = m;
  DevMode& d = p.defaults;
  // Width and length are filled in below but have no bit here; only the paper number is marked as
  // set. Orientation, copies, duplex and collate keep DevMode's initial values: portrait, one,
  // simplex and 0.
  d.dmFields = dm::ORIENTATION | dm::PAPERSIZE | dm::COPIES | dm::DEFAULTSOURCE | dm::PRINTQUALITY |
               dm::COLOR | dm::DUPLEX | dm::YRESOLUTION | dm::COLLATE;
  d.dmPaperSize = 9;
  d.dmPaperWidth = 2100;
  d.dmPaperLength = 2970;
  d.dmDefaultSource = 7;
  d.dmPrintQuality = 600;
  d.dmYResolution = 600;
  d.dmColor = dm::COLOR_COLOR;
  return p;
}

// The first match wins when names repeat. The pointer goes into printers, so adding or removing
// one there can invalidate it.
const FakeSpooler::Printer* FakeSpooler::find(const std::string& name) const {
  for (const Printer& p : printers)
    if (p.entry.name == name) return &p;
  return nullptr;
}

std::vector<PrinterEntry> FakeSpooler::enumPrinters() {
  std::vector<PrinterEntry> out;
  for (const Printer& p : printers) out.push_back(p.entry);
  return out;
}

std::string FakeSpooler::defaultPrinterName() {
  if (!defaultName.empty()) return defaultName;
  return printers.empty() ? std::string() : printers.front().entry.name;
}

std::optional<DevMode> FakeSpooler::defaultDevMode(const std::string& printer) {
  const Printer* p = find(printer);
  if (!p || !p->readable) return std::nullopt;
  return p->defaults;
}

std::optional<PrinterCapabilities> FakeSpooler::capabilities(const std::string& printer) {
  const Printer* p = find(printer);
  if (!p || !p->readable) return std::nullopt;
  return p->caps;
}

std::vector<std::string> FakeSpooler::enumPorts() {
  if (!ports.empty()) return ports;
  std::vector<std::string> out;
  for (const Printer& p : printers)
    if (std::find(out.begin(), out.end(), p.entry.port) == out.end()) out.push_back(p.entry.port);
  return out;
}

bool FakeSpooler::documentProperties(const std::string& printer, DevMode& devMode) {
  // Counted before the base class runs, so calls that fail count too.
  ++documentPropertiesCalls;
  return Spooler::documentProperties(printer, devMode);
}

int FakeSpooler::submitDocument(const std::string& printer, const DevMode& devMode,
                                const std::string& title, const std::string& pdfPath) {
  if (refuseDocuments || !find(printer)) return 0;
  std::ifstream in(pdfPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  documents.push_back({printer, devMode, title, bytes.str()});
  // The count after adding is the job number: the first document gets 1, and job 3 is documents[2]
  // unless the test changes the list itself.
  return static_cast<int>(documents.size());
}

}  // namespace vy
