#include "SettingsStore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <span>
#include <vector>

#include "WholeNumberSettings.h"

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

std::vector<std::string> loggedLines;
void collect(const std::string& line) { loggedLines.push_back(line); }

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vysetXXXXXX";
    dir_ = mkdtemp(pattern);
    loggedLines.clear();
    SettingsStore::setLogSink(&collect);
  }
  void TearDown() override {
    SettingsStore::setLogSink(nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  static std::string contents(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

// A settings file that is no regular file or is over the cap counts as empty, with one line, and
// is never replaced: a FIFO without a writer and /dev/zero must not hang or fill memory.
TEST_F(SettingsFileTest, UnusableFilesCountAsEmptyAndStayAsTheyAre) {
  ASSERT_EQ(::mkfifo(path("fifo.ini").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", path("zero.ini").c_str()), 0);
  std::filesystem::create_directory(path("folder.ini"));
  const std::string large =
      "[k]\na=1\n" + std::string(static_cast<size_t>(SettingsStore::kMaxFileSize), ';');
  std::ofstream(path("large.ini")) << large;
  std::ofstream(path("readonly.ini")) << "[k]\na=1\n";
  ::chmod(path("readonly.ini").c_str(), 0400);
  struct Case {
    const char* file;
    const char* readLine;  // logged when the file is read; "" when it is read
    const char* saveLine;
    const char* value;  // of k/a
  } cases[] = {
      {"fifo.ini", "not a regular file", "not a regular file", "none"},
      {"zero.ini", "not a regular file", "not a regular file", "none"},
      {"folder.ini", "not a regular file", "not a regular file", "none"},
      {"large.ini", "larger than 1048576 bytes", "larger than 1048576 bytes", "none"},
      {"readonly.ini", "", "not writable", "1"},
  };
  for (const Case& c : cases) {
    loggedLines.clear();
    const std::string file = path(c.file);
    const bool isLink = std::filesystem::is_symlink(file);
    const auto before = std::filesystem::status(file).type();
    SettingsStore store(file);
    EXPECT_EQ(store.read("k", "a", "none"), c.value) << c.file;
    EXPECT_FALSE(store.write("k", "b", "2")) << c.file;
    EXPECT_EQ(store.read("k", "b", "none"), "none") << c.file;
    // The file's reading is named among its mistakes, which each program names at start; the
    // failed save is logged at once.
    if (*c.readLine)
      EXPECT_THAT(store.mistakes({}), ::testing::ElementsAre(::testing::AllOf(
                                          ::testing::HasSubstr("is ignored, defaults apply"),
                                          ::testing::HasSubstr(c.readLine))))
          << c.file;
    else
      EXPECT_THAT(store.mistakes({}),
                  ::testing::Not(::testing::Contains(::testing::HasSubstr("is ignored"))))
          << c.file;
    EXPECT_THAT(loggedLines,
                ::testing::ElementsAre(::testing::AllOf(::testing::HasSubstr("not saved"),
                                                        ::testing::HasSubstr(c.saveLine))))
        << c.file;
    EXPECT_EQ(std::filesystem::is_symlink(file), isLink) << c.file;
    EXPECT_EQ(std::filesystem::status(file).type(), before) << c.file;
  }
  EXPECT_EQ(contents(path("readonly.ini")), "[k]\na=1\n");
  EXPECT_EQ(std::filesystem::file_size(path("large.ini")), large.size());
}

// The file is parsed at the first lookup and kept; a save of our own reads it again.
TEST_F(SettingsFileTest, ParsedOnceAndAgainAfterASave) {
  const std::string file = path("vyr2.ini");
  std::ofstream(file) << "[k]\na=1\n";
  SettingsStore store(file);
  EXPECT_EQ(store.read("k", "a"), "1");
  std::ofstream(file) << "[k]\na=2\n";
  EXPECT_EQ(SettingsStore(file).read("k", "a"), "1");
  EXPECT_TRUE(store.write("k", "b", "3"));
  EXPECT_EQ(contents(file), "[k]\na=1\nb=3\n\n");
  std::ofstream(file) << "[k]\na=4\n";
  EXPECT_EQ(store.read("k", "a"), "4");
  EXPECT_TRUE(loggedLines.empty());
}

// Lines logged before a program connects its log reach it when it does.
TEST_F(SettingsFileTest, LinesWaitForTheLog) {
  SettingsStore::setLogSink(nullptr);
  ASSERT_EQ(::mkfifo(path("fifo.ini").c_str(), 0600), 0);
  EXPECT_FALSE(SettingsStore(path("fifo.ini")).write("k", "a", "1"));
  EXPECT_TRUE(loggedLines.empty());
  SettingsStore::setLogSink(&collect);
  EXPECT_THAT(loggedLines, ::testing::ElementsAre(::testing::HasSubstr("not a regular file")));
}

// The file is read as administrators write INI files and the registry compares names: without
// regard to case, blanks around names and "=" and a byte-order mark being no part of them.
TEST_F(SettingsFileTest, TheFileIsReadAsAdministratorsWriteIt) {
  const std::string viewer = "Software\\\\vyr2";
  const struct {
    const char* text;
    const char* value;  // of SheetLimit in the viewer's key
  } cases[] = {
      {"[Software\\\\vyr2]\nSheetLimit=2\n", "2"},
      {"[Software\\\\vyr2]\nSheetLimit = 2\n", "2"},
      {"[Software\\\\vyr2]\n SheetLimit=2\n", "2"},
      {"[Software\\\\vyr2]\nsheetlimit=2\n", "2"},
      {"[software\\\\VYR2]\nSheetLimit=2\n", "2"},
      {"\xEF\xBB\xBF[Software\\\\vyr2]\nSheetLimit=2\n", "2"},
      {"\t[ Software\\\\vyr2 ]\r\n\tSheetLimit\t=\t2 \t\r\n", "2"},
      {"  ; a comment\n[Software\\\\vyr2]\n  # another\nSheetLimit=2", "2"},
      // The last of one name holds, and two spellings of one section are one key.
      {"[Software\\\\vyr2]\nSheetLimit=1\n[SOFTWARE\\\\vyr2]\nSHEETLIMIT=2\n", "2"},
      // Not the viewer's key, or no value.
      {"[Software\\vyr2]\nSheetLimit=2\n", "none"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[Software\\\\vyr2]\nSheetLimit=2\n", "none"},
      {"SheetLimit=2\n[Software\\\\vyr2]\n", "none"},
      {"[Software\\\\vyr2]\nSheet Limit=2\n", "none"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string file = path("v") + std::to_string(i) + ".ini";
    std::ofstream(file) << cases[i].text;
    EXPECT_EQ(SettingsStore(file).read(viewer, "SheetLimit", "none"), cases[i].value)
        << cases[i].text;
  }

  // A save keeps the file's own spelling, and blanks at the ends of a value survive it.
  const std::string file = path("saved.ini");
  std::ofstream(file) << "\xEF\xBB\xBF[SOFTWARE\\\\vyr2\\\\Printers\\P]\nRIGHT = 1\n";
  SettingsStore store(file);
  EXPECT_EQ(store.subKeys(viewer + "\\\\printers"), std::vector<std::string>{"P"});
  ASSERT_TRUE(store.write(viewer + "\\\\printers\\P", "right", "2"));
  ASSERT_TRUE(store.write("k", "padded", " \ta b\t "));
  EXPECT_EQ(contents(file),
            "[k]\npadded=\\ \\\ta b\\\t\\ \n\n[SOFTWARE\\\\vyr2\\\\Printers\\P]\nRIGHT=2\n\n");
  EXPECT_EQ(SettingsStore(file).read("K", "Padded"), " \ta b\t ");
  EXPECT_TRUE(loggedLines.empty());
}

// The values of a key that no program reads are named, as the file writes them, in one line.
TEST_F(SettingsFileTest, NamesThatNoProgramReads) {
  const char* const known[] = {"SheetLimit", "log"};
  std::ofstream(path("one.ini")) << "[service]\nSheetLimt=2\nsheetlimit=2\nLOG=1\n[other]\nx=1\n";
  std::ofstream out(path("many.ini"));
  out << "[service]\n";
  for (int i = 0; i < 12; ++i) out << "n" << i << "\x01=1\n";
  out.close();
  EXPECT_EQ(SettingsStore(path("one.ini")).unknownNames("Service", known),
            "the setting SheetLimt in [Service] is read by no program: ignored");
  EXPECT_EQ(SettingsStore(path("one.ini")).unknownNames("missing", known), "");
  EXPECT_EQ(SettingsStore(path("one.ini")).unknownNames("service", {}),
            "the settings LOG, sheetlimit, SheetLimt in [service] are read by no program: ignored");
  EXPECT_EQ(SettingsStore(path("many.ini")).unknownNames("service", known),
            "the settings n0?, n1?, n10?, n11?, n2?, n3?, n4?, n5? and 4 more in [service] are "
            "read by no program: ignored");
}

// The service reads each of its whole-number settings here, as the viewer and the lister do:
// one syntax for all of them, and a refusal that names the setting, its text and the value used.
TEST_F(SettingsFileTest, WholeNumbersAreReadOneWay) {
  const std::string file = path("vyr2.ini");
  std::ofstream out(file);
  out << "[service]\n";
  for (size_t i = 0; i < std::size(test::kWholeNumberCases); ++i)
    out << "N" << i << "=" << test::kWholeNumberCases[i].text << "\n";
  out << "Blank= \nLong=" << std::string(100, '7') << "x\nControl=1\x01"
      << "\n";
  out.close();
  const SettingsStore store(file);
  for (size_t i = 0; i < std::size(test::kWholeNumberCases); ++i) {
    const test::WholeNumberCase& c = test::kWholeNumberCases[i];
    const std::string name = "N" + std::to_string(i);
    const SettingsStore::Number n =
        store.readNumber("service", name, 42, 1, SettingsStore::kLargestNumber);
    EXPECT_EQ(n.usable, c.value.has_value()) << c.text;
    EXPECT_EQ(n.value, c.value.value_or(42)) << c.text;
    EXPECT_EQ(n.refusal, test::wholeNumberRefusal(c, name, 1, 42));
  }
  // Missing or blank: the default without a word.
  for (const char* name : {"Missing", "Blank"}) {
    const SettingsStore::Number n =
        store.readNumber("service", name, 42, 1, SettingsStore::kLargestNumber);
    EXPECT_TRUE(n.usable && n.value == 42 && n.refusal.empty()) << name;
  }
  // A bounded range is named with both ends; what the file holds is cut and made printable.
  EXPECT_EQ(store.readNumber("service", "N0", 30, 1, 86400).refusal, "");
  EXPECT_EQ(store.readNumber("service", "N0", 30, 1, 100).refusal,
            "N0=50000 is more than the most it may be, 100: 30 used");
  EXPECT_EQ(store.readNumber("service", "N6", 30, 1, 100).refusal,
            "N6=-5 is no whole number from 1 to 100: 30 used");
  EXPECT_EQ(store.readNumber("service", "Long", 1, 1, SettingsStore::kLargestNumber).refusal,
            "Long=" + std::string(40, '7') + "... is no whole number from 1 up: 1 used");
  EXPECT_EQ(store.readNumber("service", "Control", 1, 1, SettingsStore::kLargestNumber).refusal,
            "Control=1? is no whole number from 1 up: 1 used");
}

// A backslash is an escape only where the store itself writes one ("\\", "\n", "\r", a kept
// blank); any other is itself, so that a password or a path reads as it was written by hand.
// What the store writes reads back the same.
TEST_F(SettingsFileTest, BackslashesReadAsTheyAreWrittenByHand) {
  const struct {
    const char* written;
    const char* value;
  } cases[] = {
      {"pa\\ss", "pa\\ss"},
      {"C:\\Users\\me", "C:\\Users\\me"},
      {"\\\\server\\share", "\\server\\share"},
      {"a\\\\b%c", "a\\b%c"},
      {"end\\", "end\\"},
      {"\\ kept\\\t", " kept\t"},
      {"two\\nlines", "two\nlines"},
      {"C:\\new", "C:\new"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string file = path("b") + std::to_string(i) + ".ini";
    std::ofstream(file) << "[service]\nCertPassword=" << cases[i].written << "\n";
    SettingsStore store(file);
    EXPECT_EQ(store.read("service", "CertPassword"), cases[i].value) << cases[i].written;
    // A save of another value writes this one so that it reads back the same.
    ASSERT_TRUE(store.write("service", "CertUrl", "https://example.com/a\\b"));
    EXPECT_EQ(SettingsStore(file).read("service", "CertPassword"), cases[i].value)
        << cases[i].written;
    EXPECT_EQ(SettingsStore(file).read("service", "CertUrl"), "https://example.com/a\\b");
  }
}

// The file's mistakes that no reader would see, named for the program whose sections they are.
TEST_F(SettingsFileTest, MistakesAreNamed) {
  const char* const service[] = {"service"};
  const char* const viewer[] = {"Software\\\\vyr2"};
  const struct {
    const char* text;
    std::span<const char* const> own;
    std::vector<std::string> lines;
  } cases[] = {
      {"[service]\nFrameBudget=300000\n[Software\\\\vyr2]\nlog=1\n"
       "[Software\\\\vyr2\\\\printers\\P]\nright=1\n",
       service,
       {}},
      {"[servce]\nFrameBudget=300000\n",
       service,
       {"the section [servce] is read by no program: ignored; the nearest section that is "
        "read is [service]"}},
      {"[Software\\vyr2]\nlog=1\n",
       viewer,
       {"the section [Software\\vyr2] is read by no program: ignored; the nearest section "
        "that is read is [Software\\\\vyr2]"}},
      {"[printers]\nx=1\n", viewer, {"the section [printers] is read by no program: ignored"}},
      {"[service]\nViewerLimit=4\nx=1\nviewerlimit=abc\n",
       service,
       {"the setting ViewerLimit in [service] is given 2 times: the last one, on line 4, is "
        "used"}},
      // Names given twice in another program's section are that program's to name.
      {"[service]\nViewerLimit=4\nViewerLimit=5\n", viewer, {}},
      {"[Software\\\\vyr2\\\\printers\\P]\nright=1\n[Software\\\\vyr2\\\\printers\\P]\nright=2\n",
       viewer,
       {"the setting right in [Software\\\\vyr2\\\\printers\\P] is given 2 times: the last one, "
        "on line 4, is used"}},
      {"[service]\nCertPassword=C:\\new\n",
       service,
       {"the setting CertPassword in [service] holds a line break (\\n or \\r in the file); a "
        "backslash is written \\\\"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string file = path("m") + std::to_string(i) + ".ini";
    std::ofstream(file) << cases[i].text;
    EXPECT_EQ(SettingsStore(file).mistakes(cases[i].own), cases[i].lines) << cases[i].text;
  }
  // A file ignored is named for every program, with its path and reason.
  std::filesystem::create_directory(path("folder.ini"));
  EXPECT_THAT(SettingsStore(path("folder.ini")).mistakes({}),
              ::testing::ElementsAre("the settings file " + path("folder.ini") +
                                     " is ignored, defaults apply: not a regular file"));
}

}  // namespace
}  // namespace vy
