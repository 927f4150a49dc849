/*
 * Wraps the spooler's printer list and one printer object, showing callers indexes that count
 * visible printers only. Settings are edited in a private copy: Settings() loads it on first use,
 * setters change it and mark it modified, and ApplySettings hands it to the printer object through
 * SetInfo. Update refills the cached papers, bins, resolutions and copy limit when the selected
 * index differs from FIndex. Selecting a different printer, or a change in the system's printer
 * list, drops the private copy, so callers select first, then set, then apply.
 */
#include "uWinPrinters.h"

#include <algorithm>

#include "Codepage.h"
#include "uLog.h"
#include "uTypeConv.h"

namespace vy {

namespace {

// The two name limits count characters, through firstUtf8Chars, while kPortChars cuts bytes,
// through substr.
constexpr size_t kPaperNameChars = 64;
constexpr size_t kBinNameChars = 24;
constexpr size_t kPortChars = 511;

}  // namespace

EQvAssertion::EQvAssertion(const std::string& message)
    : std::logic_error(message + " (uWinPrinters)") {}

// ---------------------------------------------------------------------------------------------
// TQvAllPrintersInfo

TQvAllPrintersInfo::TQvAllPrintersInfo(Spooler& spooler) : entries_(spooler.enumPrinters()) {}

// Only the hidden flag is reported. The index is not checked, so callers must stay below Count().
uint32_t TQvAllPrintersInfo::GetAttributes(uint32_t index) const {
  return entries_[index].hidden ? PRINTER_ATTRIBUTE_HIDDEN : 0;
}

// The comparison goes position by position over names and hidden flags: a reordered list counts as
// changed, while a new driver or port on the same printer does not.
bool TQvAllPrintersInfo::Compare(const TQvAllPrintersInfo& another) const {
  if (Count() != another.Count()) return false;
  for (uint32_t i = 0; i < Count(); ++i) {
    if (GetName(i) != another.GetName(i) || GetAttributes(i) != another.GetAttributes(i))
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Life, snapshot, index

TQvPrinter::TQvPrinter(std::shared_ptr<Spooler> spooler)
    : spooler_(std::move(spooler)), AllInfo(std::make_unique<TQvAllPrintersInfo>(*spooler_)) {}

TQvPrinter::~TQvPrinter() = default;

// The printer object is made on first use, and made again after AppHook has dropped it, so callers
// should go through this method and not hold the reference across a system change.
PrinterObject& TQvPrinter::Printer() {
  if (!printer_) printer_ = std::make_unique<PrinterObject>(spooler_);
  return *printer_;
}

// Handles a change of system settings. The spooler is refreshed before the new snapshot is taken,
// since the snapshot is read from it. The result is false in every case, so it does not tell
// whether anything changed; OnSystemChanged does.
bool TQvPrinter::AppHook(unsigned message) {
  if (message != WM_WININICHANGE) return false;
  spooler_->refresh();
  auto fresh = std::make_unique<TQvAllPrintersInfo>(*spooler_);
  if (!fresh->Compare(*AllInfo)) {
    // The printer object goes together with the old snapshot, because its index refers to the old
    // list. The callback comes last, so a listener already sees the new list and no leftover
    // settings.
    printer_.reset();
    AllInfo = std::move(fresh);
    FIndex = -1;
    DiscardModification();
    if (OnSystemChanged) OnSystemChanged();
  } else {
    // GetPortNames rewrites FPortNames in place, so the old names have to be copied before the
    // call to have something to compare with.
    std::vector<std::string> old = FPortNames;
    GetPortNames();
    bool changed = old.size() != FPortNames.size();
    if (!changed && !old.empty()) changed = old != FPortNames;
    if (changed && OnSystemChanged) OnSystemChanged();
  }
  return false;
}

// A list holding only hidden printers counts as having no printer.
void TQvPrinter::CheckNoPrinter() {
  for (uint32_t i = 0; i < AllInfo->Count(); ++i)
    if ((AllInfo->GetAttributes(i) & PRINTER_ATTRIBUTE_HIDDEN) == 0) return;
  FIndex = -1;
  throw EQvPrinterNoPrinter("CheckNoPrinter: No Printer");
}

// The capabilities come from the private copy, so this check also loads that copy when there is
// none yet, and raises EQvAssertion when the printer has no settings.
void TQvPrinter::CheckSupport(TQvPrintCap cap, const char* message) {
  if (!GetPrintCaps().has(cap)) throw EQvPrinterNotSupported(message);
}

// Update runs first so that the flags belong to the printer selected now, not to the one selected
// before.
void TQvPrinter::CheckInfo(TQvAvailInfo info, const char* message) {
  Update();
  if (!FAvailInfos.has(info)) throw EQvPrinterNoInfo(message);
}

// Translates the printer object's selection into a position among visible printers by looking its
// name up in the snapshot and subtracting the hidden entries before it. With A, hidden B and C,
// selecting C gives 2 - 1 = 1. No selection gives -1.
int TQvPrinter::GetIndex() {
  CheckNoPrinter();
  int spoolerIndex = Printer().printerIndex();
  if (spoolerIndex == -1) return -1;
  // A hidden printer has no position among the visible ones, so it is refused here instead of
  // yielding the index of a neighbour.
  if (spoolerIndex >= 0 && static_cast<uint32_t>(spoolerIndex) < AllInfo->Count() &&
      (AllInfo->GetAttributes(spoolerIndex) & PRINTER_ATTRIBUTE_HIDDEN) != 0)
    throw EQvPrinterIllegalIndex("GetIndex: Printers.PrinterIndex is Illegal");
  TQvPrinterInfo info = GetInfo();
  int found = -1, hiddenBefore = 0;
  for (uint32_t i = 0; i < AllInfo->Count(); ++i) {
    if (AllInfo->GetName(i) == info.Device) {
      found = static_cast<int>(i);
      break;
    }
    if (AllInfo->GetAttributes(i) & PRINTER_ATTRIBUTE_HIDDEN) ++hiddenBefore;
  }
  // Releasing only clears the record's pointer; the settings stay with the printer object.
  ReleaseInfo(info);
  if (found < 0) throw EQvAssertion("GetIndex: the selected printer is not in the printer list");
  return found - hiddenBefore;
}

// Selects by position among visible printers; -1 clears the selection. Choosing the position
// already selected returns early and keeps unapplied changes, while any other choice discards
// them.
void TQvPrinter::SetIndex(int value) {
  CheckNoPrinter();
  if (value < -1) throw EQVPrinterRangeError("SetIndex: Index is out of Range");
  if (GetIndex() == value) return;
  int spoolerIndex = -1;
  if (value >= 0) {
    int visible = -1;
    // Turns the visible position back into a snapshot index: with A, hidden B and C, the value 1
    // is reached at i = 2, which is what setPrinterIndex receives.
    for (uint32_t i = 0; i < AllInfo->Count(); ++i) {
      if (AllInfo->GetAttributes(i) & PRINTER_ATTRIBUTE_HIDDEN) continue;
      if (++visible == value) {
        spoolerIndex = static_cast<int>(i);
        break;
      }
    }
    if (spoolerIndex < 0) throw EQVPrinterRangeError("SetIndex: Index is out of Range");
  }
  Printer().setPrinterIndex(spoolerIndex);
  // Resetting FIndex makes Update read the lists again. The private copy is dropped after that,
  // because Update uses or loads one through GetPrintCaps, and it may still hold the previous
  // printer's settings.
  FIndex = -1;
  Update();
  DiscardModification();
}

// Returns a member that each call rebuilds, so a caller who needs the names for longer must copy
// them. Raises when no printer is visible.
const std::vector<std::string>& TQvPrinter::PrinterNames() {
  CheckNoPrinter();
  FPrinterNames.clear();
  for (uint32_t i = 0; i < AllInfo->Count(); ++i)
    if ((AllInfo->GetAttributes(i) & PRINTER_ATTRIBUTE_HIDDEN) == 0)
      FPrinterNames.push_back(AllInfo->GetName(i));
  return FPrinterNames;
}

// Unlike PrinterNames, this returns an empty list when no printer is visible, so IndexOfPrinter
// and SelectPrinter can answer "not found" without an exception.
std::vector<PrinterEntry> TQvPrinter::VisiblePrinters() {
  std::vector<PrinterEntry> out;
  for (uint32_t i = 0; i < AllInfo->Count(); ++i)
    if ((AllInfo->GetAttributes(i) & PRINTER_ATTRIBUTE_HIDDEN) == 0)
      out.push_back(AllInfo->Entry(i));
  return out;
}

int TQvPrinter::IndexOfPrinter(const std::string& name) {
  auto printers = VisiblePrinters();
  for (size_t i = 0; i < printers.size(); ++i)
    if (printers[i].name == name) return static_cast<int>(i);
  return -1;
}

// An unknown name leaves the selection as it was. Exceptions from SetIndex still pass through to
// the caller.
bool TQvPrinter::SelectPrinter(const std::string& name) {
  int index = IndexOfPrinter(name);
  if (index < 0) return false;
  SetIndex(index);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The printer record and the private copy

TQvPrinterInfo TQvPrinter::GetInfo() {
  // The record's pDevMode points into the printer object's settings; it is not a copy.
  // ApplySettings relies on this and writes through it.
  PrinterObject::Current current = Printer().getPrinter();
  return {current.device, current.driver, current.port, current.devMode};
}

void TQvPrinter::ReleaseInfo(TQvPrinterInfo& info) { info.pDevMode = nullptr; }

void TQvPrinter::SetInfo(TQvPrinterInfo info) {
  // The spooler works on a local copy, and that copy, with whatever documentProperties made of it,
  // goes to the printer object. The exception is raised only afterwards, and also when the record
  // carries no settings at all.
  DevMode devMode = info.pDevMode ? *info.pDevMode : DevMode{};
  bool valid = info.pDevMode && spooler_->documentProperties(info.Device, devMode);
  // The printer object takes the record whether or not the spooler accepted the settings.
  Printer().setPrinter(info.Device, info.Driver, info.Port,
                       info.pDevMode ? std::optional<DevMode>(devMode) : std::nullopt);
  if (!valid) throw EQvAssertion("SetInfo: DocumentProperties failed");
}

// Loads the private copy and PortName together, so the port always belongs to the same printer as
// the settings. The old copy is dropped first: if loading fails, none is left behind.
void TQvPrinter::GetSettings() {
  pSettings.reset();
  TQvPrinterInfo info = GetInfo();
  if (!info.pDevMode) throw EQvAssertion("GetSettings: no printer settings");
  pSettings = std::make_unique<DevMode>(*info.pDevMode);
  PortName = info.Port;
  ReleaseInfo(info);
}

// The returned reference is valid only until the copy is dropped, by DiscardModification or by a
// new GetSettings.
DevMode& TQvPrinter::Settings() {
  if (!pSettings) GetSettings();
  return *pSettings;
}

// Writes the private copy and port back to the printer object; without a modification it does
// nothing.
void TQvPrinter::ApplySettings() {
  if (!FModified) return;
  if (!pSettings) throw EQvAssertion("ApplySettings; No Setteing Info");
  TQvPrinterInfo info = GetInfo();
  if (!info.pDevMode) throw EQvAssertion("ApplySettings; Devmode Size Should be greater than 0");
  // The copy goes into the record before DiscardModification deletes it, and clearing FIndex makes
  // the next Update read the lists again. Should a step here throw, the record is still handed
  // over before the exception goes on. By the time SetInfo runs, the modification is already
  // discarded, so a rejected SetInfo leaves nothing to apply again.
  try {
    *info.pDevMode = *pSettings;
    info.Port = PortName.substr(0, kPortChars);
    DiscardModification();
    FIndex = -1;
  } catch (...) {
    SetInfo(info);
    throw;
  }
  SetInfo(info);
}

// PortName keeps its text, but GetPort and SetPort go through Settings(), which reloads it before
// use.
void TQvPrinter::DiscardModification() {
  pSettings.reset();
  FModified = false;
}

// Clearing FIndex gets Update past its early return, so the selected printer's lists are read
// again even though the index is the same.
void TQvPrinter::ForceUpdate() {
  DiscardModification();
  FIndex = -1;
  Update();
}

TQvAvailInfos TQvPrinter::AvailInfos() {
  Update();
  return FAvailInfos;
}

// ---------------------------------------------------------------------------------------------
// Capability lists

void TQvPrinter::Update() {
  int index = Printer().printerIndex();
  // The lists are cached per index. Code that changes the printer behind the same index must set
  // FIndex to -1, or the old lists stay in use.
  if (index == FIndex) return;
  FIndex = index;
  // The result is not needed here; the call loads the private copy and raises when the printer has
  // no settings.
  GetPrintCaps();
  // The flags start empty and each reader sets its own only when it found data. An empty device
  // name or unreadable capabilities pass null to the readers, which then clear their lists.
  FAvailInfos = {};
  TQvPrinterInfo info = GetInfo();
  auto caps = info.Device.empty() ? std::nullopt : spooler_->capabilities(info.Device);
  ReleaseInfo(info);
  const PrinterCapabilities* c = caps ? &*caps : nullptr;
  ReadPapers(c);
  ReadBins(c);
  ReadResolutions(c);
  ReadMaxCopies(c);
}

void TQvPrinter::ReadPapers(const PrinterCapabilities* caps) {
  // A list that cannot be read leaves nothing of the last printer's behind.
  FPaperNumbers.clear();
  FPaperNames.clear();
  FPaperMMSizes.clear();
  if (!caps || caps->papers.empty()) return;
  FAvailInfos.include(qvAvPaperSize);
  // The three lists grow in step, so one index names the same paper in each of them. Numbers are
  // kept unsigned, the form in which GetPaperSizeNumber returns the current setting.
  for (const PaperInfo& paper : caps->papers) {
    FPaperNumbers.push_back(static_cast<uint16_t>(paper.number));
    FPaperNames.push_back(std::string(firstUtf8Chars(paper.name, kPaperNameChars)));
    FPaperMMSizes.push_back({paper.width, paper.length});
  }
}

// Works as ReadPapers does: numbers and names share their positions, and a missing or empty list
// leaves qvAvBin unset, so CheckInfo raises.
void TQvPrinter::ReadBins(const PrinterCapabilities* caps) {
  FBinNumbers.clear();
  FBinNames.clear();
  if (!caps || caps->bins.empty()) return;
  FAvailInfos.include(qvAvBin);
  for (const BinInfo& bin : caps->bins) {
    FBinNumbers.push_back(static_cast<uint16_t>(bin.number));
    FBinNames.push_back(std::string(firstUtf8Chars(bin.name, kBinNameChars)));
  }
}

void TQvPrinter::ReadResolutions(const PrinterCapabilities* caps) {
  FResolutions.clear();
  if (!caps || caps->resolutions.empty()) return;
  FAvailInfos.include(qvAvQuality);
  for (const Resolution& r : caps->resolutions) FResolutions.push_back({r.x, r.y});
}

// A limit of zero or less is taken as unknown: the flag stays unset and GetMaxCopies raises
// instead of returning 0.
void TQvPrinter::ReadMaxCopies(const PrinterCapabilities* caps) {
  FMaxCopies = 0;
  if (!caps || caps->maxCopies <= 0) return;
  FAvailInfos.include(qvAvMaxCopies);
  FMaxCopies = caps->maxCopies;
}

// A capability is present when its bit is set in the private copy's dmFields. Setters that change
// dmFields therefore change the capabilities too. The loop ends at qvPcDitherType, so a capability
// numbered higher would not be tested.
TQvPrintCaps TQvPrinter::GetPrintCaps() {
  TQvPrintCaps caps;
  uint32_t fields = Settings().dmFields;
  for (int i = 0; i <= qvPcDitherType; ++i)
    if (fields & PrintCapValues[i]) caps.include(static_cast<TQvPrintCap>(i));
  return caps;
}

// The checks run from general to specific, each with its own exception: a visible printer, support
// for the setting, a readable list, then the index. The other list getters keep the same order.
int TQvPrinter::GetPaperSizeNumbers(int index) {
  CheckNoPrinter();
  CheckSupport(qvPcPaperSize, "GetPaperSizeNumber: PaperSize is not Supported");
  CheckInfo(qvAvPaperSize, "GetNumPaperSizeNumbers: No Papersize Info Available");
  if (index < 0 || index >= static_cast<int>(FPaperNumbers.size()))
    throw EQVPrinterRangeError("GetPaperNumbers: Index is our of range");
  return FPaperNumbers[index];
}

QvSize TQvPrinter::GetPaperMMSize(int index) {
  CheckNoPrinter();
  CheckSupport(qvPcPaperSize, "Printer.GetPaperMMSize: PaperMMSize is not Supported");
  // Only Update runs here, not CheckInfo, so a missing paper list shows up as a range error rather
  // than as EQvPrinterNoInfo.
  Update();
  // Callers check the list first; a bad index is refused rather than read past the list.
  if (index < 0 || index >= static_cast<int>(FPaperMMSizes.size()))
    throw EQVPrinterRangeError("GetPaperMMSize: Index is out of range");
  return FPaperMMSizes[index];
}

int TQvPrinter::GetBinNumbers(int index) {
  CheckNoPrinter();
  CheckSupport(qvPcDefaultSource, "GetBunNumbers: Bin is not Supported");
  CheckInfo(qvAvBin, "GetBinNumbers: No Bin Info Available");
  if (index < 0 || index >= static_cast<int>(FBinNumbers.size()))
    throw EQVPrinterRangeError("GetBunNumbers: Index is our of range");
  return FBinNumbers[index];
}

QvSize TQvPrinter::GetQualities(int index) {
  CheckNoPrinter();
  CheckSupport(qvPcPrintQuality, "GetQualities: PrintQuality is not Supported");
  CheckInfo(qvAvQuality, "GetQualities: No Quality Info Available");
  if (index < 0 || index >= static_cast<int>(FResolutions.size()))
    throw EQVPrinterRangeError("GetQualities: Index is our of range");
  return FResolutions[index];
}

// The listed numbers lie between 0 and 65535, so a negative number is never found; 40000 has to be
// passed as 40000, not as its signed 16-bit form.
bool TQvPrinter::HasPaperSizeNumber(int sizeNumber) {
  CheckNoPrinter();
  CheckSupport(qvPcPaperSize, "HasPaperNumber: PaperSize is not Supported");
  CheckInfo(qvAvPaperSize, "HasPapserSizeNumber: No PaperSize Info Available");
  return std::find(FPaperNumbers.begin(), FPaperNumbers.end(), sizeNumber) != FPaperNumbers.end();
}

bool TQvPrinter::HasBinNumber(int binNumber) {
  CheckNoPrinter();
  CheckSupport(qvPcDefaultSource, "SetBin: Bin is not Supported");
  CheckInfo(qvAvBin, "HasBinNumber: No Bin Info Available");
  return std::find(FBinNumbers.begin(), FBinNumbers.end(), binNumber) != FBinNumbers.end();
}

int TQvPrinter::GetNumPaperSizes() {
  CheckNoPrinter();
  CheckSupport(qvPcPaperSize, "GetNumPaperSize: PaperSize is not Supported");
  CheckInfo(qvAvPaperSize, "GetNumPaperSizes: No Papersize Info Available");
  return static_cast<int>(FPaperNumbers.size());
}

// The reference is to a member that is refilled when another printer's lists are read; copy the
// names to keep them.
const std::vector<std::string>& TQvPrinter::GetPaperSizeNames() {
  CheckNoPrinter();
  CheckSupport(qvPcPaperSize, "GetPaperSizeNames: PaperSize is not Supported");
  CheckInfo(qvAvPaperSize, "E59202: GetPaperSizeNames: No Papersize Info Available");
  return FPaperNames;
}

int TQvPrinter::GetNumBins() {
  CheckNoPrinter();
  CheckSupport(qvPcDefaultSource, "GetNumBins: Bin is not Supported");
  CheckInfo(qvAvBin, "GetNumBins: No Bin Info Available");
  return static_cast<int>(FBinNumbers.size());
}

const std::vector<std::string>& TQvPrinter::GetBinNames() {
  CheckNoPrinter();
  CheckSupport(qvPcDefaultSource, "GetBinNames: Bin is not Supported");
  CheckInfo(qvAvBin, "GetBinNames: No Bin Info Available");
  return FBinNames;
}

int TQvPrinter::GetNumQualities() {
  CheckNoPrinter();
  CheckSupport(qvPcPrintQuality, "GetNumQualities: PrintQuality is not Supported");
  CheckInfo(qvAvQuality, "GetNumQualities: No Quality Info Available");
  return static_cast<int>(FResolutions.size());
}

uint16_t TQvPrinter::GetMaxCopies() {
  CheckNoPrinter();
  CheckSupport(qvPcCopies, "GetMaxCopies: Copies is not Supported");
  CheckInfo(qvAvMaxCopies, "GetMaxCopies: No MaxCopies Info Available");
  return static_cast<uint16_t>(FMaxCopies);
}

// ---------------------------------------------------------------------------------------------
// Settings in the private copy

int TQvPrinter::GetPaperSizeNumber() {
  CheckNoPrinter();
  CheckSupport(qvPcPaperSize, "GetPaperSizeNumber: PaperSize is not Supported");
  // The field is signed, so it is widened through uint16_t: a stored -25536 reads as 40000 and
  // matches the entries of FPaperNumbers.
  return static_cast<uint16_t>(Settings().dmPaperSize);
}

void TQvPrinter::SetPaperSizeNumber(int value) {
  CheckNoPrinter();
  CheckSupport(qvPcPaperSize, "Error:65178934589:SetPaperSizeNumber: PaperSize is not Supported");
  Update();
  DevMode& d = Settings();
  // Narrowing before the comparison lets 40000 equal a stored -25536, so setting the current
  // number again does not mark the copy modified.
  int16_t stored = static_cast<int16_t>(value);
  if (d.dmPaperSize == stored) return;
  d.dmPaperSize = stored;
  // A listed size must not keep the length and width of an earlier user size in force. Once these
  // bits are cleared, GetUserPaperExtent refuses to answer.
  if (value != dm::PAPER_USER) d.dmFields &= ~(dm::PAPERLENGTH | dm::PAPERWIDTH);
  SetModified();
}

// The first entry with the current number wins. A number the driver does not list raises, which is
// the case for a user size missing from the list.
int TQvPrinter::GetPaperSizeIndex() {
  CheckNoPrinter();
  CheckSupport(qvPcPaperSize, "GetPaperSizeIndex: PaperSize is not Supported");
  CheckInfo(qvAvPaperSize, "GetPaperSizeIndex: No Papersize Info Available");
  int number = static_cast<uint16_t>(Settings().dmPaperSize);
  for (size_t i = 0; i < FPaperNumbers.size(); ++i)
    if (FPaperNumbers[i] == number) return static_cast<int>(i);
  throw EQVPrinterPaperSizeError("GetPaperSizeIndex: Cannot Get Paper Index");
}

void TQvPrinter::SetPaperSizeIndex(int value) {
  CheckNoPrinter();
  CheckSupport(qvPcPaperSize, "SetPaperSizeIndex: PaperSize is not Supported");
  CheckInfo(qvAvPaperSize, "SetPaperSizeIndex: No Papersize Info Available");
  if (value < 0 || value >= static_cast<int>(FPaperNumbers.size()))
    throw EQVPrinterPaperSizeError("SetPaperSizeIndex: No such PaperSize Index");
  // The index is only a way to the number, so two entries with the same number select the same
  // paper.
  SetPaperSizeNumber(FPaperNumbers[value]);
}

// Needs the size, length and width bits together with the user size number. SetUserPaperExtent
// leaves the copy in that state; choosing a listed size ends it.
QvSize TQvPrinter::GetUserPaperExtent() {
  CheckNoPrinter();
  TQvPrintCaps caps = GetPrintCaps();
  if (!caps.has(qvPcPaperSize) || !caps.has(qvPcPaperlength) || !caps.has(qvPcPaperWidth) ||
      GetPaperSizeNumber() != dm::PAPER_USER)
    throw EQvPrinterNoUserPaperExtent("GetUserpaperExtent: Cannot Get User paper Extent");
  return {Settings().dmPaperWidth, Settings().dmPaperLength};
}

// Negative sizes become 0. Setting the length and width bits puts the two measurements in force,
// and the copy is marked modified even when the values are the same as before.
void TQvPrinter::SetUserPaperExtent(QvSize value) {
  CheckNoPrinter();
  CheckSupport(qvPcPaperSize, "SetpaperExtent: PaperSize is not Supported");
  Update();
  DevMode& d = Settings();
  d.dmPaperSize = dm::PAPER_USER;
  // The fields hold 16 bits: a larger size is cut to the largest, never wrapped negative.
  d.dmPaperWidth = static_cast<int16_t>(std::clamp(value.cx, 0, 32767));
  d.dmPaperLength = static_cast<int16_t>(std::clamp(value.cy, 0, 32767));
  d.dmFields |= dm::PAPERLENGTH | dm::PAPERWIDTH;
  SetModified();
}

int TQvPrinter::GetBinNumber() {
  CheckNoPrinter();
  CheckSupport(qvPcDefaultSource, "GetBinNumber: Bin is not Supported");
  return static_cast<uint16_t>(Settings().dmDefaultSource);
}

void TQvPrinter::SetBinNumber(int value) {
  CheckNoPrinter();
  CheckSupport(qvPcDefaultSource, "SetBinNumber: Bin is not Supported");
  Update();
  DevMode& d = Settings();
  // As with paper numbers, the value is narrowed before it is compared, so an unchanged bin does
  // not mark the copy modified.
  int16_t stored = static_cast<int16_t>(value);
  if (d.dmDefaultSource == stored) return;
  d.dmDefaultSource = stored;
  SetModified();
}

int TQvPrinter::GetBinIndex() {
  CheckNoPrinter();
  CheckSupport(qvPcDefaultSource, "GetBinIndex: Bin is not Supported");
  CheckInfo(qvAvBin, "GetBinIndex: No Bin Info Available");
  int number = static_cast<uint16_t>(Settings().dmDefaultSource);
  // The last entry: drivers that list one bin number twice give the later one.
  for (size_t i = FBinNumbers.size(); i-- > 0;)
    if (FBinNumbers[i] == number) return static_cast<int>(i);
  // Reached when the current bin number is not in the driver's list, for example after
  // SetBinNumber, which does not check its value against that list.
  throw EQvPrinterBinError("GetBinIndex: Cannot Get Bin Index");
}

void TQvPrinter::SetBinIndex(int value) {
  CheckNoPrinter();
  CheckSupport(qvPcDefaultSource, "SetBinIndex: Bin is not Supported");
  CheckInfo(qvAvBin, "SetBinIndex: No Bin Info Available");
  if (value < 0 || value >= static_cast<int>(FBinNumbers.size()))
    throw EQvPrinterBinError("SetBinIndex: No such Bin Index");
  SetBinNumber(FBinNumbers[value]);
}

// A positive cx is a resolution in dpi; by the Windows convention a negative one is a quality
// level without a vertical value. So 600 with a vertical 1200 in force gives {600, 1200}, and -4
// gives {-4, 0}.
QvSize TQvPrinter::GetQuality() {
  CheckNoPrinter();
  CheckSupport(qvPcPrintQuality, "GetQuality: PrintQuality is not Supported");
  const DevMode& d = Settings();
  QvSize q{d.dmPrintQuality, 0};
  if (q.cx > 0 && (d.dmFields & dm::YRESOLUTION)) q.cy = d.dmYResolution;
  return q;
}

void TQvPrinter::SetQuality(QvSize value) {
  CheckNoPrinter();
  CheckSupport(qvPcPrintQuality, "SetQuality: PrintQuality is not Supported");
  DevMode& d = Settings();
  d.dmPrintQuality = static_cast<int16_t>(value.cx);
  // A quality level has no vertical resolution, so the field and its bit are both cleared;
  // otherwise an old value would stay in force beside the level.
  if (value.cx <= 0) {
    d.dmYResolution = 0;
    d.dmFields &= ~dm::YRESOLUTION;
  } else {
    d.dmYResolution = static_cast<int16_t>(value.cy);
    d.dmFields |= dm::YRESOLUTION;
  }
  SetModified();
}

// Rebuilds the member list on each call. Ports that differ only in case count as one, and the
// first spelling is kept: "LPT1:" followed by "lpt1:" leaves "LPT1:".
const std::vector<std::string>& TQvPrinter::GetPortNames() {
  FPortNames.clear();
  for (const std::string& port : spooler_->enumPorts()) {
    bool known = std::any_of(FPortNames.begin(), FPortNames.end(),
                             [&](const std::string& p) { return equalsIgnoreCase(p, port); });
    if (!known) FPortNames.push_back(port);
  }
  return FPortNames;
}

std::string TQvPrinter::GetPort() {
  // Called for its effect: loading the private copy also loads PortName.
  Settings();
  return PortName;
}

void TQvPrinter::SetPort(const std::string& value) {
  // The copy must be loaded before the new port is stored, because a later load would overwrite
  // PortName with the printer's own port.
  Settings();
  if (value == PortName) return;
  PortName = value;
  SetModified();
}

TQvPaperOrientation TQvPrinter::GetOrientation() {
  CheckNoPrinter();
  CheckSupport(qvPcOrientation, "GetOrientation: Orientation is not Supported");
  // Every stored value other than 1 reads as landscape.
  return Settings().dmOrientation == 1 ? qvOrPortrait : qvOrLandScape;
}

void TQvPrinter::SetOrientation(TQvPaperOrientation value) {
  CheckNoPrinter();
  CheckSupport(qvPcOrientation, "SetOrientation: Orientation is not Supported");
  DevMode& d = Settings();
  if (d.dmOrientation == OrientationValues[value]) return;
  d.dmOrientation = OrientationValues[value];
  SetModified();
}

uint16_t TQvPrinter::GetCopies() {
  CheckNoPrinter();
  CheckSupport(qvPcCopies, "GetCopies: Copies not Supported");
  return static_cast<uint16_t>(Settings().dmCopies);
}

void TQvPrinter::SetCopies(uint16_t value) {
  CheckNoPrinter();
  CheckSupport(qvPcCopies, "SetCopies: Copies not Supported");
  // Zero copies is refused before the settings are touched.
  if (value == 0) throw EQVPrinterRangeError("SetCopies: Too Small Copies");
  DevMode& d = Settings();
  int16_t stored = static_cast<int16_t>(value);
  if (d.dmCopies == stored) return;
  d.dmCopies = stored;
  SetModified();
}

bool TQvPrinter::GetCollate() {
  CheckNoPrinter();
  CheckSupport(qvPcCollate, "GetCollate: Collate is not Supported");
  return Settings().dmCollate == 1;
}

// Only a stored 0 or 1 is switched; with any other stored value the call changes nothing and
// leaves the copy unmarked.
void TQvPrinter::SetCollate(bool value) {
  CheckNoPrinter();
  CheckSupport(qvPcCollate, "SetCollate: Collate is not Supported");
  DevMode& d = Settings();
  if (value && d.dmCollate == 0) {
    d.dmCollate = 1;
    SetModified();
  } else if (!value && d.dmCollate == 1) {
    d.dmCollate = 0;
    SetModified();
  }
}

bool TQvPrinter::GetColor() {
  CheckNoPrinter();
  CheckSupport(qvPcColor, "GetColor: Color is not Supported");
  return Settings().dmColor == dm::COLOR_COLOR;
}

void TQvPrinter::SetColor(bool value) {
  CheckNoPrinter();
  CheckSupport(qvPcColor, "SetColor: Color is not Supported");
  DevMode& d = Settings();
  // Switches only between the two known values, as SetCollate does, so an unknown stored colour
  // value is left alone.
  if (value && d.dmColor == dm::COLOR_MONOCHROME) {
    d.dmColor = dm::COLOR_COLOR;
    SetModified();
  } else if (!value && d.dmColor == dm::COLOR_COLOR) {
    d.dmColor = dm::COLOR_MONOCHROME;
    SetModified();
  }
}

TQvDuplex TQvPrinter::GetDuplex() {
  CheckNoPrinter();
  CheckSupport(qvPcDuplex, "GetDuplex: Duplex is not Supported");
  int16_t v = Settings().dmDuplex;
  // 1 is simplex and 3 horizontal; whatever else is stored reads as vertical.
  return v == 1 ? qvDupSimplex : v == 3 ? qvDupHorizontal : qvDupVertical;
}

void TQvPrinter::SetDuplex(TQvDuplex value) {
  CheckNoPrinter();
  CheckSupport(qvPcDuplex, "SetDuplex: Duplex is not Supported");
  DevMode& d = Settings();
  if (d.dmDuplex == DuplexValues[value]) return;
  d.dmDuplex = DuplexValues[value];
  SetModified();
}

uint16_t TQvPrinter::GetScale() {
  CheckNoPrinter();
  // Without scale support the answer is 100 instead of an exception, so GetMMPaperExtent can
  // multiply by it for any printer.
  if (!GetPrintCaps().has(qvPcScale)) return 100;
  return static_cast<uint16_t>(Settings().dmScale);
}

void TQvPrinter::SetScale(uint16_t value) {
  CheckNoPrinter();
  CheckSupport(qvPcScale, "SetScale: Scale is not Supported");
  DevMode& d = Settings();
  int16_t stored = static_cast<int16_t>(value);
  if (d.dmScale == stored) return;
  d.dmScale = stored;
  SetModified();
}

// ---------------------------------------------------------------------------------------------
// Measurements of the printer object's page

DeviceCaps TQvPrinter::DeviceMeasures() { return Printer().deviceCaps(); }

// The measurements come from the printer object, so changes still waiting in the private copy do
// not show here before ApplySettings.
QvSize TQvPrinter::GetPageExtent() {
  CheckNoPrinter();
  DeviceCaps dc = DeviceMeasures();
  return {dc.horzRes, dc.vertRes};
}

QvSize TQvPrinter::GetMMPageExtent() {
  CheckNoPrinter();
  DeviceCaps dc = DeviceMeasures();
  // Whole millimetres become tenths: 210 gives 2100.
  return {dc.horzSizeMM * 10, dc.vertSizeMM * 10};
}

QvSize TQvPrinter::GetDPI() {
  CheckNoPrinter();
  DeviceCaps dc = DeviceMeasures();
  return {dc.dpiX, dc.dpiY};
}

QvSize TQvPrinter::GetPaperExtent() {
  CheckNoPrinter();
  DeviceCaps dc = DeviceMeasures();
  return {dc.physicalWidth, dc.physicalHeight};
}

QvSize TQvPrinter::GetMMPaperExtent() {
  CheckNoPrinter();
  DeviceCaps dc = DeviceMeasures();
  // The scale is read from the private copy, unlike the page measurements. At 600 dpi and a scale
  // of 50, 4960 pixels give 1049 tenths of a millimetre.
  int64_t scale = GetScale();
  // 64 bits: a large page at a high resolution overflows 32-bit products.
  auto convert = [&](int pixels, int dpi) -> int {
    // A printer that reports no resolution yields 0 instead of a division by zero.
    if (dpi <= 0) return 0;
    int64_t value = static_cast<int64_t>(pixels) * 254 * scale / dpi / 100;
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  };
  return {convert(dc.physicalWidth, dc.dpiX), convert(dc.physicalHeight, dc.dpiY)};
}

QvSize TQvPrinter::GetOffset() {
  CheckNoPrinter();
  DeviceCaps dc = DeviceMeasures();
  return {dc.offsetX, dc.offsetY};
}

int TQvPrinter::GetColorBitCount() {
  CheckNoPrinter();
  DeviceCaps dc = DeviceMeasures();
  // Depth is spread over planes: 1 bit on each of 4 planes counts as 4 bits.
  return dc.bitsPixel * dc.planes;
}

// ---------------------------------------------------------------------------------------------
// The print document

cairo_t* TQvPrinter::Handle() { return Printer().handle(); }
// The document's state lives in the printer object. These calls add no checks of their own and
// create the object when there is none.
bool TQvPrinter::Printing() { return Printer().printing(); }
void TQvPrinter::BeginDoc(const std::string& title) { Printer().beginDoc(title); }
void TQvPrinter::Newpage() { Printer().newPage(); }
void TQvPrinter::EndDoc() { Printer().endDoc(); }
void TQvPrinter::Abort() { Printer().abort(); }

// Built on the first call and shared by the whole process, so its callers also share the selected
// printer and any changes not yet applied.
TQvPrinter& QvPrinter() {
  static TQvPrinter printer(systemSpooler());
  return printer;
}

}  // namespace vy
