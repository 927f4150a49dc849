#pragma once
// The spooler layer: the printers, their settings and capabilities, and the print document.
// One interface with two backends: CUPS (CupsSpooler.h) and an in-memory fake for tests
// (FakeSpooler.h). Code above this layer never sees a CUPS or cairo header.
//
// Lengths in tenths of a millimetre unless a name says otherwise; device values in pixels.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vy {

// DEVMODE field bits (dmFields) and values, as the printer settings wrapper knows them.
namespace dm {
inline constexpr uint32_t ORIENTATION = 0x1;
inline constexpr uint32_t PAPERSIZE = 0x2;
inline constexpr uint32_t PAPERLENGTH = 0x4;
inline constexpr uint32_t PAPERWIDTH = 0x8;
inline constexpr uint32_t SCALE = 0x10;
inline constexpr uint32_t COPIES = 0x100;
inline constexpr uint32_t DEFAULTSOURCE = 0x200;
inline constexpr uint32_t PRINTQUALITY = 0x400;
inline constexpr uint32_t COLOR = 0x800;
inline constexpr uint32_t DUPLEX = 0x1000;
inline constexpr uint32_t YRESOLUTION = 0x2000;
inline constexpr uint32_t TTOPTION = 0x4000;
inline constexpr uint32_t COLLATE = 0x8000;
inline constexpr uint32_t FORMNAME = 0x10000;
inline constexpr uint32_t LOGPIXELS = 0x20000;
inline constexpr uint32_t MEDIATYPE = 0x2000000;
inline constexpr uint32_t DITHERTYPE = 0x4000000;

inline constexpr int16_t ORIENT_PORTRAIT = 1;
inline constexpr int16_t ORIENT_LANDSCAPE = 2;
inline constexpr int16_t PAPER_USER = 256;
inline constexpr int16_t DUP_SIMPLEX = 1;
inline constexpr int16_t DUP_VERTICAL = 2;    // long edge
inline constexpr int16_t DUP_HORIZONTAL = 3;  // short edge
inline constexpr int16_t COLOR_MONOCHROME = 1;
inline constexpr int16_t COLOR_COLOR = 2;
inline constexpr int16_t BIN_UPPER = 1;
inline constexpr int16_t BIN_LOWER = 2;
inline constexpr int16_t BIN_MIDDLE = 3;
inline constexpr int16_t BIN_MANUAL = 4;
inline constexpr int16_t BIN_ENVELOPE = 5;
inline constexpr int16_t BIN_AUTO = 7;
inline constexpr int16_t BIN_LARGECAPACITY = 11;
}  // namespace dm

// The printer settings of one job, with the fields of a Windows DEVMODE that the programs use.
struct DevMode {
  uint32_t dmFields = 0;
  int16_t dmOrientation = dm::ORIENT_PORTRAIT;
  int16_t dmPaperSize = 0;
  int16_t dmPaperLength = 0;
  int16_t dmPaperWidth = 0;
  int16_t dmScale = 100;
  int16_t dmCopies = 1;
  int16_t dmDefaultSource = 0;
  int16_t dmPrintQuality = 0;
  int16_t dmColor = dm::COLOR_MONOCHROME;
  int16_t dmDuplex = dm::DUP_SIMPLEX;
  int16_t dmYResolution = 0;
  int16_t dmCollate = 0;

  bool operator==(const DevMode&) const = default;
};

// One installed printer. `port` is the CUPS device URI: it can hold credentials, so it is
// never logged whole.
struct PrinterEntry {
  std::string name;
  std::string driver;
  std::string port;
  bool hidden = false;
};

struct Margins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct PaperInfo {
  int number = 0;
  std::string name;
  int width = 0;  // tenths of a millimetre
  int length = 0;
  Margins margins;
  std::string media;  // the backend's own name for it (a PWG media name on CUPS)
};

struct BinInfo {
  int number = 0;
  std::string name;
  std::string source;  // the backend's own name (a media-source keyword on CUPS)
};

