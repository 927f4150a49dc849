// Programs the service starts, and the temporary document files it writes for them.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "TempHome.h"
#include "app/api/PrintOut.h"
#include "app/api/Process.h"
#include "app/vyp/vyp.h"

namespace vy::api {
namespace {

using namespace std::chrono_literals;

TEST(ProcessTest, ProgramsGetDefaultSignalActionsAndAnExitCode) {
  // The service ignores SIGPIPE; a started program must not inherit that.
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  pid_t pid = -1;
  ASSERT_FALSE(startProgram({"/bin/sh", "-c", "kill -PIPE $$; exit 3"}, pid));
  ProgramEnd end = waitForProgram(pid, 10s);
  std::signal(SIGPIPE, previous);
  EXPECT_TRUE(end.finished);
  EXPECT_EQ(end.exitCode, -1);  // ended by the signal, never reached "exit 3"

  ASSERT_FALSE(startProgram({"/bin/sh", "-c", "exit 3"}, pid));
  EXPECT_EQ(waitForProgram(pid, 10s).exitCode, 3);
  EXPECT_TRUE(startProgram({"/nonexistent/vyn"}, pid));
}

TEST(ProcessTest, AProgramPastItsLimitIsKilledAndCollected) {
  pid_t pid = -1;
  ASSERT_FALSE(startProgram({"/bin/sleep", "30"}, pid));
  auto started = std::chrono::steady_clock::now();
  ProgramEnd end = waitForProgram(pid, 100ms);
  EXPECT_FALSE(end.finished);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_NE(::kill(pid, 0), 0);  // gone, and no zombie left under that ID
}

// Alive and not a zombie (killed orphans may wait for a reaper that never comes).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  size_t end = text.rfind(") ");
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z' &&
         text[end + 2] != 'X';
}

TEST(ProcessTest, AProgramInItsOwnGroupIsKilledWithItsChildren) {
  test::TempHome home;
  // The program leaves a child and a grandchild behind, records their IDs and waits.
  std::string script = "sleep 30 & echo $! > " + home.path() +
                       "/child; sh -c 'sleep 30 & echo $! > " + home.path() +
                       "/grandchild; wait' & wait";
  pid_t pid = -1;
  ASSERT_FALSE(startProgram({"/bin/sh", "-c", script}, pid, true));
  EXPECT_EQ(::getpgid(pid), pid);
  std::vector<pid_t> left;
  for (const char* name : {"/child", "/grandchild"}) {
    pid_t child = 0;
    for (int i = 0; i < 500 && child <= 0; ++i, std::this_thread::sleep_for(10ms))
      std::ifstream(home.path() + name) >> child;
    ASSERT_GT(child, 0) << name;
    ASSERT_TRUE(running(child)) << name;
    left.push_back(child);
  }
  EXPECT_FALSE(waitForProgram(pid, 100ms).finished);
  for (pid_t child : left) {
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i, std::this_thread::sleep_for(10ms))
      gone = !running(child);
    EXPECT_TRUE(gone) << child;
  }

  // Without a group of its own the program shares the caller's.
  ASSERT_FALSE(startProgram({"/bin/sh", "-c", "exit 0"}, pid));
  EXPECT_EQ(::getpgid(pid), ::getpgrp());
  EXPECT_TRUE(waitForProgram(pid, 10s).finished);
}

TEST(StreamTailTest, KeepsTheLastBytesAndTheirWholeLines) {
  struct Case {
    std::vector<std::string> pieces;
    std::size_t limit, lines;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{}, 16, 5, {}},
      {{"one\ntwo\r\n\nthree"}, 64, 5, {"one", "two", "three"}},
      {{"one\ntwo\nthree\n"}, 64, 2, {"two", "three"}},
      // The beginning of the oldest line kept was dropped: that line goes.
      {{"first line\n", "second\n", "third\n"}, 16, 5, {"second", "third"}},
      // One line longer than the tail keeps its end.
      {{std::string(40, 'a'), std::string(10, 'b')}, 16, 5, {"aaaaaa" + std::string(10, 'b')}},
      {{std::string(16, 'c')}, 16, 5, {std::string(16, 'c')}},
  };
  for (const Case& c : cases) {
    StreamTail tail(c.limit);
    std::string label;
    for (const std::string& piece : c.pieces) {
      tail.append(piece);
      label += piece + "|";
    }
    EXPECT_EQ(tail.lastLines(c.lines), c.expected) << label;
  }
}

