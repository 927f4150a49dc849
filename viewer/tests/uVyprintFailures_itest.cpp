// vyprint run from a script on a machine without a display, or with a window-library platform
// that draws nowhere: every failure ends the program with status 1 and its message on the
// standard error stream, never in a window that nobody can close, and a PDF that could not be
// completed is not left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <thread>

#include "Folders.h"
#include "JobRecords.h"
#include "RequiredTools.h"
#include "RunProgram.h"
#include "SettingsStore.h"
#include "TempHome.h"
#include "TestFiles.h"
#include "support/FakeService.h"
#include "support/ViewerTesting.h"
#include "uSettingsKeys.h"

namespace vy {
namespace {

using test::readAll;

const std::string onePage =
    "<vyr paper-type=\"A5\"><page><svg><rect width=\"148mm\" height=\"210mm\" fill=\"#ff0000\"/>"
    "</svg></page></vyr>";

struct Outcome {
  int status;
  std::string errors;  // the standard error stream
};

// Runs vyprint in `folder` (also its temporary folder) without any display: no X server, no
// Wayland compositor (or the X server that `display` names, when one is named), and the
// window-library platform `platform` ("offscreen" draws nowhere; empty: the library's choice,
// which needs a display). A run that has not ended after 30 seconds is killed: status -1.
Outcome runWithoutDisplay(const std::string& folder, const std::vector<std::string>& args,
                          const std::string& cups, const std::string& home,
                          const std::string& display = {}, const std::string& platform = {},
                          const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv = {std::string(VY_PROGRAM_DIR) + "/vyprint"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {
      "DISPLAY=" + display,  "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=" + platform,
      "CUPS_SERVER=" + cups, "HOME=" + home,     "TMPDIR=" + folder};
  env.insert(env.end(), extra.begin(), extra.end());
  test::Child viewer(argv, env, folder, false, -1, true);
  const int status = viewer.wait(std::chrono::seconds(30));
  // The error stream ends with the process.
  if (status == -1) ::kill(viewer.pid(), SIGKILL);
  return {status, viewer.output()};
}

// The same run with its standard output on `output` (a pipe, a file opened to append) and its
// error stream read, as the user nobody when `asNobody` and the tests run as root (a folder's
// permissions do not hold for root).
Outcome runWithOutput(const std::string& folder, const std::vector<std::string>& args,
                      const std::string& cups, const std::string& home, int output,
                      bool asNobody = false) {
  std::vector<std::string> argv;
  if (asNobody && ::geteuid() == 0)
    argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  argv.push_back(std::string(VY_PROGRAM_DIR) + "/vyprint");
  argv.insert(argv.end(), args.begin(), args.end());
  const std::vector<std::string> extra = {
      "DISPLAY=",     "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "CUPS_SERVER=" + cups,
      "HOME=" + home, "TMPDIR=" + folder};
  std::vector<std::string> env = extra;
  for (char** e = environ; *e; ++e) {
    const std::string item = *e;
    bool replaced = false;
    for (const std::string& x : extra)
      replaced |= item.substr(0, item.find('=') + 1) == x.substr(0, x.find('=') + 1);
    if (!replaced) env.push_back(item);
  }
  std::vector<char*> argp, envp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) return {-1, "no pipe"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(errors[1]);
  const std::string text = started == 0 ? readAll(errors[0]) : std::string();
  ::close(errors[0]);
  int status = 0;
  if (started != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return {-1, text};
  return {WEXITSTATUS(status), text};
}

// Without a display, and with a platform that needs none.
const char* const platforms[] = {"", "offscreen"};

std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

class VyprintWithoutDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    empty_ = std::getenv("VY_CUPS_EMPTY_SERVER");
    VY_REQUIRE(empty_, "VY_CUPS_EMPTY_SERVER is not set: start scripts/cupsd-test.sh");
  }
  const char* empty_ = nullptr;
  test::TempHome home_;
  vy::testing::TempFolder folder_;
};

TEST_F(VyprintWithoutDisplayTest, PdfFailuresEndWithTheirMessageAndNoFile) {
  const std::string dir = folder_.path();
  test::writeFile(dir + "/doc.xml", onePage);
  test::writeFile(dir + "/garbage.xml", "this is no XML");
  test::writeFile(dir + "/other.xml", "<html><body>another format</body></html>");
  test::writeFile(dir + "/nopage.xml", "<vyr paper-type=\"A4\"/>");
  ASSERT_EQ(::mkfifo((dir + "/fifo.xml").c_str(), 0600), 0);
  std::filesystem::create_directory(dir + "/sub");
  const std::set<std::string> before = filesIn(dir);
  const struct {
    const char* document;
    std::string output;
    std::string message;
  } cases[] = {
      {"missing.xml", "out.pdf", "Cannot load the document missing.xml"},
      {"garbage.xml", "out.pdf", "Cannot load the document garbage.xml"},
      {"other.xml", "out.pdf", "no page in the document"},
      {"nopage.xml", "out.pdf", "no page in the document"},
      {"fifo.xml", "out.pdf", "not a regular file"},
      {"/dev/zero", "out.pdf", "not a regular file"},
      // Each with the system's reason.
      {"doc.xml", "no-such-folder/out.pdf",
       "Cannot write the PDF file " + dir + "/no-such-folder/out.pdf: No such file or directory"},
      {"doc.xml", "sub/", "Cannot write the PDF file " + dir + "/sub/: Is a directory"},
      {"doc.xml", "sub", "Cannot write the PDF file " + dir + "/sub: Is a directory"},
      // A full disk: the device stays, nothing else is written.
      {"doc.xml", "/dev/full", "Cannot write the PDF file /dev/full: No space left on device"},
  };
  // Without a printer the file is written directly; with one, through the printer's document.
  std::vector<std::string> servers = {empty_};
  if (const char* queues = std::getenv("CUPS_SERVER")) servers.push_back(queues);
  for (const char* platform : platforms) {
    for (const std::string& server : servers) {
      for (const auto& c : cases) {
        const Outcome run = runWithoutDisplay(dir, {c.document, "-pdf", c.output}, server,
                                              home_.path(), {}, platform);
        const std::string what = std::string(platform) + " " + server + " " + c.document + " " +
                                 c.output + ": " + run.errors;
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << what;
        EXPECT_NE(run.errors.find("no PDF was written to " + c.output), std::string::npos) << what;
        EXPECT_EQ(filesIn(dir), before) << what;
      }
    }
  }
  // The same document to a folder that exists is written.
  const Outcome written =
      runWithoutDisplay(dir, {"doc.xml", "-pdf", "out.pdf"}, empty_, home_.path());
  EXPECT_EQ(written.status, 0) << written.errors;
  EXPECT_EQ(vy::testing::pdfInfo(dir + "/out.pdf", "Pages"), "1");
}

// A PDF made by hand has no page to report to: its reports and next page are skipped and the
// file is written. With a page session they go to the page, and a print-start report that gets
// no answer refuses the print with a message that says so.
TEST_F(VyprintWithoutDisplayTest, APdfWithoutAPageSessionReportsNothingAndIsWritten) {
  const std::string dir = folder_.path();
  const std::string example = std::string(VY_SOURCE_DIR) + "/docs/example/";
  for (const char* name : {"document.xml", "stamp.png"})
    std::filesystem::copy_file(example + name, dir + "/" + name);
  for (const char* platform : platforms) {
    test::FakeService service;
    service.answerText([](const std::string&) { return std::string(); });
    const std::string port = "VY_HTTP_PORT=" + std::to_string(service.port());
    std::filesystem::remove(dir + "/ex.pdf");
    const Outcome written = runWithoutDisplay(dir, {"document.xml", "-pdf", "ex.pdf"}, empty_,
                                              home_.path(), {}, platform, {port});
    EXPECT_EQ(written.status, 0) << platform << ": " << written.errors;
    EXPECT_EQ(vy::testing::pdfInfo(dir + "/ex.pdf", "Pages"), "2") << platform;
    EXPECT_TRUE(service.calls().empty()) << platform;

    const Outcome refused = runWithoutDisplay(dir, {"document.xml", "-s", "S1", "-pdf", "late.pdf"},
                                              empty_, home_.path(), {}, platform, {port});
    const std::string what = std::string(platform) + ": " + refused.errors;
    EXPECT_EQ(refused.status, 1) << what;
    EXPECT_NE(refused.errors.find("The print was refused: the page gave no answer to the "
                                  "print-start report."),
              std::string::npos)
        << what;
    EXPECT_NE(refused.errors.find("no PDF was written to late.pdf"), std::string::npos) << what;
    EXPECT_FALSE(std::filesystem::exists(dir + "/late.pdf")) << what;
    // The open and print-start reports, then the print end's report and its next page.
    const auto calls = service.calls();
    ASSERT_EQ(calls.size(), 4u) << what;
    EXPECT_EQ(calls[1].route, "downloadText");
    EXPECT_EQ(calls[3].route, "action");
    EXPECT_EQ(calls[3].session, "S1");
  }
}

TEST_F(VyprintWithoutDisplayTest, WhatNeedsAWindowEndsWithItsMessage) {
  const std::string dir = folder_.path();
  test::writeFile(dir + "/doc.xml", onePage);
  test::writeFile(dir + "/dialog.xml",
                  "<vyr auto-print=\"yes\"><dialog visible=\"true\"/><page/></vyr>");
  const struct {
    std::vector<std::string> args;
    const char* message;
    std::string display;
    std::string platform;
  } cases[] = {
      {{"doc.xml"}, "the document opens in the preview, which needs a display", "", ""},
      // An X display that nobody serves is none.
      {{"doc.xml"}, "the document opens in the preview, which needs a display", ":64999", ""},
      {{"dialog.xml"}, "the document opens the print dialog, which needs a display", "", ""},
      {{}, "no document given, and no display to open one on", "", ""},
      {{"missing.xml"}, "Cannot load the document missing.xml", "", ""},
      // A PDF is made from scripts: no window where nobody can see it.
      {{"dialog.xml", "-pdf", "out.pdf"},
       "the document opens the print dialog, which needs a display",
       "",
       "offscreen"},
  };
  for (const auto& c : cases) {
    const Outcome run = runWithoutDisplay(dir, c.args, empty_, home_.path(), c.display, c.platform);
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(run.status, 1) << what << ": " << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << what << ": " << run.errors;
  }
}

// A PDF file name left out (an empty shell variable, or nothing after "-pdf"), a forgotten
// document or printer name: the run ends at once with what is missing, before a document that
// prints at once could reach the default printer and before any window.
TEST_F(VyprintWithoutDisplayTest, ArgumentsThatLackAPartEndAtOnceAndPrintNothing) {
  VY_REQUIRE(std::getenv("CUPS_SERVER") && std::getenv("VY_CUPS_RECORD_DIR"),
             "CUPS_SERVER is not set: start scripts/cupsd-test.sh");
  const std::string dir = folder_.path();
  const std::string title = "lacking-" + std::to_string(::getpid());
  test::writeFile(dir + "/doc.xml", "<vyr auto-print=\"yes\" paper-type=\"A5\" title=\"" + title +
                                        "\"><dialog visible=\"false\"/><page/></vyr>");
  const std::set<std::string> before = filesIn(dir);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"doc.xml", "-pdf", ""}, "-pdf needs the name of the PDF file to write: its value is empty"},
      {{"doc.xml", "-pdf"}, "-pdf needs the name of the PDF file to write: nothing follows it"},
      {{"doc.xml", "-pdf", "-pn", "vy-a4"}, "not the switch -pn"},
      {{"-pdf", "out.pdf"}, "no document given: its file comes first, before -pdf"},
      {{"doc.xml", "-pn"}, "-pn needs a value: nothing follows it"},
      // An empty printer name would take "-pdf" as the printer and print.
      {{"doc.xml", "-pn", "", "-pdf", "out.pdf"}, "-pn needs a value, not the switch -pdf"},
      // A mistyped switch skipped would print the document on the printer instead.
      {{"doc.xml", "-PDF", "out.pdf"}, "unknown switch -PDF"},
      {{"doc.xml", "--pdf", "out.pdf"}, "unknown switch --pdf"},
      {{"doc.xml", "-pdf=out.pdf"}, "unknown switch -pdf=out.pdf"},
      {{"doc.xml", "doc.xml"}, "unexpected argument doc.xml"},
      {{"doc.xml", "-pdf", "doc.xml"}, "is the document itself"},
  };
  for (const char* platform : platforms) {
    for (const auto& c : cases) {
      const Outcome run =
          runWithoutDisplay(dir, c.args, std::getenv("CUPS_SERVER"), home_.path(), {}, platform);
      const std::string what =
          std::string(platform) + " " + c.args[0] + " " + c.args[1] + ": " + run.errors;
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_NE(run.errors.find(c.message), std::string::npos) << what;
      EXPECT_NE(run.errors.find("usage: vyprint <document>"), std::string::npos) << what;
      EXPECT_EQ(filesIn(dir), before) << what;
    }
  }
  EXPECT_EQ(vy::testing::waitForJobTitled(title, std::chrono::seconds(3)), "");
  // The same document with its arguments whole prints.
  const Outcome printed =
      runWithoutDisplay(dir, {"doc.xml", "-pn", "vy-a4"}, std::getenv("CUPS_SERVER"), home_.path());
  EXPECT_EQ(printed.status, 0) << printed.errors;
  EXPECT_FALSE(vy::testing::waitForJobTitled(title).empty());
}