struct Resolution {
  int x = 0;
  int y = 0;
  bool operator==(const Resolution&) const = default;
};

// What a printer offers. A list a printer does not give stays empty.
struct PrinterCapabilities {
  std::vector<PaperInfo> papers;
  std::vector<BinInfo> bins;
  std::vector<Resolution> resolutions;
  int maxCopies = 0;
  bool color = false;
  bool duplex = false;
  bool customSizes = false;
  int customMinWidth = 0, customMinLength = 0;
  int customMaxWidth = 0, customMaxLength = 0;
  Margins customMargins;
};

// A device context's measurements (GetDeviceCaps) for one printer and its settings.
struct DeviceCaps {
  int dpiX = 0, dpiY = 0;                     // LOGPIXELSX, LOGPIXELSY
  int physicalWidth = 0, physicalHeight = 0;  // PHYSICALWIDTH, PHYSICALHEIGHT (pixels)
  int offsetX = 0, offsetY = 0;               // PHYSICALOFFSETX, PHYSICALOFFSETY (pixels)
  int horzRes = 0, vertRes = 0;               // printable area (pixels)
  int horzSizeMM = 0, vertSizeMM = 0;         // printable area (millimetres)
  int bitsPixel = 0, planes = 0;
  double widthPoints = 0, heightPoints = 0;  // the page's exact size, as a PDF gives it
};

// A spooler call that failed where the programs expect the system's own error.
class SpoolerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The paper's size as the settings ask for it (tenths of a millimetre, portrait as listed, and
// the margins); a user size uses the printer's custom-size margins. Empty when the paper is
// not the user size and not in the list.
struct PaperChoice {
  int width = 0;
  int length = 0;
  Margins margins;
  std::string media;
};
std::optional<PaperChoice> paperFor(const PrinterCapabilities& caps, const DevMode& devMode);

// Measurements of a page at the settings' resolution, paper and orientation. A page whose paper
// cannot be found is measured as A4.
DeviceCaps deviceCapsFor(const PrinterCapabilities& caps, const DevMode& devMode);

// Brings settings within what the printer offers (DocumentProperties with an in and out
// buffer): unknown papers, bins and resolutions become the defaults', copies are kept within
// 1 .. maximum, and what the printer lacks is turned off.
void validateDevMode(const PrinterCapabilities& caps, const DevMode& defaults, DevMode& devMode);

class Spooler {
 public:
  virtual ~Spooler() = default;

  // Every printer, in a stable order. A spooler that cannot be reached gives an empty list.
  virtual std::vector<PrinterEntry> enumPrinters() = 0;
  // The default printer's name; the first printer when none is marked; empty without printers.
  virtual std::string defaultPrinterName() = 0;
  // The printer marked as the user's default (the user's own choice, else the system's); empty
  // when none is marked.
  virtual std::string markedDefaultPrinter() = 0;
  // Marks the printer as the user's default; empty drops the user's own choice. False when the
  // choice cannot be stored.
  virtual bool setDefaultPrinter(const std::string& printer) = 0;
  // The printer's own defaults, complete (dmFields says what it supports); empty when the
  // printer cannot be read.
  virtual std::optional<DevMode> defaultDevMode(const std::string& printer) = 0;
  virtual std::optional<PrinterCapabilities> capabilities(const std::string& printer) = 0;
  // The distinct ports of the system, in the order it gives them.
  virtual std::vector<std::string> enumPorts() = 0;

  // Validates and completes `devMode` in place for the printer; false when the printer cannot
  // be read.
  virtual bool documentProperties(const std::string& printer, DevMode& devMode);

  // Forgets what was read of the printers, after the system's printers changed.
  virtual void refresh() {}

  // Hands a finished PDF document to the printer with the settings. Returns the job's number
  // (above 0) or 0 when it failed.
  virtual int submitDocument(const std::string& printer, const DevMode& devMode,
                             const std::string& title, const std::string& pdfPath) = 0;
};

// The spooler of this machine (CUPS).
std::shared_ptr<Spooler> systemSpooler();

}  // namespace vy
