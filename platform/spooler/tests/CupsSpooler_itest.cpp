// The CUPS backend against the private scheduler of scripts/cupsd-test.sh (CUPS_SERVER).
#include <gtest/gtest.h>

#include <cstdlib>

#include "CupsSpooler.h"
#include "RequiredTools.h"

namespace vy {
namespace {

// Checks what the CUPS backend reads from a running scheduler and what it would send there. The
// fixture's tests expect three queues with fixed papers, bins and defaults, so the literals below
// must agree with that scheduler's setup. They go from listing the queues, through capabilities
// and default settings, to the job options built from changed settings, and submit no job. The
// last test stands outside the fixture because it needs a second server, one without queues.
class CupsSpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_REQUIRE(std::getenv("CUPS_SERVER") && std::getenv("VY_CUPS_RECORD_DIR"),
               "CUPS_SERVER is not set: start scripts/cupsd-test.sh");
  }
  // GoogleTest builds a new fixture for each test, so nothing held in this object carries over; it
  // is constructed before SetUp runs.
  CupsSpooler spooler;
};

TEST_F(CupsSpoolerTest, ListsTheQueuesWithDriverPortAndDefault) {
  // CUPS's own order, as lpstat gives it: the UTF-8 name sorts first there.
  auto printers = spooler.enumPrinters();
  // The checks below index the list, so a wrong count has to end the test here.
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].name, "テストプリンタ");
  EXPECT_EQ(printers[1].name, "vy-a4");
  EXPECT_EQ(printers[1].driver, "Test Recorder A4");
  EXPECT_EQ(printers[1].port, "recorder:/a4");
  EXPECT_EQ(printers[2].name, "vy-many");
  for (const auto& p : printers) EXPECT_FALSE(p.hidden);
  EXPECT_EQ(spooler.defaultPrinterName(), "vy-many");
  // Ports come in the order of the queues: recorder:/a4 is second here, as vy-a4 is above.
  EXPECT_EQ(spooler.enumPorts(),
            (std::vector<std::string>{"recorder:/ja", "recorder:/a4", "recorder:/many"}));
}

TEST_F(CupsSpoolerTest, PapersOfTheManyPaperQueue) {
  auto caps = spooler.capabilities("vy-many");
  ASSERT_TRUE(caps);
  struct Row {
    int number;
    const char* name;
    // Tenths of a millimetre: Letter is 8.5 inches wide, which is 215.9 mm and so 2159.
    int width, length;
  };
  const Row expected[] = {
      {9, "A4", 2100, 2970},
      {8, "A3", 2970, 4200},
      {11, "A5", 1480, 2100},
      {12, "JIS B4", 2570, 3640},
      {13, "JIS B5", 1820, 2570},
      {1, "US Letter", 2159, 2794},
      {43, "Postcard", 1000, 1480},
      {27, "Envelope DL", 1100, 2200},
      {257, "Odd 211.5x294.5mm", 2115, 2945},
      {6, "Statement 5 1/2 x 8 1/2", 1397, 2159},
  };
  ASSERT_EQ(caps->papers.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(caps->papers[i].number, expected[i].number);
    EXPECT_EQ(caps->papers[i].name, expected[i].name);
    EXPECT_EQ(caps->papers[i].width, expected[i].width);
    EXPECT_EQ(caps->papers[i].length, expected[i].length);
    // Margins use the same unit: 42 is 4.2 mm, close to 12 points (4.23 mm).
    EXPECT_EQ(caps->papers[i].margins.left, 42);
    EXPECT_EQ(caps->papers[i].margins.top, 42);
  }
  EXPECT_TRUE(caps->customSizes);
  EXPECT_EQ(caps->customMinWidth, 508);
}

TEST_F(CupsSpoolerTest, BinsResolutionsAndDefaultsOfTheManyPaperQueue) {
  auto caps = spooler.capabilities("vy-many");
  ASSERT_TRUE(caps);
  ASSERT_EQ(caps->bins.size(), 4u);
  EXPECT_EQ(caps->bins[0].number, dm::BIN_AUTO);
  EXPECT_EQ(caps->bins[0].name, "Automatic");
  // Tray 1 and the bin after it take 257 and 258, while manual feed keeps its own constant.
  // dmDefaultSource holds these numbers, and the job options turn 257 back into tray-1.
  EXPECT_EQ(caps->bins[1].number, 257);
  EXPECT_EQ(caps->bins[1].name, "Tray 1");
  EXPECT_EQ(caps->bins[2].number, 258);
  EXPECT_EQ(caps->bins[3].number, dm::BIN_MANUAL);
  EXPECT_EQ(caps->bins[3].name, "Manual Feed");
  EXPECT_EQ(caps->resolutions, (std::vector<Resolution>{{300, 300}, {600, 600}, {1200, 600}}));
  EXPECT_EQ(caps->maxCopies, 9999);
  EXPECT_TRUE(caps->color);
  EXPECT_TRUE(caps->duplex);

  auto d = spooler.defaultDevMode("vy-many");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->dmPaperSize, 9);
  EXPECT_EQ(d->dmDefaultSource, dm::BIN_AUTO);
  // The horizontal resolution is in dmPrintQuality and the vertical one in dmYResolution.
  EXPECT_EQ(d->dmPrintQuality, 600);
  EXPECT_EQ(d->dmYResolution, 600);
  EXPECT_EQ(d->dmColor, dm::COLOR_COLOR);
  EXPECT_EQ(d->dmDuplex, dm::DUP_SIMPLEX);
  EXPECT_EQ(d->dmOrientation, dm::ORIENT_PORTRAIT);
  EXPECT_EQ(d->dmCopies, 1);
  // A bit in dmFields tells that the setting applies to this queue; the A4 queue, without bins or
  // duplex, has both of these bits clear.
  EXPECT_TRUE(d->dmFields & dm::DUPLEX);
  EXPECT_TRUE(d->dmFields & dm::DEFAULTSOURCE);
  EXPECT_FALSE(d->dmFields & dm::SCALE);
}

