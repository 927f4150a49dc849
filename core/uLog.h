#pragma once
// The one log writer of a process. The viewer writes a file only when the user switched it on
// in the settings store; the lister always writes "vyn.log". A file that would pass its limit
// ("LogFileLimit" under "Software\\vyr2", in bytes, 16 MiB unless set) is renamed with ".1"
// added, replacing the earlier one, and a new file is begun: a log never holds more than twice
// its limit on disk.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace vy {

class SettingsStore;

class CLog {
 public:
  CLog() = default;
  ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // The viewer's switch: "log" = "1" under "Software\\vyr2" turns the file on, "level" =
  // "trace" adds trace lines. The file goes to `dataFolder` + "vyr-debug/", named after the
  // start time; a log that cannot be written never stops the program.
  void openViewerLog(const SettingsStore& settings, const std::string& dataFolder);
  // The lister's variant: always on, `dataFolder` + "vyn.log", emptied at each start.
  void openListerLog(const SettingsStore& settings, const std::string& dataFolder);

  void debug(std::string_view location, std::string_view msg, std::string_view msg2 = {});
  void info(std::string_view location, std::string_view msg, std::string_view msg2 = {});
  void warn(std::string_view location, std::string_view msg, std::string_view msg2 = {});
  void error(std::string_view location, std::string_view msg, std::string_view msg2 = {});
  void trace(std::string_view location, std::string_view msg, std::string_view msg2 = {});
  void start(std::string_view location, std::string_view msg, std::string_view msg2 = {});
  void fin(std::string_view location, std::string_view msg, std::string_view msg2 = {});
  void check(std::string_view location, std::string_view msg, std::string_view msg2 = {});

  // One line: the time stamp, then the data.
  void write(std::string_view data);
  // Keeps a copy of the received document as "src.txt" beside the log when tracing.
  void saveDocument(std::string_view documentText);
  // The same from the document's file, copied a piece at a time: a large document is never held
  // again to be copied.
  void saveDocumentFile(const std::string& path);
  // The last kListLimit WARN and ERROR lines of the run, without the time, oldest first.
  const std::deque<std::string>& list() const { return sl; }
  // How many WARN and ERROR lines the run has written, including those no longer listed.
  std::size_t listed() const { return listed_; }
  const std::string& fileName() const { return fileName_; }
  std::uint64_t fileLimit() const { return fileLimit_; }

  static constexpr std::size_t kListLimit = 1000;
  static constexpr std::uint64_t kDefaultFileLimit = std::uint64_t{16} << 20;
  // The smallest limit that the setting may give: a few lines.
  static constexpr std::uint64_t kMinFileLimit = 4096;

  bool isDebug = false;
  bool isTrace = false;
  bool isOutFile = false;
  std::string debugWriteDir;

 private:
  enum class Variant { Viewer, Lister };
  void openFile(const std::string& path, bool exclusive);
  void readFileLimit(const SettingsStore& settings);
  void rotate();
  void addToList(const std::string& line);
  std::string timeStamp() const;
  std::string nestMark(char mark) const;

  Variant variant_ = Variant::Viewer;
  int nestCount = 0;
  int logFile = -1;
  std::string fileName_;
  std::uint64_t fileLimit_ = kDefaultFileLimit;
  std::uint64_t fileSize_ = 0;
  std::deque<std::string> sl;
  std::size_t listed_ = 0;
  // A line and the list are written whole from any thread (the viewer reports its end at the CPU
  // time cap from a thread of its own).
  std::mutex lines_;
};

// The process-wide log writer; inert (no file, no debug or trace) until a program opens it.
extern CLog log;

}  // namespace vy
