#pragma once
// Where the viewer keeps its settings in the settings store. The key paths are written as the
// Windows programs wrote them, backslashes doubled: "[Software\\vyr2]" in the file.

namespace vy {

// The viewer's own settings: the log switch ("log", "level") and what one document may cost
// ("PageWorkLimit", "LocalFileCap").
inline constexpr const char* kViewerSettingsKey = "Software\\\\vyr2";
// Every value that a program reads in the viewer's key (the viewer, and the lister's
// "LogFileLimit"). The viewer names any other at start, as read by no program: a setting that
// a program reads is added here too.
inline constexpr const char* kViewerSettingNames[] = {
    "log",                // "1": the viewer writes its log
    "level",              // "trace": and its trace
    "LogFileLimit",       // the viewer's and the lister's log size before it is renamed
    "PageWorkLimit",      // the work one page may cost
    "DocumentWorkLimit",  // the work one print run may cost
    "LocalFileCap",       // the largest local file read
    "SheetLimit",         // the most sheets of one print run
};
// One key below it per printer ("<this>\<printer>"): the printer's print-position adjustment.
inline constexpr const char* kPrinterSettingsKey = "Software\\\\vyr2\\\\printers";

}  // namespace vy