// A PDF file of the name asked for that was there before the run stays as it was until a run
// completes a new one: a run refused, stopped by a limit or killed while it writes leaves it
// (and nothing else) behind. Written directly without a printer, through a printer's document
// with one.
TEST_F(VyprintWithoutDisplayTest, AnEarlierPdfStaysUntilANewOneIsComplete) {
  const std::string dir = folder_.path();
  const std::string earlier = "%PDF-1.4 an earlier file";
  std::string pages;
  for (int i = 0; i < 4000; ++i)
    pages +=
        "<page><svg><rect width=\"148mm\" height=\"210mm\" fill=\"#ff0000\"/>"
        "<circle cx=\"50\" cy=\"50\" r=\"20\"/></svg></page>";
  test::writeFile(dir + "/many.xml", "<vyr paper-type=\"A5\">" + pages + "</vyr>");
  test::writeFile(dir + "/doc.xml", onePage);
  test::writeFile(dir + "/nopage.xml", "<vyr paper-type=\"A4\"/>");
  test::FakeService service;
  service.answerText([](const std::string& url) {
    return url.find("start") != std::string::npos ? std::string("no paper today") : "ok";
  });
  test::writeFile(dir + "/refused.xml",
                  "<vyr paper-type=\"A5\"><event type=\"printstart\" report=\"start\"/>"
                  "<page/></vyr>");
  const std::string port = "VY_HTTP_PORT=" + std::to_string(service.port());
  std::vector<std::string> servers = {empty_};
  if (const char* queues = std::getenv("CUPS_SERVER")) servers.push_back(queues);
  for (const std::string& server : servers) {
    const std::set<std::string> before = [&] {
      test::writeFile(dir + "/out.pdf", earlier);
      return filesIn(dir);
    }();
    auto untouched = [&](const std::string& what) {
      EXPECT_EQ(test::readFile(dir + "/out.pdf"), earlier) << what;
      EXPECT_EQ(filesIn(dir), before) << what;
    };
    const struct {
      std::vector<std::string> args;
      const char* message;
    } refused[] = {
        {{"nopage.xml", "-pdf", "out.pdf"}, "no page in the document"},
        {{"refused.xml", "-s", "S1", "-pdf", "out.pdf"}, "no paper today"},
        {{"many.xml", "-pdf", "out.pdf"}, "units of work (the setting DocumentWorkLimit)"},
    };
    SettingsStore().write(kViewerSettingsKey, "DocumentWorkLimit", "20000");
    for (const auto& c : refused) {
      const Outcome run = runWithoutDisplay(dir, c.args, server, home_.path(), {}, "", {port});
      const std::string what = server + " " + c.args[0] + ": " + run.errors;
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_NE(run.errors.find(c.message), std::string::npos) << what;
      untouched(what);
    }
    SettingsStore().write(kViewerSettingsKey, "DocumentWorkLimit", "");

    // Killed while it writes: the new file is beside the old one, not linked into the folder
    // (or through a printer, the print document in the temporary folder).
    std::vector<std::string> argv = {std::string(VY_PROGRAM_DIR) + "/vyprint", "many.xml", "-pdf",
                                     "out.pdf"};
    test::Child viewer(argv,
                       {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "CUPS_SERVER=" + server,
                        "HOME=" + home_.path(), "TMPDIR=" + dir},
                       dir, false, -1, true);
    const std::string descriptors = "/proc/" + std::to_string(viewer.pid()) + "/fd";
    auto writing = [&] {
      for (const std::string& name : filesIn(dir))
        if (name.starts_with("vy-print-")) return true;
      std::error_code error;
      for (const auto& fd : std::filesystem::directory_iterator(descriptors, error)) {
        const std::string file = std::filesystem::read_symlink(fd.path(), error).string();
        if (file.starts_with(dir + "/#")) return true;  // an unnamed file in that folder
      }
      return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool seen = false;
    while (!(seen = writing()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(seen) << server;
    ::kill(viewer.pid(), SIGKILL);
    viewer.wait(std::chrono::seconds(30));
    EXPECT_EQ(test::readFile(dir + "/out.pdf"), earlier) << server;
    for (const std::string& name : filesIn(dir))
      if (name.starts_with("vy-print-")) std::filesystem::remove(dir + "/" + name);
    untouched(server + " killed");

    // A run that completes replaces it.
    const Outcome written =
        runWithoutDisplay(dir, {"doc.xml", "-pdf", "out.pdf"}, server, home_.path());
    EXPECT_EQ(written.status, 0) << written.errors;
    EXPECT_EQ(vy::testing::pdfInfo(dir + "/out.pdf", "Pages"), "1") << server;
    EXPECT_EQ(filesIn(dir), before) << server;
  }
}

// The PDF goes where its name leads, whatever that is, and what the user sees on the error
// stream names why it could not: a pipe or a file opened to append behind /dev/stdout is written
// through as it is; a file that exists keeps who may read it; a writable file in a folder that
// the user may not write is written in place, and a new one there is refused. Directly without a
// printer, and through a printer's document with one.
TEST_F(VyprintWithoutDisplayTest, ThePdfGoesWhereItsNameLeads) {
  const std::string dir = folder_.path();
  test::writeFile(dir + "/doc.xml", onePage);
  ::chmod(dir.c_str(), 0777);
  std::filesystem::create_directory(dir + "/locked");
  std::vector<std::string> servers = {empty_};
  if (const char* queues = std::getenv("CUPS_SERVER")) servers.push_back(queues);
  const std::string earlier = "earlier\n";
  for (const std::string& server : servers) {
    SCOPED_TRACE(server);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Outcome run =
        runWithOutput(dir, {"doc.xml", "-pdf", "/dev/stdout"}, server, home_.path(), ends[1]);
    ::close(ends[1]);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(readAll(ends[0]).starts_with("%PDF-"));
    ::close(ends[0]);

    test::writeFile(dir + "/log.pdf", earlier);
    const int appending = ::open((dir + "/log.pdf").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    run = runWithOutput(dir, {"doc.xml", "-pdf", "/dev/stdout"}, server, home_.path(), appending);
    ::close(appending);
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string appended = test::readFile(dir + "/log.pdf");
    EXPECT_TRUE(appended.starts_with(earlier + "%PDF-")) << appended.substr(0, 20);

    // 0600 stays private; 0640 of another group stays readable by that group alone.
    for (const mode_t mode : {0600, 0640}) {
      test::writeFile(dir + "/private.pdf", earlier);
      ASSERT_EQ(::chmod((dir + "/private.pdf").c_str(), mode), 0);
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir + "/private.pdf").c_str(), -1, 100), 0);
      }
      const gid_t group = [&] {
        struct stat info {};
        ::stat((dir + "/private.pdf").c_str(), &info);
        return info.st_gid;
      }();
      run = runWithoutDisplay(dir, {"doc.xml", "-pdf", "private.pdf"}, server, home_.path());
      EXPECT_EQ(run.status, 0) << run.errors;
      struct stat info {};
      ASSERT_EQ(::stat((dir + "/private.pdf").c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, mode);
      EXPECT_EQ(info.st_gid, group);
      EXPECT_EQ(vy::testing::pdfInfo(dir + "/private.pdf", "Pages"), "1");
    }

    test::writeFile(dir + "/locked/open.pdf", earlier);
    ::chmod((dir + "/locked/open.pdf").c_str(), 0666);
    ::chmod((dir + "/locked").c_str(), 0555);
    run = runWithOutput(dir, {"doc.xml", "-pdf", "locked/open.pdf"}, server, home_.path(), 2, true);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(vy::testing::pdfInfo(dir + "/locked/open.pdf", "Pages"), "1");
    run = runWithOutput(dir, {"doc.xml", "-pdf", "locked/new.pdf"}, server, home_.path(), 2, true);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.errors.find("Cannot write the PDF file " + dir + "/locked/new.pdf: Permission denied"),
        std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("no PDF was written to locked/new.pdf"), std::string::npos);
    ::chmod((dir + "/locked").c_str(), 0755);
    EXPECT_EQ(filesIn(dir + "/locked"), std::set<std::string>{"open.pdf"});
  }
}

