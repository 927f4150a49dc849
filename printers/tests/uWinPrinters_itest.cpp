// The printer settings wrapper and the printer filter on the private scheduler of
// scripts/cupsd-test.sh: lists, defaults, a settings round trip and recorded jobs.
#include <gtest/gtest.h>

#include <algorithm>

#include "CupsSpooler.h"
#include "JobRecords.h"
#include "RequiredTools.h"
#include "uPrinterFilter.h"
#include "uWinPrinters.h"

namespace vy {
namespace {

using vy::testing::pdfInfo;
using vy::testing::readWholeFile;
using vy::testing::waitForJob;

// Each test gets a new wrapper with its own spooler, so settings left unapplied by one test do not
// reach the next. Names, indexes and counts are compared literally, so the tests depend on the
// exact printers the script sets up.
class QvPrinterCupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_REQUIRE(std::getenv("CUPS_SERVER") && std::getenv("VY_CUPS_RECORD_DIR"),
               "CUPS_SERVER is not set: start scripts/cupsd-test.sh");
    qv = std::make_unique<TQvPrinter>(std::make_shared<CupsSpooler>());
  }
  // A missing name gives -1, which fails a check for at least 0 and is out of range for an index
  // setter.
  int indexOf(const std::vector<std::string>& list, const std::string& item) {
    auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
  }
  // The recorded options of the job that the last EndDoc submitted.
  std::string lastJob() { return waitForJob(qv->Printer().lastJobId()); }
  std::unique_ptr<TQvPrinter> qv;
};

TEST_F(QvPrinterCupsTest, ListsAndDefaults) {
  EXPECT_EQ(qv->PrinterNames(), (std::vector<std::string>{"テストプリンタ", "vy-a4", "vy-many"}));
  // vy-many is third in the list, and the wrapper stands on it before anything is selected.
  EXPECT_EQ(qv->GetIndex(), 2);
  EXPECT_EQ(qv->GetPaperSizeNumber(), 9);
  const auto& papers = qv->GetPaperSizeNames();
  EXPECT_EQ(papers.size(), 10u);
  EXPECT_GE(indexOf(papers, "Statement 5 1/2 x 8 1/2"), 0);
  EXPECT_EQ(qv->GetPaperSizeIndex(), indexOf(papers, "A4"));
  EXPECT_EQ(qv->GetBinNames(),
            (std::vector<std::string>{"Automatic", "Tray 1", "Tray 2", "Manual Feed"}));
  EXPECT_EQ(qv->GetBinIndex(), 0);
  EXPECT_EQ(qv->GetNumQualities(), 3);
  EXPECT_EQ(qv->GetQuality(), (QvSize{600, 600}));
  EXPECT_EQ(qv->GetMaxCopies(), 9999);
  EXPECT_TRUE(qv->GetColor());
  EXPECT_EQ(qv->GetDuplex(), qvDupSimplex);
  EXPECT_EQ(qv->GetDPI(), (QvSize{600, 600}));
  EXPECT_EQ(qv->GetOffset(), (QvSize{99, 99}));  // 4.2 mm
  EXPECT_EQ(qv->GetPort(), "recorder:/many");

  // Index 1 is vy-a4, which has one paper and no bins or duplex. Asking for a feature it lacks
  // throws instead of returning a default.
  qv->SetIndex(1);
  EXPECT_EQ(qv->GetNumPaperSizes(), 1);
  EXPECT_EQ(qv->AvailInfos(), (TQvAvailInfos{qvAvPaperSize, qvAvQuality, qvAvMaxCopies}));
  EXPECT_EQ(qv->GetOffset(), (QvSize{0, 0}));
  EXPECT_THROW(qv->GetBinNumber(), EQvPrinterNotSupported);
  EXPECT_THROW(qv->GetDuplex(), EQvPrinterNotSupported);
}

