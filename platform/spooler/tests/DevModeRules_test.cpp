// Validation of settings and page measurements, shared by both backends.
#include <gtest/gtest.h>

#include "FakeSpooler.h"

namespace vy {
namespace {

// Checks the two calculations that need no print system: validateDevMode, which corrects settings
// in place to what a printer offers, and deviceCapsFor, which turns capabilities and settings into
// page measurements. The tests share this one constant sample printer and edit copies of its
// parts, so they can run in any order. Lengths are in tenths of a millimetre until a resolution
// turns them into pixels.
const FakeSpooler::Printer kSample = FakeSpooler::samplePrinter("P");

TEST(ValidateDevModeTest, SettingsOutsideWhatThePrinterOffersFallBack) {
  // Each row edits a copy of the defaults, and its check sees the result after validation. Lambdas
  // without captures convert to these plain function pointers.
  struct Case {
    const char* what;
    void (*edit)(DevMode&);
    void (*check)(const DevMode&);
  };
  const Case cases[] = {
      {"unknown paper takes the default", [](DevMode& d) { d.dmPaperSize = 70; },
       [](const DevMode& d) {
         EXPECT_EQ(d.dmPaperSize, 9);
         // The size follows the replaced number, so the two cannot disagree.
         EXPECT_EQ(d.dmPaperWidth, 2100);
       }},
      {"listed paper takes its size", [](DevMode& d) { d.dmPaperSize = 8; },
       [](const DevMode& d) {
         EXPECT_EQ(d.dmPaperWidth, 2970);
         EXPECT_EQ(d.dmPaperLength, 4200);
         // A listed paper is identified by its number: the size is filled in, but the bit that
         // marks a custom width stays clear.
         EXPECT_FALSE(d.dmFields & dm::PAPERWIDTH);
       }},
      {"user size within the custom range is kept",
       [](DevMode& d) {
         d.dmPaperSize = dm::PAPER_USER;
         d.dmPaperWidth = 1000;
         d.dmPaperLength = 6000;
       },
       [](const DevMode& d) {
         EXPECT_EQ(d.dmPaperSize, dm::PAPER_USER);
         EXPECT_EQ(d.dmPaperWidth, 1000);
         // Each side is limited by itself: 6000 is cut to 5000 while the width of 1000 stays.
         EXPECT_EQ(d.dmPaperLength, 5000);  // the maximum
         EXPECT_TRUE(d.dmFields & dm::PAPERWIDTH);
       }},
      {"unknown bin takes the default", [](DevMode& d) { d.dmDefaultSource = 2; },
       [](const DevMode& d) { EXPECT_EQ(d.dmDefaultSource, 7); }},
      {"unknown resolution takes the default",
       [](DevMode& d) {
         d.dmPrintQuality = 1200;
         d.dmYResolution = 600;
       },
       [](const DevMode& d) {
         EXPECT_EQ(d.dmPrintQuality, 600);
         EXPECT_EQ(d.dmYResolution, 600);
       }},
      {"copies stay within 1 .. maximum", [](DevMode& d) { d.dmCopies = 500; },
       [](const DevMode& d) { EXPECT_EQ(d.dmCopies, 99); }},
      {"a bad orientation is portrait", [](DevMode& d) { d.dmOrientation = 7; },
       [](const DevMode& d) { EXPECT_EQ(d.dmOrientation, dm::ORIENT_PORTRAIT); }},
      {"a bad duplex value is simplex", [](DevMode& d) { d.dmDuplex = 9; },
       [](const DevMode& d) { EXPECT_EQ(d.dmDuplex, dm::DUP_SIMPLEX); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each row keeps one edit from affecting the next.
    DevMode d = kSample.defaults;
    c.edit(d);
    validateDevMode(kSample.caps, kSample.defaults, d);
    c.check(d);
  }
}

TEST(ValidateDevModeTest, APrinterWithoutColourDuplexOrCustomSizes) {
  PrinterCapabilities caps = kSample.caps;
  caps.color = caps.duplex = caps.customSizes = false;
  DevMode d = kSample.defaults;
  d.dmColor = dm::COLOR_COLOR;
  d.dmDuplex = dm::DUP_VERTICAL;
  d.dmPaperSize = dm::PAPER_USER;
  d.dmPaperWidth = 2159;  // within a millimetre of Letter
  // Letter is 2794 long, so this is 0.4 mm short of it.
  d.dmPaperLength = 2790;
  validateDevMode(caps, kSample.defaults, d);
  EXPECT_EQ(d.dmColor, dm::COLOR_MONOCHROME);
  EXPECT_EQ(d.dmDuplex, dm::DUP_SIMPLEX);
  EXPECT_EQ(d.dmPaperSize, 1);

  // The first validation replaced the user size with Letter, so it has to be set again.
  d.dmPaperSize = dm::PAPER_USER;
  d.dmPaperWidth = 1234;
  validateDevMode(caps, kSample.defaults, d);
  // No listed paper is near 123.4 mm wide and custom sizes are off, so the default A4 is taken.
  EXPECT_EQ(d.dmPaperSize, 9);
}

TEST(DeviceCapsTest, A4At600DpiWithFiveMillimetreMargins) {
  DeviceCaps dc = deviceCapsFor(kSample.caps, kSample.defaults);
  EXPECT_EQ(dc.dpiX, 600);
  EXPECT_EQ(dc.physicalWidth, 4961);  // 210 mm
  EXPECT_EQ(dc.physicalHeight, 7016);
  // 5 mm is 50 / 254 * 600 = 118.1 pixels, rounded to 118.
  EXPECT_EQ(dc.offsetX, 118);
  EXPECT_EQ(dc.offsetY, 118);
  EXPECT_EQ(dc.horzRes, 4961 - 2 * 118);
  // The printable width: 4725 pixels at 600 dpi are 200.03 mm.
  EXPECT_EQ(dc.horzSizeMM, 200);
  EXPECT_EQ(dc.vertSizeMM, 287);
  EXPECT_EQ(dc.bitsPixel * dc.planes, 24);
  // Taken from the paper, not from the rounded pixels: 4961 / 600 * 72 would give 595.32, outside
  // the tolerance.
  EXPECT_NEAR(dc.widthPoints, 595.276, 0.001);
}

TEST(DeviceCapsTest, LandscapeTurnsThePageAndItsMargins) {
  PrinterCapabilities caps = kSample.caps;
  // Four different values, so that a margin put on the wrong side shows.
  caps.papers[0].margins = {10, 20, 30, 40};  // left, top, right, bottom
  DevMode d = kSample.defaults;
  d.dmOrientation = dm::ORIENT_LANDSCAPE;
  d.dmPrintQuality = d.dmYResolution = 254;  // one pixel per tenth of a millimetre
  DeviceCaps dc = deviceCapsFor(caps, d);
  EXPECT_EQ(dc.physicalWidth, 2970);
  EXPECT_EQ(dc.physicalHeight, 2100);
  EXPECT_EQ(dc.offsetX, 20);  // the paper's top edge is now on the left
  // The right margin is now on top: the page has made a quarter turn anticlockwise.
  EXPECT_EQ(dc.offsetY, 30);
  EXPECT_EQ(dc.horzRes, 2970 - 20 - 40);
  EXPECT_EQ(dc.vertRes, 2100 - 30 - 10);
}

TEST(DeviceCapsTest, NoResolutionAndAnUnknownPaperStillMeasureAPage) {
  DeviceCaps dc = deviceCapsFor(PrinterCapabilities{}, DevMode{});
  EXPECT_EQ(dc.dpiX, 300);
  EXPECT_EQ(dc.dpiY, 300);
  // 2100 / 254 * 300 = 2480.3 pixels.
  EXPECT_EQ(dc.physicalWidth, 2480);  // A4
}

}  // namespace
}  // namespace vy
