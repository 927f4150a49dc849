// vyprint printing to the private scheduler and to a file: a document that asks for more
// copies of a page, more sheets or more work than the viewer allows ends with its message, and
// no job reaches the queue, no file is written; a page cut by a limit is said on the standard
// error stream of a PDF run, which still writes what was drawn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "JobRecords.h"
#include "RequiredTools.h"
#include "RunProgram.h"
#include "TempHome.h"
#include "support/ViewerTesting.h"

namespace vy {
namespace {

struct Outcome {
  int status;
  std::string errors;  // the standard error stream
};

// vyprint in `folder` with no display, so that every message goes to the standard error stream;
// the scheduler at `cups` when one is given.
Outcome runViewer(const std::string& folder, const std::vector<std::string>& args,
                  const std::string& home, const std::string& cups = {}) {
  std::vector<std::string> argv = {std::string(VY_PROGRAM_DIR) + "/vyprint"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {
      "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "HOME=" + home};
  if (!cups.empty()) env.push_back("CUPS_SERVER=" + cups);
  test::Child viewer(argv, env, folder, false, -1, true);
  std::string errors = viewer.output();
  return {viewer.wait(std::chrono::seconds(60)), errors};
}

void writeSettings(const std::string& home, const std::string& lines) {
  std::filesystem::create_directories(home + "/.config/vyr");
  std::ofstream(home + "/.config/vyr/vyr2.ini") << "[Software\\\\vyr2]\n" << lines;
}

// A page of `segments` path segments, hidden, under `pages` pages that draw it as their
// background, each asking for `copies` copies.
std::string backgroundDocument(int segments, int pages, int copies) {
  std::string path = "<path fill=\"none\" stroke=\"black\" d=\"M0 0";
  for (int i = 0; i < segments / 2; ++i) path += " L10 10 20 0";
  std::string text =
      "<vyr paper-type=\"A5\"><page id=\"form\" type=\"hidden\"><svg>" + path + "\"/></svg></page>";
  for (int i = 0; i < pages; ++i)
    text += "<page copy=\"" + std::to_string(copies) + "\"><background id=\"form\"/><svg/></page>";
  return text + "</vyr>";
}

std::string uniqueTitle(const std::string& name) {
  return "bounds-" + name + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// `pages` pages that each include one file of `bytes` bytes, written into `dir`: a picture's
// description, read and merged but not drawn.
std::string includeDocument(const std::string& dir, size_t bytes, int pages) {
  const std::string head = "<svg><desc>", tail = "</desc></svg>";
  test::writeFile(dir + "/included.xml",
                  head + std::string(bytes - head.size() - tail.size(), 'x') + tail);
  std::string document = "<vyr paper-type=\"A5\">";
  for (int i = 0; i < pages; ++i)
    document += "<page><include file=\"" + dir + "/included.xml\"/></page>";
  return document + "</vyr>";
}

TEST(SheetBoundsTest, RefusedDocumentsReachNoQueueAndWriteNoFile) {
  VY_REQUIRE(std::getenv("CUPS_SERVER") && std::getenv("VY_CUPS_RECORD_DIR"),
             "CUPS_SERVER is not set: start scripts/cupsd-test.sh");
  test::TempHome home;
  vy::testing::TempFolder folder;
  const std::string dir = folder.path();
  std::filesystem::create_directories(home.path() + "/.config/vyr");
  std::ofstream(home.path() + "/.config/vyr/vyr2.ini") << "[Software\\\\vyr2]\nSheetLimit=5\n";

  const struct {
    const char* name;
    std::string children;  // of the root
    const char* refusal;   // empty: printed
  } cases[] = {
      {"copies", "<page copy=\"10000\"/>", "more than 9999 copies"},
      {"sheets", "<dialog visible=\"false\" copy=\"3\"/><page/><page/>", "more than 5 sheets"},
      {"printed", "<dialog visible=\"false\" copy=\"2\"/><page/><page/>", ""},
  };
  std::vector<std::string> refusedTitles;
  std::string printedTitle;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string title = uniqueTitle(c.name);
    test::writeFile(dir + "/doc.xml", "<vyr auto-print=\"yes\" paper-type=\"A5\" title=\"" + title +
                                          "\">" + c.children + "</vyr>");
    const Outcome run = runViewer(dir, {"doc.xml", "-pn", "vy-a4"}, home.path());
    if (*c.refusal) {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.errors.find(c.refusal), std::string::npos) << run.errors;
      refusedTitles.push_back(title);
    } else {
      EXPECT_EQ(run.status, 0) << run.errors;
      printedTitle = title;
    }
  }
  // The queue takes its jobs in order: once the last one is recorded, an earlier one would be.
  const std::string job = vy::testing::waitForJobTitled(printedTitle);
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(vy::testing::pdfInfo(job + "/document", "Pages"), "4");
  for (const std::string& title : refusedTitles)
    EXPECT_TRUE(vy::testing::waitForJobTitled(title, std::chrono::seconds(1)).empty()) << title;

  // The document of the report: two thousand million copies of a page, to a file.
  test::writeFile(dir + "/doc.xml", "<vyr><page copy=\"2000000000\"><svg/></page></vyr>");
  const Outcome run = runViewer(dir, {"doc.xml", "-pdf", "out.pdf"}, home.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("more than 9999 copies"), std::string::npos) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.pdf"));
}

// Under the default document work limit: a heavy page with 9999 copies is refused before its first
// sheet, a label with as many prints whole, and the heavy page as the background of many pages
// is stopped. To a file through a printer's file port and, with no printer, straight to the file.
TEST(SheetBoundsTest, TheDocumentWorkLimitHoldsOnBothPathsToAFile) {
  const char* servers[] = {std::getenv("CUPS_SERVER"), std::getenv("VY_CUPS_EMPTY_SERVER")};
  VY_REQUIRE(servers[0] && servers[1], "CUPS_SERVER is not set: start scripts/cupsd-test.sh");
  test::TempHome home;
  vy::testing::TempFolder folder;
  const std::string dir = folder.path();
  writeSettings(home.path(), "");
  const std::string label =
      "<vyr paper-type=\"user\" width=\"1000\" height=\"500\"><page copy=\"9999\"><svg "
      "xmlns:vyr=\"urn:vyr\" viewBox=\"0 0 1000 500\"><text x=\"40\" y=\"90\" "
      "font-size=\"50\">Yamada Taro</text><vyr:barcode x=\"40\" y=\"260\" width=\"900\" "
      "height=\"180\" type=\"CODE128\" startcode=\"B\" data=\"Order 0001234\"/></svg></page></vyr>";
  const struct {
    const char* name;
    std::string document;
    const char* refusal;  // empty: printed
  } cases[] = {
      {"a heavy page, 9999 copies", backgroundDocument(150'000, 1, 9999),
       "units of work (the setting DocumentWorkLimit); nothing was printed."},
      {"a heavy background of many pages", backgroundDocument(150'000, 200, 1),
       "units of work (the setting DocumentWorkLimit); it was stopped at page "},
      // Each page reads the file again: 1 MiB, a unit for every 64 bytes of it.
      {"an include of 1 MiB on 200 pages", includeDocument(dir, 1 << 20, 200),
       "units of work (the setting DocumentWorkLimit); it was stopped at page "},
      {"a label, 9999 copies", label, ""},
  };
  for (const char* server : servers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " through " + server);
      std::filesystem::remove(dir + "/out.pdf");
      test::writeFile(dir + "/doc.xml", c.document);
      const Outcome run = runViewer(dir, {"doc.xml", "-pdf", "out.pdf"}, home.path(), server);
      if (!*c.refusal) {
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(vy::testing::pdfInfo(dir + "/out.pdf", "Pages"), "9999");
        continue;
      }
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.errors.find(c.refusal), std::string::npos) << run.errors;
      EXPECT_FALSE(std::filesystem::exists(dir + "/out.pdf"));
    }
  }
}

// A page cut by its work limit is named on the standard error stream of a PDF run, with the
// setting that cut it; the run writes what was drawn and succeeds. A page is cut as well when its
// last step is refused, with room left that it does not fit in: a rectangle drawn under a clip
// of 900 segments, read for 900 units, costs 113 more.
TEST(SheetBoundsTest, APageCutUnderPdfIsNamedWithItsSetting) {
  const char* server = std::getenv("VY_CUPS_EMPTY_SERVER");
  VY_REQUIRE(server, "VY_CUPS_EMPTY_SERVER is not set: start scripts/cupsd-test.sh");
  test::TempHome home;
  vy::testing::TempFolder folder;
  const std::string dir = folder.path();
  writeSettings(home.path(), "PageWorkLimit=1000\n");
  std::string rects, outline = "M0 0";
  // Two units each: 600 pass the limit drawn, while reading the page costs far less.
  for (int i = 0; i < 600; ++i) rects += "<rect width=\"8\" height=\"8\"/>";
  for (int i = 1; i < 900; ++i) outline += " L" + std::to_string(i) + " " + std::to_string(i % 2);
  const std::string clipped = "<defs><clipPath id=\"c\"><path d=\"" + outline +
                              "Z\"/></clipPath></defs><rect width=\"8\" height=\"8\" "
                              "clip-path=\"url(#c)\"/>";
  for (const std::string& cut : {rects, clipped}) {
    test::writeFile(dir + "/doc.xml", "<vyr paper-type=\"A5\"><page><svg/></page><page><svg>" +
                                          cut + "</svg></page><page><svg/></page></vyr>");
    const Outcome run = runViewer(dir, {"doc.xml", "-pdf", "out.pdf"}, home.path(), server);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors,
              "vyprint: page 2 was cut: it reached the work limit PageWorkLimit (1000); the PDF "
              "holds what was drawn.\n");
    EXPECT_EQ(vy::testing::pdfInfo(dir + "/out.pdf", "Pages"), "3");
  }
}

}  // namespace
}  // namespace vy
