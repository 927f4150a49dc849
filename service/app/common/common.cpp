#include "common.h"

#include <cerrno>
#include <chrono>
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

SettingsStore::Number logFileLimit() {
  return SettingsStore().readNumber("service", "LogFileLimit", defaultLogFileLimit, minLogFileLimit,
                                    SettingsStore::kLargestNumber);
}

// How long a line waits for the data folder's lock that another process holds.
SettingsStore::Number logLockWait() {
  return SettingsStore().readNumber("service", "LogLockWait", defaultLogLockWaitMs, 0, 60000);
}

// How many bytes of lines wait for that lock; later ones are dropped and counted.
SettingsStore::Number logQueueLimit() {
  return SettingsStore().readNumber("service", "LogQueueLimit", defaultLogQueueLimit,
                                    minLogQueueLimit, maxLogQueueLimit);
}

}  // namespace

std::string& logLimits() {
  static std::string limits;
  return limits;
}

void InitLog() {
  std::string path = logPath();
  traceLine("log: " + path, true);
  const SettingsStore::Number limit = logFileLimit();
  const SettingsStore::Number lockWait = logLockWait();
  const SettingsStore::Number queueLimit = logQueueLimit();
  // Without a data folder the path would name the root folder's file: lines stay on the
  // standard error stream.
  int fd = -1;
  if (aaa::appDataDir().empty()) {
    errno = ENOENT;
  } else {
    ::unlink(path.c_str());
    ::unlink((path + ".1").c_str());
    fd = openLogFile(path, O_CREAT | O_EXCL);
  }
  // An old log that could not be deleted is appended to.
  if (fd < 0 && errno == EEXIST) fd = openLogFile(path, 0);
  if (fd < 0) traceLine("creating log file error: " + std::string(std::strerror(errno)), true);
  else
    logger().setOutputFile(fd, path, limit.value, std::chrono::milliseconds(lockWait.value),
                           queueLimit.value);
  logger().setLevel(Level::debug);
  logger().info("started : ver." + std::string(aaa::version) + " release " +
                std::to_string(aaa::release));
  logger().debug("exedir: " + aaa::exeDir());
  if (!limit.usable) logger().warn(10130101, limit.refusal);
  if (!lockWait.usable) logger().warn(10130101, lockWait.refusal);
  if (!queueLimit.usable) logger().warn(10130101, queueLimit.refusal);
  logLimits() = "LogFileLimit=" + std::to_string(limit.value) +
                " LogLockWait=" + std::to_string(lockWait.value) +
                " LogQueueLimit=" + std::to_string(queueLimit.value);
}

void AppendToLog() {
  std::string path = logPath();
  int fd = aaa::appDataDir().empty() ? -1 : openLogFile(path, O_CREAT);
  // Within the same limit as the running copy's own lines.
  if (fd >= 0)
    logger().setOutputFile(fd, path, logFileLimit().value,
                           std::chrono::milliseconds(logLockWait().value), logQueueLimit().value);
  logger().setLevel(Level::debug);
}

std::string ShiftJIS_to_UTF8_bytes(std::string_view bytes) { return decodeCp932(bytes); }

}  // namespace vy::common
