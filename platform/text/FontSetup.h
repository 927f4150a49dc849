#pragma once
// The fonts a process sees: the project's family aliases (the Windows family names documents
// use, mapped to the installed IPA and Liberation fonts) loaded into fontconfig at start, and
// the installed families listed with the file that stands for each.
//
// Programs call `loadShippedFontAliases` once at start, before anything is measured.

#include <cstdint>
#include <string>
#include <vector>

namespace vy::text {

// The aliases file shipped beside the programs.
inline constexpr const char* kFontAliasesFile = "vy-fonts.conf";

// Adds a fontconfig configuration file to the process's configuration; false (logged) when
// it cannot be read or parsed.
bool loadFontAliases(const std::string& path);
// `kFontAliasesFile` from `folder` (with a trailing "/").
bool loadShippedFontAliases(const std::string& folder);

struct InstalledFamily {
  std::string name;  // the family name in English where the font gives one, else its first
  std::string file;  // the regular face of the family where there is one
  int index = 0;     // the face within the file
};

// Every installed family once, in fontconfig's order of the font files.
std::vector<InstalledFamily> installedFamilies();

// The raw bytes of one sfnt table ("name", ...) of a font file or of face `index` of a font
// collection; empty when the file or the table cannot be read. Every offset and size is
// checked against the file before anything is read or allocated.
std::vector<uint8_t> readFontTable(const std::string& file, int index, const char* tag);

}  // namespace vy::text
