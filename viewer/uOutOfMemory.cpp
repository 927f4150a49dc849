/*
 * Turns a failed allocation, a drawing failure or the CPU time cap into a failed run and an exit
 * status. The allocation handler and checkMemory set one shared flag that is never cleared, so an
 * allocation failure swallowed elsewhere is thrown again at the next checkMemory. watchAllocations
 * has to run first: before it, a failed new leaves no mark here.
 */
#include "uOutOfMemory.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "GfxLog.h"
#include "ViewerCaps.h"

namespace vy {
namespace {

constexpr size_t kMemoryReserve = 16 << 20;
std::atomic<void*> memoryReserve{nullptr};
std::atomic<bool> outOfMemory{false};
bool endedAtCpuTimeCap = false;

constexpr char kOutOfMemoryLine[] = "vyprint: an allocation failed: the viewer ran out of memory\n";

// operator new would try again if this returned; throwing ends the attempt. The exchange lets just
// the first failure write the line, with a plain write that allocates nothing. A second failure
// frees null, which does nothing.
void onAllocationFailure() {
  if (!outOfMemory.exchange(true)) {
    ssize_t written = ::write(STDERR_FILENO, kOutOfMemoryLine, sizeof kOutOfMemoryLine - 1);
    (void)written;
  }
  std::free(memoryReserve.exchange(nullptr));
  throw COutOfMemory();
}

}  // namespace

const char* COutOfMemory::what() const noexcept {
  return "The viewer ran out of memory; the document was not printed.";
}

void watchAllocations() {
  memoryReserve = std::malloc(kMemoryReserve);
  std::set_new_handler(onAllocationFailure);
  // Reached when the exception cannot be caught, such as one leaving a noexcept function.
  static const std::terminate_handler previous = std::set_terminate([] {
    if (outOfMemory) ::_exit(kViewerOutOfMemoryStatus);
    previous();
  });
}

bool ranOutOfMemory() { return outOfMemory; }

void checkMemory() {
  const gfx::DrawingFailure drawing = gfx::drawingFailure();
  if (drawing.outOfMemory) outOfMemory = true;
  if (outOfMemory) throw COutOfMemory();
  if (drawing.text)
    throw std::runtime_error(std::string("The drawing failed (") + drawing.text +
                             "); the document was not printed.");
}

bool runHasFailed() { return outOfMemory || gfx::drawingFailure().text || cpuTimeCapReached(); }

// Falls through to the cap's text when checkMemory finds nothing, so call it only when
// runHasFailed() is true.
std::string runFailureText() {
  try {
    checkMemory();
  } catch (const std::exception& e) {
    return e.what();
  }
  return cpuTimeCapText();
}

void checkCpuTime() {
  if (!cpuTimeCapReached()) return;
  endedAtCpuTimeCap = true;
  throw std::runtime_error(cpuTimeCapText());
}

const char* cpuTimeCapText() {
  return "The viewer reached its CPU time cap; the document was not printed.";
}

bool cpuTimeCapEndedARun() { return endedAtCpuTimeCap; }

// Memory outranks the cap when both were met, and either one replaces an exitCode of 0.
int exitStatus(int exitCode) {
  if (outOfMemory || gfx::drawingFailure().outOfMemory) return kViewerOutOfMemoryStatus;
  return cpuTimeCapReached() ? kViewerCpuTimeCapStatus : exitCode;
}

}  // namespace vy
