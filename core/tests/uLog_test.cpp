#include "uLog.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

#include "Folders.h"
#include "SettingsStore.h"
#include "TempHome.h"
#include "TestFiles.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

std::string onlyLogFile(const std::string& folder) {
  std::string found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".log") found = entry.path().string();
  return found;
}

TEST(CLogTest, ViewerLogOffWritesNothingButKeepsWarnings) {
  for (const char* value : {"", "0"}) {
    test::TempHome home;
    SettingsStore settings;
    if (*value) settings.write("Software\\\\vyr2", "log", value);
    CLog l;
    l.openViewerLog(settings, dataFolder(false));
    l.warn("a.", "w", "1");
    l.error("b.", "e", "");
    l.info("c.", "i", "");
    EXPECT_FALSE(l.isOutFile);
    EXPECT_FALSE(fs::exists(home.path() + "/.local/share/vyr/vyr-debug"));
    EXPECT_EQ(l.list(), (std::vector<std::string>{"WARN [a.]w:1", "ERROR[b.]e:"}));
  }
}

TEST(CLogTest, ViewerLogDebugLevelWritesLinesWithoutTrace) {
  test::TempHome home;
  SettingsStore settings;
  settings.write("Software\\\\vyr2", "log", "1");
  CLog l;
  l.openViewerLog(settings, dataFolder());
  ASSERT_TRUE(l.isOutFile);
  EXPECT_TRUE(l.isDebug);
  EXPECT_FALSE(l.isTrace);
  l.debug("x", "y");
  l.info("CVyrNode", "pageCount=", "3");
  l.trace("t", "never");
  l.start("s.", "never");
  l.saveDocument("<vyr/>");
  std::string folder = dataFolder(false) + "vyr-debug/";
  std::string file = onlyLogFile(folder);
  EXPECT_TRUE(std::regex_search(file, std::regex(R"(/\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.log$)")))
      << file;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::string text = test::readFile(file);
  EXPECT_TRUE(std::regex_match(
      text,
      std::regex(
          R"(\d{1,2}:\d{1,2}:\d{1,2}:\d{1,3}DEBUG\[x\]y:\n\d{1,2}:\d{1,2}:\d{1,2}:\d{1,3}INFO \[CVyrNode\]pageCount=:3\n)")))
      << text;
  EXPECT_FALSE(fs::exists(folder + "src.txt"));
}

TEST(CLogTest, TraceLevelIsCaseSensitive) {
  test::TempHome home;
  SettingsStore settings;
  settings.write("Software\\\\vyr2", "log", "1");
  settings.write("Software\\\\vyr2", "level", "TRACE");
  CLog upper;
  upper.openViewerLog(settings, dataFolder());
  EXPECT_FALSE(upper.isTrace);
}

TEST(CLogTest, NestingMarksAndDocumentCopy) {
  test::TempHome home;
  SettingsStore settings;
  settings.write("Software\\\\vyr2", "log", "1");
  settings.write("Software\\\\vyr2", "level", "trace");
  CLog l;
  l.openViewerLog(settings, dataFolder());
  ASSERT_TRUE(l.isTrace);
  l.start("a.", "m");
  l.start("b.", "m");
  l.start("c.", "m");
  l.check("k.", "m", "v");
  l.fin("c.", "m");
  l.fin("b.", "m");
  l.fin("a.", "m");
  l.saveDocument("<vyr/>");
  std::string text = std::regex_replace(test::readFile(l.fileName()),
                                        std::regex(R"(^[\d:]+)", std::regex::multiline), "");
  EXPECT_EQ(text,
            "TRACE[>a.]m : \nTRACE[2>b.]m : \nTRACE[3>c.]m : \nTRACE[-k.]m : v\n"
            "TRACE[3<c.]m : \nTRACE[2<b.]m : \nTRACE[<a.]m : \n");
  EXPECT_EQ(test::readFile(l.debugWriteDir + "src.txt"), "<vyr/>");
}

TEST(CLogTest, SecondViewerInTheSameSecondGetsItsOwnFile) {
  test::TempHome home;
  SettingsStore settings;
  settings.write("Software\\\\vyr2", "log", "1");
  CLog first, second;
  first.openViewerLog(settings, dataFolder());
  second.openViewerLog(settings, dataFolder());
  ASSERT_TRUE(first.isOutFile);
  ASSERT_TRUE(second.isOutFile);
  EXPECT_NE(first.fileName(), second.fileName());
}

TEST(CLogTest, ListerVariant) {
  test::TempHome home;
  std::string folder = dataFolder();
  {
    std::FILE* f = std::fopen((folder + "vyn.log").c_str(), "w");
    std::fputs("old\n", f);
    std::fclose(f);
  }
  CLog l;
  l.openListerLog(folder);
  l.isTrace = true;
  l.start("main.", "x");
  std::string text = test::readFile(folder + "vyn.log");
  EXPECT_TRUE(std::regex_match(
      text,
      std::regex(
          R"(\d\d:\d\d:\d\d:\d\d\d INFO \[log\]build:2:\n\d\d:\d\d:\d\d:\d\d\d TRACE\[>main\.\]x : \n)")))
      << text;
}

TEST(CLogTest, UnwritableFolderNeverStopsTheProgram) {
  CLog l;
  l.openListerLog("/proc/no-such-folder/");
  EXPECT_FALSE(l.isOutFile);
  l.info("a", "b");
  l.warn("a", "b");
  EXPECT_EQ(l.list().size(), 1u);
}

}  // namespace
}  // namespace vy
