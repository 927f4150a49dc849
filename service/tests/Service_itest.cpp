// The built vy-service, run with a private HOME on a free port and driven with curl.

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <ifaddrs.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

#include "Folders.h"
#include "TempHome.h"
#include "TestFiles.h"
#include "app/common/Logger.h"
#include "support/ServiceProcess.h"

namespace vy {
namespace {

const std::string servicePath = std::string(VY_PROGRAM_DIR) + "/vy-service";

std::vector<std::string> linesOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The message of a log line; empty when the line has another shape.
std::string messageOf(const std::string& line, const std::string& level) {
  static const std::regex shape(
      R"re(time="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)" level=(\w+) msg=(.*))re");
  std::smatch m;
  if (!std::regex_match(line, m, shape) || m[2] != level) return {};
  return m[3];
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = test::freePort();
    base_ = "http://127.0.0.1:" + std::to_string(port_);
    env_ = test::environmentWith({"HOME=" + home_.path(), "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                                  "VY_HTTP_PORT=" + std::to_string(port_)});
    dataFolder_ = home_.path() + "/.local/share/vyr";
    logPath_ = dataFolder_ + "/vy4.log";
  }
  void TearDown() override {
    if (service_.pid > 0) {
      ::kill(service_.pid, SIGTERM);
      ::waitpid(service_.pid, nullptr, 0);
      ::close(service_.output);
    }
  }

  // Starts the service and waits until it answers.
  void start() {
    service_ = test::spawn({servicePath}, env_);
    ASSERT_GT(service_.pid, 0);
    for (int i = 0; i < 250; ++i) {
      if (test::curl("GET", base_ + "/", {"--max-time", "1"}).status == 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the service did not answer";
  }

  std::string log() const { return test::readFile(logPath_); }

  // The log lines that a request adds.
  std::vector<std::string> linesAddedBy(const std::string& method, const std::string& path,
                                        const std::vector<std::string>& extra = {},
                                        test::CurlReply* reply = nullptr) {
    size_t before = log().size();
    test::CurlReply got = test::curl(method, base_ + path, extra);
    if (reply) *reply = got;
    return linesOf(log().substr(before));
  }

  test::TempHome home_;
  unsigned short port_ = 0;
  std::string base_, dataFolder_, logPath_;
  std::vector<std::string> env_;
  test::Spawned service_;
};

TEST_F(ServiceTest, EveryRouteAnswersGetAndPostAlike) {
  start();
  struct Case {
    std::string path;
    int status;
    std::string body, location;
  };
  const Case cases[] = {
      {"/", 200, "not found.", ""},
      {"/?x=1", 200, "not found.", ""},
      {"/api/vyr/connect", 400, "Bad Request", ""},
      {"/api/vyr/2/connect", 400, "Bad Request", ""},
      {"/inapi/vyr/1/actionBack?s=0123456789abcdefghij", 200, "", ""},
      {"/inapi/vyr/1/actionClose?s=0123456789abcdefghij", 200, "", ""},
      {"/inapi/vyr/1/action?s=0123456789abcdefghij&url=YQ%3D%3D&target=f", 200, "", ""},
      {"/inapi/vyr/1/download?s=0123456789abcdefghij&url=YQ%3D%3D", 200, "", ""},
      {"/inapi/vyr/1/downloadText?s=0123456789abcdefghij&url=YQ%3D%3D", 200, "", ""},
      {"/index.html", 404, "404 page not found", ""},
      {"/api/vyr/connect/", 404, "404 page not found", ""},
      {"/inapi/vyr/1/download/", 404, "404 page not found", ""},
      {"/inapi/vyr/1", 404, "404 page not found", ""},
      {"//api/vyr/2/connect", 301, "", "/api/vyr/2/connect"},
      {"/inapi/vyr/1/./action?s=1&url=YQ%3D%3D", 301, "", "/inapi/vyr/1/action?s=1&url=YQ%3D%3D"},
      {"/inapi/vyr/2/../1/download", 301, "", "/inapi/vyr/1/download"},
      {"/api/vyr/../..", 301, "", "/"},
  };
  for (const char* method : {"GET", "POST"}) {
    for (const auto& c : cases) {
      test::CurlReply reply = test::curl(method, base_ + c.path);
      EXPECT_EQ(reply.status, c.status) << method << " " << c.path;
      if (c.status == 301) {
        EXPECT_EQ(reply.header("Location"), c.location) << method << " " << c.path;
      } else {
        EXPECT_EQ(reply.body, c.body) << method << " " << c.path;
      }
    }
  }
}

TEST_F(ServiceTest, EachActionRouteReachesItsOwnHandler) {
  start();
  struct Case {
    std::string route;
    std::string traceCode;  // written by that handler alone
    std::string urlLine;    // the decoded address, where the handler logs it
  };
  const Case cases[] = {
      {"actionBack", "10610102", ""},
      {"actionClose", "10610202", ""},
      {"action", "10610302", "\"[DownloadApi.url 3141]url : a\""},
      {"download", "10610402", "\"[DownloadApi.url]url : a\""},
      {"downloadText", "10610502", "\"[DownloadTextApi.url]url : a\""},
  };
  for (const auto& c : cases) {
    auto lines =
        linesAddedBy("GET", "/inapi/vyr/1/" + c.route + "?s=0123456789abcdefghij&url=YQ%3D%3D");
    ASSERT_EQ(lines.size(), c.urlLine.empty() ? 2u : 3u) << c.route;
    EXPECT_EQ(messageOf(lines[0], "debug"), c.traceCode) << lines[0];
    if (!c.urlLine.empty()) {
      EXPECT_EQ(messageOf(lines[1], "debug"), c.urlLine) << lines[1];
    }
    // No session can be found yet.
    EXPECT_EQ(messageOf(lines.back(), "warning"),
              "\"error no session" + std::to_string(std::stoi(c.traceCode) + 1) + "\"")
        << lines.back();
  }
}

TEST_F(ServiceTest, ActionRoutesRefuseRequestsWithoutSessionOrWithAnOrigin) {
  start();
  struct Case {
    std::string query;
    std::vector<std::string> headers;
  };
  const Case cases[] = {
      {"", {}},
      {"?s=", {}},
      {"?url=YQ%3D%3D", {}},
      {"?s=0123456789abcdefghij", {"-H", "Origin: https://example.test"}},
      {"?s=0123456789abcdefghij", {"-H", "Sec-Fetch-Mode: no-cors"}},
  };
  for (const auto& c : cases) {
    test::CurlReply reply;
    auto lines = linesAddedBy("GET", "/inapi/vyr/1/action" + c.query, c.headers, &reply);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    ASSERT_EQ(lines.size(), 1u) << c.query;
    EXPECT_EQ(messageOf(lines[0], "warning"), "10610301") << lines[0];
  }
}

TEST_F(ServiceTest, LogIsRecreatedPrivateAndStartsWithTheBanner) {
  ASSERT_TRUE(makeFolders(dataFolder_, 0700));
  {
    FILE* f = std::fopen(logPath_.c_str(), "w");
    std::fputs("a line of the last run\n", f);
    std::fclose(f);
  }
  start();
  auto lines = linesOf(log());
  ASSERT_GE(lines.size(), 3u);
  char real[PATH_MAX];
  ASSERT_TRUE(realpath(VY_PROGRAM_DIR, real));
  EXPECT_EQ(messageOf(lines[0], "info"), "\"started : ver.4.0202 release 20250417\"") << lines[0];
  EXPECT_EQ(messageOf(lines[1], "debug"), common::quoteValue(std::string("exedir: ") + real))
      << lines[1];
  EXPECT_EQ(messageOf(lines[2], "info"), "\"starting http service --\"") << lines[2];
  struct stat st {};
  ASSERT_EQ(::stat(logPath_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dataFolder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A setting that stops the service says why on the standard error stream and in the log, which
// it appends to (run in the background, the standard streams often go nowhere). A copy already
// running keeps its log whole and goes on serving.
TEST_F(ServiceTest, PortsAndTheDownloadWaitAreCheckedAtStartAndTheLogNamesThePorts) {
  const struct {
    const char* variable;
    const char* value;
  } refused[] = {
      {"VY_HTTP_PORT", "abc"},     {"VY_HTTP_PORT", "0"},       {"VY_HTTP_PORT", "70000"},
      {"VY_HTTP_PORT", "80x"},     {"VY_HTTP_PORT", " 2070"},   {"VY_HTTPS_PORT", "abc"},
      {"VY_HTTPS_PORT", "65536"},  {"VY_HTTPS_PORT", "-2071"},  {"VY_HTTPS_PORT", "+2071"},
      {"VY_DOWNLOAD_WAIT", "abc"}, {"VY_DOWNLOAD_WAIT", "0"},   {"VY_DOWNLOAD_WAIT", "86401"},
      {"VY_DOWNLOAD_WAIT", "1.5"}, {"VY_DOWNLOAD_WAIT", "-60"}, {"VY_DOWNLOAD_WAIT", "60s"},
  };
  ASSERT_TRUE(makeFolders(dataFolder_, 0700));
  {
    FILE* f = std::fopen(logPath_.c_str(), "w");
    std::fputs("a line of the last run\n", f);
    std::fclose(f);
  }
  auto refuse = [&](const char* variable, const char* value) {
    std::vector<std::string> env = {"HOME=" + home_.path(), "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                                    std::string(variable) + "=" + value};
    // Should the refusal fail, the service stays off any port a real one may use.
    if (variable != std::string("VY_HTTP_PORT"))
      env.push_back("VY_HTTP_PORT=" + std::to_string(port_));
    const std::string what = std::string(variable) + "=" + value;
    test::RunResult result =
        test::run({servicePath}, test::environmentWith(env), std::chrono::seconds(5));
    EXPECT_EQ(result.status, 1) << what;
    const std::string reason = std::string(variable) + " must be a ";
    EXPECT_NE(result.output.find("vy-service: " + reason), std::string::npos)
        << what << ": " << result.output;
    const auto lines = linesOf(log());
    ASSERT_FALSE(lines.empty()) << what;
    const std::string message = messageOf(lines.back(), "error");
    EXPECT_TRUE(message.starts_with("\"10010103" + reason)) << what << ": " << lines.back();
    EXPECT_NE(message.find(value), std::string::npos) << what << ": " << lines.back();
  };
  for (const auto& c : refused) refuse(c.variable, c.value);
  // Each refusal added its line; the earlier run's log was not recreated.
  auto lines = linesOf(log());
  ASSERT_EQ(lines.size(), 1 + std::size(refused));
  EXPECT_EQ(lines[0], "a line of the last run");

  const unsigned short tlsPort = test::freePort();
  env_.push_back("VY_HTTPS_PORT=" + std::to_string(tlsPort));
  start();
  lines = linesOf(log());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(messageOf(lines[0], "info"), "\"started : ver.4.0202 release 20250417\"") << lines[0];
  EXPECT_EQ(messageOf(lines[3], "info"),
            "\"ports: http " + std::to_string(port_) + ", https " + std::to_string(tlsPort) + "\"")
      << lines[3];
  // A second copy with a wrong setting beside the running one.
  refuse("VY_DOWNLOAD_WAIT", "soon");
  EXPECT_EQ(messageOf(linesOf(log())[0], "info"), "\"started : ver.4.0202 release 20250417\"");
  EXPECT_EQ(test::curl("GET", base_ + "/").body, "not found.");
}

TEST_F(ServiceTest, DataFolderFollowsXdgDataHome) {
  std::string xdg = home_.path() + "/xdg";
  env_ = test::environmentWith(
      {"HOME=" + home_.path(), "XDG_DATA_HOME=" + xdg, "VY_HTTP_PORT=" + std::to_string(port_)});
  start();
  EXPECT_NE(test::readFile(xdg + "/vyr/vy4.log").find("started : ver.4.0202"), std::string::npos);
}

TEST_F(ServiceTest, SecondCopyEndsAtOnceAndLeavesTheFirstServing) {
  start();
  test::RunResult second = test::run({servicePath}, env_);
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.output.find("start error of http service : Failed to start. Already running? "),
            std::string::npos)
      << second.output;

  // The running copy's log is kept; the second copy's error is added to it.
  auto lines = linesOf(log());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(messageOf(lines[0], "info"), "\"started : ver.4.0202 release 20250417\"");
  std::string error = messageOf(lines.back(), "error");
  EXPECT_TRUE(error.starts_with(
      "\"10010101start error of http service : Failed to start. Already running? "))
      << lines.back();

  EXPECT_EQ(test::curl("GET", base_ + "/").body, "not found.");
}

// A program that holds the port on either loopback address would get the traffic of pages that
// reach "localhost" by that address: the start stops, and the log says why.
TEST_F(ServiceTest, APortTakenOnEitherLoopbackAddressStopsTheStart) {
  ASSERT_TRUE(makeFolders(dataFolder_, 0700));
  for (const char* address : {"127.0.0.1", "::1"}) {
    const bool v6 = std::string(address) == "::1";
    int squatter = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(squatter, 0);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      a->sin6_port = htons(port_);
      length = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&storage);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a->sin_port = htons(port_);
      length = sizeof *a;
    }
    if (::bind(squatter, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
      ::close(squatter);
      if (v6) continue;  // a system without the IPv6 loopback address
      FAIL() << "the port of the test was taken";
    }
    ASSERT_EQ(::listen(squatter, 4), 0);
    test::RunResult result = test::run({servicePath}, env_, std::chrono::seconds(10));
    ::close(squatter);
    EXPECT_EQ(result.status, 1) << address << ": " << result.output;
    // The line names the address and port that another program holds.
    const std::string taken =
        (v6 ? "[::1]:" : "127.0.0.1:") + std::to_string(port_) + ": Address already in use";
    EXPECT_NE(result.output.find("Already running? " + taken), std::string::npos)
        << address << ": " << result.output;
    const auto lines = linesOf(log());
    ASSERT_FALSE(lines.empty()) << address;
    EXPECT_EQ(
        messageOf(lines.back(), "error"),
        "\"10010101start error of http service : Failed to start. Already running? " + taken + "\"")
        << address << ": " << lines.back();
  }
}

// Every log file stays within LogFileLimit, whoever writes it: copies that cannot start add
// their reasons to the running copy's log, and the running copy goes on in the file that is
// current.
TEST_F(ServiceTest, TheLogStaysWithinItsLimitWhenCopiesThatCannotStartWriteToIt) {
  constexpr size_t limit = 4096;
  std::filesystem::create_directories(home_.path() + "/.config/vyr");
  std::ofstream(home_.path() + "/.config/vyr/vyr2.ini")
      << "[service]\nLogFileLimit=" << limit << "\n";
  start();
  auto sizeOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  };
  std::vector<std::string> refused = env_;
  refused.push_back("VY_DOWNLOAD_WAIT=soon");
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(test::run({servicePath}, i % 2 ? refused : env_, std::chrono::seconds(10)).status, 1);
    ASSERT_LE(sizeOf(logPath_), limit) << i;
    ASSERT_LE(sizeOf(logPath_ + ".1"), limit) << i;
  }
  EXPECT_GT(sizeOf(logPath_ + ".1"), limit / 2);  // the reasons filled a file and began another
  for (int i = 0; i < 40; ++i) {
    test::curl("GET", base_ + "/inapi/vyr/1/download?s=req" + std::to_string(i) + "&url=YQ%3D%3D");
    ASSERT_LE(sizeOf(logPath_), limit) << i;
    ASSERT_LE(sizeOf(logPath_ + ".1"), limit) << i;
  }
  // The running copy's lines go to the current file.
  const auto lines = linesOf(log());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(messageOf(lines.back(), "warning"), "\"error no session10610403\"") << lines.back();
}

// Run as a user allowed only a few processes and threads, the service either serves or ends
// with status 1 and the reason in its log, never with an abort; the log names the thread that
// was refused. Needs root to become that user.
TEST_F(ServiceTest, TooFewThreadsEndTheStartWithStatusOneAndTheReasonInTheLog) {
  // A user of its own, whose count of processes no other program shares.
  const uid_t stranger = 61000 + static_cast<uid_t>(::getpid() % 1000);
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run the service as another user";
  ASSERT_EQ(::chown(home_.path().c_str(), stranger, stranger), 0);
  std::vector<char*> args = {const_cast<char*>(servicePath.c_str()), nullptr};
  std::vector<char*> envp;
  for (auto& entry : env_) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The main thread, the standard streams' writer and three more serving threads; then the
  // HTTPS task's thread, whose refusal leaves the plain port serving.
  for (rlim_t processes : {2, 3, 4, 5}) {
    ::unlink(logPath_.c_str());
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const rlimit limit{processes, processes};
      ::dup2(output[1], STDOUT_FILENO);
      ::dup2(output[1], STDERR_FILENO);
      if (::setgroups(0, nullptr) == 0 && ::setgid(stranger) == 0 &&
          ::setrlimit(RLIMIT_NPROC, &limit) == 0 && ::setuid(stranger) == 0)
        ::execve(args[0], args.data(), envp.data());
      ::_exit(126);
    }
    ::close(output[1]);
    const bool serves = processes == 5;
    if (serves) {
      const std::string refused =
          "\"10010106skip https service ... the system refused the https task's thread: "
          "Resource temporarily unavailable\"";
      bool logged = false;
      for (int i = 0; i < 500 && !logged; ++i) {
        for (const auto& line : linesOf(log()))
          logged = logged || messageOf(line, "warning") == refused;
        if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_TRUE(logged) << log();
      EXPECT_EQ(test::curl("GET", base_ + "/").body, "not found.");
      ::kill(pid, SIGTERM);
    }
    std::string printed;
    char buffer[4096];
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
      printed.append(buffer, static_cast<size_t>(n));
    ::close(output[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (serves) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << printed;
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << processes << ": " << printed;
    if (WEXITSTATUS(status) == 126) GTEST_SKIP() << "the service cannot run as another user here";
    EXPECT_EQ(WEXITSTATUS(status), 1) << processes << ": " << printed;
    const auto lines = linesOf(log());
    ASSERT_FALSE(lines.empty()) << processes;
    EXPECT_EQ(messageOf(lines.back(), "error"),
              "\"10010104cannot serve: the system refused a serving thread of the http service "
              "(4 wanted): Resource temporarily unavailable\"")
        << processes << ": " << lines.back();
  }
}

TEST_F(ServiceTest, ListensOnLoopbackOnly) {
  start();
  // ::1 where the system has IPv6.
  if (int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0); fd >= 0) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      EXPECT_EQ(test::curl("GET", "http://[::1]:" + std::to_string(port_) + "/", {"-g"}).body,
                "not found.");
    }
    ::close(fd);
  }
  // Nobody else on the network reaches it.
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in address = *reinterpret_cast<sockaddr_in*>(a->ifa_addr);
    if ((ntohl(address.sin_addr.s_addr) >> 24) == 127) continue;
    address.sin_port = htons(port_);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << a->ifa_name;
    ::close(fd);
  }
  freeifaddrs(list);
}

// What a program that the service starts would inherit: nothing of its sockets or its log.
TEST_F(ServiceTest, SocketsAndLogAreCloseOnExec) {
  start();
  const std::string fdFolder = "/proc/" + std::to_string(service_.pid) + "/fd";
  auto sockets = [&] {
    std::set<std::string> found;
    if (DIR* dir = ::opendir(fdFolder.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        char target[PATH_MAX] = {};
        if (::readlink((fdFolder + "/" + entry->d_name).c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).starts_with("socket:"))
          found.insert(target);
      }
      ::closedir(dir);
    }
    return found;
  };
  // A connection of the start-up probe may still be closing: wait for a socket that is new.
  const std::set<std::string> before = sockets();
  const int listening = static_cast<int>(before.size());
  auto hasNewSocket = [&] {
    for (const std::string& s : sockets())
      if (!before.count(s)) return true;
    return false;
  };
  int client = test::connectLoopback(port_);
  ASSERT_GE(client, 0);
  ASSERT_EQ(::write(client, "GET / HTTP/1.1\r\n", 16), 16);  // keeps the connection open
  for (int i = 0; i < 250 && !hasNewSocket(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(hasNewSocket());

  int checked = 0;
  DIR* dir = ::opendir(fdFolder.c_str());
  ASSERT_NE(dir, nullptr);
  while (dirent* entry = ::readdir(dir)) {
    char target[PATH_MAX] = {};
    if (::readlink((fdFolder + "/" + entry->d_name).c_str(), target, sizeof target - 1) <= 0)
      continue;
    std::string what = target;
    if (!what.starts_with("socket:") && what != logPath_) continue;
    std::string info =
        test::readFile("/proc/" + std::to_string(service_.pid) + "/fdinfo/" + entry->d_name);
    size_t flags = info.find("flags:");
    ASSERT_NE(flags, std::string::npos);
    unsigned long value = std::strtoul(info.c_str() + flags + 6, nullptr, 8);
    EXPECT_TRUE(value & 02000000) << what << " is inherited by programs the service starts";
    ++checked;
  }
  ::closedir(dir);
  EXPECT_GE(checked, 2);
  EXPECT_GE(listening, 1);
  ::close(client);
}

}  // namespace
}  // namespace vy