TEST_F(QvPrinterCupsTest, SettingsRoundTripAndATwoPageJob) {
  ASSERT_TRUE(qv->SelectPrinter("vy-many"));
  const auto papers = qv->GetPaperSizeNames();
  qv->SetPaperSizeIndex(indexOf(papers, "A5"));
  qv->SetBinIndex(indexOf(qv->GetBinNames(), "Tray 1"));
  qv->SetQuality({1200, 600});
  qv->SetDuplex(qvDupVertical);
  qv->SetColor(false);
  qv->SetCopies(2);
  qv->SetCollate(true);
  qv->SetOrientation(qvOrLandScape);
  // The edits stay in the wrapper's private copy until this call, so the getters below read back
  // what came out of the write.
  qv->ApplySettings();
  EXPECT_FALSE(qv->Modified());

  EXPECT_EQ(qv->GetPaperSizeNumber(), 11);
  EXPECT_EQ(qv->GetBinNumber(), 257);
  EXPECT_EQ(qv->GetQuality(), (QvSize{1200, 600}));
  EXPECT_EQ(qv->GetDuplex(), qvDupVertical);
  EXPECT_FALSE(qv->GetColor());
  EXPECT_EQ(qv->GetCopies(), 2);
  EXPECT_TRUE(qv->GetCollate());
  EXPECT_EQ(qv->GetOrientation(), qvOrLandScape);
  EXPECT_EQ(qv->GetDPI(), (QvSize{1200, 600}));
  // Each axis uses its own resolution: 210 / 25.4 * 1200 = 9921 across and 148 / 25.4 * 600 = 3496
  // down.
  EXPECT_EQ(qv->GetPaperExtent(), (QvSize{9921, 3496}));  // 210 x 148 mm, turned

  qv->BeginDoc("round trip");
  qv->Newpage();
  qv->EndDoc();
  std::string job = lastJob();
  ASSERT_FALSE(job.empty());
  std::string options = readWholeFile(job + "/options");
  // Duplex is recorded both as sides and as Duplex, and colour both as print-color-mode and as
  // ColorModel. Both forms have to be present.
  for (const char* expected :
       {"printer-resolution=1200x600dpi", "sides=two-sided-long-edge",
        "print-color-mode=monochrome", "ColorModel=Gray", "PageSize=A5", "InputSlot=Tray1",
        "Duplex=DuplexNoTumble", "multiple-document-handling=separate-documents-collated-copies"})
    EXPECT_NE(options.find(expected), std::string::npos) << expected << " in " << options;
  std::string args = readWholeFile(job + "/args");
  // The line breaks on both sides keep the title and the count from matching inside a longer
  // argument.
  EXPECT_NE(args.find("\nround trip\n2\n"), std::string::npos) << args;  // title, copies
  // BeginDoc opens the first page and Newpage the second.
  EXPECT_EQ(pdfInfo(job + "/document", "Pages"), "2");
  // A point is 1/72 inch, so 210 mm is 210 / 25.4 * 72 = 595.276.
  EXPECT_EQ(pdfInfo(job + "/document", "Page size"), "595.276 x 419.528 pts");
}

TEST_F(QvPrinterCupsTest, AUserSizeAndAJapaneseNamedPrinter) {
  ASSERT_TRUE(qv->SelectPrinter("vy-many"));
  // Sizes are in tenths of a millimetre: 1005 is written as 100.5 mm in the option and gives 100.5
  // / 25.4 * 72 = 284.882 points in the document.
  qv->SetUserPaperExtent({1005, 1500});
  qv->ApplySettings();
  EXPECT_EQ(qv->GetUserPaperExtent(), (QvSize{1005, 1500}));
  qv->BeginDoc("custom");
  qv->EndDoc();
  std::string job = lastJob();
  ASSERT_FALSE(job.empty());
  EXPECT_NE(readWholeFile(job + "/options").find("PageSize=Custom.100.5x150mm"), std::string::npos);
  EXPECT_EQ(pdfInfo(job + "/document", "Page size"), "284.882 x 425.197 pts");

  ASSERT_TRUE(qv->SelectPrinter("テストプリンタ"));
  qv->BeginDoc("日本語の題名");
  qv->EndDoc();
  job = lastJob();
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(readWholeFile(job + "/printer"), "テストプリンタ\n");
  EXPECT_NE(readWholeFile(job + "/args").find("日本語の題名"), std::string::npos);
}

TEST_F(QvPrinterCupsTest, TheFilterSelectsByName) {
  CPrinterRule enable{"enable", {}};
  enable.attr.driver = "*A4";
  enable.attr.default_ = true;
  CPrinterRule disable{"disable", {}};
  disable.attr.printer = "*";
  // The first matching rule settles a printer, so the catch-all disable takes effect just on
  // vy-many, which the driver pattern did not match.
  CPrinterFilter filter(*qv, {enable, disable});
  ASSERT_EQ(filter.enableList().size(), 2u);
  EXPECT_EQ(filter.getPrinterName(0), "テストプリンタ");
  EXPECT_EQ(filter.getPrinterName(1), "vy-a4");
  // Both enabled printers matched the rule marked default, and the later one wins, which gives
  // position 1.
  EXPECT_EQ(filter.enableListDefault(), 1);
  ASSERT_TRUE(filter.selectPrinter(filter.enableListDefault()));
  EXPECT_EQ(qv->GetIndex(), 1);
}

TEST(QvPrinterEmptyServerTest, NoPrinterAtAll) {
  const char* empty = std::getenv("VY_CUPS_EMPTY_SERVER");
  VY_REQUIRE(empty, "VY_CUPS_EMPTY_SERVER is not set: start scripts/cupsd-test.sh");
  CupsSpooler::setServer(empty);
  {
    // The inner block destroys the wrapper and the filter before the server is set again below.
    TQvPrinter qv(std::make_shared<CupsSpooler>());
    EXPECT_THROW(qv.PrinterNames(), EQvPrinterNoPrinter);
    EXPECT_TRUE(qv.VisiblePrinters().empty());
    CPrinterFilter filter(qv, {});
    EXPECT_TRUE(filter.enableList().empty());
    EXPECT_THROW(qv.BeginDoc("nothing"), SpoolerError);
  }
  // The server is set through a static call and would otherwise carry over into tests that run
  // later in the same process.
  CupsSpooler::setServer("");
}

}  // namespace
}  // namespace vy
