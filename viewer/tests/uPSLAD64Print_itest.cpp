// The vendor settings library's print path end to end: vyprint finds the stand-in library on the
// system library path, prints on the private scheduler of scripts/cupsd-test.sh with the
// settings the library gave the printer, and leaves the user's default printer as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "JobRecords.h"
#include "RequiredTools.h"
#include "RunProgram.h"
#include "support/BookRig.h"
#include "uPSLAD64.h"

namespace vy {
namespace {

using vy::testing::pdfInfo;
using vy::testing::readWholeFile;
using vy::testing::waitForJobTitled;

bool haveCups() { return std::getenv("CUPS_SERVER") && std::getenv("VY_CUPS_RECORD_DIR"); }

// Runs `argv` in `folder` with the environment plus `extra`; its exit code (-1 after a
// time-out, the process then killed) and output.
struct ProcessRun {
  int exitCode = -2;
  std::string output;
};
ProcessRun runIn(const std::string& folder, const std::vector<std::string>& argv,
                 const std::vector<std::string>& extra) {
  test::Child child(argv, extra, folder, true);
  ProcessRun run;
  run.exitCode = child.wait(std::chrono::seconds(60));
  // Read after the end: the output is a few lines, well within the pipe.
  if (run.exitCode != -1) run.output = child.output();
  return run;
}

// A user whose own default printer is vy-a4, a document that asks the library for A5 on
// vy-many, and vyprint run on it.
class PsladProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_REQUIRE(haveCups(), "CUPS_SERVER is not set: start scripts/cupsd-test.sh");
    std::filesystem::create_directories(home.path() + "/.cups");
    test::writeFile(lpoptions, "Default vy-a4\n");
    title = "pslad-" + std::to_string(::getpid()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    test::writeFile(folder.path() + "/doc.xml",
                    "<vyr auto-print=\"true\" paper-type=\"A4\" printername=\"vy-many\" "
                    "pslad=\"media=iso_a5_148x210mm\" title=\"" +
                        title +
                        "\">"
                        "<event type=\"printstart\" report=\"start.php\"/>"
                        "<event type=\"printend\" to=\"next.html\"/>"
                        "<dialog visible=\"false\" copy=\"2\"/><page/><page/></vyr>");
  }
  ProcessRun viewer(const std::string& libraryPath) {
    std::vector<std::string> env = {"VY_HTTP_PORT=" + std::to_string(service.port()),
                                    "HOME=" + home.path(), "QT_QPA_PLATFORM=offscreen",
                                    "VY_PSLAD_STUB_LOG=" + callLog,
                                    "VY_PSLAD_STUB_LPOPTIONS=" + lpoptions};
    if (!libraryPath.empty()) env.push_back("LD_LIBRARY_PATH=" + libraryPath);
    return runIn(folder.path(),
                 {std::string(VY_PROGRAM_DIR) + "/vyprint", "doc.xml", "-s", "S5", "-bu",
                  "http://host.example/app/", "-pn", "vy-a4"},
                 env);
  }
  std::string userDefault() {
    return runIn(folder.path(), {"lpstat", "-d"}, {"HOME=" + home.path()}).output;
  }

  test::TempHome home;
  test::FakeService service;
  vy::testing::TempFolder folder;
  std::string lpoptions = home.path() + "/.cups/lpoptions";
  std::string callLog = folder.path() + "/calls.txt";
  std::string title;
  const std::string stubFolder = std::string(VY_PSLAD_STUB_DIR) + "/full";
};

TEST_F(PsladProgramTest, PrintsWithTheLibrarysSettingsAndKeepsTheUsersDefault) {
  ASSERT_EQ(userDefault(), "system default destination: vy-a4\n");
  ASSERT_EQ(viewer(stubFolder).exitCode, 0);
  EXPECT_EQ(readWholeFile(callLog),
            "fxPAPI_Create(0, \"vy-many\", 0)\n"
            "fxPAPI_SetEX(7, \"media=iso_a5_148x210mm\")\n"
            "fxPAPI_SetDefaultPrinter(7, 0)\n"
            "fxPAPI_SetDefaultPrinter(7, 1)\n"
            "fxPAPI_CreateDC(7)\n"
            "fxPAPI_ResetDefaultPrinter(7)\n"
            "fxPAPI_Destroy(7)\n");
  std::string job = waitForJobTitled(title, std::chrono::seconds(20));
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(readWholeFile(job + "/printer"), "vy-many\n");
  // The paper the library chose, not the document's A4; two copies of each page in a row.
  EXPECT_EQ(pdfInfo(job + "/document", "Page size").rfind("419.528 x 595.276 pts", 0), 0u);
  EXPECT_EQ(pdfInfo(job + "/document", "Pages"), "4");
  std::string options = readWholeFile(job + "/options");
  EXPECT_NE(options.find("PageSize=A5"), std::string::npos) << options;
  auto actions = service.calls("action");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].url, "http://host.example/app/next.html?copy=2&collate=1&from=1&to=2");
  // The library left vy-many as the default; the user's own choice is back.
  EXPECT_EQ(userDefault(), "system default destination: vy-a4\n");
}

TEST_F(PsladProgramTest, ARefusedPrintStartKeepsTheUsersDefaultToo) {
  service.answerText([](const std::string&) { return std::string("no"); });
  ASSERT_EQ(viewer(stubFolder).exitCode, 0);
  EXPECT_NE(readWholeFile(callLog).find("fxPAPI_Destroy(7)"), std::string::npos);
  EXPECT_TRUE(waitForJobTitled(title, std::chrono::seconds(1)).empty());
  EXPECT_EQ(userDefault(), "system default destination: vy-a4\n");
}

TEST_F(PsladProgramTest, WithoutTheLibraryTheGdiEnginePrints) {
  // A library beside the document is never loaded, not even when LD_LIBRARY_PATH names the
  // current folder.
  std::filesystem::copy_file(stubFolder + "/" + psladFileName, folder.path() + "/" + psladFileName);
  ASSERT_EQ(viewer(".").exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(callLog));
  std::string job = waitForJobTitled(title, std::chrono::seconds(20));
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(readWholeFile(job + "/printer"), "vy-a4\n");
  EXPECT_EQ(pdfInfo(job + "/document", "Page size").rfind("595.276 x 841.89 pts", 0), 0u);
}

}  // namespace
}  // namespace vy
