#include "uVyPrint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <QTimer>

#include "SettingsStore.h"
#include "support/BookRig.h"
#include "uPageSource.h"
#include "uSettingsKeys.h"

namespace vy {
namespace {

using test::Black;
using test::Blue;
using test::BookRig;
using test::Green;
using test::Red;

// A listed paper: its number, name and size in tenths of a millimetre.
PaperInfo paper(int number, const char* name, int width, int length) {
  PaperInfo p;
  p.number = number;
  p.name = name;
  p.width = width;
  p.length = length;
  return p;
}

const PaperInfo kA4 = paper(9, "A4", 2100, 2970);

FakeSpooler::Printer printerWith(std::vector<PaperInfo> papers, int dpi = 600,
                                 bool customSizes = true) {
  FakeSpooler::Printer p = FakeSpooler::samplePrinter("P");
  p.caps.papers = std::move(papers);
  p.caps.customSizes = customSizes;
  p.caps.resolutions = {{dpi, dpi}};
  p.defaults.dmPrintQuality = static_cast<int16_t>(dpi);
  p.defaults.dmYResolution = static_cast<int16_t>(dpi);
  p.defaults.dmPaperSize =
      static_cast<int16_t>(p.caps.papers.empty() ? 9 : p.caps.papers[0].number);
  return p;
}

std::string threePages(const std::string& rootAttributes, const std::string& children = "") {
  return "<vyr paper-type=\"A4\" " + rootAttributes + ">" + children +
         "<page><svg/></page><page copy=\"2\"><svg/></page><page><svg/></page></vyr>";
}

const std::string endEvent =
    "<event type=\"printstart\" report=\"start.php\"/>"
    "<event type=\"printend\" report=\"end.php?x=1\" to=\"next.html\" frame=\"main\"/>";

struct PaperCase {
  const char* name;
  std::string root;
  std::vector<PaperInfo> papers;
  int number;         // the paper the printer ends up with
  QvSize userExtent;  // when number is the user size
  TQvPaperOrientation orientation;
};

TEST(CVyPrintPaperTest, MatchesByNameThenExactSizeThenWithin3mmElseUserSize) {
  const PaperInfo a3 = paper(8, "A3", 2970, 4200), a4 = kA4;
  const PaperInfo wide = paper(300, "Wide", 2131, 2970), near = paper(301, "Near", 2115, 2945);
  const PaperInfo firstNear = paper(302, "First", 2125, 2990);
  const PaperInfo nearer = paper(303, "Nearer", 2100, 2975);
  const PaperInfo odd1 = paper(304, "ODD Name", 1000, 1000);
  const PaperInfo odd2 = paper(305, "odd name", 1200, 1200);
  const std::vector<PaperCase> cases = {
      {"landscape as listed",
       "paper-type=\"A4\" orientation=\"landscape\"",
       {a3, a4},
       9,
       {},
       qvOrLandScape},
      {"within 3 mm",
       "paper-type=\"A4\" orientation=\"landscape\"",
       {wide, near},
       301,
       {},
       qvOrLandScape},
      {"3.1 mm is too far",
       "paper-type=\"A4\" orientation=\"landscape\"",
       {wide},
       256,
       {2100, 2970},
       qvOrLandScape},
      {"the first within 3 mm, not the nearest",
       "paper-type=\"A4\"",
       {firstNear, nearer},
       302,
       {},
       qvOrPortrait},
      {"the last of equal names wins over the size",
       "paper-type=\"A4\" dedicated-papername=\"Odd NAME\"",
       {a4, odd1, odd2},
       305,
       {},
       qvOrPortrait},
      {"a user size",
       "paper-type=\"user\" width=\"1200\" height=\"1500\"",
       {a3, a4},
       256,
       {1200, 1500},
       qvOrPortrait},
      {"no paper list", "paper-type=\"B5\"", {}, 256, {1820, 2570}, qvOrPortrait},
  };
  for (const PaperCase& c : cases) {
    SCOPED_TRACE(c.name);
    BookRig rig({printerWith(c.papers)});
    rig.open("<vyr " + c.root + "><page><svg/></page></vyr>");
    rig.book->vyPrint->selectPaperSize();
    EXPECT_EQ(rig.qv->GetPaperSizeNumber(), c.number);
    if (c.number == 256) {
      EXPECT_EQ(rig.qv->GetUserPaperExtent(), c.userExtent);
    }
    EXPECT_EQ(rig.qv->GetOrientation(), c.orientation);
  }
}

struct SheetCase {
  bool collate;
  std::vector<uint32_t> sheets;
  std::string result;
};

TEST(CVyPrintTest, SheetOrderCopiesAndTheResultOnTheNextUrl) {
  const std::vector<SheetCase> cases = {
      {true, {Red, Green, Green, Blue, Red, Green, Green, Blue}, "copy=1&collate=2&from=1&to=3"},
      {false, {Red, Red, Green, Green, Green, Green, Blue, Blue}, "copy=2&collate=1&from=1&to=3"},
  };
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.result);
    BookRig rig({printerWith({kA4})});
    rig.open(threePages("auto-print=\"true\" title=\"Sheets\"",
                        std::string("<dialog copy=\"2\" visible=\"false\" sort=\"") +
                            (c.collate ? "true" : "false") + "\"/>" + endEvent));
    rig.book->ActionAfterOpenDocExecute();

