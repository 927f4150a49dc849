#pragma once
// The one log writer of a process. The viewer writes a file only when the user switched it on
// in the settings store; the lister always writes "vyn.log".

#include <string>
#include <string_view>
#include <vector>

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
  void openListerLog(const std::string& dataFolder);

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
  // Every WARN and ERROR line of the run, without the time.
  const std::vector<std::string>& list() const { return sl; }
  const std::string& fileName() const { return fileName_; }

  bool isDebug = false;
  bool isTrace = false;
  bool isOutFile = false;
  std::string debugWriteDir;

 private:
  enum class Variant { Viewer, Lister };
  void openFile(const std::string& path, bool exclusive);
  std::string timeStamp() const;
  std::string nestMark(char mark) const;

  Variant variant_ = Variant::Viewer;
  int nestCount = 0;
  int logFile = -1;
  std::string fileName_;
  std::vector<std::string> sl;
};

// The process-wide log writer; inert (no file, no debug or trace) until a program opens it.
extern CLog log;

}  // namespace vy
