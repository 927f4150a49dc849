#include "SettingsStore.h"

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
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vy
