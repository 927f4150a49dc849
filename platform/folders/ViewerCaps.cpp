#include "ViewerCaps.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace vy {
namespace {

std::atomic<bool> capReached{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// Which came first: the cap (the run has failed) or a print run's commit (it has not).
enum RunEnd : int { kOpen, kCapFirst, kCommitFirst };
std::atomic<int> runEnd{kOpen};
static_assert(std::atomic<int>::is_always_lock_free);
int noticeEnds[2] = {-1, -1};

constexpr char kCpuTimeCapLine[] = "vyprint: the viewer reached its CPU time cap\n";

// Only what is safe in a signal handler: an atomic store and two writes. The kernel sends the
// signal again each further second of CPU time; the line and the notice go once.
void onCpuTimeCap(int) {
  const int saved = errno;
  if (!capReached.exchange(true)) {
    int open = kOpen;
    runEnd.compare_exchange_strong(open, kCapFirst);
    ssize_t written = ::write(STDERR_FILENO, kCpuTimeCapLine, sizeof kCpuTimeCapLine - 1);
    if (noticeEnds[1] >= 0) written = ::write(noticeEnds[1], "x", 1);
    (void)written;
  }
  errno = saved;
}

}  // namespace

void watchCpuTimeCap() {
  if (noticeEnds[0] < 0 && ::pipe2(noticeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    noticeEnds[0] = noticeEnds[1] = -1;
  struct sigaction action {};
  action.sa_handler = onCpuTimeCap;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGXCPU, &action, nullptr);
}

bool cpuTimeCapReached() { return capReached.load(std::memory_order_relaxed); }

int cpuTimeCapNotice() { return noticeEnds[0]; }

bool commitBeforeCap() {
  int open = kOpen;
  return runEnd.compare_exchange_strong(open, kCommitFirst) || open == kCommitFirst;
}

bool capCameFirst() { return runEnd.load() == kCapFirst; }

}  // namespace vy
