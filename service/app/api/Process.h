#pragma once
// Programs the service starts: the viewer and the lister. No shell is involved; the argument
// vector reaches the program as it is.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace vy::api {

// Caps that the kernel holds for a program from its first instruction: its data (heap and
// private writable mappings, in bytes; an allocation past it fails) and its CPU time (in seconds,
// all its threads). At the CPU time cap the program gets SIGXCPU, the word to end its work (the
// viewer ends its run as a failed one); `cpuGraceSeconds` later it is killed with SIGKILL. 0 is
// no cap; a cap above what the service itself may use is lowered to that.
struct ProgramCaps {
  std::uint64_t dataBytes = 0;
  std::uint64_t cpuSeconds = 0;
};

// The CPU time a program has past its cap to end its work: ending a run takes well under a
// second, and ten cover a step that notices nothing until it is done (a large picture decoded
// whole); never more than the cap itself, so that a small cap stays small.
inline std::uint64_t cpuGraceSeconds(std::uint64_t cap) { return cap < 10 ? cap : 10; }

// Starts argv[0] with the arguments, in the service's folder and with its environment. The
// program gets every signal's default action and an empty signal mask (the service itself
// ignores SIGPIPE), and the caps. With `ownGroup` it leads a process group of its own, which
// its children join. Sets `pid` on success; an error when the program could not be run (it is
// missing, or a cap could not be set). With `errors`, the program's standard error stream is a
// pipe whose reading end (close-on-exec) is set there, for `collectProgram`. Each "NAME=value"
// of `environment` is added to the service's environment, in place of a variable of that name.
// With `failedStep`, a program that could not be run sets there what failed, in words (which cap
// the system refused, or that the program could not be run).
std::error_code startProgram(const std::vector<std::string>& argv, pid_t& pid,
                             bool ownGroup = false, int* errors = nullptr,
                             const ProgramCaps& caps = {},
                             const std::vector<std::string>& environment = {},
                             std::string* failedStep = nullptr);

// The last bytes of a stream: older bytes go as newer ones come, so a program that writes
// without end holds no more than `limit` bytes.
class StreamTail {
 public:
  explicit StreamTail(std::size_t limit) : limit_(limit) {}
  void append(std::string_view bytes);
  // At most `count` last lines, without their line ends; a line whose beginning was dropped
  // is left out unless it is the only one.
  std::vector<std::string> lastLines(std::size_t count) const;

 private:
  std::size_t limit_;
  std::string bytes_;
  bool dropped_ = false;
};

struct ProgramStatus {
  int exitCode = 0;                      // when it exited
  int signal = 0;                        // the signal that ended it, else 0
  std::chrono::microseconds cpuTime{0};  // user and system, all its threads
  StreamTail errors{4096};
  bool failed() const { return exitCode != 0 || signal != 0; }
};

// Reads the program's error stream (the reading end that `startProgram` gave, closed here)
// while it runs, copying its lines, escaped, to the service's own error stream and keeping its
// last 4 KiB, and collects the program when it ends. A child that the program leaves behind
// with the stream open does not hold the collection past the program's end (by more than a
// quarter second, or 256 KiB of what it writes).
ProgramStatus collectProgram(pid_t pid, int errors);

struct ProgramEnd {
  bool finished = false;  // false: it ran past the limit and was killed
  int exitCode = -1;      // -1 when it ended by a signal
};

// Waits for the program to end, at most `limit`; after that it is killed, with its process
// group when it leads one, and collected.
ProgramEnd waitForProgram(pid_t pid, std::chrono::milliseconds limit);

}  // namespace vy::api
