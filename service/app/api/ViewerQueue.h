#pragma once
// The viewers that documents start. At most a bounded number run at once; the documents beyond
// wait their turn in the order they came, and a document for which no room is left is refused.
// A document's file goes when its viewer ends, when the viewer cannot be started, or when the
// document is refused.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "app/api/Process.h"
#include "app/api/SessionFiles.h"
#include "app/api/TempFile.h"

namespace vy::api {

// A viewer that ends with a status other than 0, or by a signal, is logged with the last lines
// of its error stream: at most this many (of its last 4 KiB), each quoted up to this length. One
// that a cap stopped is logged with the cap.
inline constexpr std::size_t viewerErrorLines = 20;
inline constexpr std::size_t viewerErrorLineBytes = 200;

struct ViewerRun {
  std::vector<std::string> argv;  // the program first
  TempFile document;
  std::uint64_t bytes = 0;  // the document's size, counted while it waits
  std::string sessionId;
  int failedSite = 0;  // site code of the line for a viewer that cannot be started
  // "NAME=value" entries added to the service's environment for the viewer.
  std::vector<std::string> environment;
  std::string viewer;  // its number, which its key names (SessionFiles.h)
};

class ViewerQueue {
 public:
  struct Limits {
    std::size_t running = 0;         // viewers at once
    std::size_t waiting = 0;         // documents waiting
    std::uint64_t waitingBytes = 0;  // what the documents waiting hold together
    ProgramCaps caps;                // of each viewer
  };

  ViewerQueue(Limits limits, SessionFiles& files);
  // Waits for the viewers it started to end.
  ~ViewerQueue();
  ViewerQueue(const ViewerQueue&) = delete;
  ViewerQueue& operator=(const ViewerQueue&) = delete;

  // Starts the document's viewer now or when its turn comes; false, with a log line and the
  // document removed, when there is no room for it to wait.
  bool submit(ViewerRun run);

  const Limits& limits() const { return limits_; }

 private:
  // One thread per running viewer: it starts the oldest waiting document's viewer, waits for
  // its end, and goes on with the next while documents wait.
  void serve();

  const Limits limits_;
  SessionFiles& files_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<ViewerRun> waiting_;
  std::uint64_t waitingBytes_ = 0;  // of the documents that wait
  std::size_t workers_ = 0;
  // The first documents in `waiting_` that new workers are about to take: they do not wait.
  std::size_t starting_ = 0;
};

// The service's queue, with the limits of the settings file: "ViewerLimit", "ViewerQueue",
// "QueuedDocumentBytes", "ViewerMemoryCap" and "ViewerCpuCap" (Limits.h).
ViewerQueue& viewerQueue();

}  // namespace vy::api
