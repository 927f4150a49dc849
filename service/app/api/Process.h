#pragma once
// Programs the service starts: the viewer and the lister. No shell is involved; the argument
// vector reaches the program as it is.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace vy::api {

// Starts argv[0] with the arguments, in the service's folder and with its environment. The
// program gets every signal's default action and an empty signal mask (the service itself
// ignores SIGPIPE). With `ownGroup` it leads a process group of its own, which its children
// join. Sets `pid` on success.
std::error_code startProgram(const std::vector<std::string>& argv, pid_t& pid,
                             bool ownGroup = false);

struct ProgramEnd {
  bool finished = false;  // false: it ran past the limit and was killed
  int exitCode = -1;      // -1 when it ended by a signal
};

// Waits for the program to end, at most `limit`; after that it is killed, with its process
// group when it leads one, and collected.
ProgramEnd waitForProgram(pid_t pid, std::chrono::milliseconds limit);

}  // namespace vy::api
