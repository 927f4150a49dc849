/*
 * Runs CLog against real files and reads back what it wrote. A typical test sets up a temporary
 * home, writes settings, opens the viewer or the lister variant, logs a few lines, then compares
 * the file's text or the list of warnings kept in memory. Settings are written before the open
 * call, because that call takes the log switch, the level and the file limit from them.
 */
#include "uLog.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

#include "Folders.h"
#include "SettingsStore.h"
#include "TempHome.h"
#include "TestFiles.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

// Gives the path of the ".log" entry, or an empty string when there is none. With several, the
// last one visited wins in an unspecified order, so the folder must hold just one. A rotated
// "x.log.1" has the extension ".1" and is passed over.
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
    // The empty value stands for a setting that is not written, so a missing "log" is tested
    // beside "0".
    if (*value) settings.write("Software\\\\vyr2", "log", value);
    CLog l;
    l.openViewerLog(settings, dataFolder(false));
    l.warn("a.", "w", "1");
    l.error("b.", "e", "");
    l.info("c.", "i", "");
    EXPECT_FALSE(l.isOutFile);
    EXPECT_FALSE(fs::exists(home.path() + "/.local/share/vyr/vyr-debug"));
    EXPECT_EQ(l.list(), (std::deque<std::string>{"WARN [a.]w:1", "ERROR[b.]e:"}));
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
  // regex_match must cover the whole text, so a line left by trace or start would fail it. A
  // message without a value still ends with its colon.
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
  // Strips the time from each line: multiline lets ^ match after each newline, and the class stops
  // at the "T" of TRACE.
  std::string text = std::regex_replace(test::readFile(l.fileName()),
                                        std::regex(R"(^[\d:]+)", std::regex::multiline), "");
  // The outermost level shows no number, the deeper ones 2 and 3. fin prints the depth it closes,
  // so "c." has 3 at both ends, and check prints "-" with no depth.
  EXPECT_EQ(text,
            "TRACE[>a.]m : \nTRACE[2>b.]m : \nTRACE[3>c.]m : \nTRACE[-k.]m : v\n"
            "TRACE[3<c.]m : \nTRACE[2<b.]m : \nTRACE[<a.]m : \n");
  EXPECT_EQ(test::readFile(l.debugWriteDir + "src.txt"), "<vyr/>");
  // From a file: its bytes as they are, longer than one piece of the copy.
  const std::string document = "<vyr>" + std::string(3 << 20, 'x') + "</vyr>";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before saveDocumentFile reads it.
  std::ofstream(l.debugWriteDir + "doc.xml", std::ios::binary) << document;
  l.saveDocumentFile(l.debugWriteDir + "doc.xml");
  EXPECT_EQ(test::readFile(l.debugWriteDir + "src.txt"), document);
}

TEST(CLogTest, SecondViewerInTheSameSecondGetsItsOwnFile) {
  test::TempHome home;
  SettingsStore settings;
  settings.write("Software\\\\vyr2", "log", "1");
  CLog first, second;
  first.openViewerLog(settings, dataFolder());
  // Log names go down to the second, so two opens this close would normally want the same name.
  second.openViewerLog(settings, dataFolder());
  ASSERT_TRUE(first.isOutFile);
  ASSERT_TRUE(second.isOutFile);
  EXPECT_NE(first.fileName(), second.fileName());
}

TEST(CLogTest, ListerVariant) {
  test::TempHome home;
  std::string folder = dataFolder();
  {
    // An older log lies in place; the match below covers the whole new text, so "old" must be gone
    // after opening.
    std::FILE* f = std::fopen((folder + "vyn.log").c_str(), "w");
    std::fputs("old\n", f);
    std::fclose(f);
  }
  CLog l;
  // No "log" setting is written here, yet the lister log opens, unlike the viewer's.
  l.openListerLog(SettingsStore(), folder);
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
  // /proc takes no new folders, even from root, so the open fails on Linux whoever runs the test.
  l.openListerLog(SettingsStore(), "/proc/no-such-folder/");
  EXPECT_FALSE(l.isOutFile);
  l.info("a", "b");
  l.warn("a", "b");
  EXPECT_EQ(l.list().size(), 1u);
}