// Settings written as administrators write INI files hold: the same limit in each form stops the
// run; a value in the viewer's key that no program reads is named once, and the run goes on.
TEST_F(VyprintWithoutDisplayTest, SettingsInEveryFormAreRead) {
  const std::string dir = folder_.path();
  test::writeFile(dir + "/three.xml", "<vyr paper-type=\"A5\"><page/><page/><page/></vyr>");
  const std::string file = home_.path() + "/.config/vyr/vyr2.ini";
  std::filesystem::create_directories(home_.path() + "/.config/vyr");
  const char* const forms[] = {
      "[Software\\\\vyr2]\nSheetLimit = 2\n",
      "[Software\\\\vyr2]\n SheetLimit=2\n",
      "[Software\\\\vyr2]\nsheetlimit=2\n",
      "[software\\\\vyr2]\nSheetLimit=2\n",
      "\xEF\xBB\xBF[Software\\\\vyr2]\r\nSheetLimit=2\r\n",
  };
  for (const char* form : forms) {
    test::writeFile(file, form);
    const Outcome run =
        runWithoutDisplay(dir, {"three.xml", "-pdf", "out.pdf"}, empty_, home_.path());
    EXPECT_EQ(run.status, 1) << form;
    EXPECT_NE(run.errors.find("more than 2 sheets (the setting SheetLimit)"), std::string::npos)
        << form << run.errors;
    EXPECT_EQ(run.errors.find("read by no program"), std::string::npos) << form << run.errors;
  }
  test::writeFile(file, "[Software\\\\vyr2]\nSheetLimt=2\nLOG=1\n[service]\nViewerLimt=2\n");
  const Outcome run =
      runWithoutDisplay(dir, {"three.xml", "-pdf", "out.pdf"}, empty_, home_.path());
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::string line =
      "vyprint: the setting SheetLimt in [Software\\\\vyr2] is read by no program: ignored\n";
  EXPECT_EQ(run.errors, line);
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(dataFolder() + "vyr-debug"))
    log += test::readFile(entry.path().string());
  EXPECT_NE(log.find("SheetLimt in [Software"), std::string::npos) << log;
}

