// Helpers over the printer object.
#include <gtest/gtest.h>

#include "FakeSpooler.h"
#include "uPrinterTools.h"

namespace vy {
namespace {

// B is the default although A comes first, so a test can tell the default printer from the first
// one.
std::shared_ptr<FakeSpooler> twoPrinters() {
  auto s = std::make_shared<FakeSpooler>();
  s->printers = {FakeSpooler::samplePrinter("A"), FakeSpooler::samplePrinter("B")};
  s->defaultName = "B";
  return s;
}

TEST(CPrinterToolsTest, SetDefaultSourceNeedsLoadedSettings) {
  PrinterObject printer(twoPrinters());
  // Nothing is loaded yet, so the call has no effect and does not load the settings itself.
  setDefaultSource(printer, 4);
  EXPECT_EQ(printer.loadedDevMode(), nullptr);
  DevMode* d = printer.getPrinter().devMode;
  // Clearing the bit first proves that the setter marks the field as well as storing the value.
  d->dmFields &= ~dm::DEFAULTSOURCE;
  setDefaultSource(printer, 4);
  EXPECT_EQ(d->dmDefaultSource, 4);
  EXPECT_TRUE(d->dmFields & dm::DEFAULTSOURCE);
}

TEST(CPrinterToolsTest, PrinterSelectionByName) {
  PrinterObject printer(twoPrinters());
  std::string name;
  CPrinterTools::getPrinterName(printer, name);
  EXPECT_EQ(name, "B");
  EXPECT_EQ(CPrinterTools::getPrinterIndex(printer, "A"), 0);
  // Names are compared with case, and an unknown one gives -1.
  EXPECT_EQ(CPrinterTools::getPrinterIndex(printer, "a"), -1);
  EXPECT_FALSE(CPrinterTools::setDefaultPrinter(printer, "Z"));
  printer.getPrinter().devMode->dmCopies = 9;
  EXPECT_TRUE(CPrinterTools::setDefaultPrinter(printer, "A"));
  CPrinterTools::getPrinterName(printer, name);
  EXPECT_EQ(name, "A");
  EXPECT_EQ(printer.getPrinter().devMode->dmCopies, 1);  // A's own defaults
  // Without a name the selection stays on A, at 0, although the spooler's default is B.
  CPrinterTools::setDefaultPrinter(printer);
  EXPECT_EQ(printer.printerIndex(), 0);

  PrinterObject none(std::make_shared<FakeSpooler>());
  // The name still holds "A" here, so the empty result shows that it is overwritten.
  CPrinterTools::getPrinterName(none, name);
  EXPECT_EQ(name, "");
}

TEST(CPrinterToolsTest, MeasurementsAndCustomSize) {
  PrinterObject printer(twoPrinters());
  QvSize size;
  CPrinterTools::GetDPI(printer, size);
  EXPECT_EQ(size, (QvSize{600, 600}));
  CPrinterTools::GetPaperExtent(printer, size);
  // Pixels at 600 dpi: 2100 * 600 / 254 = 4960.6, rounded to 4961. The page below loses the offset
  // on both sides: 4961 - 2 * 118 = 4725.
  EXPECT_EQ(size, (QvSize{4961, 7016}));
  CPrinterTools::GetMMPaperExtent(printer, size);
  EXPECT_EQ(size, (QvSize{2100, 2970}));
  CPrinterTools::GetOffset(printer, size);
  EXPECT_EQ(size, (QvSize{118, 118}));
  CPrinterTools::GetPageExtent(printer, size);
  EXPECT_EQ(size, (QvSize{4725, 6780}));
  CPrinterTools::GetMMPageExtent(printer, size);
  EXPECT_EQ(size, (QvSize{2000, 2870}));
  EXPECT_EQ(CPrinterTools::GetScale(), 100);

  CPrinterTools::setPaperCustomSize(printer, 1000, 1500);
  DevMode* d = printer.loadedDevMode();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->dmPaperSize, dm::PAPER_USER);
  EXPECT_TRUE(d->dmFields & dm::PAPERWIDTH);
  CPrinterTools::GetMMPaperExtent(printer, size);
  // 1000 becomes 2362 pixels, and 2362 * 254 / 600 = 999.9 is cut to 999.
  EXPECT_EQ(size, (QvSize{999, 1499}));  // back from whole pixels, divisions truncating
}

}  // namespace
}  // namespace vy
