#pragma once
// The service's levelled logger. Every call writes one line of key=value pairs:
//   time="2026-04-17T10:15:00+09:00" level=info msg="started : ver.4.0202 release 20250417"
// A value is written bare when it holds only letters, digits and "-._/@^+", else quoted.
// The message is joined from its operands without separators, except that one blank goes
// between two neighbouring operands of which neither is text: a site code runs straight into
// the text after it, two numbers stay apart.

#include <atomic>
#include <charconv>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vy::common {

enum class Level { error, warning, info, debug };

// "error", "warning", "info", "debug".
std::string_view levelName(Level level);

// One operand of a log message: its printed form and whether it is text.
class Operand {
 public:
  Operand(std::string_view text) : text_(text), isText_(true) {}
  Operand(const std::string& text) : text_(text), isText_(true) {}
  Operand(const char* text) : text_(text ? text : ""), isText_(true) {}
  Operand(char) = delete;
  Operand(bool value) : text_(value ? "true" : "false") {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Operand(T value) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    text_.assign(buffer, end);
  }
  Operand(double value);
  // An error: its message, or "<nil>" when there is none.
  Operand(const std::error_code& error);
  // A list prints as its items in square brackets, separated by single blanks.
  explicit Operand(const std::vector<Operand>& items);

  const std::string& text() const { return text_; }
  bool isText() const { return isText_; }

 private:
  std::string text_;
  bool isText_ = false;
};

// The message made of the operands, with the joining rule above.
std::string joinOperands(const std::vector<Operand>& operands);

// The value as written in a line: bare, or in double quotes with backslash escapes.
std::string quoteValue(std::string_view value);

// The text as a quoted value writes it, without the quotes and with its own quote marks as they
// are: control characters (line ends and escape sequences among them), bytes that begin no
// UTF-8 sequence, invisible and private-use characters and the backslash become escapes.
std::string escapeText(std::string_view text);

// Writes the text, escaped, as one whole line on the standard error stream (or output): what
// arrives from pages and programs never reaches a terminal as commands or as lines of its own.
// The line is written by a thread of the standard streams, in order, so that a stream nobody
// reads holds up no caller; while it is stuck, lines beyond 1 MiB waiting are dropped (and
// counted on the error stream when it moves again). The logger's lines without a file go the
// same way.
void traceLine(std::string_view text, bool standardOutput = false);

// Local time in RFC 3339 form with seconds and the zone offset ("Z" for an offset of zero).
std::string rfc3339Local(std::time_t when);

// One whole line, ending in a line feed.
std::string formatLine(std::string_view time, Level level, std::string_view message);

// A caller never waits for the log file's folder lock: a line that finds the lock taken goes to
// a thread of the logger's own, which waits for it and writes the lines in their order (later
// lines follow it there until it has written them all). While it waits, lines beyond 1 MiB
// waiting are dropped, and their number is logged when it moves again.
class Logger {
 public:
  // Lines go to the standard error stream until an output file is set.
  Logger() = default;
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;
  ~Logger();

  void setLevel(Level level);
  Level level() const;
  // Takes ownership of the descriptor; -1 goes back to the standard error stream.
  void setOutput(int fd);
  // Takes ownership of the descriptor of the file at `path`. A line that would take the file
  // past `fileLimit` bytes first renames it to `path` + ".1" (replacing the earlier one) and
  // begins a new file; a line longer than a whole file keeps its beginning. Other processes
  // may write the same file (a copy of the service that cannot start adds its reason): the
  // limit counts the file's real size, and a file that another writer renamed away is left
  // for the one now at `path`. Writers of one folder take turns (a lock on the folder).
  // Only a regular file is followed to the path (openLogFile). The logger's thread waits at
  // most `lockWait` for the folder's lock; while another process keeps it longer, lines are
  // written without it and without rotating, and the wait is not repeated until the lock is
  // had again. Lines waiting meanwhile hold at most `queueLimit` bytes; later ones are dropped
  // and counted.
  void setOutputFile(int fd, std::string path, std::uint64_t fileLimit,
                     std::chrono::milliseconds lockWait = std::chrono::seconds(1),
                     std::size_t queueLimit = kDefaultQueueLimit);

  static constexpr std::size_t kDefaultQueueLimit = 1 << 20;

  void write(Level level, const std::vector<Operand>& operands);
  // Waits, at most `wait`, until the lines written so far are in the file. With `hurry`, the
  // logger's thread no longer waits for the folder's lock (the end of the process).
  void flush(std::chrono::milliseconds wait, bool hurry = false);

  template <class... A>
  void debug(const A&... operands) {
    write(Level::debug, {Operand(operands)...});
  }
  template <class... A>
  void info(const A&... operands) {
    write(Level::info, {Operand(operands)...});
  }
  template <class... A>
  void warn(const A&... operands) {
    write(Level::warning, {Operand(operands)...});
  }
  template <class... A>
  void error(const A&... operands) {
    write(Level::error, {Operand(operands)...});
  }

 private:
  // The logger's thread: writes the waiting lines until the logger ends.
  void run();
  // One line to the output, under fileMutex_. Without `wait`, false (and nothing written) when
  // the folder's lock would have to be waited for.
  bool put(std::string_view line, bool wait);
  void closeFile();
  // The file's size now, after following it to `path_` when another writer moved it.
  std::uint64_t followFile();
  void rotate();
  enum class FolderLock { held, without, busy };
  // Takes the folder's lock within the wait: `without` when another process keeps it past the
  // wait, and at once while it has kept it so; without `wait`, `busy` when it is not free now.
  FolderLock lockFolder(bool wait);

  mutable std::mutex mutex_;  // the level and the waiting lines
  Level level_ = Level::info;
  bool toFile_ = false;  // an output descriptor is set: lines wait for the logger's thread
  std::condition_variable ready_, idle_;
  std::deque<std::string> lines_;
  std::size_t bytes_ = 0;  // of the lines waiting or being written
  std::size_t queueLimit_ = kDefaultQueueLimit;
  std::size_t dropped_ = 0;  // lines dropped since the last one written
  bool stopping_ = false;
  std::thread writer_;
  std::atomic<bool> hurry_{false};

  std::mutex fileMutex_;  // what follows: the output, held while a line goes in
  int fd_ = -1;
  std::string path_;   // empty: the file is not rotated
  int folderFd_ = -1;  // the file's folder, locked while a line goes in
  std::uint64_t fileLimit_ = 0;
  std::chrono::milliseconds lockWait_{1000};
  bool lockStuck_ = false;                          // the last wait for the lock ran out
  std::optional<std::pair<dev_t, ino_t>> refused_;  // what the path named when it was refused
};

// Opens the log file at `path` for appending, with `flags` (O_CREAT, O_EXCL, O_TRUNC) besides,
// never through a symbolic link, and only when it is a regular file: anything else (a pipe, a
// device) is refused with a line on the standard error stream, -1 and errno EINVAL.
int openLogFile(const std::string& path, int flags);

// The one logger of the process; every task writes through it, so lines never interleave.
Logger& logger();

}  // namespace vy::common
