#include "uCommandParams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Folders.h"
#include "SettingsStore.h"
#include "TempHome.h"
#include "WholeNumberSettings.h"
#include "uLog.h"

namespace vy {
namespace {

namespace cp = commandParams;

TEST(CommandParamsTest, NoArgumentsKeepsDefaults) {
  cp::setParams(std::vector<std::string>{});
  EXPECT_EQ(cp::documentPath, "");
  EXPECT_TRUE(cp::isJapanese);
  EXPECT_DOUBLE_EQ(cp::versionNumber, 3.0);
  EXPECT_EQ(cp::versionText, "");
  EXPECT_FALSE(cp::useLocalServer);
  EXPECT_FALSE(cp::isPdf);
}

TEST(CommandParamsTest, ServiceLineWithEmptyBaseUrl) {
  cp::setParams({"/tmp/zz1", "-s", "ABCDEFGHIJ0123456789", "-bu", "", "-ln", "en", "-v", "4.0202"});
  EXPECT_EQ(cp::documentPath, "/tmp/zz1");
  EXPECT_EQ(cp::sessionId, "ABCDEFGHIJ0123456789");
  EXPECT_EQ(cp::baseUrl, "/");
  EXPECT_FALSE(cp::isJapanese);
  EXPECT_EQ(cp::versionText, "4.0202");
  EXPECT_DOUBLE_EQ(cp::versionNumber, 4.0202);
  EXPECT_TRUE(cp::useLocalServer);
}

// The service hands the session ID over in the environment; "-s" still gives one, and wins.
TEST(CommandParamsTest, TheSessionComesFromTheEnvironmentUnlessTheCommandLineGivesOne) {
  struct Case {
    std::vector<std::string> arguments;
    const char* environment;  // VY_SESSION_ID, or none
    std::string session;
    bool localServer;
  };
  const Case cases[] = {
      {{"vyprint", "/tmp/zz1", "-bu", "", "-ln", "en", "-v", "4.0202"}, "ENV1", "ENV1", true},
      {{"vyprint", "/tmp/zz1", "-s", "ARG1", "-ln", "en"}, "ENV1", "ARG1", true},
      {{"vyprint", "/tmp/zz1", "-ln", "en"}, "", "", false},
      {{"vyprint", "/tmp/zz1", "-ln", "en"}, nullptr, "", false},
      // Refused arguments keep every default, the session too.
      {{"vyprint", "/tmp/zz1", "-PDF", "x.pdf"}, "ENV1", "", false},
  };
  for (const auto& c : cases) {
    if (c.environment) setenv("VY_SESSION_ID", c.environment, 1);
    std::vector<char*> argv;
    for (const auto& a : c.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    cp::setParams(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(cp::sessionId, c.session) << c.arguments[2];
    EXPECT_EQ(cp::useLocalServer, c.localServer) << c.arguments[2];
    // Not passed on to the programs the viewer starts.
    EXPECT_EQ(std::getenv("VY_SESSION_ID"), nullptr);
  }
}

TEST(CommandParamsTest, Switches) {
  struct Case {
    std::vector<std::string> args;
    bool japanese;
    std::string printer, session, base, version;
    double versionNumber;
  };
  const Case cases[] = {
      {{"f", "-ln", "en"}, false, "", "", "", "", 3.0},
      {{"f", "-ln", "EN"}, false, "", "", "", "", 3.0},
      {{"f", "-ln", "ja"}, true, "", "", "", "", 3.0},
      {{"f", "-v", "abc"}, true, "", "", "", "abc", 0.0},
      {{"f", "-s", "-pn", "P1"}, true, "P1", "-pn", "", "", 3.0},
      {{"f", "-bu", "https://h.example/app/print.html?id=3/x"},
       true,
       "",
       "",
       "https://h.example/app/",
       "",
       3.0},
      {{"f", "-ln", "en", "-ln", "ja"}, false, "", "", "", "", 3.0},
      {{"f", "-pn", "A", "-pn", "B"}, true, "B", "", "", "", 3.0},
      // A value that looks like a switch of no meaning is a value.
      {{"f", "-pn", "-weird"}, true, "-weird", "", "", "", 3.0},
      {{"f", "-o", "-ln", "en"}, false, "", "", "", "", 3.0},
  };
  for (const Case& c : cases) {
    cp::setParams(c.args);
    std::string label;
    for (const std::string& arg : c.args) label += arg + " ";
    EXPECT_EQ(cp::isJapanese, c.japanese) << label;
    EXPECT_EQ(cp::printerName, c.printer) << label;
    EXPECT_EQ(cp::sessionId, c.session) << label;
    EXPECT_EQ(cp::baseUrl, c.base) << label;
    EXPECT_EQ(cp::versionText, c.version) << label;
    EXPECT_DOUBLE_EQ(cp::versionNumber, c.versionNumber) << label;
  }
}

TEST(CommandParamsTest, PdfPath) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"doc.xml", "-pdf", "/tmp/out.pdf"},
        {"doc.xml", "-pn", "P", "-pdf", "/tmp/out.pdf"},
        {"", "doc.xml", "", "-pdf", "/tmp/out.pdf", ""}}) {
    EXPECT_EQ(cp::setParams(args), "");
    EXPECT_TRUE(cp::isPdf);
    EXPECT_EQ(cp::documentPath, "doc.xml");
    EXPECT_EQ(cp::pdfPath, "/tmp/out.pdf");
  }
}

