#include "SettingsStore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace vy {
namespace {

TEST(SettingsStoreTest, ValuesSurviveAndKeysNest) {
  char pattern[] = "/tmp/vysetXXXXXX";
  std::string dir = mkdtemp(pattern);
  std::string path = dir + "/sub/vyr2.ini";
  {
    SettingsStore store(path);
    EXPECT_EQ(store.read("Software\\\\vyr2", "log", "none"), "none");
    EXPECT_TRUE(store.write("Software\\\\vyr2", "log", "1"));
    EXPECT_TRUE(store.write("Software\\\\vyr2\\\\printers\\P[1]", "right", "1.5"));
    EXPECT_TRUE(store.write("Software\\\\vyr2\\\\printers\\Q", "note", "a=b\nc\\d"));
  }
  SettingsStore again(path);
  EXPECT_EQ(again.read("Software\\\\vyr2", "log"), "1");
  EXPECT_EQ(again.read("Software\\\\vyr2\\\\printers\\P[1]", "right"), "1.5");
  EXPECT_EQ(again.read("Software\\\\vyr2\\\\printers\\Q", "note"), "a=b\nc\\d");
  EXPECT_FALSE(again.find("Software\\\\vyr2", "level"));
  EXPECT_EQ(again.subKeys("Software\\\\vyr2\\\\printers"), (std::vector<std::string>{"P[1]", "Q"}));
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  fs::remove_all(dir);
}

// Printer names are key names: CUPS allows every printable character in them except blanks,
// "/", "\\", "?", "'", "\"" and "#".
TEST(SettingsStoreTest, PrinterNamesWithAnyCharacterCupsAllows) {
  char pattern[] = "/tmp/vysetXXXXXX";
  std::string dir = mkdtemp(pattern);
  std::string path = dir + "/vyr2.ini";
  const std::string key = "Software\\\\vyr2\\\\printers";
  std::string everyAllowed;
  for (char c = '!'; c < 127; ++c)
    if (!std::strchr("/\\?'\"#", c)) everyAllowed += c;
  const std::vector<std::string> names = {"]",
                                          "a]b",
                                          "a]",
                                          "[a",
                                          "[a]",
                                          "a=b",
                                          "=",
                                          ";a",
                                          "a;b",
                                          "[a]=b;c",
                                          "プリンタ]=;",
                                          "a]\xC2\xA0",
                                          "a\xE2\x80\xA8"
                                          "b",
                                          "\xFF]\x80",
                                          everyAllowed};
  {
    SettingsStore store(path);
    for (size_t i = 0; i < names.size(); ++i)
      ASSERT_TRUE(store.write(key + "\\" + names[i], "right", std::to_string(i)));
  }
  SettingsStore again(path);
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(again.read(key + "\\" + names[i], "right"), std::to_string(i)) << names[i];
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(again.subKeys(key), sorted);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vy
