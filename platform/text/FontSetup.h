#pragma once
// The fonts a process sees: the project's family aliases (the Windows family names documents
// use, mapped to the installed IPA and Liberation fonts) added to fontconfig's configuration,
// and the installed families listed with the file that stands for each.
//
// Programs call `loadShippedFontAliases` once at start. Reading fontconfig's configuration
// costs a page without text more than drawing it, so the configuration is read, once, when
// the first font is selected or listed (`prepareFonts`), and the aliases are added then.

#include <cstdint>
#include <string>
#include <vector>

namespace vy::text {

// The aliases file shipped beside the programs.
inline constexpr const char* kFontAliasesFile = "vy-fonts.conf";

// Adds a fontconfig configuration file to the process's configuration; false (logged) when
// it cannot be read or parsed.
bool loadFontAliases(const std::string& path);
// `kFontAliasesFile` from `folder` (with a trailing "/"): added when fontconfig's configuration
// is first read, or at once when it already has been. False (logged) when the file cannot be
// read; a file that fontconfig then refuses is logged at that time.
bool loadShippedFontAliases(const std::string& folder);
// Reads fontconfig's configuration with the aliases given so far; the first call does the
// work, later ones return at once. Every use of fontconfig in this layer calls it first.
void prepareFonts();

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
