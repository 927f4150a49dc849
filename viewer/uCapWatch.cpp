#include "uCapWatch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>
#include <thread>

#include "ViewerCaps.h"
#include "uCommandParams.h"
#include "uOutOfMemory.h"
#include "uStrUtils.h"

namespace vy {
namespace {

// What the program is given past the soft limit when nothing kills it (the service's grace).
constexpr double kGraceWithoutKill = 10;
// How long a held program waits for its page to hear before it ends all the same.
constexpr int kTellingWaitMs = 5000;
constexpr int kLookEveryMs = 50;

pthread_t drawingThread;
double graceEnd = 0;
std::atomic<bool> pageTold{false};
std::string lastWords;  // made before the cap: nothing is allocated once the program is held

// The held thread waits here until the process ends; it takes no lock.
void holdHere(int) {
  for (;;) ::pause();
}

int holdSignal() { return SIGRTMIN + 2; }

double cpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Half the grace between the soft limit and the kill, in the process's CPU seconds. Read before
// the cap: at each warning the kernel moves the soft limit a second on, towards the kill.
double endOfGrace() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_CPU, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return cpuSeconds() + kGraceWithoutKill / 2;
  const double soft = double(limit.rlim_cur);
  const double hard =
      limit.rlim_max == RLIM_INFINITY ? soft + kGraceWithoutKill : double(limit.rlim_max);
  return soft + (hard - soft) / 2;
}

void sleepMs(int ms) {
  timespec t{ms / 1000, long(ms % 1000) * 1000000};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

void watch(void (*tellPage)()) {
  pollfd notice{cpuTimeCapNotice(), POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&notice, 1, -1);
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) return;
  }
  try {
    std::thread([tellPage] {
      tellPage();
      pageTold = true;
    }).detach();
  } catch (...) {
    // No thread to be had: the page is told from here, the program meanwhile held.
    ::pthread_kill(drawingThread, holdSignal());
    tellPage();
    pageTold = true;
  }
  while (cpuSeconds() < graceEnd) sleepMs(kLookEveryMs);
  ::pthread_kill(drawingThread, holdSignal());
  for (int waited = 0; waited < kTellingWaitMs && !pageTold; waited += kLookEveryMs)
    sleepMs(kLookEveryMs);
  ssize_t written = ::write(STDERR_FILENO, lastWords.data(), lastWords.size());
  (void)written;
  ::_exit(kViewerCpuTimeCapStatus);
}

}  // namespace

void watchCpuTimeCapEnd(void (*tellPage)()) {
  if (cpuTimeCapNotice() < 0) return;
  drawingThread = ::pthread_self();
  graceEnd = endOfGrace();
  // Written as reportFailure writes its lines: a name in them may hold any character.
  lastWords = "vyprint: " + escapeControls(cpuTimeCapText()) + "\n";
  if (commandParams::isPdf)
    lastWords +=
        "vyprint: " + escapeControls("no PDF was written to " + commandParams::pdfPath) + "\n";
  struct sigaction action {};
  action.sa_handler = holdHere;
  sigemptyset(&action.sa_mask);
  ::sigaction(holdSignal(), &action, nullptr);
  std::thread(watch, tellPage).detach();
}

}  // namespace vy
