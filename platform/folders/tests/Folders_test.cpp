/*
 * Checks the folder lookups against environment variables that each test changes for the whole
 * process, so the order of setenv, unsetenv and lookup matters.
 */
#include "Folders.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace vy {
namespace {

namespace fs = std::filesystem;

TEST(FoldersTest, DataFolderFollowsXdgAndHome) {
  char pattern[] = "/tmp/vyfoldXXXXXX";
  std::string home = mkdtemp(pattern);
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(dataFolder(), home + "/.local/share/vyr/");
  // The lookup above must already have created the folder: a missing one would show no permission
  // bits, and exactly 0700 is expected.
  EXPECT_EQ(fs::status(home + "/.local/share/vyr").permissions() & fs::perms::all,
            fs::perms::owner_all);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  EXPECT_EQ(dataFolder(), home + "/data/vyr/");
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(dataFolder(false), home + "/.local/share/vyr/");
  unsetenv("XDG_DATA_HOME");
  fs::remove_all(home);
}

TEST(FoldersTest, ProgramAndTempFolders) {
  std::string program = programFolder();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.back(), '/');
  EXPECT_TRUE(fs::exists(program));
  // Set without a final slash; the expected path has one added.
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(tempFolder(), "/var/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(tempFolder(), "/tmp/");
}

}  // namespace
}  // namespace vy
