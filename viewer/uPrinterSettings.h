#pragma once
// The print-position adjustment of one printer: a shift to the right and downwards in
// millimetres and a horizontal and vertical scale in percent, kept in the settings store under
// the printer's name. The print engine reads the values of its printer at the start of a run.

#include <string>

#include "SettingsStore.h"

namespace vy {

// The key below which every printer has a section of its own.
extern const char* const printerSettingsKey;

class CPrinterSettings {
 public:
  // Stores the name and loads the values; an empty name loads nothing (all four stay 0).
  explicit CPrinterSettings(std::string printerName, SettingsStore store = SettingsStore());

  // A value that is missing or not a number gives its default: 0 for shifts, 100 for scales.
  void loadSettings();
  // Writes the four values (right, down, width, height), creating the section when missing.
  void saveSettings();

  double settingRight = 0;
  double settingDown = 0;
  double settingWidth = 0;
  double settingHeight = 0;
  std::string printerName;

 private:
  std::string section() const;

  SettingsStore store_;
};

}  // namespace vy
