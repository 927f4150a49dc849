#include "ViewerQueue.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <thread>

#include "ViewerCaps.h"
#include "app/api/Limits.h"
#include "app/api/Process.h"
#include "app/common/Logger.h"
#include "app/z/z.h"

namespace vy::api {

namespace {

// A viewer that failed tells why only on its error stream: its last lines go to the log. A cap
// that stopped it is named first: the memory cap when an allocation failed, the CPU time cap
// when the viewer ended its run at it (or was ended by its warning, SIGXCPU, unhandled) or was
// killed past it.
void logViewerFailure(const std::string& sessionId, const ProgramStatus& end,
                      const ProgramCaps& caps) {
  auto& log = common::logger();
  const std::string viewer = "the viewer of session " + z::Excerpt(sessionId);
  // The kernel holds the CPU time cap on a finer clock than the one it reports the time by: the
  // time reported falls short of the cap by up to a few percent.
  const double cpuSeconds = std::chrono::duration<double>(end.cpuTime).count();
  const std::uint64_t grace = cpuGraceSeconds(caps.cpuSeconds);
  const bool killedPastCpuCap =
      end.signal == SIGKILL && cpuSeconds >= 0.95 * double(caps.cpuSeconds + grace);
  if (caps.cpuSeconds && killedPastCpuCap) {
    log.warn(10540106, viewer, " was stopped by the CPU time cap ViewerCpuCap=", caps.cpuSeconds,
             " seconds and killed ", grace, " seconds past it");
  } else if (caps.cpuSeconds &&
             (end.signal == SIGXCPU || (!end.signal && end.exitCode == kViewerCpuTimeCapStatus))) {
    log.warn(10540106, viewer, " was stopped by the CPU time cap ViewerCpuCap=", caps.cpuSeconds,
             " seconds");
  } else if (caps.dataBytes && !end.signal && end.exitCode == kViewerOutOfMemoryStatus) {
    log.warn(10540106, viewer, " was stopped by the memory cap ViewerMemoryCap=", caps.dataBytes,
             " bytes");
  }
  if (end.signal) {
    const char* name = sigabbrev_np(end.signal);
    log.warn(10540104, viewer, " was ended by signal ", end.signal, " (SIG", name ? name : "?",
             ")");
  } else {
    log.warn(10540104, viewer, " ended with status ", end.exitCode);
  }
  const std::vector<std::string> lines = end.errors.lastLines(viewerErrorLines);
  if (lines.empty()) log.warn(10540105, viewer, " wrote nothing on its error stream");
  for (const std::string& line : lines)
    log.warn(10540105, viewer, " wrote: ", z::Excerpt(line, viewerErrorLineBytes));
}

}  // namespace

ViewerQueue::ViewerQueue(Limits limits, SessionFiles& files) : limits_(limits), files_(files) {}

ViewerQueue::~ViewerQueue() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return workers_ == 0; });
}

bool ViewerQueue::submit(ViewerRun run) {
  auto& log = common::logger();
  std::unique_lock lock(mutex_);
  const bool startNow = workers_ < limits_.running;
  if (!startNow) {
    const size_t waiting = waiting_.size() - starting_;
    if (waiting >= limits_.waiting) {
      log.warn(10540101, "a document of ", run.bytes, " bytes is refused: ", waiting,
               " documents wait for a viewer already");
      lock.unlock();
      removeTempFile(run.document);
      return false;
    }
    if (run.bytes > limits_.waitingBytes - waitingBytes_) {
      log.warn(10540102, "a document of ", run.bytes, " bytes is refused: the documents ",
               "waiting for a viewer hold ", waitingBytes_, " bytes of at most ",
               limits_.waitingBytes);
      lock.unlock();
      removeTempFile(run.document);
      return false;
    }
    log.debug("the document waits for a viewer: ", waiting, " before it");
    waitingBytes_ += run.bytes;
  }
  waiting_.push_back(std::move(run));
  if (!startNow) return true;
  try {
    // The new worker takes its document once this call lets go of the lock.
    std::thread([this] { serve(); }).detach();
  } catch (const std::system_error& e) {
    log.warn(10540103, "a document of ", waiting_.back().bytes,
             " bytes is refused: no thread for its viewer: ", e.what());
    TempFile document = std::move(waiting_.back().document);
    waiting_.pop_back();
    lock.unlock();
    removeTempFile(document);
    return false;
  }
  ++workers_;
  ++starting_;
  return true;
}

void ViewerQueue::serve() {
  std::unique_lock lock(mutex_);
  while (!waiting_.empty()) {
    ViewerRun run = std::move(waiting_.front());
    waiting_.pop_front();
    if (starting_ > 0) --starting_;
    else waitingBytes_ -= run.bytes;
    bool counted = false;
    try {
      // Started under the lock: viewers start in the order their documents came. The count
      // goes up first, so that the viewer's first call finds it.
      files_.viewerStarting(run.sessionId, run.viewer);
      counted = true;
      pid_t pid = -1;
      int errors = -1;
      std::string failedStep;
      std::error_code error =
          startProgram(run.argv, pid, false, &errors, limits_.caps, run.environment, &failedStep);
      lock.unlock();
      if (error)
        common::logger().warn(run.failedSite, "cannot start the viewer: ", failedStep, ": ",
                              error.message());
      else if (const ProgramStatus end = collectProgram(pid, errors); end.failed())
        logViewerFailure(run.sessionId, end, limits_.caps);
    } catch (const std::exception& e) {
      if (lock.owns_lock()) lock.unlock();
      common::logger().warn(run.failedSite, "cannot start the viewer: ", e.what());
    }
    if (counted) files_.viewerEnded(run.sessionId, run.viewer);
    removeTempFile(run.document);
    lock.lock();
  }
  --workers_;
  idle_.notify_all();
}

ViewerQueue& viewerQueue() {
  // Never destroyed: the threads of running viewers use it up to the end of the process.
  static ViewerQueue* queue = new ViewerQueue(
      {static_cast<std::size_t>(serviceSetting("ViewerLimit", defaultViewerLimit)),
       static_cast<std::size_t>(serviceSetting("ViewerQueue", defaultViewerQueue)),
       serviceSetting("QueuedDocumentBytes", defaultQueuedDocumentBytes, minQueuedDocumentBytes),
       {viewerMemoryCap(), viewerCpuCap()}},
      sessionFiles());
  return *queue;
}

}  // namespace vy::api