// Both variants keep each file within the limit, with one earlier file beside it; the newest
// lines are in the file, the oldest dropped with the file before the earlier one.
TEST(CLogTest, FilesAreRotatedAtTheirLimit) {
  for (bool lister : {false, true}) {
    SCOPED_TRACE(lister ? "lister" : "viewer");
    test::TempHome home;
    SettingsStore settings;
    settings.write("Software\\\\vyr2", "log", "1");
    settings.write("Software\\\\vyr2", "LogFileLimit", "4096");
    std::string folder = dataFolder();
    if (lister) {
      std::FILE* stale = std::fopen((folder + "vyn.log.1").c_str(), "w");
      std::fputs("from an earlier run\n", stale);
      std::fclose(stale);
    }
    CLog l;
    if (lister) l.openListerLog(settings, folder);
    else l.openViewerLog(settings, folder);
    ASSERT_TRUE(l.isOutFile);
    EXPECT_EQ(l.fileLimit(), 4096u);
    if (lister) {
      EXPECT_FALSE(fs::exists(folder + "vyn.log.1"));
    }
    // Without the time a line has at least 20 bytes, so 300 lines make at least 6000 and pass the
    // limit of 4096.
    for (int i = 0; i < 300; ++i) l.info("loop.", "line ", std::to_string(i));
    l.info("long.", std::string(10000, 'x'));
    // This short line no longer fits after the long one, so it moves that file to ".1" and starts
    // a new one.
    l.info("last.", "after the long line");
    std::string current = test::readFile(l.fileName());
    std::string earlier = test::readFile(l.fileName() + ".1");
    EXPECT_LE(current.size(), 4096u);
    EXPECT_LE(earlier.size(), 4096u);
    EXPECT_FALSE(fs::exists(l.fileName() + ".2"));
    EXPECT_NE(current.find("INFO [last.]after the long line:\n"), std::string::npos);
    // The long line, cut to one file, fills the earlier file alone.
    EXPECT_EQ(earlier.size(), 4096u);
    EXPECT_EQ(earlier.back(), '\n');
    EXPECT_NE(earlier.find("INFO [long.]xxxx"), std::string::npos);
    EXPECT_EQ(fs::status(l.fileName() + ".1").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(l.fileName()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST(CLogTest, FileLimitSetting) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"", CLog::kDefaultFileLimit},
      {"1048576", 1048576},
      {"4096", 4096},
      {"4095", CLog::kDefaultFileLimit},
      {"0", CLog::kDefaultFileLimit},
      {"-5", CLog::kDefaultFileLimit},
      {"16 MiB", CLog::kDefaultFileLimit},
      {"99999999999999999999999", CLog::kDefaultFileLimit},
  };
  for (const auto& [value, limit] : cases) {
    SCOPED_TRACE(value);
    test::TempHome home;
    SettingsStore settings;
    settings.write("Software\\\\vyr2", "log", "1");
    if (*value) settings.write("Software\\\\vyr2", "LogFileLimit", value);
    CLog l;
    l.openViewerLog(settings, dataFolder());
    EXPECT_EQ(l.fileLimit(), limit);
    bool refused = limit == CLog::kDefaultFileLimit && *value;
    EXPECT_EQ(l.list().size(), refused ? 1u : 0u);
    if (refused) {
      // The expected message is picked by length: "4095" or "16 MiB" is short and fails as a whole
      // number from 4096 up, while the row of nines exceeds 10^18, which has 19 digits.
      EXPECT_EQ(l.list().front(), std::string("WARN [log]LogFileLimit=") + value +
                                      (std::string(value).size() > 18
                                           ? " is more than the most it may be, "
                                             "1000000000000000000: 16777216 used:"
                                           : " is no whole number from 4096 up: 16777216 used:"));
    }
  }
}

TEST(CLogTest, OnlyTheLastThousandWarningsAreListed) {
  CLog l;
  for (int i = 0; i < 2500; ++i) {
    if (i % 2) l.warn("w.", std::to_string(i));
    else l.error("e.", std::to_string(i));
  }
  ASSERT_EQ(l.list().size(), CLog::kListLimit);
  EXPECT_EQ(l.listed(), 2500u);
  // Of 2500 entries the newest 1000 stay, so the oldest kept is 1500; it is even, hence an error.
  // listed() still counts the dropped ones.
  EXPECT_EQ(l.list().front(), "ERROR[e.]1500:");
  EXPECT_EQ(l.list().back(), "WARN [w.]2499:");
}

}  // namespace
}  // namespace vy
