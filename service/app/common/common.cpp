#include "common.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Codepage.h"
#include "Logger.h"
#include "SettingsStore.h"
#include "app/aaa/aaa.h"

namespace vy::common {
namespace {

std::string logPath() { return aaa::appDataDir() + "/vy4.log"; }

constexpr int logFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW;

SettingsStore::Number logFileLimit() {
  return SettingsStore().readNumber("service", "LogFileLimit", defaultLogFileLimit, minLogFileLimit,
                                    UINT64_MAX);
}

}  // namespace

void InitLog() {
  std::string path = logPath();
  traceLine("log: " + path, true);
  const SettingsStore::Number limit = logFileLimit();
  // Without a data folder the path would name the root folder's file: lines stay on the
  // standard error stream.
  int fd = -1;
  if (aaa::appDataDir().empty()) {
    errno = ENOENT;
  } else {
    ::unlink(path.c_str());
    ::unlink((path + ".1").c_str());
    fd = ::open(path.c_str(), logFlags | O_CREAT | O_EXCL, 0600);
  }
  // An old log that could not be deleted is appended to.
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), logFlags);
  if (fd < 0) std::printf("creating log file error: %s\n", std::strerror(errno));
  else logger().setOutputFile(fd, path, limit.value);
  logger().setLevel(Level::debug);
  logger().info("started : ver." + std::string(aaa::version) + " release " +
                std::to_string(aaa::release));
  logger().debug("exedir: " + aaa::exeDir());
  if (!limit.usable) logger().warn(10130101, limit.refusal);
}

void AppendToLog() {
  std::string path = logPath();
  int fd = aaa::appDataDir().empty() ? -1 : ::open(path.c_str(), logFlags | O_CREAT, 0600);
  // Within the same limit as the running copy's own lines.
  if (fd >= 0) logger().setOutputFile(fd, path, logFileLimit().value);
  logger().setLevel(Level::debug);
}

std::string ShiftJIS_to_UTF8_bytes(std::string_view bytes) { return decodeCp932(bytes); }

}  // namespace vy::common