    EXPECT_EQ(rig.window.terminated, 1);
    EXPECT_TRUE(rig.window.messages.empty());
    ASSERT_EQ(rig.spooler->documents.size(), 1u);
    const auto& job = rig.spooler->documents[0];
    EXPECT_EQ(job.title, "Sheets");
    EXPECT_EQ(job.devMode.dmCopies, 1);  // the engine draws every copy itself
    vy::testing::TempFolder folder;
    std::string pdf = test::writeFile(folder.path() + "/job.pdf", job.pdf);
    EXPECT_EQ(test::pageColours(pdf), c.sheets);
    // Collated sets render their pages again; within a set each page renders once.
    EXPECT_EQ(rig.pages->rendered.size(), c.collate ? 6u : 3u);

    auto reports = rig.service.calls("downloadText");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].url, "https://host.example/app/start.php?vyver=4.0202");
    EXPECT_EQ(reports[1].url, "https://host.example/app/end.php?x=1&vyver=4.0202");
    auto actions = rig.service.calls("action");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].url, "https://host.example/app/next.html?" + c.result);
    EXPECT_EQ(actions[0].target, "main");
    EXPECT_FALSE(printing);
  }
}

TEST(CVyPrintTest, ARefusedPrintStartPrintsNothingAndStillEndsTheRun) {
  const struct {
    const char* answer;
    const char* message;
  } cases[] = {
      {" \t<b>Not now</b>\r\n", "<b>Not now</b>"},
      // No answer (the page unreachable, or silent) is a refusal that still says why.
      {"", "The print was refused: the page gave no answer to the print-start report."},
  };
  for (const auto& c : cases) {
    BookRig rig({printerWith({kA4})});
    rig.service.answerText([answer = std::string(c.answer)](const std::string& url) {
      return url.find("start.php") != std::string::npos ? answer : "ok";
    });
    rig.open(threePages("auto-print=\"true\"", endEvent));
    rig.book->ActionAfterOpenDocExecute();

    EXPECT_TRUE(rig.spooler->documents.empty());
    EXPECT_EQ(rig.window.messages, (std::vector<std::string>{c.message}));
    EXPECT_TRUE(rig.pages->rendered.empty());
    EXPECT_EQ(rig.service.calls("downloadText").size(), 2u);
    auto actions = rig.service.calls("action");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].url, "https://host.example/app/next.html");  // no result to append
    EXPECT_FALSE(printing);
    EXPECT_EQ(rig.window.terminated, 1);
  }
}

