#pragma once
// Programs that tests start: outside programs used as oracles (rsvg-convert, pdftoppm, ...) and
// our own, always with an argument vector, never through a shell.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace vy::test {

// Runs a program (found on PATH) with its standard output discarded; its exit code, or -1.
inline int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A process started from an argument vector (no shell), with the environment plus `extra`
// (which replaces variables of the same name), its output (and its error stream, when asked:
// both then in one pipe) read through a pipe when asked.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
        const std::string& folder = {}, bool captureOutput = false, int passFd = -1,
        bool captureError = false) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string item = *e;
      std::string name = item.substr(0, item.find('='));
      bool replaced = false;
      for (const std::string& x : extra) replaced |= x.substr(0, x.find('=')) == name;
      if (!replaced) env.push_back(item);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<std::string> args = argv;
    std::vector<char*> argp, envp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    int out[2] = {-1, -1};
    if ((captureOutput || captureError) && pipe2(out, O_CLOEXEC) == 0) {
      if (captureOutput) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
      if (captureError) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    }
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    int rc = posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (out[1] >= 0) close(out[1]);
    output_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + argv[0]);
    }
  }
  ~Child() {
    if (output_ >= 0) close(output_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit code once the process ends; -1 after the time-out (the process is left running).
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
  }
  bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  pid_t pid() const { return pid_; }
  // Everything the process wrote to the captured streams (after it ended).
  std::string output() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (output_ >= 0 && (n = read(output_, buffer, sizeof buffer)) > 0)
      text.append(buffer, size_t(n));
    return text;
  }
  void terminate() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// Output and exit code of a short command.
inline std::pair<int, std::string> runCommand(const std::vector<std::string>& argv,
                                              const std::vector<std::string>& extra) {
  Child child(argv, extra, {}, true);
  std::string out = child.output();
  int code = child.wait(std::chrono::seconds(30));
  return {code, out};
}

}  // namespace vy::test
