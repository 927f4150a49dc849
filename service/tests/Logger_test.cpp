#include "app/common/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <regex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "TempHome.h"
#include "TestFiles.h"

namespace vy::common {
namespace {

TEST(LoggerTest, OperandsJoinWithABlankOnlyBetweenTwoNonTexts) {
  struct Case {
    std::vector<Operand> operands;
    std::string message;
  };
  const Case cases[] = {
      {{12345678, "start error"}, "12345678start error"},
      {{"error no session", 10610303}, "error no session10610303"},
      {{12, 34}, "12 34"},
      {{"a", "b"}, "ab"},
      {{"x", 1, 2, "y", 3}, "x1 2y3"},
      {{true, -5}, "true -5"},
      {{std::string("text"), std::string_view("view")}, "textview"},
      {{"<WriteFile>", Operand(std::vector<Operand>{"/a b/license", 12})},
       "<WriteFile>[/a b/license 12]"},
      {{"</WriteFile>", Operand(std::vector<Operand>{std::error_code()})}, "</WriteFile>[<nil>]"},
      {{"<Empty>", Operand(std::vector<Operand>{})}, "<Empty>[]"},
      {{Operand(std::vector<Operand>{}), 7}, "[] 7"},
      {{"e: ", std::make_error_code(std::errc::permission_denied)}, "e: Permission denied"},
      {{1.5, 1e6, 123456.0, 0.0001, 0.00001, 0.0}, "1.5 1e+06 123456 0.0001 1e-05 0"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(joinOperands(c.operands), c.message);
}

TEST(LoggerTest, ValuesAreQuotedOnlyWhenTheyHoldOtherCharacters) {
  struct Case {
    std::string value, written;
  };
  const Case cases[] = {
      {"", ""},
      {"abcXYZ019-._/@^+", "abcXYZ019-._/@^+"},
      {"10610302", "10610302"},
      {"a b", "\"a b\""},
      {"a:b", "\"a:b\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {"l1\nl2\r\t\a\b\f\v", "\"l1\\nl2\\r\\t\\a\\b\\f\\v\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"漢字テスト", "\"漢字テスト\""},
      {"bad \xff\xfe", "\"bad \\xff\\xfe\""},
      {"\xe3\x80\x80|\xc2\xa0|\xe2\x80\xa8", "\"\\u3000|\\u00a0|\\u2028\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteValue(c.value), c.written) << c.value;
}

TEST(LoggerTest, LineHoldsTimeLevelAndMessageInThatOrder) {
  EXPECT_EQ(
      formatLine("2025-04-17T10:15:00+09:00", Level::info, "started : ver.4.0202 release 20250417"),
      "time=\"2025-04-17T10:15:00+09:00\" level=info "
      "msg=\"started : ver.4.0202 release 20250417\"\n");
  EXPECT_EQ(formatLine("t", Level::warning, "10610501"), "time=t level=warning msg=10610501\n");
  EXPECT_EQ(formatLine("t", Level::error, ""), "time=t level=error msg=\n");
  EXPECT_EQ(formatLine("t", Level::debug, "x"), "time=t level=debug msg=x\n");
}

TEST(LoggerTest, TimeIsLocalWithItsZoneOffset) {
  const char* saved = std::getenv("TZ");
  std::string old = saved ? saved : "";
  struct Case {
    const char* zone;
    std::time_t when;
    const char* text;
  };
  const Case cases[] = {
      {"UTC0", 0, "1970-01-01T00:00:00Z"},
      {"JST-9", 0, "1970-01-01T09:00:00+09:00"},
      {"NST3:30", 86400, "1970-01-01T20:30:00-03:30"},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_EQ(rfc3339Local(c.when), c.text) << c.zone;
  }
  if (saved) setenv("TZ", old.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

class LoggerFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = home_.path() + "/out.log";
    logger_.setOutput(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  }
  std::vector<std::string> lines() {
    logger_.flush(std::chrono::seconds(10));
    std::istringstream in(test::readFile(path_));
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
  test::TempHome home_;
  std::string path_;
  Logger logger_;
};

TEST_F(LoggerFileTest, LevelFiltersLowerLines) {
  logger_.setLevel(Level::info);
  logger_.debug("hidden");
  logger_.info(1, 2);
  logger_.setLevel(Level::debug);
  logger_.debug("shown ", 3);
  auto got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].ends_with(" level=info msg=\"1 2\"")) << got[0];
  EXPECT_TRUE(got[1].ends_with(" level=debug msg=\"shown 3\"")) << got[1];
  EXPECT_TRUE(std::regex_match(
      got[0], std::regex(R"re(time="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)" .*)re")));
}

TEST_F(LoggerFileTest, LinesFromManyThreadsNeverInterleave) {
  logger_.setLevel(Level::debug);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) logger_.info("thread ", t, " line ", i, std::string(100, 'x'));
    });
  for (auto& thread : threads) thread.join();
  auto got = lines();
  ASSERT_EQ(got.size(), 1600u);
  std::regex shape(R"re(time="[^"]+" level=info msg="thread \d line \d+x{100}")re");
  for (const auto& line : got) ASSERT_TRUE(std::regex_match(line, shape)) << line;
}

// Writes the lines on a thread of its own; false when they did not finish within a generous
// time, that is, when a write waited for good.
bool writesFinish(Logger& logger, int lines, size_t length) {
  std::promise<void> done;
  auto finished = done.get_future();
  std::thread([&logger, &done, lines, length] {
    for (int i = 0; i < lines; ++i) logger.info(std::string(length, 'x'));
    done.set_value();
  }).detach();
  const bool ok = finished.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!ok) std::abort();  // the thread still uses the logger
  return ok;
}

// Only a regular file is followed to the log's path: a pipe put there (that nobody reads) is
// refused, and the lines go on to the file already open until a file stands there again.
TEST(LoggerPathTest, APipeAtTheLogsPathIsNeverWritten) {
  test::TempHome home;
  const std::string path = home.path() + "/vy4.log";
  Logger logger;
  logger.setOutputFile(openLogFile(path, O_CREAT), path, 1 << 20);
  logger.info("before");
  const std::string kept = home.path() + "/kept.log";
  ASSERT_EQ(::rename(path.c_str(), kept.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(writesFinish(logger, 2000, 100));  // three times what the pipe holds
  logger.flush(std::chrono::seconds(10));
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  EXPECT_GT(test::readFile(kept).size(), 2000u * 100);
  // A file at the path again: it is followed.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  logger.info("after");
  logger.flush(std::chrono::seconds(10));
  EXPECT_NE(test::readFile(path).find("after"), std::string::npos);
  // Opening refuses what is not a regular file, and never waits for a pipe's other end.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  errno = 0;
  EXPECT_EQ(openLogFile(path, O_CREAT), -1);
  EXPECT_EQ(errno, EINVAL);
}

// Another process that keeps the folder's lock holds up only the logger's own thread: callers
// go on at once whatever the wait, and the lines reach the file, in order, once the wait has
// run out or the lock is let go.
TEST(LoggerPathTest, AFolderLockHeldElsewhereHoldsUpNoCaller) {
  struct Case {
    std::chrono::milliseconds lockWait, held;
  };
  const Case cases[] = {
      {std::chrono::milliseconds(200), std::chrono::milliseconds(1500)},    // the wait runs out
      {std::chrono::milliseconds(60000), std::chrono::milliseconds(1500)},  // the lock is let go
  };
  for (const auto& c : cases) {
    test::TempHome home;
    const std::string path = home.path() + "/vy4.log";
    Logger logger;
    logger.setOutputFile(openLogFile(path, O_CREAT), path, 1 << 20, c.lockWait);
    const int holder = ::open(home.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(writesFinish(logger, 50, 10));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150))
        << c.lockWait.count();
    std::this_thread::sleep_for(c.held);
    ::close(holder);
    logger.info("after");
    logger.flush(std::chrono::seconds(10));
    const std::string text = test::readFile(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 51) << c.lockWait.count();
    EXPECT_NE(text.find("after\n"), std::string::npos);
    EXPECT_EQ(text.find("after\n") + 6, text.size());
  }
}

// Lines that find the queue full while the lock is held are dropped, and counted in the file.
TEST(LoggerPathTest, LinesBeyondTheQueueAreDroppedAndCounted) {
  test::TempHome home;
  const std::string path = home.path() + "/vy4.log";
  Logger logger;
  logger.setOutputFile(openLogFile(path, O_CREAT), path, 64 << 20, std::chrono::seconds(60));
  const int holder = ::open(home.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  ASSERT_TRUE(writesFinish(logger, 3000, 1000));  // three times the queue
  ::close(holder);
  logger.info("after");
  logger.flush(std::chrono::seconds(10));
  const std::string text = test::readFile(path);
  std::smatch found;
  ASSERT_TRUE(std::regex_search(text, found, std::regex(R"re(msg="(\d+) lines were dropped)re")));
  const long dropped = std::stol(found[1]);
  EXPECT_GT(dropped, 1000);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3000 - dropped + 2);
}

}  // namespace
}  // namespace vy::common
