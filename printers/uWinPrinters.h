#pragma once
// The printer settings wrapper: the visible printers and an index into them, a private, editable
// copy of the selected printer's settings that is written back in one step, the capability
// lists of the selected printer, its page measurements and the print document.
//
// Misuse and missing capabilities raise the EQvPrinter family with fixed messages; broken
// invariants raise EQvAssertion. Nothing here catches: callers decide.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PrinterObject.h"
#include "Spooler.h"

namespace vy {

class EQvPrinter : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
#define VY_QV_PRINTER_ERROR(Name)  \
  class Name : public EQvPrinter { \
   public:                         \
    using EQvPrinter::EQvPrinter;  \
  };
VY_QV_PRINTER_ERROR(EQVPrinterRangeError)
VY_QV_PRINTER_ERROR(EQVPrinterPaperSizeError)
VY_QV_PRINTER_ERROR(EQvPrinterBinError)
VY_QV_PRINTER_ERROR(EQvPrinterNoPrinter)
VY_QV_PRINTER_ERROR(EQvPrinterNotSupported)
VY_QV_PRINTER_ERROR(EQvPrinterNoInfo)
VY_QV_PRINTER_ERROR(EQvPrinterIllegalIndex)
VY_QV_PRINTER_ERROR(EQvPrinterNoUserPaperExtent)
#undef VY_QV_PRINTER_ERROR

// A broken internal invariant; the message ends with the unit's name.
class EQvAssertion : public std::logic_error {
 public:
  explicit EQvAssertion(const std::string& message);
};

// The spooler's hidden attribute: hidden printers are left out of the visible list.
inline constexpr uint32_t PRINTER_ATTRIBUTE_HIDDEN = 0x20;

struct QvSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const QvSize&) const = default;
};

// A small set of enumeration members.
template <typename E>
class QvSet {
 public:
  QvSet() = default;
  QvSet(std::initializer_list<E> members) {
    for (E m : members) include(m);
  }
  void include(E m) { bits_ |= bit(m); }
  bool has(E m) const { return (bits_ & bit(m)) != 0; }
  bool empty() const { return bits_ == 0; }
  bool operator==(const QvSet&) const = default;

 private:
  static uint32_t bit(E m) { return 1u << static_cast<unsigned>(m); }
  uint32_t bits_ = 0;
};

enum TQvAvailInfo { qvAvPaperSize, qvAvBin, qvAvQuality, qvAvMaxCopies };
using TQvAvailInfos = QvSet<TQvAvailInfo>;

enum TQvPrintCap {
  qvPcOrientation,
  qvPcPaperSize,
  qvPcPaperlength,
  qvPcPaperWidth,
  qvPcScale,
  qvPcCopies,
  qvPcDefaultSource,
  qvPcPrintQuality,
  qvPcColor,
  qvPcDuplex,
  qvPcYResolution,
  qvPcTTOption,
  qvPcCollate,
  qvPcFormName,
  qvPcLogPixels,
  qvPcMediaType,
  qvPcDitherType
};
using TQvPrintCaps = QvSet<TQvPrintCap>;
inline constexpr uint32_t PrintCapValues[] = {
    dm::ORIENTATION, dm::PAPERSIZE,     dm::PAPERLENGTH,  dm::PAPERWIDTH, dm::SCALE,
    dm::COPIES,      dm::DEFAULTSOURCE, dm::PRINTQUALITY, dm::COLOR,      dm::DUPLEX,
    dm::YRESOLUTION, dm::TTOPTION,      dm::COLLATE,      dm::FORMNAME,   dm::LOGPIXELS,
    dm::MEDIATYPE,   dm::DITHERTYPE};

enum TQvPaperOrientation { qvOrPortrait, qvOrLandScape };
inline constexpr int16_t OrientationValues[] = {1, 2};
enum TQvDuplex { qvDupSimplex, qvDupHorizontal, qvDupVertical };
inline constexpr int16_t DuplexValues[] = {1, 3, 2};

// The selected printer's record: names and its settings as the printer object holds them.
struct TQvPrinterInfo {
  std::string Device;
  std::string Driver;
  std::string Port;
  DevMode* pDevMode = nullptr;
};

// A snapshot of the spooler's printer list.
class TQvAllPrintersInfo {
 public:
  explicit TQvAllPrintersInfo(Spooler& spooler);
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  // Index must lie in 0 .. Count() - 1.
  const std::string& GetName(uint32_t index) const { return entries_[index].name; }
  uint32_t GetAttributes(uint32_t index) const;
  const PrinterEntry& Entry(uint32_t index) const { return entries_[index]; }
  // Same count, and entry by entry the same name and attributes.
  bool Compare(const TQvAllPrintersInfo& another) const;

 private:
  std::vector<PrinterEntry> entries_;
};

class TQvPrinter {
 public:
  explicit TQvPrinter(std::shared_ptr<Spooler> spooler);
  ~TQvPrinter();
  TQvPrinter(const TQvPrinter&) = delete;
  TQvPrinter& operator=(const TQvPrinter&) = delete;

