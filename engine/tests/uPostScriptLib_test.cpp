// Font names: the PostScript name read from "name" tables (built here byte by byte, and read
// from the installed fonts against fontTools), and the translation of "font-family" items.

#include "uPostScriptLib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FontSetup.h"

namespace vy {
namespace {

struct Record {
  uint16_t platform, encoding, language, nameId;
  std::string bytes;
};

void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

// A "name" table; `gap` extra bytes between the records and the string storage (as the
// language-tag records of format 1 put there).
std::vector<uint8_t> nameTable(const std::vector<Record>& records, size_t gap = 0) {
  std::vector<uint8_t> b;
  std::string storage;
  put16(b, gap ? 1 : 0);
  put16(b, uint32_t(records.size()));
  put16(b, uint32_t(6 + 12 * records.size() + gap));
  for (const Record& r : records) {
    for (uint32_t v : {uint32_t(r.platform), uint32_t(r.encoding), uint32_t(r.language),
                       uint32_t(r.nameId), uint32_t(r.bytes.size()), uint32_t(storage.size())})
      put16(b, v);
    storage += r.bytes;
  }
  b.insert(b.end(), gap, 0xEE);
  b.insert(b.end(), storage.begin(), storage.end());
  return b;
}

std::string utf16be(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    out += char(c >> 8);
    out += char(c & 0xFF);
  }
  return out;
}

TEST(PostScriptNameTable, DecodesTheFirstPostScriptRecordByPlatform) {
  const struct {
    const char* what;
    std::vector<uint8_t> table;
    std::string expected;
  } cases[] = {
      {"Macintosh bytes", nameTable({{1, 0, 0, 1, "Fam"}, {1, 0, 0, 6, "MS-Gothic"}}), "MS-Gothic"},
      {"Windows UTF-16", nameTable({{3, 1, 0x409, 6, utf16be(u"Ab-Cd")}}), "Ab-Cd"},
      {"Unicode platform, beyond Latin-1", nameTable({{0, 3, 0, 6, utf16be(u"名前\U0001F600")}}),
       "名前😀"},
      {"first in table order wins",
       nameTable({{3, 1, 0x409, 6, utf16be(u"First")}, {1, 0, 0, 6, "Second"}}), "First"},
      {"storage where the header says", nameTable({{1, 0, 0, 6, "Gapped"}}, 8), "Gapped"},
      {"no PostScript name", nameTable({{1, 0, 0, 1, "Family"}}), ""},
      {"empty", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(postscriptNameFromNameTable(c.table), c.expected) << c.what;
}

TEST(PostScriptNameTable, CutTablesReadNothingBeyondTheirEnd) {
  std::vector<uint8_t> table = nameTable({{1, 0, 0, 6, "Cut"}});
  // Every shorter prefix: records or strings cut off are not read.
  for (size_t n = 0; n < table.size(); ++n) {
    std::vector<uint8_t> prefix(table.begin(), table.begin() + n);
    EXPECT_EQ(postscriptNameFromNameTable(prefix), "") << n;
  }
  // A record pointing past the end is skipped for a later valid one.
  std::vector<uint8_t> bad = nameTable({{1, 0, 0, 6, "Xx"}, {1, 0, 0, 6, "Ok"}});
  bad[6 + 10] = 0x7F;  // first record's offset far out
  EXPECT_EQ(postscriptNameFromNameTable(bad), "Ok");
  // An odd byte count in UTF-16 drops the half character.
  EXPECT_EQ(postscriptNameFromNameTable(nameTable({{3, 1, 0, 6, utf16be(u"AB") + "C"}})), "AB");
}

TEST(FontNames, FamilyAndPostScriptNamesTranslate) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Liberation Sans", "Liberation Sans"},  // a family name stays
      {"LiberationSans", "Liberation Sans"},   // a PostScript name gives its family
      {"LiberationMono", "Liberation Mono"},
      {"IPAGothic", "IPAGothic"},
      {"liberationsans", "liberationsans"},  // other case: not matched
      {"LIBERATION SANS", "LIBERATION SANS"},
      {"No Such Font", "No Such Font"},
      {"ＭＳ ゴシック", "ＭＳ ゴシック"},  // an alias, not an installed family
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(toWindowsFontName(c.name), c.expected) << c.name;
}

TEST(FontNames, ListAgreesWithFontTools) {
  TFontNameList list;
  list.Create();
  ASSERT_GT(list.getSize(), 3);
  const std::vector<text::InstalledFamily> families = text::installedFamilies();
  ASSERT_EQ(size_t(list.getSize()), families.size());
  int checked = 0;
  for (int i = 0; i < list.getSize(); ++i) {
    EXPECT_EQ(list.getWindowsFontName(i), families[i].name);
    const std::string command = "/usr/bin/python3 " VY_TEST_DATA_DIR "/fonttools_psname.py '" +
                                families[i].file + "' " + std::to_string(families[i].index);
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[512];
      while (fgets(buffer, sizeof buffer, p)) out += buffer;
      ASSERT_EQ(pclose(p), 0) << command;
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    EXPECT_EQ(list.getPostscriptName(i), out) << families[i].file;
    ++checked;
  }
  EXPECT_EQ(checked, list.getSize());
  EXPECT_EQ(readPostscriptName("IPAGothic"), "IPAGothic");
  EXPECT_EQ(readPostscriptName("Liberation Serif"), "LiberationSerif");
}

}  // namespace
}  // namespace vy
