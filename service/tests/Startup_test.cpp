/*
 * Checks the choice of the program folder, the decoding of Shift-JIS bytes to UTF-8, and the log
 * and files kept in the private data folder. The first two are tables of inputs and expected
 * results. The last is one sequence in a temporary home, where later steps read the log that
 * earlier ones started. As the data folder is resolved once per process, the temporary home has to
 * exist before anything asks for that folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempHome.h"
#include "TestFiles.h"
#include "app/aaa/aaa.h"
#include "app/common/Logger.h"
#include "app/common/common.h"
#include "app/z/z.h"

namespace vy {
namespace {

TEST(ExeDirTest, DeveloperModeNeedsTheBuildAndAllThirtyOneCharactersOfThePrefix) {
  const std::string prefix = "/tmp/vyr-developer-build-folder";
  ASSERT_EQ(prefix.size(), 31u);
  struct Case {
    std::string folder;
    bool developerBuild;
    std::string chosen;
    bool debug;
  };
  // The prefix is compared as characters and not as a path: an X added after it still matches,
  // while an X in place of its 31st character, or a folder of only 30 characters, does not.
  // Without a developer build even a match keeps the folder as it is.
  const Case cases[] = {
      {prefix, true, "/opt/vyr", true},
      {prefix + "/build/bin", true, "/opt/vyr", true},
      {prefix.substr(0, 30), true, prefix.substr(0, 30), false},
      {"/tmp/vyr-developer-build-folderX", true, "/opt/vyr", true},
      {"/tmp/vyr-developer-build-foldeX/bin", true, "/tmp/vyr-developer-build-foldeX/bin", false},
      {prefix + "/build/bin", false, prefix + "/build/bin", false},
      {"/usr/lib/vyr", true, "/usr/lib/vyr", false},
  };
  for (const auto& c : cases) {
    auto choice = aaa::chooseExeDir(c.folder, c.developerBuild, prefix, "/opt/vyr");
    EXPECT_EQ(choice.folder, c.chosen) << c.folder;
    EXPECT_EQ(choice.debug, c.debug) << c.folder;
  }
}

TEST(ShiftJisTest, DecodesCodePage932AndMarksWhatItIsNot) {
  struct Case {
    std::string sjis, utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"[\"a\\\\b\"]\r\n", "[\"a\\\\b\"]\r\n"},  // 0x5C stays a backslash
      {"\x82\xa0\x8a\xbf", "あ漢"},
      {"\xb1\xdf", "ｱﾟ"},
      {"\x87\x40\xfa\x40", "①ⅰ"},        // vendor extensions of code page 932
      {"a\x85\x40z", "a\xEF\xBF\xBDz"},  // unmapped pair: one mark
      {"\x80|\xa0|\xfd", "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD"},
      {"ok\x82", "ok\xEF\xBF\xBD"},  // lead byte at the end
  };
  for (const auto& c : cases) {
    // Two functions offer the same decoding, so each row runs through both. Bad input gives no
    // error, only U+FFFD marks (EF BF BD) in the result.
    EXPECT_EQ(z::ShiftJIS_to_UTF8_bytes(c.sjis), c.utf8);
    EXPECT_EQ(common::ShiftJIS_to_UTF8_bytes(c.sjis), c.utf8);
  }
}

// The app-data folder is resolved once per process, so one test covers the work done in it.
TEST(DataFolderTest, LogAndWriteFileLiveInThePrivateDataFolder) {
  test::TempHome home;
  const std::string folder = aaa::appDataDir();
  ASSERT_EQ(folder, home.path() + "/.local/share/vyr");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // An old log is replaced, never continued.
  const std::string log = folder + "/vy4.log";
  {
    FILE* f = std::fopen(log.c_str(), "w");
    std::fputs("old line\n", f);
    std::fclose(f);
  }
  common::InitLog();
  // The logger's own thread writes the lines.
  auto readLog = [&log] {
    // Without the flush the file could be read before the logger's thread has written the lines.
    common::logger().flush(std::chrono::seconds(10));
    return test::readFile(log);
  };
  std::string text = readLog();
  EXPECT_EQ(text.find("old line"), std::string::npos);
  EXPECT_NE(text.find(" level=info msg=\"started : ver.4.0202 release 20250417\"\n"),
            std::string::npos);
  EXPECT_NE(text.find(" level=debug msg=\"exedir: " + aaa::exeDir() + "\"\n"), std::string::npos);
  // The old log was created by fopen, normally with wider permissions, so this also shows that
  // replacing it narrows them.
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // WriteFile replaces the whole file and brackets its work in the log.
  {
    FILE* f = std::fopen((folder + "/license").c_str(), "w");
    std::fputs("a much longer old content", f);
    std::fclose(f);
  }
  // The explicit length keeps the zero byte inside the content. An error code that tests false
  // means success, and the 4 bytes must leave nothing of the 25 that were there.
  EXPECT_FALSE(z::WriteFile("/license", std::string("PK\0\1", 4)));
  EXPECT_EQ(test::readFile(folder + "/license"), std::string("PK\0\1", 4));
  ASSERT_EQ(::stat((folder + "/license").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  text = readLog();
  EXPECT_NE(text.find("level=info msg=\"<WriteFile>[" + folder + "/license 4]\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("level=info msg=\"</WriteFile>[<nil>]\"\n"), std::string::npos) << text;

  // A failed write is reported and logged, and leaves nothing behind.
  std::error_code error = z::WriteFile("/missing/license", "x");
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  text = readLog();
  // The message joins a number, the name as it was passed and the system's error text with nothing
  // between them.
  EXPECT_NE(text.find("level=warning msg=\"10120101/missing/licenseNo such file or directory\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("level=info msg=\"</WriteFile>[No such file or directory]\"\n"),
            std::string::npos)
      << text;
  common::logger().setOutput(-1);
}

}  // namespace
}  // namespace vy
