#include "FontSetup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>

#include "FontFace.h"
#include "GfxLog.h"

namespace vy::text {

namespace {

constexpr const char* kLocation = "FontSetup";

std::string patternString(FcPattern* pattern, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

}  // namespace

bool loadFontAliases(const std::string& path) {
  FcConfig* config = FcConfigGetCurrent();
  if (!config || !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()),
                                       FcTrue)) {
    gfx::logWarn(kLocation, "loadFontAliases.cannot load.", path);
    return false;
  }
  return true;
}

bool loadShippedFontAliases(const std::string& folder) {
  return loadFontAliases(folder + kFontAliasesFile);
}

std::vector<InstalledFamily> installedFamilies() {
  std::vector<InstalledFamily> families;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_WEIGHT,
                                          FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    std::map<std::string, size_t> byName;
    std::vector<int> score;  // how far the chosen face is from the regular one
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      int nameIndex = 0;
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
      const int distance = std::abs(weight - FC_WEIGHT_REGULAR) + (slant == FC_SLANT_ROMAN ? 0 : 1000);
      auto [it, added] = byName.try_emplace(name, families.size());
      if (added) {
        families.push_back({name, file, index});
        score.push_back(distance);
      } else if (distance < score[it->second]) {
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
  std::shared_ptr<FontFace> face = FontFace::open(file, index);
  if (!face) return {};
  return face->table(tag);
}

}  // namespace vy::text
