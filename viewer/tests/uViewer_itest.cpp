// The viewer end to end: the vyprint program and the open document on the private scheduler of
// scripts/cupsd-test.sh, calling back into a fake of the service's routes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

// Must stand before the ZXing headers: it makes Result::text() return a UTF-8 std::string, which
// the comparisons with byte literals below rely on.
#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "CupsSpooler.h"
#include "JobRecords.h"
#include "RequiredTools.h"
#include "RunProgram.h"
#include "support/BookRig.h"
#include "uFormMain.h"
#include "uPrinterSettings.h"

namespace vy {
namespace {

using test::Black;
using test::Blue;
using test::Green;
using test::Red;
using vy::testing::pdfInfo;
using vy::testing::readWholeFile;
using vy::testing::waitForJobTitled;

// Tests presence alone: a variable that is set but empty still counts.
bool haveCups() { return std::getenv("CUPS_SERVER") && std::getenv("VY_CUPS_RECORD_DIR"); }

// Runs vyprint in `folder` with the environment plus `extra`; its exit code, -1 after a time-out
// (the viewer is then killed).
int runViewer(const std::string& folder, const std::vector<std::string>& args,
              const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {std::string(VY_PROGRAM_DIR) + "/vyprint"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Each entry of `extra` has the form NAME=value. With `folder` as the working directory, the
  // tests can pass doc.xml and out.pdf as relative names.
  test::Child viewer(argv, extra, folder);
  return viewer.wait(std::chrono::seconds(60));
}

// Jobs are looked up by title, so a title must not match a job of another run or an earlier call.
// The process id separates runs, the clock count separates calls within one.
std::string uniqueTitle(const std::string& name) {
  return name + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

const char* const events =
    "<event type=\"open\" report=\"open.php\"/>"
    "<event type=\"printstart\" report=\"start.php\"/>"
    "<event type=\"printend\" report=\"end.php\" to=\"next.html\" frame=\"main\"/>";

TEST(VyprintProgramTest, WritesThePdfWithoutAnyPrinter) {
  const char* empty = std::getenv("VY_CUPS_EMPTY_SERVER");
  VY_REQUIRE(empty, "VY_CUPS_EMPTY_SERVER is not set: start scripts/cupsd-test.sh");
  test::TempHome home;
  test::FakeService service;
  vy::testing::TempFolder folder;
  test::writeFile(folder.path() + "/doc.xml",
                  std::string("<vyr paper-type=\"A5\" title=\"T\">") + events +
                      "<page><svg><rect width='148mm' height='210mm' fill='#ff0000'/></svg></page>"
                      "<page copy=\"2\"><svg><rect width='148mm' height='210mm' fill='#0000ff'/>"
                      "</svg></page></vyr>");
  // The viewer is a separate process, so the fake service's port and the temporary home reach it
  // through its environment.
  int rc = runViewer(
      folder.path(),
      {"doc.xml", "-s", "S9", "-bu", "http://host.example/app/x.html", "-v", "4.0202", "-pdf",
       "out.pdf"},
      // A print without any window never starts the window library: with a platform that does
      // not exist it would end the program.
      {"CUPS_SERVER=" + std::string(empty), "VY_HTTP_PORT=" + std::to_string(service.port()),
       "HOME=" + home.path(), "QT_QPA_PLATFORM=no-such-platform"});
  ASSERT_EQ(rc, 0);
  const std::string pdf = folder.path() + "/out.pdf";
  // Page 1 once and page 2 twice make three sheets. A5 is 148 x 210 mm, and 148 / 25.4 * 72 gives
  // the 419.528 points expected next.
  EXPECT_EQ(pdfInfo(pdf, "Pages"), "3");
  EXPECT_EQ(pdfInfo(pdf, "Page size"), "419.528 x 595.276 pts");
  // The pages as the document draws them.
  EXPECT_EQ(test::pageColours(pdf), (std::vector<uint32_t>{0xFFFF0000, 0xFF0000FF, 0xFF0000FF}));

  auto calls = service.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].url, "http://host.example/app/open.php?vyver=4.0202");
  EXPECT_EQ(calls[1].url, "http://host.example/app/start.php?vyver=4.0202");
  EXPECT_EQ(calls[2].url, "http://host.example/app/end.php?vyver=4.0202");
  EXPECT_EQ(calls[3].route, "action");
  // The result counts document pages, not sheets: to=2 although three sheets were written, and
  // copy=1 because the second page's own copy count is not a copy of the document.
  EXPECT_EQ(calls[3].url, "http://host.example/app/next.html?copy=1&collate=1&from=1&to=2");
  EXPECT_EQ(calls[3].session, "S9");
  EXPECT_EQ(calls[3].target, "main");
}

TEST(VyprintProgramTest, BarcodesOfThePrintedPdfAreReadBack) {
  const char* empty = std::getenv("VY_CUPS_EMPTY_SERVER");
  VY_REQUIRE(empty, "VY_CUPS_EMPTY_SERVER is not set: start scripts/cupsd-test.sh");
  test::TempHome home;
  test::FakeService service;
  vy::testing::TempFolder folder;
  // A5; each symbol in a band of its own, 50 mm high. The QR codes are turned and stretched.
  const std::string sjis = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // Japanese in Shift JIS
  // The document has no title, events or auto-print; -pdf alone makes the viewer write the file
  // and exit.
  test::writeFile(
      folder.path() + "/doc.xml",
      "<vyr xmlns:vyr='urn:vyr' paper-type='A5'><page><svg>"
      "<rect width='148mm' height='210mm' fill='#d0d0d0'/>"
      "<vyr:barcode x='20mm' y='10mm' width='100mm' height='30mm' type='CODE128' "
      "startcode='C' data='2026121'/>"
      "<vyr:barcode x='100mm' y='55mm' width='45mm' height='35mm' rotate='90' type='QR_UTF8' "
      "data='UTF-8 \xC3\xA9'/>"
      "<vyr:barcode x='20mm' y='117mm' width='45mm' height='35mm' rotate='-20' "
      "type='QR_SHIFTJIS' data='" +
          sjis +
          "'/>"
          "<vyr:barcode x='40mm' y='160mm' width='40mm' height='40mm' type='QR_UTF8_BOM' "
          "data='BOM'/>"
          "</svg></page></vyr>");
  int rc = runViewer(
      folder.path(), {"doc.xml", "-pdf", "out.pdf"},
      {"CUPS_SERVER=" + std::string(empty), "VY_HTTP_PORT=" + std::to_string(service.port()),
       "HOME=" + home.path(), "QT_QPA_PLATFORM=offscreen"});
  ASSERT_EQ(rc, 0);
  auto pages = test::rasterPdf(folder.path() + "/out.pdf", 300);
  ASSERT_EQ(pages.size(), 1u);
  const test::PageRaster& page = pages[0];
  // The band from `top` to `top` + 50 mm, as grey levels.
  auto read = [&](double top, ZXing::BarcodeFormat format) {
    // Millimetres to pixels at 300 dpi: a band of 50 mm is 590 rows, and the one from 50 mm starts
    // at row 590. A band must hold a single symbol, because ReadBarcode returns one result.
    const int y0 = int(top / 25.4 * 300), rows = int(50 / 25.4 * 300);
    // The low byte of a pixel is its blue channel. It serves as the grey level because the page
    // holds only grey and black.
    std::vector<uint8_t> gray;
    for (int y = y0; y < std::min(y0 + rows, page.height); ++y)
      for (int x = 0; x < page.width; ++x) gray.push_back(uint8_t(page.pixel(x, y) & 0xFF));
    // Taken from the pixels collected, not from `rows`, so it stays right when the page's bottom
    // edge cuts the band short.
    const int height = int(gray.size()) / page.width;
    // The view does not copy the pixels: `gray` has to live until ReadBarcode has returned.
    ZXing::ImageView view(gray.data(), page.width, height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    // Limiting the search to the expected format makes a symbol of another kind fail instead of
    // passing on its text.
    hints.setFormats(format);
    hints.setTryHarder(true);
    ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? result.text() : std::string("<none>");
  };
  // Code set C packs two digits into a symbol character, so the seven digits cannot all be in it.
  // The text read back must still hold the odd digit.
  EXPECT_EQ(read(0, ZXing::BarcodeFormat::Code128), "2026121");
  EXPECT_EQ(read(50, ZXing::BarcodeFormat::QRCode), "UTF-8 \xC3\xA9");
  // The reader returns UTF-8 whatever encoding the symbol uses, so the expected text is the same
  // bytes that went into the document.
  EXPECT_EQ(read(100, ZXing::BarcodeFormat::QRCode), sjis);
  // The literal is split because B is a hex digit: written together, the escape \xBF would swallow
  // the B of BOM.
  EXPECT_EQ(read(155, ZXing::BarcodeFormat::QRCode),
            "\xEF\xBB\xBF"
            "BOM");
}

TEST(VyprintProgramTest, PrintsAutomaticallyToTheNamedQueue) {
  VY_REQUIRE(haveCups(), "CUPS_SERVER is not set: start scripts/cupsd-test.sh");
  test::TempHome home;
  test::FakeService service;
  vy::testing::TempFolder folder;
  const std::string title = uniqueTitle("auto");
  test::writeFile(folder.path() + "/doc.xml",
                  "<vyr auto-print=\"yes\" paper-type=\"A5\" tray_number=\"1\" title=\"" + title +
                      "\">" + events +
                      "<dialog visible=\"false\" copy=\"2\"/><page/><page/></vyr>");
  // CUPS_SERVER is not in the list: the viewer inherits it from this process, so both talk to the
  // same scheduler.
  int rc = runViewer(folder.path(),
                     {"doc.xml", "-s", "S9", "-bu", "http://host.example/app/", "-pn", "vy-many"},
                     {"VY_HTTP_PORT=" + std::to_string(service.port()), "HOME=" + home.path(),
                      "QT_QPA_PLATFORM=offscreen"});
  ASSERT_EQ(rc, 0);
  std::string job = waitForJobTitled(title);
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(readWholeFile(job + "/printer"), "vy-many\n");
  std::string options = readWholeFile(job + "/options");
  EXPECT_NE(options.find("PageSize=A5"), std::string::npos) << options;
  EXPECT_NE(options.find("InputSlot=Tray1"), std::string::npos) << options;
  // Two pages in two copies give four pages in the recorded document itself: the viewer draws the
  // copies and does not leave them to the scheduler.
  EXPECT_EQ(pdfInfo(job + "/document", "Pages"), "4");
  auto actions = service.calls("action");
  ASSERT_EQ(actions.size(), 1u);
  // Without a sort attribute the copies are uncollated, which the result reports as
  // copy=2&collate=1. Collated ones swap the two numbers, as in CollatedSheetsInOrder.
  EXPECT_EQ(actions[0].url, "http://host.example/app/next.html?copy=2&collate=1&from=1&to=2");
}

// The open document in this process, printing to the private scheduler.
class CupsBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_REQUIRE(haveCups(), "CUPS_SERVER is not set: start scripts/cupsd-test.sh");
    qv = std::make_unique<TQvPrinter>(std::make_shared<CupsSpooler>());
  }
  void TearDown() override {
    commandParams::setParams(std::vector<std::string>{});
    // The flag and the parameters are shared by the whole process. A flag left set by a failed
    // test would make the next startPrint() wait for a run that never ends.
    printing = false;
  }
  // An automatic print of the document on the printer; the recorded job's folder.
  std::string print(const std::string& printer, const std::string& root,
                    const std::string& children,
                    std::vector<uint32_t> colours = {Red, Green, Blue}) {
    commandParams::setParams({"doc.xml", "-s", "S1", "-bu", "http://host.example/app/"});
    EXPECT_TRUE(qv->SelectPrinter(printer));
    // A test may call print() repeatedly. The new book is built first, and the assignment then
    // destroys the previous one.
    book = std::make_unique<CBook>(0, *qv, window, service.inapiBase());
    // Page n is painted in the n-th colour, so the colours of the recorded document show the order
    // of its sheets.
    book->setPageSource(std::make_unique<test::ColourPages>(*book, std::move(colours)));
    const std::string title = uniqueTitle("in-process");
    XmlDocument doc;
    EXPECT_TRUE(doc.loadXml("<vyr auto-print=\"true\" title=\"" + title + "\" " + root + ">" +
                            children + "</vyr>"));
    book->openDocument(doc);
    book->ActionAfterOpenDocExecute();
    // The streamed front() is evaluated only when the check fails, that is when there is a
    // message, so it never touches an empty list.
    EXPECT_TRUE(window.messages.empty()) << window.messages.front();
    return waitForJobTitled(title);
  }