// A limit that the settings give in a form no program reads is named, with the value used, on
// the error stream and in the viewer's log; the PDF is written all the same.
TEST_F(VyprintWithoutDisplayTest, AnUnusableLimitIsNamedWithTheValueUsed) {
  const std::string dir = folder_.path();
  test::writeFile(dir + "/doc.xml", onePage);
  SettingsStore settings;
  settings.write(kViewerSettingsKey, "log", "1");
  settings.write(kViewerSettingsKey, "SheetLimit", "50,000");
  settings.write(kViewerSettingsKey, "PageWorkLimit", "0");
  settings.write(kViewerSettingsKey, "LocalFileCap", " 300000000 ");
  const Outcome run = runWithoutDisplay(dir, {"doc.xml", "-pdf", "out.pdf"}, empty_, home_.path());
  EXPECT_EQ(run.status, 0) << run.errors;
  const char* const lines[] = {
      "SheetLimit=50,000 is no whole number from 1 up: 100000 used",
      "PageWorkLimit=0 is no whole number from 1 up: 200000 used",
  };
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(dataFolder() + "vyr-debug"))
    log += test::readFile(entry.path().string());
  for (const char* line : lines) {
    EXPECT_NE(run.errors.find(std::string("vyprint: ") + line), std::string::npos) << run.errors;
    EXPECT_NE(log.find(line), std::string::npos) << log;
  }
  EXPECT_EQ(run.errors.find("LocalFileCap"), std::string::npos) << run.errors;
}

