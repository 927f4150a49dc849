// vyprint printing to the private scheduler and to a file: a document that asks for more
// copies of a page or more sheets than the viewer allows ends with its message before the
// first sheet, and no job reaches the queue, no file is written.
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

// vyprint in `folder` with no display, so that every message goes to the standard error stream.
Outcome runViewer(const std::string& folder, const std::vector<std::string>& args,
                  const std::string& home) {
  std::vector<std::string> argv = {std::string(VY_PROGRAM_DIR) + "/vyprint"};
  argv.insert(argv.end(), args.begin(), args.end());
  test::Child viewer(argv, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "HOME=" + home},
                     folder, false, -1, true);
  std::string errors = viewer.output();
  return {viewer.wait(std::chrono::seconds(60)), errors};
}

std::string uniqueTitle(const std::string& name) {
  return "bounds-" + name + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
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

}  // namespace
}  // namespace vy
