/*
 * Writes the process's log lines to a file of bounded size and keeps recent warnings and errors in
 * memory. A program calls one of the two open methods first, which choose the file, the time
 * format and the limit. The level methods build a line and pass it to write, which stamps it,
 * escapes it, starts a new file when the limit would be passed, and writes it. One mutex guards
 * both the file output and the list, and it is not recursive, so code that holds it must not log.
 */
#include "uLog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "Folders.h"
#include "SettingsStore.h"
#include "uSettingsKeys.h"
#include "uStrUtils.h"

namespace vy {

// Defined ahead of settingsLogConnected, because objects of one source file are initialised in
// order: the sink registered there uses this log.
CLog log;

namespace {

// The settings store reports a file it cannot save through the log of the viewer or
// the lister, whichever this program is.
void settingsLogLine(const std::string& line) { log.warn("SettingsStore", line, ""); }
// The flag exists for its initialiser, which registers the sink before main is entered or this
// file's code is first used.
const bool settingsLogConnected = (SettingsStore::setLogSink(&settingsLogLine), true);

// The tag brings the opening bracket and the closing one is added here: "WARN [", "log", "a", ":"
// and "b" give "WARN [log]a:b". The 4 spare bytes hold the bracket and the longest separator, " :
// ".
std::string concat(std::string_view tag, std::string_view location, std::string_view msg,
                   std::string_view separator, std::string_view msg2) {
  std::string line;
  line.reserve(tag.size() + location.size() + msg.size() + msg2.size() + 4);
  line.append(tag).append(location).append("]").append(msg).append(separator).append(msg2);
  return line;
}

}  // namespace

CLog::~CLog() {
  if (logFile >= 0) ::close(logFile);
}

// On failure the current file and name stay as they were, and errno still tells the caller why the
// open failed. With `exclusive` an existing file is never touched; otherwise it is emptied.
void CLog::openFile(const std::string& path, bool exclusive) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return;
  if (logFile >= 0) ::close(logFile);
  logFile = fd;
  fileName_ = path;
  fileSize_ = 0;
  // A file begun anew drops the earlier file of the last run too.
  if (!exclusive) ::unlink((path + ".1").c_str());
}

// Both open methods call this after opening the file, so that the warning about a refused setting
// can reach it. The limit is stored first and already holds for that warning.
void CLog::readFileLimit(const SettingsStore& settings) {
  const SettingsStore::Number limit =
      settings.readNumber(kViewerSettingsKey, "LogFileLimit", kDefaultFileLimit, kMinFileLimit,
                          SettingsStore::kLargestNumber);
  fileLimit_ = limit.value;
  if (!limit.usable) warn("log", limit.refusal);
}

// The file so far becomes the earlier one; a file that cannot be begun anew is emptied instead,
// so that the log keeps its bound either way.
void CLog::rotate() {
  // Runs with lines_ held by write, so nothing here may log. After the rename the open descriptor
  // still refers to the moved file; it is replaced only once the new file is open, so logFile
  // stays valid throughout.
  std::string earlier = fileName_ + ".1";
  if (::rename(fileName_.c_str(), earlier.c_str()) == 0) {
    int fd = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(logFile);
      logFile = fd;
      fileSize_ = 0;
      return;
    }
  }
  // Truncating does not move the write position. Without the seek the next line would land at the
  // old offset, behind a gap of zero bytes.
  if (::ftruncate(logFile, 0) == 0 && ::lseek(logFile, 0, SEEK_SET) == 0) fileSize_ = 0;
}

