#include "Limits.h"

#include <charconv>

#include "SettingsStore.h"
#include "app/common/Logger.h"

namespace vy::api {

std::uint64_t serviceSetting(const std::string& name, std::uint64_t fallback) {
  std::string text = SettingsStore().read("service", name);
  if (text.empty()) return fallback;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0) {
    common::logger().warn(10530101, name, " is no whole number above zero: ", fallback, " used");
    return fallback;
  }
  return value;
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
