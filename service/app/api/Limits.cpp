#include "Limits.h"

#include "SettingsStore.h"
#include "app/api/Api.h"
#include "app/api/ViewerQueue.h"
#include "app/common/Logger.h"

namespace vy::api {

std::uint64_t serviceSetting(const std::string& name, std::uint64_t fallback, std::uint64_t least) {
  const SettingsStore::Number value =
      SettingsStore().readNumber("service", name, fallback, least, UINT64_MAX);
  if (!value.usable) common::logger().warn(10530101, value.refusal);
  return value.value;
}

std::uint64_t orderFrameLimit() {
  static const std::uint64_t limit =
      serviceSetting("OrderFrameLimit", defaultOrderFrameLimit, minOrderFrameLimit);
  return limit;
}

std::size_t closedSessionLimit() {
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
  static const std::uint64_t cap = serviceSetting("ViewerCpuCap", defaultViewerCpuCap);
  return cap;
}

void readLimits() {
  orderFrameLimit();
  closedSessionLimit();
  viewerMemoryCap();
  viewerCpuCap();
  viewerQueue();
  frameBudget();
}

}  // namespace vy::api