// Unless the switch is "1" everything stays off. isOutFile is set early and taken back on each
// path that ends without a file. `dataFolder` must end in a slash, since names are appended to it
// directly.
void CLog::openViewerLog(const SettingsStore& settings, const std::string& dataFolder) {
  variant_ = Variant::Viewer;
  if (settings.read(kViewerSettingsKey, "log") != "1") return;
  isDebug = true;
  isOutFile = true;
  isTrace = settings.read(kViewerSettingsKey, "level", "debug") == "trace";
  if (dataFolder.empty()) {
    isOutFile = false;
    return;
  }
  debugWriteDir = dataFolder + "vyr-debug/";
  if (!makeFolders(debugWriteDir, 0700)) {
    isOutFile = false;
    debugWriteDir.clear();
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char name[64];
  std::snprintf(name, sizeof name, "%.4d-%.2d-%.2d %.2d-%.2d-%.2d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  // A second viewer started in the same second gets its own file instead of this one's.
  openFile(debugWriteDir + name + ".log", true);
  // Tries "-2" to "-99", and only while the name is taken: another error, such as a missing
  // permission, would fail for each name alike.
  for (int suffix = 2; logFile < 0 && errno == EEXIST && suffix < 100; ++suffix)
    openFile(debugWriteDir + name + "-" + std::to_string(suffix) + ".log", true);
  if (logFile < 0) isOutFile = false;
  readFileLimit(settings);
}

void CLog::openListerLog(const SettingsStore& settings, const std::string& dataFolder) {
  variant_ = Variant::Lister;
  isDebug = true;
  isOutFile = true;
  // The lister has one fixed name, so it opens without `exclusive` and starts the file empty.
  if (!dataFolder.empty() && makeFolders(dataFolder, 0700)) openFile(dataFolder + "vyn.log", false);
  if (logFile < 0) isOutFile = false;
  info("log", "build:2", "");
  readFileLimit(settings);
}

// The lister pads its fields and ends with a blank, as in "09:05:07:042 "; the viewer writes the
// same time as "9:5:7:42".
std::string CLog::timeStamp() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm t{};
  localtime_r(&ts.tv_sec, &t);
  int ms = static_cast<int>(ts.tv_nsec / 1000000);
  char buffer[32];
  if (variant_ == Variant::Lister)
    std::snprintf(buffer, sizeof buffer, "%.2d:%.2d:%.2d:%.3d ", t.tm_hour, t.tm_min, t.tm_sec, ms);
  else std::snprintf(buffer, sizeof buffer, "%d:%d:%d:%d", t.tm_hour, t.tm_min, t.tm_sec, ms);
  return buffer;
}

void CLog::write(std::string_view data) {
  if (!isOutFile || logFile < 0) return;
  // The lock spans stamp, size check, rotation and write, so lines from several threads stay in
  // the order of their stamps and fileSize_ matches the file.
  std::lock_guard lock(lines_);
  std::string line = timeStamp();
  // One message, one line, whatever the names in it hold.
  line.append(escapeControls(data));
  // A line longer than a whole file keeps its beginning.
  if (line.size() >= fileLimit_) line.resize(fileLimit_ - 1);
  // The cut above leaves room for this byte: with a limit of 4096 a long line becomes 4095 bytes
  // plus the line break and just fills a new file.
  line.append("\n");
  if (fileSize_ + line.size() > fileLimit_) rotate();
  // One write per line keeps the file whole even when the process dies; a failure is ignored.
  ssize_t n = ::write(logFile, line.data(), line.size());
  if (n > 0) fileSize_ += static_cast<std::uint64_t>(n);
}

// Takes the lock itself and releases it before the caller goes on to write, which locks again.
void CLog::addToList(const std::string& line) {
  std::lock_guard lock(lines_);
  if (sl.size() == kListLimit) sl.pop_front();
  sl.push_back(line);
  ++listed_;
}

void CLog::debug(std::string_view location, std::string_view msg, std::string_view msg2) {
  write(concat("DEBUG[", location, msg, ":", msg2));
}

void CLog::info(std::string_view location, std::string_view msg, std::string_view msg2) {
  write(concat("INFO [", location, msg, ":", msg2));
}

// The line is listed before it is written, so it is kept in memory even when no file is open.
void CLog::warn(std::string_view location, std::string_view msg, std::string_view msg2) {
  std::string line = concat("WARN [", location, msg, ":", msg2);
  addToList(line);
  write(line);
}

void CLog::error(std::string_view location, std::string_view msg, std::string_view msg2) {
  std::string line = concat("ERROR[", location, msg, ":", msg2);
  addToList(line);
  write(line);
}

void CLog::trace(std::string_view location, std::string_view msg, std::string_view msg2) {
  if (!isTrace) return;
  write(concat("TRACE[", location, msg, " : ", msg2));
}

// The outermost level shows the bare mark, ">", and deeper ones put their depth before it, "2>".
std::string CLog::nestMark(char mark) const {
  std::string depth = nestCount > 1 ? std::to_string(nestCount) : std::string();
  return depth + mark;
}

void CLog::start(std::string_view location, std::string_view msg, std::string_view msg2) {
  if (!isTrace) return;
  ++nestCount;
  trace(nestMark('>').append(location), msg, msg2);
}

void CLog::fin(std::string_view location, std::string_view msg, std::string_view msg2) {
  if (!isTrace) return;
  // Traced before the count goes down, so that a fin shows the same depth as its start. Each start
  // needs one fin, or later depths are off.
  trace(nestMark('<').append(location), msg, msg2);
  --nestCount;
}

void CLog::check(std::string_view location, std::string_view msg, std::string_view msg2) {
  if (!isTrace) return;
  trace(std::string("-").append(location), msg, msg2);
}

void CLog::saveDocument(std::string_view documentText) {
  // Only openViewerLog sets debugWriteDir, so the lister saves no copy.
  if (debugWriteDir.empty() || !isTrace) return;
  int fd =
      ::open((debugWriteDir + "src.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = ::write(fd, documentText.data(), documentText.size());
  ::close(fd);
}

void CLog::saveDocumentFile(const std::string& path) {
  if (debugWriteDir.empty() || !isTrace) return;
  int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return;
  int to =
      ::open((debugWriteDir + "src.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (to >= 0) {
    std::vector<char> piece(size_t{1} << 20);
    for (;;) {
      const ssize_t n = ::read(from, piece.data(), piece.size());
      // A read interrupted by a signal is repeated; the end of the file, a read error or an
      // incomplete write ends the copy.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || ::write(to, piece.data(), size_t(n)) != n) break;
    }
    ::close(to);
  }
  ::close(from);
}

}  // namespace vy