// The error stream of a program is read while it runs, however much it writes, and kept to its
// last 4 KiB; the program's end is collected with its status or signal.
TEST(ProcessTest, AProgramsErrorStreamIsReadWhileItRunsAndItsEndCollected) {
  // The copy to the caller's error stream goes nowhere here.
  const int saved = ::dup(STDERR_FILENO);
  const int nowhere = ::open("/dev/null", O_WRONLY);
  ::dup2(nowhere, STDERR_FILENO);
  struct Case {
    std::string script;
    int exitCode, signal;
    std::vector<std::string> lastLines;
    std::chrono::milliseconds within = 10s;  // from start to collection
  };
  const Case cases[] = {
      {"echo one >&2; echo two >&2; exit 3", 3, 0, {"one", "two"}},
      {"exit 0", 0, 0, {}},
      // 8 MiB on the stream, far more than a pipe holds: read as it comes, the tail kept.
      {"head -c 8388608 /dev/zero | tr '\\0' x >&2; echo >&2; echo the end >&2; exit 4",
       4,
       0,
       {"the end"}},
      {"echo dying >&2; kill -SEGV $$", 0, SIGSEGV, {"dying"}},
      // A child left behind holds the stream open: the program's end is enough.
      {"sleep 3 & echo left >&2; exit 5", 5, 0, {"left"}},
      // A child left behind writes (empty lines) more often than the stream is ever quiet: the
      // program is collected when it ends all the same.
      {"(for i in $(seq 100); do echo >&2; sleep 0.05; done) & echo chatty >&2; exit 6",
       6,
       0,
       {"chatty"},
       1s},
  };
  for (const Case& c : cases) {
    pid_t pid = -1;
    int errors = -1;
    ASSERT_FALSE(startProgram({"/bin/sh", "-c", c.script}, pid, false, &errors));
    ASSERT_GE(errors, 0);
    const auto started = std::chrono::steady_clock::now();
    const ProgramStatus end = collectProgram(pid, errors);
    EXPECT_LT(std::chrono::steady_clock::now() - started, c.within) << c.script;
    EXPECT_EQ(end.exitCode, c.exitCode) << c.script;
    EXPECT_EQ(end.signal, c.signal) << c.script;
    EXPECT_EQ(end.failed(), c.exitCode != 0 || c.signal != 0) << c.script;
    EXPECT_EQ(end.errors.lastLines(3), c.lastLines) << c.script;
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(nowhere);
}

// The caps hold from the program's first instruction, as its soft and hard limits; a program
// that computes past its CPU time cap is killed there.
TEST(ProcessTest, ProgramsRunUnderTheirCaps) {
  const int saved = ::dup(STDERR_FILENO);
  const int nowhere = ::open("/dev/null", O_WRONLY);
  ::dup2(nowhere, STDERR_FILENO);
  pid_t pid = -1;
  int errors = -1;
  const std::string show = "for o in -Sd -Hd -St -Ht; do ulimit $o >&2; done";
  ASSERT_FALSE(startProgram({"/bin/sh", "-c", show}, pid, false, &errors, {64 << 20, 7}));
  ProgramStatus end = collectProgram(pid, errors);
  // The CPU time cap warns at the cap and kills a grace later.
  EXPECT_EQ(end.errors.lastLines(4), (std::vector<std::string>{"65536", "65536", "7", "14"}));

  // A cap whose grace would pass the largest number does not wrap round to below the cap: the
  // program runs, without a hard limit below its soft one.
  ASSERT_FALSE(startProgram({"/bin/sh", "-c", show}, pid, false, &errors, {64 << 20, UINT64_MAX}));
  end = collectProgram(pid, errors);
  EXPECT_EQ(end.errors.lastLines(2), (std::vector<std::string>{"unlimited", "unlimited"}));
  // A program that cannot be run is named with what failed.
  std::string failedStep;
  EXPECT_TRUE(
      startProgram({"/nonexistent/vyprint"}, pid, false, nullptr, {0, 300}, {}, &failedStep));
  EXPECT_EQ(failedStep, "the program /nonexistent/vyprint could not be run");

  // A program that ends at the warning ends after the cap's second; one that ignores it is
  // killed at the end of its grace (a second for this cap of one).
  struct {
    const char* onWarning;
    int exitCode, signal;
    std::chrono::milliseconds least, most;
  } const cases[] = {{"exit 24", 24, 0, 900ms, 1500ms}, {"", 0, SIGKILL, 1900ms, 3s}};
  for (const auto& c : cases) {
    const std::string loop = std::string("trap '") + c.onWarning + "' XCPU; while :; do :; done";
    ASSERT_FALSE(startProgram({"/bin/sh", "-c", loop}, pid, false, &errors, {0, 1}));
    end = collectProgram(pid, errors);
    EXPECT_EQ(end.exitCode, c.exitCode) << c.onWarning;
    EXPECT_EQ(end.signal, c.signal) << c.onWarning;
    EXPECT_GE(end.cpuTime, c.least) << c.onWarning;
    EXPECT_LT(end.cpuTime, c.most) << c.onWarning;
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(nowhere);
}

TEST(PrintOutTest, DocumentFilesAreNewPrivateAndDistinct) {
  test::TempHome home;
  setenv("TMPDIR", (home.path() + "/").c_str(), 1);
  Generation generation{"vy3", 1040, nullptr, true};
  auto first = byteToTempFile("<vyr/>", generation);
  auto second = byteToTempFile("", generation);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->path, second->path);
  for (const auto& file : {*first, *second}) {
    std::string name = file.path.substr(home.path().size() + 1);
    EXPECT_TRUE(isTempFileName(name)) << name;
    struct stat info {};
    ASSERT_EQ(::stat(file.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_ino, file.inode);
  }
  std::ifstream in(first->path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<vyr/>");

  // A temporary folder that cannot take the file: the document is dropped, nothing ends.
  setenv("TMPDIR", (home.path() + "/missing/").c_str(), 1);
  EXPECT_FALSE(byteToTempFile("<vyr/>", generation));
  unsetenv("TMPDIR");
}

// The session ID is the key to the session's routes: it goes to the viewer in its environment,
// which only the user's own processes can read, never on its command line, which every local
// user can.
TEST(PrintOutTest, TheViewerGetsItsOptionsOnTheCommandLineAndItsSessionInTheEnvironment) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(viewerArguments("/tmp/zz1", "", false, ""),
            (Args{"/tmp/zz1", "-bu", "", "-ln", "en", "-v", "4.0202"}));
  EXPECT_EQ(
      viewerArguments("/tmp/zz1", "http://h/", true, "My Printer"),
      (Args{"/tmp/zz1", "-bu", "http://h/", "-ln", "ja", "-pn", "My Printer", "-v", "4.0202"}));

  const auto saved = vyp::downloadWait();
  vyp::setDownloadWait(2500ms);  // whole seconds, rounded up: the viewer never gives up first
  const Args environment = viewerEnvironment("abc");
  vyp::setDownloadWait(saved);
  EXPECT_EQ(environment, (Args{"VY_SESSION_ID=abc", "VY_DOWNLOAD_WAIT=3"}));

  // Added to the service's own variables, in place of one of the same name.
  setenv("VY_SESSION_ID", "the service's own", 1);
  setenv("VY_KEPT", "kept", 1);
  pid_t pid = -1;
  ASSERT_FALSE(startProgram({"/bin/sh", "-c",
                             "test \"$VY_SESSION_ID\" = abc && test \"$VY_DOWNLOAD_WAIT\" = 3 && "
                             "test \"$VY_KEPT\" = kept && "
                             "test \"$(env | grep -c ^VY_SESSION_ID=)\" = 1"},
                            pid, false, nullptr, {}, environment));
  unsetenv("VY_SESSION_ID");
  unsetenv("VY_KEPT");
  EXPECT_EQ(waitForProgram(pid, 10s).exitCode, 0);
}

}  // namespace
}  // namespace vy::api