// Arguments that lack a part are refused whole, saying what is missing, and leave every global
// at its default, so nothing is printed to a printer or file that was not asked for.
TEST(CommandParamsTest, ArgumentsThatLackAPartAreRefused) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"doc.xml", "-pdf", ""}, "-pdf needs the name of the PDF file to write: its value is empty"},
      {{"doc.xml", "-pdf", "", "-pn", "P"}, "its value is empty"},
      {{"doc.xml", "-pdf", "", "out.pdf"}, "its value is empty"},
      {{"doc.xml", "-pdf"}, "-pdf needs the name of the PDF file to write: nothing follows it"},
      {{"doc.xml", "-pn", "P", "-pdf"}, "nothing follows it"},
      {{"doc.xml", "-pdf", "-pn", "P"},
       "-pdf needs the name of the PDF file to write, not the "
       "switch -pn"},
      {{"-pdf", "out.pdf"}, "no document given: its file comes first, before -pdf"},
      {{"", "-pdf", "out.pdf"}, "no document given"},
      {{"-s", "S1", "doc.xml"}, "no document given: its file comes first, before -s"},
      // Any switch in the last place: its value was forgotten.
      {{"doc.xml", "-pn"}, "-pn needs a value: nothing follows it"},
      {{"doc.xml", "-pn", ""}, "-pn needs a value"},
      {{"doc.xml", "-s", "S1", "-v"}, "-v needs a value"},
      {{"doc.xml", "-ln"}, "-ln needs a value"},
      {{"doc.xml", "-o"}, "-o needs a value"},
      // A value that is "-pn" starts that switch, which then has nothing to take.
      {{"doc.xml", "-bu", "", "-pn"}, "-pn needs a value"},
      // A forgotten value would take the next switch, which would be lost.
      {{"doc.xml", "-pn", "", "-pdf", "out.pdf"}, "-pn needs a value, not the switch -pdf"},
      {{"doc.xml", "-pn", "-pdf", "out.pdf"}, "-pn needs a value, not the switch -pdf"},
      {{"doc.xml", "-bu", "", "-pdf", "out.pdf"}, "-bu needs a value, not the switch -pdf"},
      {{"doc.xml", "-ln", "-pn", "P"}, "-ln needs a value, not the switch -pn"},
      {{"doc.xml", "-s", "-v", "4.0202"}, "-s needs a value, not the switch -v"},
      // What is no switch where a switch belongs: skipped, a mistyped "-pdf" would print the
      // document on the default printer.
      {{"doc.xml", "-PDF", "out.pdf"}, "unknown switch -PDF"},
      {{"doc.xml", "--pdf", "out.pdf"}, "unknown switch --pdf"},
      {{"doc.xml", "-pdf=out.pdf"}, "unknown switch -pdf=out.pdf"},
      {{"doc.xml", "/pdf", "out.pdf"}, "unexpected argument /pdf"},
      {{"doc.xml", "-pn", "P", "-x"}, "unknown switch -x"},
      {{"doc.xml", "-pdf", "out.pdf", "out2.pdf"}, "unexpected argument out2.pdf"},
      // A second document would be dropped unread.
      {{"a.xml", "b.xml"}, "unexpected argument b.xml: one document is read, given first"},
      {{"a.xml", "", "b.xml", "-pdf", "out.pdf"}, "unexpected argument b.xml"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& arg : c.args) label += "[" + arg + "] ";
    const std::string message = cp::setParams(c.args);
    EXPECT_NE(message.find(c.message), std::string::npos) << label << ": " << message;
    EXPECT_FALSE(cp::isPdf) << label;
    EXPECT_EQ(cp::pdfPath, "") << label;
    EXPECT_EQ(cp::documentPath, "") << label;
    EXPECT_EQ(cp::printerName, "") << label;
  }
  // What the service passes, with and without a printer and a base URL, is whole.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/tmp/zz1", "-s", "S1", "-bu", "", "-ln", "en", "-v", "4.0202"},
        {"/tmp/zz1", "-s", "S1", "-bu", "", "-ln", "ja", "-pn", "P", "-v", "4.0202"},
        {"/tmp/zz1", "-s", "S1", "-bu", "http://h/a", "-ln", "ja", "-pn", "P Q", "-v", "4.0202"}}) {
    EXPECT_EQ(cp::setParams(args), "") << args[6];
    EXPECT_EQ(cp::documentPath, "/tmp/zz1");
    EXPECT_EQ(cp::versionText, "4.0202");
  }
  // The switches are process-wide: the tests after this one read no base URL.
  cp::setParams(std::vector<std::string>{});
}