  // Members are destroyed in reverse order: the book goes first, while the printer and window it
  // refers to still exist.
  test::TempHome home;
  test::FakeService service;
  test::RecordingWindow window;
  std::unique_ptr<TQvPrinter> qv;
  std::unique_ptr<CBook> book;
};

TEST_F(CupsBookTest, CollatedSheetsInOrder) {
  std::string job = print("vy-many", "paper-type=\"A4\"",
                          "<dialog visible=\"false\" copy=\"2\" sort=\"true\"/>"
                          "<page/><page copy=\"2\"/><page/>");
  ASSERT_FALSE(job.empty());
  // Page 2 asks for two copies of its own, which stay together inside a set: Red, Green, Green,
  // Blue, and that set twice.
  EXPECT_EQ(test::pageColours(job + "/document"),
            (std::vector<uint32_t>{Red, Green, Green, Blue, Red, Green, Green, Blue}));
  EXPECT_EQ(book->vyPrint->resultData, "copy=1&collate=2&from=1&to=3");
}

TEST_F(CupsBookTest, PaperMatchingAndBinAsRecordedJobOptions) {
  struct Case {
    const char* root;
    const char* option;
    const char* pageSize;  // of the recorded document
  };
  // User sizes are in tenths of a millimetre. In the second case the asked width is 3 mm from A4
  // but the height is 4 mm off, while the other paper is 1.5 mm off both ways. The recorded page
  // then has the matched paper's size, not the one asked for: 211.5 / 25.4 * 72 = 599.528. In the
  // last case the dedicated name beats the paper type.
  const Case cases[] = {
      {"paper-type=\"A4\" orientation=\"landscape\"", "PageSize=A4", "841.89 x 595.276 pts"},
      // 213 x 293 mm: within 3 mm of the 211.5 x 294.5 mm paper, not of A4.
      {"paper-type=\"user\" width=\"2130\" height=\"2930\"", "PageSize=Odd",
       "599.528 x 834.803 pts"},
      {"paper-type=\"user\" width=\"1200\" height=\"1500\"", "PageSize=Custom.120x150mm",
       "340.157 x 425.197 pts"},
      {"paper-type=\"A4\" dedicated-papername=\"jis b5\" tray_number=\"2\"", "InputSlot=Tray2",
       "515.906 x 728.504 pts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    std::string job = print("vy-many", c.root, "<page/>");
    ASSERT_FALSE(job.empty());
    std::string options = readWholeFile(job + "/options");
    EXPECT_NE(options.find(c.option), std::string::npos) << options;
    // pdfinfo names a size it knows after the numbers: "(A4)".
    EXPECT_EQ(pdfInfo(job + "/document", "Page size").rfind(c.pageSize, 0), 0u)
        << pdfInfo(job + "/document", "Page size");
  }
}

TEST_F(CupsBookTest, PrintPositionMeasuredOnTheRaster) {
  // The adjustment is stored under the printer's name and must be saved before the print. Right
  // and down are millimetres, width and height percentages, so 50 halves the width.
  CPrinterSettings adjust("vy-many");
  adjust.settingRight = 10;
  adjust.settingDown = 5;
  adjust.settingWidth = 50;
  adjust.settingHeight = 100;
  adjust.saveSettings();
  vy::testing::TempFolder folder;
  const std::string pdf = folder.path() + "/position.pdf";
  commandParams::setParams({"doc.xml", "-pdf", pdf});
  // With -pdf the output goes to the file, but the chosen printer still supplies the resolution
  // and printable area that the position is worked out from.
  ASSERT_TRUE(qv->SelectPrinter("vy-many"));
  book = std::make_unique<CBook>(0, *qv, window, service.inapiBase());
  book->setPageSource(std::make_unique<test::ColourPages>(*book, std::vector<uint32_t>{Black}));
  XmlDocument doc;
  ASSERT_TRUE(doc.loadXml("<vyr paper-type=\"A4\"><page/></vyr>"));
  book->openDocument(doc);
  ASSERT_TRUE(book->vyPrint->startPrint());

  // vy-many at 600 dpi: A4 is 4961 x 7016 pixels, printable from (99, 99). In hundredths of an
  // inch, the half-width page is 413.42 wide; the shift is 10 mm at that scale (19.69) less the
  // scaled offset floored (8) on the right, 5 mm (19.69) less 16 downwards, both from the
  // printable corner (16.5). So the page's left edge lies 7.16 mm from the paper's, its top
  // 5.13 mm from the top, its right edge 112.16 mm from the left.
  auto pages = test::rasterPdf(pdf, 127);  // 0.2 mm a pixel
  ASSERT_EQ(pages.size(), 1u);
  const test::PageRaster& r = pages[0];
  // Starting values beyond the opposite edges: if no black pixel is found they stay as they are,
  // and the checks below fail.
  int left = r.width, right = -1, top = r.height;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (r.pixel(x, y) == Black) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
      }
  const double mm = 25.4 / 127;
  EXPECT_NEAR(left * mm, 7.16, 0.3);
  EXPECT_NEAR(top * mm, 5.13, 0.3);
  // `right` is the last black pixel, so the edge lies one pixel further. The tolerance of 0.3 mm
  // is one and a half pixels. The bottom edge is not checked: at full height and moved down, the
  // page runs off the sheet.
  EXPECT_NEAR((right + 1) * mm, 112.16, 0.3);
}

TEST(TFormMainCupsTest, ARefusedPrintStartShowsTheBoxPrintsNothingAndEnds) {
  VY_REQUIRE(haveCups(), "CUPS_SERVER is not set: start scripts/cupsd-test.sh");
  test::qtApplication();
  test::TempHome home;
  test::FakeService service;
  // The text returned for start.php is the refusal. Its surrounding white space must be gone when
  // the box shows it.
  service.answerText([](const std::string& url) {
    return url.find("start.php") != std::string::npos ? "\n  Paper is out  \n" : "ok";
  });
  vy::testing::TempFolder folder;
  const std::string title = uniqueTitle("refused");
  test::writeFile(folder.path() + "/doc.xml", "<vyr auto-print=\"true\" title=\"" + title + "\">" +
                                                  std::string(events) + "<page/></vyr>");
  // The form is handed no service address, so the port is set in this process's own environment
  // before the form is made.
  setenv("VY_HTTP_PORT", std::to_string(service.port()).c_str(), 1);
  commandParams::setParams(
      {folder.path() + "/doc.xml", "-s", "S2", "-bu", "http://host.example/app/", "-pn", "vy-a4"});
  TQvPrinter qv(std::make_shared<CupsSpooler>());
  {
    TFormMain form(qv);
    EXPECT_TRUE(form.isLoadedDocument);
    EXPECT_EQ(qv.PrinterNames()[qv.GetIndex()], "vy-a4");
    EXPECT_FALSE(form.isVisible());
    QString boxText;
    QTimer closer;
    // A modal box runs its own event loop and would hold up the print until someone closes it. The
    // timer keeps firing inside that loop, notes the text and accepts the box. The cast gives null
    // while no message box is open.
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxText = box->text();
        box->accept();
      }
    });
    closer.start(20);
    // Exit code 2 makes the check of exec() below fail, so a hang shows up as a test failure.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(2); });  // never hang the test
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(boxText.toStdString(), "Paper is out");
    EXPECT_FALSE(form.isVisible());
  }
  // This is the book shared in the namespace, not the member of CupsBookTest. It is released while
  // `qv`, a local of this test, still exists.
  book.reset();
  unsetenv("VY_HTTP_PORT");
  commandParams::setParams(std::vector<std::string>{});

  EXPECT_EQ(qv.Printer().lastJobId(), 0);
  // No job is expected, so the wait runs its full length; one second keeps it short.
  EXPECT_TRUE(waitForJobTitled(title, std::chrono::seconds(1)).empty());
  auto calls = service.calls();
  // The refusal comes after the open and start reports, and the end report and the action still
  // follow.
  ASSERT_EQ(calls.size(), 4u);
  // The version is empty because no -v was given, unlike the 4.0202 of the first test.
  EXPECT_EQ(calls[1].url, "http://host.example/app/start.php?vyver=");
  EXPECT_EQ(calls[2].url, "http://host.example/app/end.php?vyver=");
  EXPECT_EQ(calls[3].route, "action");
  // Nothing was printed, so there is no result and the address carries no query.
  EXPECT_EQ(calls[3].url, "http://host.example/app/next.html");
  EXPECT_EQ(calls[3].session, "S2");
}

}  // namespace
}  // namespace vy
