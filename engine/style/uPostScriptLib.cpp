/*
 * Reads PostScript names out of raw font tables and resolves a font name to an installed family.
 * `Create` fills two lists in step, and the look-up searches family names first, then PostScript
 * names. The free `toWindowsFontName` builds one shared list on its first call and afterwards just
 * reads it.
 */
#include "uPostScriptLib.h"

#include <mutex>

#include "Codepage.h"
#include "Font.h"
#include "FontSetup.h"
#include "uLog.h"
#include "uStrUtils.h"

namespace vy {

namespace {

constexpr const char* kLocation = "TFontNameList";

uint32_t u16(std::span<const uint8_t> b, size_t at) { return uint32_t(b[at] << 8 | b[at + 1]); }

std::string decodeUtf16be(std::span<const uint8_t> s) {
  std::string out;
  // Takes two bytes at a time; an odd byte at the end is ignored.
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    char32_t c = u16(s, i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < s.size()) {
      const char32_t low = u16(s, i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // A surrogate without its partner has no UTF-8 form and becomes the replacement character.
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    appendUtf8(out, c);
  }
  return out;
}

}  // namespace

std::string postscriptNameFromNameTable(std::span<const uint8_t> table) {
  if (table.size() < 6) return {};
  const size_t count = u16(table, 2);
  const size_t storage = u16(table, 4);
  for (size_t i = 0; i < count; ++i) {
    // Records of 12 bytes follow a 6-byte header, so record 2 starts at byte 30.
    const size_t record = 6 + 12 * i;
    if (record + 12 > table.size()) return {};
    const uint32_t platform = u16(table, record), nameId = u16(table, record + 6);
    if (nameId != 6) continue;
    const size_t length = u16(table, record + 8), offset = u16(table, record + 10);
    // Text offsets count from the storage area. A record that points outside the table is skipped
    // and the search goes on, whereas a cut record list ends it.
    if (storage + offset + length > table.size()) {
      log.warn(kLocation, "name table.record out of bounds.", std::to_string(i));
      continue;
    }
    const std::span<const uint8_t> text = table.subspan(storage + offset, length);
    if (platform == 1) {
      // Macintosh: one byte per character (PostScript names are plain ASCII).
      std::string out;
      for (uint8_t b : text) appendUtf8(out, b);
      return out;
    }
    return decodeUtf16be(text);
  }
  return {};
}

std::string readPostscriptName(std::string_view family) {
  std::shared_ptr<const text::Font> font = text::Font::select({std::string(family)});
  if (!font) return {};
  const std::vector<uint8_t> table = font->table("name");
  return postscriptNameFromNameTable(table);
}

void TFontNameList::Create() {
  listWinName.clear();
  listPostscriptName.clear();
  for (const text::InstalledFamily& family : text::installedFamilies()) {
    listWinName.push_back(family.name);
    // Pushed even when empty, because an index must mean the same font in both lists.
    listPostscriptName.push_back(
        postscriptNameFromNameTable(text::readFontTable(family.file, family.index, "name")));
  }
  if (log.isDebug) log.debug(kLocation, "Create.", std::to_string(listWinName.size()));
}

std::string TFontNameList::toWindowsFontName(std::string_view name) const {
  for (const std::string& family : listWinName)
    if (family == name) return family;
  // Empty entries are passed over so that an empty name cannot match a font without a PostScript
  // name.
  for (size_t i = 0; i < listPostscriptName.size(); ++i)
    if (!listPostscriptName[i].empty() && listPostscriptName[i] == name) return listWinName[i];
  return std::string(name);
}

std::string toWindowsFontName(std::string_view name) {
  static TFontNameList* fontNameList = nullptr;
  static std::once_flag built;
  // Other threads wait here until the list is complete.
  std::call_once(built, [] {
    fontNameList = new TFontNameList;  // kept to the end of the process
    fontNameList->Create();
  });
  return fontNameList->toWindowsFontName(name);
}

}  // namespace vy
