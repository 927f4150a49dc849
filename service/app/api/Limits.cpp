/*
 * Holds the service's limits for the life of the process. serviceSetting() looks one up, and each
 * getter keeps its result in a function-local static, so a later edit of the settings file takes
 * effect only after a restart. readLimits() calls the getters together and asks the viewer queue
 * and the frame budget for theirs.
 */
#include "Limits.h"

#include "SettingsStore.h"
#include "app/api/Api.h"
#include "app/api/ViewerQueue.h"
#include "app/common/Logger.h"

namespace vy::api {

std::uint64_t serviceSetting(const std::string& name, std::uint64_t fallback, std::uint64_t least,
                             std::uint64_t most) {
  const SettingsStore::Number value =
      SettingsStore().readNumber("service", name, fallback, least, most);
  if (!value.usable) common::logger().warn(10530101, value.refusal);
  return value.value;
}

std::uint64_t orderFrameLimit() {
  // A setting of 1000 lies below the floor of 4096, so 65536 holds instead.
  static const std::uint64_t limit =
      serviceSetting("OrderFrameLimit", defaultOrderFrameLimit, minOrderFrameLimit);
  return limit;
}

std::size_t closedSessionLimit() {
  // The least value is 1 here: SessionRegistry reads a 0 as "use the setting".
  static const std::size_t limit =
      static_cast<std::size_t>(serviceSetting("ClosedSessionLimit", defaultClosedSessionLimit));
  return limit;
}

std::uint64_t viewerMemoryCap() {
  static const std::uint64_t cap =
      serviceSetting("ViewerMemoryCap", defaultViewerMemoryCap, minViewerMemoryCap);
  return cap;
}

std::uint64_t viewerCpuCap() {
  static const std::uint64_t cap =
      serviceSetting("ViewerCpuCap", defaultViewerCpuCap, 1, maxViewerCpuCap);
  return cap;
}

std::string readLimits() {
  const ViewerQueue::Limits& queue = viewerQueue().limits();
  return "FrameBudget=" + std::to_string(frameBudget().limit()) +
         " OrderFrameLimit=" + std::to_string(orderFrameLimit()) +
         " ViewerLimit=" + std::to_string(queue.running) +
         " ViewerQueue=" + std::to_string(queue.waiting) +
         " QueuedDocumentBytes=" + std::to_string(queue.waitingBytes) +
         " ViewerMemoryCap=" + std::to_string(viewerMemoryCap()) +
         " ViewerCpuCap=" + std::to_string(viewerCpuCap()) +
         " ClosedSessionLimit=" + std::to_string(closedSessionLimit());
}

}  // namespace vy::api