// The PDF is never written over the document, whatever name leads to it; another file is.
TEST(CommandParamsTest, ThePdfFileIsNeverTheDocument) {
  test::TempHome home;
  const std::string dir = home.path() + "/docs";
  std::filesystem::create_directories(dir + "/sub");
  std::ofstream(dir + "/doc.xml") << "<vyr/>";
  std::ofstream(dir + "/old.pdf") << "%PDF";
  std::filesystem::create_symlink(dir + "/doc.xml", dir + "/link.pdf");
  std::filesystem::create_hard_link(dir + "/doc.xml", dir + "/hard.pdf");
  std::filesystem::create_directory_symlink(dir, dir + "/sub/up");
  for (const std::string& out : {dir + "/doc.xml", dir + "/link.pdf", dir + "/hard.pdf",
                                 dir + "/sub/../doc.xml", dir + "/sub/up/doc.xml"}) {
    const std::string message = cp::setParams({dir + "/doc.xml", "-pdf", out});
    EXPECT_EQ(message, "the PDF file " + out + " is the document itself: name another file");
    EXPECT_FALSE(cp::isPdf) << out;
  }
  for (const std::string& out : {dir + "/old.pdf", dir + "/new.pdf", dir + "/sub/up/new.pdf"}) {
    EXPECT_EQ(cp::setParams({dir + "/doc.xml", "-pdf", out}), "") << out;
    EXPECT_EQ(cp::pdfPath, out);
  }
  cp::setParams(std::vector<std::string>{});
}

TEST(ViewerSettingsTest, OneSectionHoldsTheLogSwitchAndTheLimits) {
  // The section header as it stands in the file: the key path with its backslash doubled.
  const struct {
    const char* header;
    bool read;
  } cases[] = {{"[Software\\\\vyr2]", true}, {"[Software\\vyr2]", false}};
  for (const auto& c : cases) {
    test::TempHome home;
    std::filesystem::create_directories(configFolder());
    std::ofstream(configFolder() + "vyr2.ini") << c.header << "\nlog=1\nlevel=trace\n"
                                               << "PageWorkLimit=1234\nLocalFileCap=5678\n"
                                               << "DocumentWorkLimit=91011\n";
    log.openViewerLog(SettingsStore(), dataFolder());
    EXPECT_EQ(log.isTrace, c.read) << c.header;
    log.isDebug = log.isTrace = log.isOutFile = false;
    EXPECT_EQ(ViewerOptions::fromCommandLine().pageWorkLimit,
              c.read ? 1234 : CWorkBudget::kDefaultLimit)
        << c.header;
    EXPECT_EQ(localFileCapSetting(SettingsStore(), 7), c.read ? 5678 : 7) << c.header;
    EXPECT_EQ(documentWorkLimitSetting(SettingsStore(), 7), c.read ? 91011 : 7) << c.header;
  }
}

// The viewer's limits are read as the service reads its settings, from the same table; a value
// that is there but unusable is named with the value used.
TEST(ViewerSettingsTest, LimitsAreWholeNumbersReadAsEveryProgramReadsThem) {
  using Reader = int64_t (*)(const SettingsStore&, std::string*);
  const struct {
    const char* name;
    Reader read;
  } limits[] = {
      {"LocalFileCap",
       [](const SettingsStore& s, std::string* r) { return localFileCapSetting(s, 7, r); }},
      {"SheetLimit",
       [](const SettingsStore& s, std::string* r) { return sheetLimitSetting(s, 7, r); }},
      {"DocumentWorkLimit",
       [](const SettingsStore& s, std::string* r) { return documentWorkLimitSetting(s, 7, r); }},
      {"PageWorkLimit",
       [](const SettingsStore& s, std::string* r) { return pageWorkLimitSetting(s, r); }},
  };
  for (const test::WholeNumberCase& c : test::kWholeNumberCases) {
    test::TempHome home;
    std::filesystem::create_directories(configFolder());
    std::ofstream file(configFolder() + "vyr2.ini");
    file << "[Software\\\\vyr2]\n";
    for (const auto& limit : limits) file << limit.name << "=" << c.text << "\n";
    file.close();
    for (const auto& limit : limits) {
      const int64_t fallback =
          std::string_view(limit.name) == "PageWorkLimit" ? CWorkBudget::kDefaultLimit : 7;
      std::string refusal;
      EXPECT_EQ(limit.read(SettingsStore(), &refusal),
                c.value ? static_cast<int64_t>(*c.value) : fallback)
          << limit.name << "=" << c.text;
      EXPECT_EQ(refusal, test::wholeNumberRefusal(c, limit.name, 1, fallback));
    }
  }
}

}  // namespace
}  // namespace vy
