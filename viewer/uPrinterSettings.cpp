/*
 * Keeps one printer's position adjustment as text values in a section named after the printer,
 * loaded on construction and written back only by saveSettings.
 */
#include "uPrinterSettings.h"

#include "uLog.h"
#include "uSettingsKeys.h"
#include "uTypeConv.h"

namespace vy {

CPrinterSettings::CPrinterSettings(std::string name, SettingsStore store)
    : printerName(std::move(name)), store_(std::move(store)) {
  loadSettings();
}

std::string CPrinterSettings::section() const {
  return std::string(kPrinterSettingsKey) + "\\" + printerName;
}

void CPrinterSettings::loadSettings() {
  if (printerName.empty()) return;
  const std::string key = section();
  // The text default covers a missing value, the numeric one a text that does not parse.
  settingRight = strToFloatDefault(store_.read(key, "right", "0"), 0);
  settingDown = strToFloatDefault(store_.read(key, "down", "0"), 0);
  settingWidth = strToFloatDefault(store_.read(key, "width", "100"), 100);
  settingHeight = strToFloatDefault(store_.read(key, "height", "100"), 100);
}

void CPrinterSettings::saveSettings() {
  const std::string key = section();
  // The chain stops at the first failed write: values before it are already written, later ones
  // are not attempted.
  bool written = store_.write(key, "right", vstr(settingRight)) &&
                 store_.write(key, "down", vstr(settingDown)) &&
                 store_.write(key, "width", vstr(settingWidth)) &&
                 store_.write(key, "height", vstr(settingHeight));
  if (!written) log.error("CPrinterSettings", "cannot save settings.", store_.path());
}

}  // namespace vy
