// A document drawn with cairo, printed through the private scheduler: the recorded PDF and its
// pixels.
#include <cairo.h>
#include <gtest/gtest.h>

#include "CupsSpooler.h"
#include "JobRecords.h"
#include "PrinterObject.h"
#include "RequiredTools.h"

namespace vy {
namespace {

using vy::testing::pdfInfo;
using vy::testing::readWholeFile;
using vy::testing::runTool;
using vy::testing::TempFolder;
using vy::testing::waitForJob;

class PrinterObjectCupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_REQUIRE(std::getenv("CUPS_SERVER") && std::getenv("VY_CUPS_RECORD_DIR"),
               "CUPS_SERVER is not set: start scripts/cupsd-test.sh");
  }
  std::shared_ptr<CupsSpooler> spooler = std::make_shared<CupsSpooler>();
};

// The grey level (0 black .. 255 white) of one pixel of a PGM written by pdftoppm -gray.
int greyAt(const std::string& pgm, int width, int x, int y) {
  // Header: "P5\n<w> <h>\n255\n".
  size_t pos = 0;
  for (int newlines = 0; newlines < 3; ++pos)
    if (pgm[pos] == '\n') ++newlines;
  return static_cast<unsigned char>(pgm[pos + static_cast<size_t>(y) * width + x]);
}

TEST_F(PrinterObjectCupsTest, TwoPagesDrawnInDevicePixelsFromThePrintableCorner) {
  PrinterObject printer(spooler);
  ASSERT_EQ(printer.printers().at(printer.printerIndex()).name, "vy-many");
  DevMode d = *printer.getPrinter().devMode;
  d.dmPaperSize = 11;  // A5
  d.dmPrintQuality = 300;
  d.dmYResolution = 300;
  printer.setPrinter("vy-many", "Test Recorder Many", "recorder:/many", d);
  DeviceCaps dc = printer.deviceCaps();
  EXPECT_EQ(dc.dpiX, 300);
  EXPECT_EQ(dc.offsetX, 50);  // 4.2 mm at 300 dpi

  printer.beginDoc("two pages");
  ASSERT_TRUE(printer.printing());
  // Page 1: a black square 300 px (one inch) wide at device (0, 0).
  cairo_t* cr = printer.handle();
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, 0, 0, 300, 300);
  cairo_fill(cr);
  // A transform left behind must not carry over to the next page.
  cairo_scale(cr, 5, 5);
  printer.newPage();
  cr = printer.handle();
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, 600, 600, 300, 300);
  cairo_fill(cr);
  printer.endDoc();
  EXPECT_FALSE(printer.printing());

  std::string job = waitForJob(printer.lastJobId());
  ASSERT_FALSE(job.empty()) << "job " << printer.lastJobId() << " was not recorded";
  std::string options = readWholeFile(job + "/options");
  EXPECT_NE(options.find("PageSize=A5"), std::string::npos) << options;
  EXPECT_NE(options.find("printer-resolution=300x300dpi"), std::string::npos) << options;
  std::string pdf = job + "/document";
  EXPECT_EQ(pdfInfo(pdf, "Pages"), "2");
  EXPECT_EQ(pdfInfo(pdf, "Title"), "two pages");
  EXPECT_EQ(pdfInfo(pdf, "Page size"), "419.528 x 595.276 pts");

  // At 72 dpi one device inch is 72 points; the printable corner is 12 points in.
  TempFolder tmp;
  runTool({"pdftoppm", "-gray", "-r", "72", pdf, tmp.path() + "/page"});
  std::string page1 = readWholeFile(tmp.path() + "/page-1.pgm");
  std::string page2 = readWholeFile(tmp.path() + "/page-2.pgm");
  ASSERT_FALSE(page1.empty());
  ASSERT_FALSE(page2.empty());
  int width = 420;
  EXPECT_LT(greyAt(page1, width, 14, 14), 64);
  EXPECT_LT(greyAt(page1, width, 80, 80), 64);
  EXPECT_GT(greyAt(page1, width, 6, 6), 192);
  EXPECT_GT(greyAt(page1, width, 90, 90), 192);
  EXPECT_GT(greyAt(page2, width, 80, 80), 192);
  EXPECT_LT(greyAt(page2, width, 12 + 150, 12 + 150), 64);
}

TEST_F(PrinterObjectCupsTest, AFilePortWritesThePdfThereAndSubmitsNothing) {
  TempFolder tmp;
  PrinterObject printer(spooler);
  auto current = printer.getPrinter();
  DevMode d = *current.devMode;
  d.dmOrientation = dm::ORIENT_LANDSCAPE;
  std::string file = tmp.path() + "/out.pdf";
  printer.setPrinter(current.device, current.driver, file, d);
  printer.beginDoc("to a file");
  printer.endDoc();
  EXPECT_EQ(printer.lastJobId(), 0);
  EXPECT_EQ(pdfInfo(file, "Pages"), "1");
  EXPECT_EQ(pdfInfo(file, "Page size"), "841.89 x 595.276 pts (A4)");
}

TEST_F(PrinterObjectCupsTest, AnAbortedDocumentLeavesNoJob) {
  PrinterObject printer(spooler);
  printer.beginDoc("aborted");
  printer.newPage();
  printer.abort();
  EXPECT_FALSE(printer.printing());
  EXPECT_EQ(printer.handle(), nullptr);
  EXPECT_EQ(printer.lastJobId(), 0);
}

}  // namespace
}  // namespace vy