TEST_F(CupsSpoolerTest, TheA4QueueAndTheJapaneseNamedQueue) {
  for (const char* name : {"vy-a4", "テストプリンタ"}) {
    SCOPED_TRACE(name);
    auto caps = spooler.capabilities(name);
    ASSERT_TRUE(caps);
    ASSERT_EQ(caps->papers.size(), 1u);
    EXPECT_EQ(caps->papers[0].number, 9);
    EXPECT_TRUE(caps->bins.empty());
    EXPECT_FALSE(caps->color);
    EXPECT_FALSE(caps->duplex);
    auto d = spooler.defaultDevMode(name);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->dmFields & dm::DEFAULTSOURCE);
    EXPECT_FALSE(d->dmFields & dm::DUPLEX);
  }
  // An unknown queue gives an empty result, not an exception.
  EXPECT_FALSE(spooler.capabilities("no-such-queue"));
  EXPECT_FALSE(spooler.defaultDevMode("no-such-queue"));
}

TEST_F(CupsSpoolerTest, JobOptionsForSettings) {
  DevMode d = *spooler.defaultDevMode("vy-many");
  // Number 13 is JIS B5 in the paper table above, and is sent under its media name.
  d.dmPaperSize = 13;
  d.dmDefaultSource = 257;
  d.dmPrintQuality = 1200;
  d.dmYResolution = 600;
  // Horizontal duplex turns over the short edge, hence two-sided-short-edge below.
  d.dmDuplex = dm::DUP_HORIZONTAL;
  d.dmColor = dm::COLOR_MONOCHROME;
  d.dmCopies = 3;
  d.dmCollate = 1;
  auto options = spooler.jobOptions("vy-many", d);
  using Options = std::vector<std::pair<std::string, std::string>>;
  // Comparing whole vectors fixes the order of the options as well as their values.
  EXPECT_EQ(options,
            (Options{{"media", "jis_b5_182x257mm"},
                     {"media-col", "{media-source=tray-1}"},
                     {"printer-resolution", "1200x600dpi"},
                     {"sides", "two-sided-short-edge"},
                     {"print-color-mode", "monochrome"},
                     {"copies", "3"},
                     {"multiple-document-handling", "separate-documents-collated-copies"}}));
  d.dmPaperSize = dm::PAPER_USER;
  // 1005 tenths of a millimetre is 100.5 mm, which must keep its decimal in the option; 1500
  // becomes a plain 150.
  d.dmPaperWidth = 1005;
  d.dmPaperLength = 1500;
  d.dmDefaultSource = dm::BIN_AUTO;  // the driver's default: no tray is sent
  options = spooler.jobOptions("vy-many", d);
  // A user size has no media name, so a custom PageSize takes the first place.
  EXPECT_EQ(options.front(), (Options::value_type{"PageSize", "Custom.100.5x150mm"}));
  for (const auto& [name, value] : options) EXPECT_NE(name, "media-col") << value;
}

TEST(CupsEmptyServerTest, AnEmptyServerHasNoPrinters) {
  const char* empty = std::getenv("VY_CUPS_EMPTY_SERVER");
  VY_REQUIRE(empty, "VY_CUPS_EMPTY_SERVER is not set: start scripts/cupsd-test.sh");
  // The server is set on the class, not on an object, so the setting outlasts this test's spooler;
  // hence the second call at the end.
  CupsSpooler::setServer(empty);
  CupsSpooler spooler;
  EXPECT_TRUE(spooler.enumPrinters().empty());
  EXPECT_EQ(spooler.defaultPrinterName(), "");
  EXPECT_TRUE(spooler.enumPorts().empty());
  CupsSpooler::setServer("");
}

}  // namespace
}  // namespace vy