// A page whose rendering fails part way through the run.
class FailingPages : public CPageSource {
 public:
  explicit FailingPages(CBook& book) : colours_(book) {}
  gfx::Recording renderPage(int page) override {
    if (page == 2) throw std::runtime_error("page 2 cannot be drawn");
    return colours_.renderPage(page);
  }
  test::ColourPages colours_;
};

TEST(CVyPrintTest, AFailureInTheRunAbortsTheJobClearsTheFlagsAndStillReportsTheEnd) {
  BookRig rig({printerWith({kA4})});
  rig.book->setPageSource(std::make_unique<FailingPages>(*rig.book));
  rig.open(threePages("auto-print=\"true\"", endEvent));
  rig.book->ActionAfterOpenDocExecute();

  EXPECT_TRUE(rig.spooler->documents.empty());
  EXPECT_FALSE(rig.qv->Printing());
  EXPECT_EQ(rig.window.messages, (std::vector<std::string>{"page 2 cannot be drawn"}));
  EXPECT_FALSE(printing);
  EXPECT_FALSE(rig.book->isPrinting());
  EXPECT_TRUE(rig.book->vyPrint->resultData.empty());
  auto actions = rig.service.calls("action");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].url, "https://host.example/app/next.html");
  EXPECT_EQ(rig.window.terminated, 1);
}

