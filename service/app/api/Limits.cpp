#include "Limits.h"

#include "SettingsStore.h"
#include "app/common/Logger.h"

namespace vy::api {

std::uint64_t serviceSetting(const std::string& name, std::uint64_t fallback) {
  const SettingsStore::Number value =
      SettingsStore().readNumber("service", name, fallback, 1, UINT64_MAX);
  if (!value.usable)
    common::logger().warn(10530101, name, " is no whole number above zero: ", fallback, " used");
  return value.value;
}

std::uint64_t orderFrameLimit() {
  static const std::uint64_t limit = serviceSetting("OrderFrameLimit", defaultOrderFrameLimit);
  return limit;
}

std::size_t closedSessionLimit() {
  static const std::size_t limit =
      static_cast<std::size_t>(serviceSetting("ClosedSessionLimit", defaultClosedSessionLimit));
  return limit;
}

}  // namespace vy::api
