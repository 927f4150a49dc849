#include "uCommandParams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Folders.h"
#include "SettingsStore.h"
#include "TempHome.h"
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

TEST(CommandParamsTest, Switches) {
  struct Case {
    std::vector<std::string> args;
    bool japanese;
    std::string printer, session, base, version;
    double versionNumber;
  };
  const Case cases[] = {
      {{"f", "-ln", "en", "x"}, false, "", "", "", "", 3.0},
      {{"f", "-ln", "EN", "x"}, false, "", "", "", "", 3.0},
      {{"f", "-ln", "ja", "x"}, true, "", "", "", "", 3.0},
      {{"f", "-v", "abc", "x"}, true, "", "", "", "abc", 0.0},
      {{"f", "-s", "-pn", "P1", "x"}, true, "P1", "-pn", "", "", 3.0},
      {{"f", "-bu", "https://h.example/app/print.html?id=3/x", "x"},
       true,
       "",
       "",
       "https://h.example/app/",
       "",
       3.0},
      {{"f", "-ln", "en", "-ln", "ja", "x"}, false, "", "", "", "", 3.0},
      {{"f", "-pn", "A", "-pn", "B", "x"}, true, "B", "", "", "", 3.0},
      // A last argument that is no switch is skipped as any other.
      {{"f", "-ln", "en", "x"}, false, "", "", "", "", 3.0},
      {{"f", "-o", "-ln", "en", "x"}, false, "", "", "", "", 3.0},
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
       {std::vector<std::string>{"doc.xml", "-pdf", "/tmp/out.pdf", "x"},
        {"doc.xml", "-pdf", "/tmp/out.pdf"},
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
    EXPECT_EQ(localFileCapSetting(SettingsStore()), c.read ? 5678 : 0) << c.header;
    EXPECT_EQ(documentWorkLimitSetting(SettingsStore()), c.read ? 91011 : 0) << c.header;
  }
}

}  // namespace
}  // namespace vy