// A print that fails for any reason tells its page first (the print-end report and the next
// page), and only then shows its message, which may wait for someone at the screen for ever.
TEST(CVyPrintTest, AFailedPrintTellsThePageBeforeItsMessageWaits) {
  const struct {
    const char* name;
    std::function<void(BookRig&)> arrange;
    const char* message;
  } cases[] = {
      {"a page that cannot be drawn",
       [](BookRig& rig) { rig.book->setPageSource(std::make_unique<FailingPages>(*rig.book)); },
       "page 2 cannot be drawn"},
      {"a printer that refuses the job", [](BookRig& rig) { rig.spooler->refuseDocuments = true; },
       nullptr},
      {"a print start that the page refuses",
       [](BookRig& rig) {
         rig.service.answerText([](const std::string& url) {
           return std::string(url.find("start.php") != std::string::npos ? "Not now" : "ok");
         });
       },
       "Not now"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BookRig rig({printerWith({kA4})});
    c.arrange(rig);
    rig.open(threePages("auto-print=\"true\"", endEvent));
    std::vector<std::string> heardFirst;
    rig.window.onMessage = [&] {
      for (const auto& call : rig.service.calls()) heardFirst.push_back(call.url);
    };
    rig.book->ActionAfterOpenDocExecute();

    EXPECT_TRUE(rig.spooler->documents.empty());
    ASSERT_EQ(rig.window.messages.size(), 1u);
    if (c.message) {
      EXPECT_EQ(rig.window.messages[0], c.message);
    }
    ASSERT_EQ(heardFirst.size(), 3u);
    EXPECT_EQ(heardFirst[1], "https://host.example/app/end.php?x=1&vyver=4.0202");
    EXPECT_EQ(heardFirst[2], "https://host.example/app/next.html");
    EXPECT_EQ(rig.window.terminated, 1);
  }
}

TEST(CVyPrintTest, PageRanges) {
  {
    SCOPED_TRACE("a first page above the last: the document is begun and ended with no sheet");
    BookRig rig({printerWith({kA4})});
    rig.open(threePages(""));
    CVyPrint& engine = *rig.book->vyPrint;
    engine.setPageFrom(3);
    engine.setPageTo(2);
    EXPECT_TRUE(engine.startPrint());
    EXPECT_EQ(engine.resultData, "copy=1&collate=1&from=3&to=2");
    EXPECT_TRUE(rig.pages->rendered.empty());
    EXPECT_EQ(rig.spooler->documents.size(), 1u);
  }
  {
    SCOPED_TRACE("the dialog's from 3 and to 2 print from page 3 to the last page");
    BookRig rig({printerWith({kA4})});
    rig.open(
        "<vyr auto-print=\"true\"><dialog from=\"3\" to=\"2\" visible=\"false\"/>"
        "<page/><page/><page/><page/></vyr>");
    auto pages = std::make_unique<test::ColourPages>(
        *rig.book, std::vector<uint32_t>{Red, Green, Blue, Black});
    auto* rendered = &pages->rendered;
    rig.book->setPageSource(std::move(pages));
    rig.book->ActionAfterOpenDocExecute();
    EXPECT_TRUE(rig.window.messages.empty());
    EXPECT_EQ(*rendered, (std::vector<int>{3, 4}));
    EXPECT_EQ(rig.book->vyPrint->resultData, "copy=1&collate=1&from=3&to=4");
  }
}

TEST(CVyPrintTest, PositionAndScaleOfTheSheet) {
  struct Case {
    const char* name;
    int paperWidth;     // the printer's only paper, against an A4 document
    const char* right;  // the printer's settings
    const char* width;
    bool shifted;
  };
  const Case cases[] = {
      {"same proportion", 2100, "10", "50", true},
      {"proportion exactly 0.5", 4200, "10", "50", false},
      {"proportion exactly 1.5", 1400, "10", "50", false},
      {"a scale of 0 is used as it is", 2100, "10", "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At 254 dpi a device pixel is a tenth of a millimetre: the proportions come out exact.
    BookRig rig({printerWith({paper(40, "Only", c.paperWidth, 2970)}, 254, false)});
    SettingsStore().write("Software\\\\vyr2\\\\printers\\P", "right", c.right);
    SettingsStore().write("Software\\\\vyr2\\\\printers\\P", "width", c.width);
    rig.open("<vyr paper-type=\"A4\"><page/></vyr>");
    CVyPrint& engine = *rig.book->vyPrint;
    engine.selectPaperSize();
    engine.printerDPI = rig.qv->GetDPI();
    engine.adjustPaperPosition();
    RRectF r = engine.sheetRect();
    const double scale = std::atof(c.width) / 100;
    // The paper in hundredths of an inch at the printer's scale, the shift in millimetres.
    EXPECT_NEAR(r.width, c.paperWidth / 2.54 * scale, 0.01);
    EXPECT_NEAR(r.height, 2970 / 2.54, 0.01);
    double expectedShift = c.shifted ? 10 / 0.254 * scale : 0;  // 10 mm at the sheet's scale
    EXPECT_NEAR(engine.AdjustPaperPos.x, expectedShift, 0.01);
    EXPECT_EQ(engine.AdjustPaperPos.y, 0);
    EXPECT_NEAR(r.x, expectedShift, 0.01);  // this paper is printable from its corner
  }
}

TEST(CVyPrintTest, ASecondRunWaitsForTheFirst) {
  test::qtApplication();
  BookRig rig({printerWith({kA4})});
  rig.open(threePages("", endEvent));
  std::vector<std::string> order;
  rig.service.answerText([&](const std::string&) {
    order.push_back("report");
    return "ok";
  });
  printing = true;  // a run of this process holds the flag
  QTimer::singleShot(250, [&] {
    order.push_back("first run ends");
    printing = false;
  });
  EXPECT_TRUE(rig.book->vyPrint->startPrint());
  EXPECT_EQ(order, (std::vector<std::string>{"first run ends", "report"}));
  EXPECT_FALSE(printing);
}

TEST(CVyPrintTest, WithoutPrinters) {
  {
    SCOPED_TRACE("-pdf writes the file at the document's paper size");
    vy::testing::TempFolder folder;
    BookRig rig({}, {"doc.xml", "-pdf", folder.path() + "/out.pdf"});
    rig.open("<vyr paper-type=\"A5\" orientation=\"landscape\"><page/><page copy=\"2\"/></vyr>");
    rig.book->ActionAfterOpenDocExecute();
    EXPECT_TRUE(rig.window.messages.empty());
    EXPECT_EQ(vy::testing::pdfInfo(folder.path() + "/out.pdf", "Page size"),
              "595.276 x 419.528 pts");
    EXPECT_EQ(test::pageColours(folder.path() + "/out.pdf"),
              (std::vector<uint32_t>{Red, Green, Green}));
    EXPECT_EQ(rig.book->vyPrint->resultData, "copy=1&collate=1&from=1&to=2");
  }
  {
    SCOPED_TRACE("printing to a printer fails with a message and still reports the end");
    BookRig rig;
    rig.open(threePages("auto-print=\"true\"", endEvent));
    rig.book->ActionAfterOpenDocExecute();
    EXPECT_EQ(rig.window.messages, (std::vector<std::string>{"No printer is installed."}));
    EXPECT_EQ(rig.service.calls("action").size(), 1u);
    EXPECT_FALSE(printing);
  }
}

TEST(CVyPrintTest, SheetsAreCountedBeforeTheFirstIsDrawn) {
  auto run = [](int from, int to, int copies, bool collate) {
    RSheetRun r;
    r.from = from;
    r.to = to;
    r.copies = copies;
    r.collate = collate;
    return r;
  };
  const std::vector<int> pages = {1, 3, 2};  // each page's own copy count
  const struct {
    const char* name;
    RSheetRun run;
    std::vector<int> pages;
    int64_t limit;
    int64_t sheets;  // -1: refused
    const char* refusal;
  } cases[] = {
      {"every page, 2 uncollated", run(1, 3, 2, false), pages, 12, 12, ""},
      {"every page, 2 collated", run(1, 3, 2, true), pages, 12, 12, ""},
      {"one sheet past the limit", run(1, 3, 2, true), pages, 11, -1, "more than 11 sheets"},
      {"a range", run(2, 3, 1, false), pages, 100, 5, ""},
      {"an empty range", run(3, 2, 5, false), pages, 0, 0, ""},
      {"9999 copies of a page", run(1, 1, 1, false), {9999}, 9999, 9999, ""},
      {"10000 copies of a page",
       run(1, 2, 1, false),
       {1, 10000},
       1'000'000,
       -1,
       "more than 9999 copies"},
      {"a page outside the range asks for too many", run(1, 1, 1, false), {1, 10000}, 10, 1, ""},
      {"copies whose product passes any count",
       run(1, 3, 2'000'000'000, true),
       {9999, 9999, 9999},
       kDefaultSheetLimit,
       -1,
       "more than 100000 sheets"},
      {"numbers past the document's pages print one sheet each",
       run(2, 4, 1, false),
       {1, 2},
       100,
       4,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sheets >= 0) {
      EXPECT_EQ(checkSheetCount(c.run, c.pages, c.limit), c.sheets);
      continue;
    }
    try {
      checkSheetCount(c.run, c.pages, c.limit);
      ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
  }
}

// A rig that prints on an A4 printer for a session, or, with `toPdf`, writes `pdf` with no
// printer at all.
BookRig printOrPdfRig(bool toPdf, const std::string& pdf) {
  return toPdf ? BookRig({}, {"doc.xml", "-pdf", pdf})
               : BookRig({printerWith({kA4})},
                         {"doc.xml", "-s", "S1", "-bu", "https://host.example/app/page.html"});
}

// A refused run: no job, no file, no result, and the next page shown with no result appended.
void expectNothingPrinted(BookRig& rig, bool toPdf, const std::string& pdf) {
  EXPECT_TRUE(rig.spooler->documents.empty());
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_TRUE(rig.book->vyPrint->resultData.empty());
  if (!toPdf) {
    auto actions = rig.service.calls("action");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].url, "https://host.example/app/next.html");
  }
}

// A page of more than 9999 copies, or more sheets than the limit, refuse the document before
// the first sheet: no job reaches the spooler, no PDF is written, the message is shown and the
// next step is reported as after any failed run.
TEST(CVyPrintTest, TooManyCopiesOrSheetsPrintNothing) {
  const std::string uncollated = "<dialog copy=\"2\" visible=\"false\"/>";  // 8 sheets
  const struct {
    const char* name;
    bool pdf;
    const char* sheetLimit;  // the setting, when set
    std::string document;
    const char* refusal;  // empty: printed
  } cases[] = {
      {"a page of 10000 copies", false, nullptr,
       "<vyr auto-print=\"true\"><page copy=\"10000\"/>" + endEvent + "</vyr>",
       "A page asks for more than 9999 copies; nothing was printed."},
      {"8 sheets past a limit of 7", false, "7",
       threePages("auto-print=\"true\"", uncollated + endEvent),
       "The document asks for more than 7 sheets (the setting SheetLimit); nothing was printed."},
      {"8 sheets at a limit of 8", false, "8",
       threePages("auto-print=\"true\"", uncollated + endEvent), ""},
      {"a page of two thousand million copies to a file", true, nullptr,
       "<vyr><page copy=\"2000000000\"/></vyr>", "more than 9999 copies"},
      {"two thousand million copies of the document to a file", true, nullptr,
       "<vyr><dialog copy=\"2000000000\" visible=\"false\"/><page/></vyr>",
       "more than 100000 sheets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vy::testing::TempFolder folder;
    const std::string pdf = folder.path() + "/out.pdf";
    BookRig rig = printOrPdfRig(c.pdf, pdf);
    if (c.sheetLimit) {
      ASSERT_TRUE(SettingsStore().write(kViewerSettingsKey, "SheetLimit", c.sheetLimit));
    }
    rig.open(c.document);
    rig.book->ActionAfterOpenDocExecute();

    EXPECT_FALSE(printing);
    EXPECT_EQ(rig.window.terminated, 1);
    if (!*c.refusal) {
      EXPECT_TRUE(rig.window.messages.empty());
      ASSERT_EQ(rig.spooler->documents.size(), 1u);
      std::string job = test::writeFile(folder.path() + "/job.pdf", rig.spooler->documents[0].pdf);
      EXPECT_EQ(test::pageColours(job).size(), 8u);
      continue;
    }
    ASSERT_EQ(rig.window.messages.size(), 1u);
    EXPECT_NE(rig.window.messages[0].find(c.refusal), std::string::npos) << rig.window.messages[0];
    EXPECT_TRUE(rig.pages->rendered.empty());
    expectNothingPrinted(rig, c.pdf, pdf);
  }
}

// A page's copy count as the document gives it, and what a run makes of it: a number too large
// for any count is refused as 10000 is; what is no count at all leaves one copy.
TEST(CVyPrintTest, CopyValuesOfAPage) {
  const struct {
    const char* copy;
    int64_t sheets;  // -1: refused
  } cases[] = {
      {"9999", 9999}, {"10000", -1}, {"99999999999", -1}, {"+99999999999999999999999", -1},
      {" 2 ", 2},     {"-1", 1},     {"-99999999999", 1}, {"0", 1},
      {"abc", 1},     {"1e5", 1},    {"2.5", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copy);
    BookRig rig;
    rig.open(std::string("<vyr><page copy=\"") + c.copy + "\"/></vyr>");
    std::vector<int> copies;
    for (const CPageNodeAttr& page : rig.book->vyr->listPageNodeAttr) copies.push_back(page.copy);
    RSheetRun run;
    run.from = run.to = 1;
    if (c.sheets >= 0) {
      EXPECT_EQ(checkSheetCount(run, copies, kDefaultSheetLimit), c.sheets);
      continue;
    }
    EXPECT_THROW(checkSheetCount(run, copies, kDefaultSheetLimit), std::runtime_error);
  }
}

// The work of a whole run is bounded: each page rendered (again for each collated set) is
// charged what the page cost, which pays its first sheet, and each further sheet what replaying
// the page's recording costs. A run that would pass the limit is refused before its first sheet
// when its first page, that page's copies and the sets already pass it, otherwise stopped where
// it would pass it (a page too is cut there); either way nothing reaches the printer or the
// file, the message is shown once and the run ends as a failed one.
TEST(CVyPrintTest, TheDocumentWorkLimitBoundsTheWholeRun) {
  const std::string collated = "<dialog copy=\"2\" sort=\"true\" visible=\"false\"/>";
  const char* refused = "The document asks for more than ";
  const struct {
    const char* name;
    bool pdf;
    const char* limit;  // the setting
    std::vector<int64_t> costs;
    std::string dialog;
    std::vector<int> rendered;
    const char* stoppedAt;  // the message's place; empty: refused before the first sheet
    size_t sheets;          // printed when no message
  } cases[] = {
      // Pages of 10, 20 (two copies, its second sheet a replay of 5) and 30: 10 + 25 + 30.
      {"at the limit", false, "65", {10, 20, 30}, "", {1, 2, 3}, nullptr, 4},
      {"one past it", false, "64", {10, 20, 30}, "", {1, 2, 3}, "stopped at page 3", 0},
      {"one past it, to a file", true, "64", {10, 20, 30}, "", {1, 2, 3}, "stopped at page 3", 0},
      {"the first page", false, "9", {10, 20, 30}, "", {1}, "", 0},
      {"collated sets print at twice the cost",
       false,
       "130",
       {10, 20, 30},
       collated,
       {1, 2, 3, 1, 2, 3},
       nullptr,
       8},
      {"the first page of each set", false, "19", {10, 20, 30}, collated, {1}, "", 0},
      {"the first page of each set, to a file", true, "19", {10, 20, 30}, collated, {1}, "", 0},
      {"the first set shows the rest passes",
       false,
       "100",
       {10, 20, 30},
       collated,
       {1, 2, 3},
       "stopped at page 3",
       0},
      {"a page cut by what is left",
       false,
       "100",
       {10, 200, 30},
       "",
       {1, 2},
       "stopped at page 2",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vy::testing::TempFolder folder;
    const std::string pdf = folder.path() + "/out.pdf";
    BookRig rig = printOrPdfRig(c.pdf, pdf);
    ASSERT_TRUE(SettingsStore().write(kViewerSettingsKey, "DocumentWorkLimit", c.limit));
    rig.pages->costs = c.costs;
    rig.pages->replays = {1, 5, 1};
    rig.open(threePages("auto-print=\"true\"", c.dialog + endEvent));
    rig.book->ActionAfterOpenDocExecute();

    EXPECT_FALSE(printing);
    EXPECT_FALSE(rig.book->isPrinting());
    EXPECT_EQ(rig.window.terminated, 1);
    EXPECT_EQ(rig.pages->rendered, c.rendered);
    if (!c.stoppedAt) {
      EXPECT_TRUE(rig.window.messages.empty());
      ASSERT_EQ(rig.spooler->documents.size(), 1u);
      std::string job = test::writeFile(folder.path() + "/job.pdf", rig.spooler->documents[0].pdf);
      EXPECT_EQ(test::pageColours(job).size(), c.sheets);
      continue;
    }
    ASSERT_EQ(rig.window.messages.size(), 1u);
    const std::string& message = rig.window.messages[0];
    EXPECT_EQ(message.find(std::string(refused) + c.limit +
                           " units of work (the setting DocumentWorkLimit)"),
              0u)
        << message;
    if (*c.stoppedAt) {
      EXPECT_NE(message.find(c.stoppedAt), std::string::npos) << message;
    } else {
      EXPECT_EQ(message.find("stopped"), std::string::npos) << message;
    }
    EXPECT_NE(message.find("nothing was printed."), std::string::npos) << message;
    expectNothingPrinted(rig, c.pdf, pdf);
  }
}

// A hidden page drawn as the background of every page, rendered by the page renderer: each page
// is charged its background's content, so the run's work grows with its pages no faster than
// they do, and a document of many of them is stopped by the document work limit.
TEST(CVyPrintTest, BackgroundsOverManyPagesAreChargedPageByPage) {
  const int segments = 2000;
  auto document = [&](int pages) {
    std::string path = "<path fill=\"none\" stroke=\"black\" d=\"M0 0";
    for (int i = 0; i < segments / 2; ++i) path += " L10 10 20 0";
    std::string text =
        "<vyr paper-type=\"A5\" auto-print=\"true\"><page id=\"form\" type=\"hidden\">"
        "<svg>" +
        path + "\"/></svg></page>";
    for (int i = 0; i < pages; ++i) text += "<page><background id=\"form\"/><svg/></page>";
    return text + "</vyr>";
  };
  auto work = [&](int pages) {
    BookRig rig({printerWith({kA4})});
    rig.book->setPageSource(std::make_unique<CBookPageSource>(*rig.book));
    rig.open(document(pages));
    rig.book->ActionAfterOpenDocExecute();
    EXPECT_TRUE(rig.window.messages.empty());
    EXPECT_EQ(rig.spooler->documents.size(), 1u);
    // The drawing alone: reading the document is charged to the run as well.
    return rig.book->vyPrint->documentWork - rig.book->vyr->document.readWork();
  };
  const int64_t few = work(3), many = work(24);
  // Each page rendered once, its background's segments read and drawn (which pays its sheet).
  EXPECT_GE(few, 3 * segments);
  EXPECT_LE(many, 8 * few);

  BookRig rig({printerWith({kA4})});
  rig.book->setPageSource(std::make_unique<CBookPageSource>(*rig.book));
  rig.open(document(1000));
  // Room for three pages and their reading (a page that spends all that is left is cut).
  const int64_t limit = few + 1 + rig.book->vyr->document.readWork();
  ASSERT_TRUE(
      SettingsStore().write(kViewerSettingsKey, "DocumentWorkLimit", std::to_string(limit)));
  rig.book->ActionAfterOpenDocExecute();
  ASSERT_EQ(rig.window.messages.size(), 1u);
  EXPECT_NE(rig.window.messages[0].find("DocumentWorkLimit); it was stopped at page 4;"),
            std::string::npos)
      << rig.window.messages[0];
  EXPECT_TRUE(rig.spooler->documents.empty());
}

// A filter that leaves no printer prints nothing, and the attempt ends as any other that
// printed nothing: the print end is reported and the page gets its next page, without a result.
TEST(CVyPrintTest, AFilterThatEnablesNoPrinterPrintsNothingAndEndsTheAttempt) {
  BookRig rig({printerWith({kA4})});
  rig.open(threePages("auto-print=\"true\"",
                      endEvent + "<printerFilter><disable printer=\"*\"/></printerFilter>"));
  rig.book->ActionAfterOpenDocExecute();
  EXPECT_TRUE(rig.spooler->documents.empty());
  EXPECT_TRUE(rig.window.messages.empty());
  EXPECT_THAT(rig.window.notPrinted,
              ::testing::ElementsAre(::testing::HasSubstr("printer filter: nothing was printed")));
  // No print start (nothing was started), the print end's report, then its next page.
  const auto calls = rig.service.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].url.find("end.php?x=1&vyver=4.0202"), std::string::npos) << calls[0].url;
  EXPECT_EQ(calls[1].route, "action");
  EXPECT_EQ(calls[1].url, "https://host.example/app/next.html");
  EXPECT_EQ(rig.window.terminated, 1);
}

}  // namespace
}  // namespace vy
