/*
 * Adds alias files to fontconfig's current configuration, lists the installed outline families
 * with one font file each, and reads single tables straight out of font files. Alias paths given
 * before `prepareFonts` first runs wait in a queue that it loads; later ones load at once, with
 * one mutex guarding the queue and the flag. `installedFamilies` runs that preparation itself
 * before listing. `readFontTable` stands apart: it parses the file's bytes and uses no fontconfig
 * state.
 */
#include "FontSetup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>

#include "GfxLog.h"

namespace vy::text {

namespace {

constexpr const char* kLocation = "FontSetup";
// Tables larger than this are refused (the largest glyph tables stay far below it).
constexpr uint32_t kLargestTable = 64u << 20;

// Copies the value, since the pattern owns it; an index past the last value gives an empty string,
// which ends the language loop in `installedFamilies`.
std::string patternString(FcPattern* pattern, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

}  // namespace

bool loadFontAliases(const std::string& path) {
  FcConfig* config = FcConfigGetCurrent();
  if (!config ||
      !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue)) {
    gfx::logWarn(kLocation, "loadFontAliases.cannot load.", path);
    return false;
  }
  return true;
}

namespace {

std::mutex setupMutex;
bool prepared = false;
std::vector<std::string> pendingAliases;

}  // namespace

bool loadShippedFontAliases(const std::string& folder) {
  const std::string path = folder + kFontAliasesFile;
  // Checked now because a queued path returns true before it is parsed; a later parsing failure is
  // only logged.
  if (!std::ifstream(path)) {
    gfx::logWarn(kLocation, "loadFontAliases.cannot load.", path);
    return false;
  }
  {
    std::lock_guard lock(setupMutex);
    if (!prepared) {
      pendingAliases.push_back(path);
      return true;
    }
  }
  return loadFontAliases(path);
}

void prepareFonts() {
  std::lock_guard lock(setupMutex);
  if (prepared) return;
  // The lock is held through the loading, so another caller returns only once the queued aliases
  // have been tried.
  prepared = true;
  for (const std::string& path : pendingAliases) loadFontAliases(path);
  pendingAliases.clear();
}

std::vector<InstalledFamily> installedFamilies() {
  prepareFonts();
  std::vector<InstalledFamily> families;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    std::map<std::string, size_t> byName;
    std::vector<int> score;  // how far the chosen face is from the regular one
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      int nameIndex = 0;
      // Names and their languages are parallel lists: languages `ja`, `en` pick name 1, and
      // without `en` name 0 stands.
      for (int n = 0;; ++n) {
        std::string lang = patternString(font, FC_FAMILYLANG, n);
        if (lang.empty()) break;
        if (lang == "en") {
          nameIndex = n;
          break;
        }
      }
      std::string name = patternString(font, FC_FAMILY, nameIndex);
      std::string file = patternString(font, FC_FILE);
      if (name.empty() || file.empty()) continue;
      int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(font, FC_INDEX, 0, &index);
      FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(font, FC_SLANT, 0, &slant);
      // Weights stay far below 1000, so upright beats slanted first: an upright bold (200 against
      // 80) scores 120, a regular italic 1000.
      const int distance =
          std::abs(weight - FC_WEIGHT_REGULAR) + (slant == FC_SLANT_ROMAN ? 0 : 1000);
      auto [it, added] = byName.try_emplace(name, families.size());
      if (added) {
        families.push_back({name, file, index});
        score.push_back(distance);
      } else if (distance < score[it->second]) {
        // Only a strictly nearer face replaces the file, so on a tie the first listed stays.
        families[it->second].file = file;
        families[it->second].index = index;
        score[it->second] = distance;
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return families;
}

std::vector<uint8_t> readFontTable(const std::string& file, int index, const char* tag) {
  std::ifstream in(file, std::ios::binary);
  if (!in || std::string_view(tag).size() != 4) return {};
  in.seekg(0, std::ios::end);
  const uint64_t fileSize = static_cast<uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
  auto read = [&](uint64_t offset, size_t length, std::vector<uint8_t>& out) {
    // The first test keeps the subtraction from wrapping below zero. The buffer is sized only once
    // its range is known to lie inside the file.
    if (offset > fileSize || length > fileSize - offset) return false;
    out.resize(length);
    in.seekg(static_cast<std::streamoff>(offset));
    return bool(in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(length)));
  };
  auto u16 = [](const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at] << 8 | b[at + 1]);
  };
  auto u32 = [](const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
  };
  std::vector<uint8_t> header;
  if (!read(0, 12, header)) return {};
  uint64_t fontOffset = 0;
  if (std::memcmp(header.data(), "ttcf", 4) == 0) {
    // A collection: the offset of each font's table directory follows the header.
    const uint32_t count = u32(header, 8);
    std::vector<uint8_t> entry;
    // Offsets are four bytes each from byte 12, so index 2 is read at byte 20.
    if (index < 0 || uint32_t(index) >= count || !read(12 + 4 * uint64_t(index), 4, entry))
      return {};
    fontOffset = u32(entry, 0);
    if (!read(fontOffset, 12, header)) return {};
  } else if (index != 0) {
    return {};
  }
  const uint32_t tables = u16(header, 4);
  std::vector<uint8_t> directory;
  // Each directory record takes 16 bytes: tag, checksum, offset at 8, length at 12.
  if (!read(fontOffset + 12, 16 * size_t(tables), directory)) return {};
  for (uint32_t i = 0; i < tables; ++i) {
    if (std::memcmp(directory.data() + 16 * i, tag, 4) != 0) continue;
    // Offsets count from the start of the file, in a collection too, so `fontOffset` is not added.
    const uint32_t offset = u32(directory, 16 * i + 8), length = u32(directory, 16 * i + 12);
    std::vector<uint8_t> table;
    if (length > kLargestTable || !read(offset, length, table)) return {};
    return table;
  }
  return {};
}

}  // namespace vy::text
