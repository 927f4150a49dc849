// Prints to queues made from real driver PPDs (the drivers server of scripts/cupsd-test.sh):
// the PageSize and InputSlot that the driver gets for a paper and a tray, and the PDF's size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "CupsSpooler.h"
#include "JobRecords.h"
#include "PrinterObject.h"
#include "RequiredTools.h"

namespace vy {
namespace {

using vy::testing::pdfInfo;
using vy::testing::readWholeFile;
using vy::testing::waitForJob;

class CupsDriversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = std::getenv("VY_CUPS_DRIVERS_SERVER");
    VY_REQUIRE(server && std::getenv("VY_CUPS_RECORD_DIR"),
               "VY_CUPS_DRIVERS_SERVER is not set: start scripts/cupsd-test.sh");
    CupsSpooler::setServer(server);
  }
  void TearDown() override { CupsSpooler::setServer(""); }

  std::shared_ptr<CupsSpooler> spooler = std::make_shared<CupsSpooler>();
};

// The value of one option the backend was given ("PageSize"), or "-" when it was not given.
std::string recordedOption(const std::string& options, const std::string& name) {
  std::istringstream words(options);
  std::string word;
  while (words >> word)
    if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
  return "-";
}

TEST_F(CupsDriversTest, EachPaperAndTrayReachesTheDriverAsItsOwnChoice) {
  struct Row {
    const char* queue;
    const char* paper;  // empty: the user size below
    const char* bin;    // empty: none chosen
    const char* pageSize;
    const char* inputSlot;      // "-": none sent, the driver feeds from its default
    int width = 0, length = 0;  // the user size, tenths of a millimetre
  };
  const Row rows[] = {
      // Before, a neighbour within 1 mm: w297h421, Monarch as a Japanese envelope, A4 as
      // its full-bleed twin; and every job without a tray was fed from the first bin.
      {"Epson-WF7010", "A6", "", "A6", "-"},
      {"Epson-WF7010", "Epson L Photo Paper (tear-off borders)", "", "w297h421", "-"},
      {"Epson-WF7010", "Monarch Envelope", "Tray 2", "Monarch", "tray2"},
      {"Epson-WF7010", "", "", "Custom.100.5x150mm", "-", 1005, 1500},
      {"OJ-Pro-8600", "A4 210x297mm", "", "A4", "-"},
      {"OJ-Pro-8600", "A4 Borderless 210x297mm", "Tray 2", "A4.FB", "Tray2"},
      // Choices that CUPS merges into a neighbour of the same size go by their own PageSize.
      {"OJ-Pro-8600", "Letter AutoDuplex 8.5x11in", "", "Letter.Duplex", "-"},
      {"OJ-Pro-8600", "Photo 4x6in", "Tray 1", "Photo4x6", "Tray1"},
      {"hp-p2055dn", "American Foolscap 8.5x13in", "", "FLSA", "-"},
      {"hp-p2055dn", "Executive (JIS) 8.5x12.986in", "", "ExecutiveJIS", "-"},
      {"hp-p2055dn", "Letter 8.5x11in", "Lower Tray", "Letter", "Lower"},
      {"br-l2340d", "US Letter", "Manual", "Letter", "Manual"},
      {"Office-Laser", "A4", "", "A4", "-"},
      {"Office-Laser", "A4 (Full Bleed)", "", "A4.FullBleed", "-"},
      {"Office-Laser", "Letter", "Bypass Tray", "Letter", "MultiTray"},
      {"Office-Laser", "", "Tray 1", "Custom.100.5x150mm", "1Tray", 1005, 1500},
      {"ipp-everywhere", "A5", "", "A5", "-"},
  };
  PrinterObject printer(spooler);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.queue) + " / " + row.paper + " / " + row.bin);
    auto caps = spooler->capabilities(row.queue);
    auto defaults = spooler->defaultDevMode(row.queue);
    ASSERT_TRUE(caps && defaults);
    DevMode d = *defaults;
    int width = row.width, length = row.length;
    if (*row.paper) {
      const PaperInfo* paper = nullptr;
      for (const PaperInfo& p : caps->papers)
        if (p.name == row.paper) paper = &p;
      ASSERT_TRUE(paper);
      d.dmPaperSize = static_cast<int16_t>(paper->number);
      width = paper->width;
      length = paper->length;
    } else {
      d.dmPaperSize = dm::PAPER_USER;
      d.dmPaperWidth = static_cast<int16_t>(width);
      d.dmPaperLength = static_cast<int16_t>(length);
    }
    if (*row.bin) {
      const BinInfo* bin = nullptr;
      for (const BinInfo& b : caps->bins)
        if (b.name == row.bin) bin = &b;
      ASSERT_TRUE(bin);
      d.dmDefaultSource = static_cast<int16_t>(bin->number);
    }
    ASSERT_TRUE(spooler->documentProperties(row.queue, d));
    printer.setPrinter(row.queue, "", "", d);
    printer.beginDoc(row.queue);
    printer.endDoc();

    std::string job = waitForJob(printer.lastJobId(), std::chrono::seconds(20), "drivers");
    ASSERT_FALSE(job.empty()) << "job " << printer.lastJobId() << " was not recorded";
    std::string options = readWholeFile(job + "/options");
    EXPECT_EQ(recordedOption(options, "PageSize"), row.pageSize) << options;
    EXPECT_EQ(recordedOption(options, "InputSlot"), row.inputSlot) << options;
    double w = 0, h = 0;
    ASSERT_EQ(std::sscanf(pdfInfo(job + "/document", "Page size").c_str(), "%lf x %lf", &w, &h), 2);
    EXPECT_NEAR(w, width * 72.0 / 254.0, 0.01);
    EXPECT_NEAR(h, length * 72.0 / 254.0, 0.01);
  }
}

}  // namespace
}  // namespace vy
