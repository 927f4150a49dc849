// Programs the service starts, and the temporary document files it writes for them.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "TempHome.h"
#include "app/api/PrintOut.h"
#include "app/api/Process.h"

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

TEST(PrintOutTest, ViewerArguments) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(viewerArguments("/tmp/zz1", "id", "", false, ""),
            (Args{"/tmp/zz1", "-s", "id", "-bu", "", "-ln", "en", "-v", "4.0202"}));
  EXPECT_EQ(viewerArguments("/tmp/zz1", "id", "http://h/", true, "My Printer"),
            (Args{"/tmp/zz1", "-s", "id", "-bu", "http://h/", "-ln", "ja", "-pn", "My Printer",
                  "-v", "4.0202"}));
}

}  // namespace
}  // namespace vy::api
