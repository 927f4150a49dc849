#pragma once
// Runs the built service and other programs for integration tests: a private HOME, a free
// loopback port, output captured, nothing started through a shell.

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vy::test {

// A port that was free a moment ago.
inline unsigned short freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Connects a socket to the IPv4 loopback port; -1 when nobody listens.
inline int connectLoopback(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// The current environment with the given NAME=value entries put in place of their names.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& o : overrides)
      replaced = replaced || entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& o : overrides)
    if (o.back() != '=') env.push_back(o);  // "NAME=" removes the variable
  return env;
}

struct Spawned {
  pid_t pid = -1;
  int output = -1;  // standard output and error, merged
};

// Started with no input (a program that reads its standard input sees its end at once), in
// `folder` when one is given.
inline Spawned spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& folder = {}) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  return {pid, pipeFds[0]};
}

struct RunResult {
  int status = -1;  // exit status, or -1 when killed or not started
  std::string output;
};

// Runs a program to its end, at most `limit` long.
inline RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  RunResult result;
  Spawned child = spawn(argv, env);
  if (child.pid < 0) return result;
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{child.output, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      ::kill(child.pid, SIGKILL);
      break;
    }
    ssize_t n = ::read(child.output, buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(child.output);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// One HTTP exchange made with curl.
struct CurlReply {
  int status = 0;
  std::string headers, body;
  std::string header(const std::string& name) const {
    std::string lower = "\r\n" + name + ": ";
    size_t pos = headers.find(lower);
    if (pos == std::string::npos) return {};
    pos += lower.size();
    return headers.substr(pos, headers.find("\r\n", pos) - pos);
  }
};

inline CurlReply curl(const std::string& method, const std::string& url,
                      const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv = {"curl",       "-s", "-i", "--path-as-is",
                                   "--max-time", "10", "-X", method};
  if (method == "POST") argv.insert(argv.end(), {"--data-binary", "posted=1"});
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(url);
  RunResult result = run(argv, environmentWith({"http_proxy=", "HTTP_PROXY=", "all_proxy="}));
  CurlReply reply;
  size_t split = result.output.find("\r\n\r\n");
  if (split == std::string::npos) return reply;
  reply.headers = result.output.substr(0, split);
  reply.body = result.output.substr(split + 4);
  if (reply.headers.size() > 12) reply.status = std::atoi(reply.headers.c_str() + 9);
  return reply;
}

}  // namespace vy::test
