#include "common.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "Codepage.h"
#include "Logger.h"
#include "SettingsStore.h"
#include "app/aaa/aaa.h"

namespace vy::common {
namespace {

std::string logPath() { return aaa::appDataDir() + "/vy4.log"; }

constexpr int logFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW;

// LogFileLimit of [service]; none when the value is no number of bytes from the minimum up.
std::optional<std::uint64_t> logFileLimit() {
  std::string text = SettingsStore().read("service", "LogFileLimit");
  if (text.empty()) return defaultLogFileLimit;
  std::uint64_t limit = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), limit);
  if (ec != std::errc() || end != text.data() + text.size() || limit < minLogFileLimit)
    return std::nullopt;
  return limit;
}

}  // namespace

void InitLog() {
  std::string path = logPath();
  std::printf("log: %s\n", path.c_str());
  ::unlink(path.c_str());
  ::unlink((path + ".1").c_str());
  std::optional<std::uint64_t> limit = logFileLimit();
  int fd = ::open(path.c_str(), logFlags | O_CREAT | O_EXCL, 0600);
  // An old log that could not be deleted is appended to.
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), logFlags);
  if (fd < 0) std::printf("creating log file error: %s\n", std::strerror(errno));
  else logger().setOutputFile(fd, path, limit.value_or(defaultLogFileLimit));
  logger().setLevel(Level::debug);
  logger().info("started : ver." + std::string(aaa::version) + " release " +
                std::to_string(aaa::release));
  logger().debug("exedir: " + aaa::exeDir());
  if (!limit)
    logger().warn(10130101, "LogFileLimit is no number of bytes from ", minLogFileLimit,
                  " up: ", defaultLogFileLimit, " used");
}

void AppendToLog() {
  std::string path = logPath();
  int fd = ::open(path.c_str(), logFlags | O_CREAT, 0600);
  if (fd >= 0) logger().setOutput(fd);
  logger().setLevel(Level::debug);
}

std::string ShiftJIS_to_UTF8_bytes(std::string_view bytes) { return decodeCp932(bytes); }

}  // namespace vy::common