// An automatic print that reports its end to the page, of `pages` pages whose one path takes
// tens of MiB and half a second of CPU time to draw (a small file for its cost).
std::string heavyPathDocument(int pages) {
  std::string d = "M0,0";
  for (int i = 0; i < 150000; ++i)
    d += " L" + std::to_string(i % 500) + "," + std::to_string(i * 7 % 700);
  std::string document =
      "<vyr paper-type=\"A4\" auto-print=\"yes\"><dialog visible=\"false\"/>"
      "<event type=\"PRINTEND\" report=\"ended\" to=\"done.html\"/>";
  for (int p = 0; p < pages; ++p)
    document += "<page><svg viewBox=\"0 0 500 700\"><path d=\"" + d +
                "\" fill=\"none\" stroke=\"black\"/></svg></page>";
  return document + "</vyr>";
}

// A viewer whose allocations are refused (at the memory cap that the service sets; here at a
// limit of the shell's) ends as out of memory, with status 12 and a line, never by a crash; one
// refused in its print run ends the run as a failed print: its message, the print-end report and
// its next page, no PDF. The limit rises from one below what reading the document needs to one
// that it prints within.
TEST_F(VyprintWithoutDisplayTest, AViewerOutOfMemoryEndsItsRunAsAFailedPrint) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's own mappings do not fit a data limit";
#endif
  const std::string dir = folder_.path();
  test::writeFile(dir + "/doc.xml", heavyPathDocument(1));
  int status = ENOMEM;
  bool failedPrint = false;
  for (int mib = 32; mib <= 256 && status == ENOMEM; mib += 8) {
    test::FakeService service;
    service.answerText([](const std::string&) { return std::string("ok"); });
    const std::vector<std::string> argv = {
        "/bin/sh",
        "-c",
        "ulimit -d " + std::to_string(mib << 10) + " && exec \"$0\" \"$@\"",
        std::string(VY_PROGRAM_DIR) + "/vyprint",
        "doc.xml",
        "-s",
        "S1",
        "-pdf",
        "out.pdf"};
    test::Child viewer(
        argv,
        {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", std::string("CUPS_SERVER=") + empty_,
         "HOME=" + home_.path(), "TMPDIR=" + dir, "VY_HTTP_PORT=" + std::to_string(service.port())},
        dir, false, -1, true);
    status = viewer.wait(std::chrono::seconds(30));
    const std::string errors = viewer.output();
    const std::string what = std::to_string(mib) + " MiB: " + errors;
    ASSERT_TRUE(status == 0 || status == ENOMEM) << status << ", " << what;
    if (status == 0) break;
    EXPECT_NE(errors.find("vyprint: an allocation failed: the viewer ran out of memory"),
              std::string::npos)
        << what;
    // Whatever the allocation refused was (an element skipped as a bad one is), no PDF.
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.pdf")) << what;
    if (errors.find("The viewer ran out of memory; the document was not printed.") ==
        std::string::npos)
      continue;
    failedPrint = true;
    const auto reports = service.calls("downloadText");
    const auto actions = service.calls("action");
    EXPECT_TRUE(!reports.empty() && reports.back().url.find("ended") == 0) << what;
    EXPECT_TRUE(actions.size() == 1 && actions[0].url.find("done.html") != std::string::npos)
        << what;
  }
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(failedPrint);
  EXPECT_TRUE(std::filesystem::exists(dir + "/out.pdf"));
}

