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
      // A switch in the last place has no value and is not read.
      {{"f", "-pn"}, true, "", "", "", "", 3.0},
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
  cp::setParams({"doc.xml", "-pdf", "/tmp/out.pdf", "x"});
  EXPECT_TRUE(cp::isPdf);
  EXPECT_EQ(cp::pdfPath, "/tmp/out.pdf");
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
