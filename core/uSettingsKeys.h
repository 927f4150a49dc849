#pragma once
// Where the viewer keeps its settings in the settings store. The key paths are written as the
// Windows programs wrote them, backslashes doubled: "[Software\\vyr2]" in the file.

namespace vy {

// The viewer's own settings: the log switch ("log", "level") and what one document may cost
// ("PageWorkLimit", "LocalFileCap").
inline constexpr const char* kViewerSettingsKey = "Software\\\\vyr2";
// One key below it per printer ("<this>\<printer>"): the printer's print-position adjustment.
inline constexpr const char* kPrinterSettingsKey = "Software\\\\vyr2\\\\printers";

}  // namespace vy
