#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/common/Logger.h"

extern char** environ;

namespace vy::api {
namespace {

// The service's environment with `added` in place of the variables of the same names.
std::vector<char*> programEnvironment(const std::vector<std::string>& added) {
  std::vector<char*> out;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view current(*entry);
    const std::string_view name = current.substr(0, current.find('='));
    const bool replaced = std::any_of(added.begin(), added.end(), [name](const std::string& a) {
      return a.size() > name.size() && a.compare(0, name.size(), name) == 0 &&
             a[name.size()] == '=';
    });
    if (!replaced) out.push_back(*entry);
  }
  for (const auto& a : added) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::error_code startProgram(const std::vector<std::string>& argv, pid_t& pid, bool ownGroup,
                             int* errors, const std::vector<std::string>& environment) {
  if (argv.empty()) return std::make_error_code(std::errc::invalid_argument);
  int pipeEnds[2] = {-1, -1};
  if (errors && ::pipe2(pipeEnds, O_CLOEXEC) != 0) return {errno, std::generic_category()};
  // Both ends close in the program and in the service once it has started; the copy on the
  // program's descriptor 2 stays open there.
  auto closePipe = [&](bool keepReading) {
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    if (!keepReading && pipeEnds[0] >= 0) ::close(pipeEnds[0]);
  };
  posix_spawn_file_actions_t actions;
  if (int error = posix_spawn_file_actions_init(&actions)) {
    closePipe(false);
    return {error, std::generic_category()};
  }
  if (errors) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  if (int error = posix_spawnattr_init(&attr)) {
    posix_spawn_file_actions_destroy(&actions);
    closePipe(false);
    return {error, std::generic_category()};
  }
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&defaults, sig);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (ownGroup) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
  std::vector<char*> envp = programEnvironment(environment);
  int error = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  closePipe(!error);
  if (error) return {error, std::generic_category()};
  if (errors) *errors = pipeEnds[0];
  return {};
}

void StreamTail::append(std::string_view bytes) {
  if (bytes.size() >= limit_) {
    dropped_ = dropped_ || !bytes_.empty() || bytes.size() > limit_;
    bytes_.assign(bytes.substr(bytes.size() - limit_));
    return;
  }
  bytes_.append(bytes);
  if (bytes_.size() > limit_) {
    bytes_.erase(0, bytes_.size() - limit_);
    dropped_ = true;
  }
}

std::vector<std::string> StreamTail::lastLines(std::size_t count) const {
  std::vector<std::string> lines;
  std::string_view rest(bytes_);
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
  while (!rest.empty() && lines.size() < count) {
    const size_t end = rest.rfind('\n');
    const bool first = end == std::string_view::npos;
    std::string_view line = first ? rest : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!(first && dropped_ && !lines.empty()) && !line.empty()) lines.emplace_back(line);
    if (first) break;
    rest = rest.substr(0, end);
  }
  return {lines.rbegin(), lines.rend()};
}

namespace {

// Copies a program's error stream to the service's own, line by line, each line escaped: what
// a viewer prints (the page's texts among it) never acts on the terminal the service runs in.
class LineRelay {
 public:
  void append(std::string_view bytes) {
    for (;;) {
      const size_t end = bytes.find('\n');
      if (end == std::string_view::npos) break;
      pending_.append(bytes.substr(0, end));
      flush();
      bytes.remove_prefix(end + 1);
    }
    pending_.append(bytes);
    // A line without end is shown in pieces rather than held.
    while (pending_.size() >= lineLimit) {
      std::string rest = pending_.substr(lineLimit);
      pending_.resize(lineLimit);
      flush();
      pending_ = std::move(rest);
    }
  }
  ~LineRelay() {
    if (!pending_.empty()) flush();
  }

 private:
  static constexpr size_t lineLimit = 4096;
  void flush() {
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    common::traceLine(pending_);
    pending_.clear();
  }
  std::string pending_;
};

}  // namespace

ProgramStatus collectProgram(pid_t pid, int errors) {
  ProgramStatus result;
  int status = 0;
  bool collected = false;
  char buffer[4096];
  // Bytes read after the program's end, while a child of it may still write.
  size_t afterEnd = 0;
  LineRelay relay;
  for (;;) {
    // Collected as soon as it ends, however busy the stream is: a child that writes on holds
    // neither the program's slot nor its files.
    if (!collected) {
      const pid_t got = ::waitpid(pid, &status, WNOHANG);
      if (got == pid || (got < 0 && errno != EINTR)) collected = true;
    }
    pollfd ready{errors, POLLIN, 0};
    const int events = ::poll(&ready, 1, collected ? 0 : 250);
    if (events < 0 && errno == EINTR) continue;
    if (events == 0 && !collected) continue;
    if (events <= 0) break;
    const ssize_t n = ::read(errors, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string_view bytes(buffer, static_cast<size_t>(n));
    result.errors.append(bytes);
    relay.append(bytes);
    if (collected && (afterEnd += bytes.size()) >= 64 * sizeof buffer) break;
  }
  ::close(errors);
  if (!collected) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

ProgramEnd waitForProgram(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::microseconds(500);
  for (;;) {
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return {true, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    if (got < 0 && errno != EINTR) return {true, -1};
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
  // A lister's children (a driver's helpers) must not outlive it.
  ::kill(::getpgid(pid) == pid ? -pid : pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return {false, -1};
}

}  // namespace vy::api