// One page whose single polyline of dashes the drawing library takes seconds to bound and write
// into the PDF when the document is finished, in one step; the viewer's limits, raised by the
// settings, pay for it in a few milliseconds.
std::string dashedDocument() {
  std::string points;
  for (int i = 0; i < 12000; ++i)
    points += std::to_string(i % 2 * 297) + "," + std::to_string(i / 50) + "." +
              std::to_string(i % 50 * 2) + " ";
  return "<vyr paper-type=\"A4\" auto-print=\"yes\"><dialog visible=\"false\"/>"
         "<event type=\"PRINTEND\" report=\"ended\" to=\"done.html\"/><page><svg "
         "viewBox=\"0 0 210 297\"><polyline fill=\"none\" points=\"" +
         points +
         "\" stroke=\"#000\" stroke-width=\"0.3\" stroke-dasharray=\"0.3 0.3\"/></svg></page></vyr>";
}

// A viewer that reaches its CPU time cap (here one or two seconds, killed two later, as the
// service sets it or as a shell's limit) ends its print run as a failed print: its message, the
// print-end report and its next page, no PDF, and its own status; well before the kill. So it
// does where its time goes into steps of drawing, each refused past the cap, and where it goes
// into one step that reaches no check before the kill; with a page session or without.
TEST_F(VyprintWithoutDisplayTest, AViewerAtItsCpuTimeCapEndsItsRunAsAFailedPrint) {
  const std::string dir = folder_.path();
  std::filesystem::create_directories(home_.path() + "/.config/vyr");
  test::writeFile(home_.path() + "/.config/vyr/vyr2.ini",
                  "[Software\\\\vyr2]\nPageWorkLimit=1000000000000\n"
                  "DocumentWorkLimit=1000000000000\n");
  const struct {
    const char* name;
    std::string document;
    const char* cpu;
    bool session;
  } cases[] = {
      {"many steps", heavyPathDocument(8), "--cpu=1:3", true},
      {"one long step", dashedDocument(), "--cpu=1:3", true},
      {"one long step, no page", dashedDocument(), "--cpu=2:4", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFile(dir + "/doc.xml", c.document);
    test::FakeService service;
    service.answerText([](const std::string&) { return std::string("ok"); });
    std::vector<std::string> argv = {"/usr/bin/prlimit", c.cpu,
                                     std::string(VY_PROGRAM_DIR) + "/vyprint", "doc.xml"};
    if (c.session) argv.insert(argv.end(), {"-s", "S1"});
    argv.insert(argv.end(), {"-pdf", "out.pdf"});
    test::Child viewer(
        argv,
        {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", std::string("CUPS_SERVER=") + empty_,
         "HOME=" + home_.path(), "TMPDIR=" + dir, "VY_HTTP_PORT=" + std::to_string(service.port())},
        dir, false, -1, true);
    EXPECT_EQ(viewer.wait(std::chrono::seconds(30)), 24);
    const std::string errors = viewer.output();
    EXPECT_NE(errors.find("vyprint: the viewer reached its CPU time cap\n"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("The viewer reached its CPU time cap; the document was not printed."),
              std::string::npos)
        << errors;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.pdf"));
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"doc.xml"}));
    const auto reports = service.calls("downloadText");
    const auto actions = service.calls("action");
    if (!c.session) {
      EXPECT_TRUE(service.calls().empty());
      continue;
    }
    EXPECT_TRUE(!reports.empty() && reports.back().url.find("ended") == 0) << errors;
    EXPECT_TRUE(actions.size() == 1 && actions[0].url.find("done.html") != std::string::npos)
        << errors;
  }
}