  // The process's printer object (list, selected printer, its settings, print document).
  PrinterObject& Printer();

  // A system message: WM_WININICHANGE (26) takes a new snapshot and reports a changed printer
  // or port list through OnSystemChanged. Always false.
  bool AppHook(unsigned message);
  static constexpr unsigned WM_WININICHANGE = 26;

  // Visible index of the selected printer; -1 when none.
  int GetIndex();
  // -1 selects the default printer; any other index starts from the printer's defaults.
  void SetIndex(int value);
  // The visible printers' names; the same list object every time, refilled on each call.
  const std::vector<std::string>& PrinterNames();
  // The visible printers with driver and port; empty when there is none (never raises).
  std::vector<PrinterEntry> VisiblePrinters();
  // Visible index of the printer of this name (exact); -1 when there is none.
  int IndexOfPrinter(const std::string& name);
  // Selects the visible printer of this name; false when there is none.
  bool SelectPrinter(const std::string& name);

  TQvPrinterInfo GetInfo();
  void ReleaseInfo(TQvPrinterInfo& info);
  void ApplySettings();
  void DiscardModification();
  void ForceUpdate();
  TQvAvailInfos AvailInfos();
  bool Modified() const { return FModified; }
  std::function<void()> OnSystemChanged;

  // Capability lists.
  int GetPaperSizeNumbers(int index);
  QvSize GetPaperMMSize(int index);
  int GetBinNumbers(int index);
  QvSize GetQualities(int index);
  bool HasPaperSizeNumber(int sizeNumber);
  bool HasBinNumber(int binNumber);

  // The document's drawing context (see PrinterObject::handle) and state.
  cairo_t* Handle();
  bool Printing();

  int GetPaperSizeNumber();
  void SetPaperSizeNumber(int value);
  const std::vector<std::string>& GetPaperSizeNames();
  int GetPaperSizeIndex();
  void SetPaperSizeIndex(int value);
  int GetNumPaperSizes();
  QvSize GetPageExtent();
  QvSize GetMMPageExtent();
  QvSize GetDPI();
  QvSize GetPaperExtent();
  QvSize GetMMPaperExtent();
  QvSize GetUserPaperExtent();
  void SetUserPaperExtent(QvSize value);
  QvSize GetOffset();
  int GetBinNumber();
  void SetBinNumber(int value);
  const std::vector<std::string>& GetBinNames();
  int GetBinIndex();
  void SetBinIndex(int value);
  int GetNumBins();
  QvSize GetQuality();
  void SetQuality(QvSize value);
  int GetNumQualities();
  TQvPrintCaps GetPrintCaps();
  const std::vector<std::string>& GetPortNames();
  std::string GetPort();
  void SetPort(const std::string& value);
  TQvPaperOrientation GetOrientation();
  void SetOrientation(TQvPaperOrientation value);
  uint16_t GetMaxCopies();
  uint16_t GetCopies();
  void SetCopies(uint16_t value);
  bool GetCollate();
  void SetCollate(bool value);
  bool GetColor();
  void SetColor(bool value);
  TQvDuplex GetDuplex();
  void SetDuplex(TQvDuplex value);
  uint16_t GetScale();
  void SetScale(uint16_t value);
  int GetColorBitCount();

  void BeginDoc(const std::string& title);
  void Newpage();
  void EndDoc();
  void Abort();

 private:
  void SetInfo(TQvPrinterInfo info);
  DevMode& Settings();
  void GetSettings();
  void Update();
  void CheckNoPrinter();
  void CheckSupport(TQvPrintCap cap, const char* message);
  void CheckInfo(TQvAvailInfo info, const char* message);
  void ReadPapers(const PrinterCapabilities* caps);
  void ReadBins(const PrinterCapabilities* caps);
  void ReadResolutions(const PrinterCapabilities* caps);
  void ReadMaxCopies(const PrinterCapabilities* caps);
  DeviceCaps DeviceMeasures();
  void SetModified() { FModified = true; }

  std::shared_ptr<Spooler> spooler_;
  std::unique_ptr<PrinterObject> printer_;
  std::unique_ptr<TQvAllPrintersInfo> AllInfo;
  std::vector<int> FPaperNumbers;
  std::vector<std::string> FPaperNames;
  std::vector<QvSize> FPaperMMSizes;
  std::vector<int> FBinNumbers;
  std::vector<std::string> FBinNames;
  std::vector<QvSize> FResolutions;
  std::vector<std::string> FPrinterNames;
  std::vector<std::string> FPortNames;
  int FMaxCopies = 0;
  int FIndex = -1;
  TQvAvailInfos FAvailInfos;
  bool FModified = false;
  std::unique_ptr<DevMode> pSettings;
  std::string PortName;
};

// The process-wide wrapper on the system's spooler, made on first use.
TQvPrinter& QvPrinter();

}  // namespace vy
