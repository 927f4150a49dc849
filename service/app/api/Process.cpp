#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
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

// What the program's side of a start does before it runs the program, all made beforehand.
struct StartPlan {
  char* const* args;
  char* const* env;
  struct Cap {
    int resource;
    rlimit value;
  } caps[2];
  int capCount = 0;
  bool ownGroup = false;
  int errorStream = -1;  // becomes the program's standard error stream, when set
  int report = -1;       // takes the step that fails and its errno
};

// The steps of the program's side, as its report names them.
enum StartStep : int { kSignalMask, kProcessGroup, kErrorStream, kFirstCap, kRun = kFirstCap + 2 };

// The program's side: it shares the service's memory until it runs the program (vfork), so it
// only makes system calls on the plan and never returns. Every signal is blocked on entry (the
// service's handlers must never run here); each gets its default action, then the mask is
// emptied for the program.
[[noreturn]] void runProgram(const StartPlan& plan) {
  auto fail = [&plan](int step) {
    const int report[2] = {step, errno};
    ssize_t written = ::write(plan.report, report, sizeof report);
    (void)written;
    ::_exit(127);
  };
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &defaultAction, nullptr);
  sigset_t none;
  sigemptyset(&none);
  if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) fail(kSignalMask);
  if (plan.ownGroup && ::setpgid(0, 0) != 0) fail(kProcessGroup);
  if (plan.errorStream >= 0 && ::dup2(plan.errorStream, STDERR_FILENO) < 0) fail(kErrorStream);
  for (int i = 0; i < plan.capCount; ++i)
    if (::setrlimit(plan.caps[i].resource, &plan.caps[i].value) != 0) fail(kFirstCap + i);
  ::execve(plan.args[0], plan.args, plan.env);
  fail(kRun);
  ::_exit(127);
}

// What the program's side could not do, in words.
std::string stepText(int step, const StartPlan& plan) {
  if (step >= kFirstCap && step < kFirstCap + plan.capCount) {
    const StartPlan::Cap& cap = plan.caps[step - kFirstCap];
    const auto value = [](rlim_t v) {
      return v == RLIM_INFINITY ? std::string("none") : std::to_string(v);
    };
    if (cap.resource == RLIMIT_CPU)
      return "the system refused the CPU time cap of " + value(cap.value.rlim_cur) +
             " seconds (killed at " + value(cap.value.rlim_max) + ")";
    return "the system refused the memory cap of " + value(cap.value.rlim_cur) + " bytes";
  }
  switch (step) {
    case kSignalMask: return "the signal mask could not be set";
    case kProcessGroup: return "the process group could not be made";
    case kErrorStream: return "the error stream could not be set";
    default: return "the program " + std::string(plan.args[0]) + " could not be run";
  }
}

}  // namespace

std::error_code startProgram(const std::vector<std::string>& argv, pid_t& pid, bool ownGroup,
                             int* errors, const ProgramCaps& caps,
                             const std::vector<std::string>& environment, std::string* failedStep) {
  if (argv.empty()) return std::make_error_code(std::errc::invalid_argument);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp = programEnvironment(environment);
  StartPlan plan;
  plan.args = args.data();
  plan.env = envp.data();
  plan.ownGroup = ownGroup;
  auto addCap = [&](int resource, std::uint64_t soft, std::uint64_t hard) {
    rlimit current{};
    if (soft == 0 || ::getrlimit(resource, &current) != 0) return;
    rlimit value{soft, hard};
    if (current.rlim_max != RLIM_INFINITY) {
      value.rlim_cur = std::min<rlim_t>(value.rlim_cur, current.rlim_max);
      value.rlim_max = std::min<rlim_t>(value.rlim_max, current.rlim_max);
    }
    plan.caps[plan.capCount++] = {resource, value};
  };
  // Past the data cap an allocation fails; the program cannot go beyond it.
  addCap(RLIMIT_DATA, caps.dataBytes, caps.dataBytes);
  // At the soft limit SIGXCPU, at the hard one SIGKILL; the sum never wraps round to below the
  // cap (the setting is bounded far below, Limits.h).
  const std::uint64_t grace = cpuGraceSeconds(caps.cpuSeconds);
  const std::uint64_t cpuHard =
      caps.cpuSeconds > UINT64_MAX - grace ? UINT64_MAX : caps.cpuSeconds + grace;
  addCap(RLIMIT_CPU, caps.cpuSeconds, cpuHard);

  int errorEnds[2] = {-1, -1};
  if (errors && ::pipe2(errorEnds, O_CLOEXEC) != 0) return {errno, std::generic_category()};
  // The program's side writes its errno here when it cannot run the program; the pipe closes
  // unread when the program runs.
  int reportEnds[2] = {-1, -1};
  if (::pipe2(reportEnds, O_CLOEXEC) != 0) {
    const int error = errno;
    if (errors) {
      ::close(errorEnds[0]);
      ::close(errorEnds[1]);
    }
    return {error, std::generic_category()};
  }
  plan.errorStream = errorEnds[1];
  plan.report = reportEnds[1];
  // vfork: the service's memory is not copied, however much it holds; this thread waits until
  // the program runs or its side ends.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t child = ::vfork();
  if (child == 0) runProgram(plan);
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(reportEnds[1]);
  if (errors) ::close(errorEnds[1]);
  int report[2] = {kRun, 0};
  ssize_t got = -1;
  if (child > 0) {
    do got = ::read(reportEnds[0], report, sizeof report);
    while (got < 0 && errno == EINTR);
  }
  const int childError = report[1];
  if (got > 0 && failedStep) *failedStep = stepText(report[0], plan);
  ::close(reportEnds[0]);
  if (child < 0 || got > 0) {
    if (child > 0) {
      while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (errors) ::close(errorEnds[0]);
    return {child < 0 ? forkError : childError, std::generic_category()};
  }
  pid = child;
  if (errors) *errors = errorEnds[0];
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
  rusage usage{};
  bool collected = false;
  char buffer[4096];
  // Bytes read after the program's end, while a child of it may still write.
  size_t afterEnd = 0;
  LineRelay relay;
  for (;;) {
    // Collected as soon as it ends, however busy the stream is: a child that writes on holds
    // neither the program's slot nor its files.
    if (!collected) {
      const pid_t got = ::wait4(pid, &status, WNOHANG, &usage);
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
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.cpuTime = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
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