TEST_F(VyprintWithoutDisplayTest, AnAutomaticPrintPrintsAndTheServiceDocumentGoes) {
  VY_REQUIRE(std::getenv("CUPS_SERVER") && std::getenv("VY_CUPS_RECORD_DIR"),
             "CUPS_SERVER is not set: start scripts/cupsd-test.sh");
  const std::string dir = folder_.path();
  const std::string title =
      "no-display-" + std::to_string(::getpid()) + "-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  // Named as the service names the documents it writes into the temporary folder.
  const std::string document = dir + "/zz4242";
  test::writeFile(document, "<vyr auto-print=\"yes\" paper-type=\"A5\" title=\"" + title +
                                "\"><dialog visible=\"false\"/><page/></vyr>");
  const Outcome run =
      runWithoutDisplay(dir, {document, "-pn", "vy-a4"}, std::getenv("CUPS_SERVER"), home_.path());
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_FALSE(vy::testing::waitForJobTitled(title).empty());
  EXPECT_FALSE(std::filesystem::exists(document));

  // A document of any other name stays where it is.
  test::writeFile(dir + "/doc.xml", onePage);
  EXPECT_EQ(runWithoutDisplay(dir, {"doc.xml", "-pdf", "out.pdf"}, empty_, home_.path()).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/doc.xml"));
}

}  // namespace
}  // namespace vy
