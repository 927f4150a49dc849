#include "Logger.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "Codepage.h"

namespace vy::common {

using namespace std::chrono_literals;

namespace {

bool isBareChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '/' || c == '@' || c == '^' || c == '+';
}

// Characters beyond ASCII that are written as escapes: controls, separators other than the
// ASCII blank, invisible format characters and private-use characters.
bool isHiddenChar(char32_t c) {
  return (c >= 0x80 && c <= 0xA0) || c == 0xAD || c == 0x61C || c == 0x1680 || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0x3000 || (c >= 0xE000 && c <= 0xF8FF) ||
         c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xFFFE || c == 0xFFFF || c >= 0xF0000;
}

void appendHex(std::string& out, const char* prefix, unsigned long value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%0*lx", prefix, digits, value);
  out += buffer;
}

}  // namespace

std::string_view levelName(Level level) {
  switch (level) {
    case Level::error: return "error";
    case Level::warning: return "warning";
    case Level::info: return "info";
    case Level::debug: return "debug";
  }
  return "info";
}

Operand::Operand(double value) {
  if (std::isnan(value)) {
    text_ = "NaN";
    return;
  }
  if (std::isinf(value)) {
    text_ = value > 0 ? "+Inf" : "-Inf";
    return;
  }
  // Shortest digits; the exponent form below 1e-4 and from 1e6 up.
  char buffer[40];
  auto sci = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view s(buffer, static_cast<size_t>(sci.ptr - buffer));
  int exponent = std::atoi(std::string(s.substr(s.find('e') + 1)).c_str());
  if (value != 0 && (exponent < -4 || exponent >= 6)) {
    text_ = s;
  } else {
    auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    text_.assign(buffer, fixed.ptr);
  }
}

Operand::Operand(const std::error_code& error) : text_(error ? error.message() : "<nil>") {}

Operand::Operand(const std::vector<Operand>& items) {
  text_ = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) text_ += ' ';
    text_ += items[i].text();
  }
  text_ += ']';
}

std::string joinOperands(const std::vector<Operand>& operands) {
  std::string message;
  for (size_t i = 0; i < operands.size(); ++i) {
    if (i > 0 && !operands[i - 1].isText() && !operands[i].isText()) message += ' ';
    message += operands[i].text();
  }
  return message;
}

namespace {

// Backslash escapes for what a reader of the text could not see or a terminal would act on;
// with `quotes`, double quotes too.
void appendEscaped(std::string& out, std::string_view value, bool quotes) {
  for (size_t i = 0; i < value.size();) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          if (quotes) out += '\\';
          out += '"';
          break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (c < 0x20 || c == 0x7F) appendHex(out, "\\x", c, 2);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // Each byte that begins no valid sequence is written as a byte escape.
    const auto [cp, n] = decodeUtf8(value, i);
    if (n == 0) {
      appendHex(out, "\\x", c, 2);
      ++i;
    } else if (isHiddenChar(cp)) {
      if (cp < 0x10000) appendHex(out, "\\u", cp, 4);
      else appendHex(out, "\\U", cp, 8);
      i += n;
    } else {
      out.append(value.substr(i, n));
      i += n;
    }
  }
}

}  // namespace

std::string quoteValue(std::string_view value) {
  bool bare = true;
  for (unsigned char c : value) bare = bare && isBareChar(c);
  if (bare) return std::string(value);
  std::string out = "\"";
  appendEscaped(out, value, true);
  out += '"';
  return out;
}

std::string escapeText(std::string_view text) {
  std::string out;
  appendEscaped(out, text, false);
  return out;
}

namespace {

// Whole bytes to a descriptor; false when it takes no more.
bool writeAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Lines for the standard streams, written in their order by a thread of their own: a stream
// that nobody reads (a full pipe) holds up only that thread, never the thread that wrote the
// line. What does not fit in the bound while the stream is stuck is dropped, and counted.
class StreamWriter {
 public:
  // Waits, at most `wait`, until the lines pushed so far are written: at the end of the process,
  // so that its last lines are not lost with the thread, while a stream nobody reads still
  // cannot hold the end up.
  void drain(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, wait, [this] { return bytes_ == 0; });
  }

  void push(int fd, std::string line) {
    std::unique_lock lock(mutex_);
    if (bytes_ + line.size() > limit) {
      ++dropped_;
      return;
    }
    if (!started_) {
      try {
        std::thread([this] { run(); }).detach();
        started_ = true;
      } catch (const std::system_error&) {
        // No thread to spare: the line is written here, as it comes.
        lock.unlock();
        if (fd == STDOUT_FILENO) std::fflush(stdout);
        writeAll(fd, line);
        return;
      }
    }
    bytes_ += line.size();
    lines_.emplace_back(fd, std::move(line));
    ready_.notify_one();
  }

 private:
  static constexpr size_t limit = 1 << 20;

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !lines_.empty(); });
      auto [fd, line] = std::move(lines_.front());
      lines_.pop_front();
      const size_t dropped = std::exchange(dropped_, 0);
      lock.unlock();
      if (dropped)
        writeAll(STDERR_FILENO, std::to_string(dropped) +
                                    " lines were dropped: the standard streams were not read\n");
      if (fd == STDOUT_FILENO) std::fflush(stdout);
      writeAll(fd, line);
      lock.lock();
      bytes_ -= line.size();
      if (bytes_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_, idle_;
  std::deque<std::pair<int, std::string>> lines_;
  size_t bytes_ = 0;
  size_t dropped_ = 0;
  bool started_ = false;
};

StreamWriter& streamWriter() {
  // Never destroyed: its thread runs to the end of the process.
  static StreamWriter* writer = [] {
    auto* made = new StreamWriter;
    std::atexit([] { streamWriter().drain(1s); });
    return made;
  }();
  return *writer;
}

}  // namespace

void traceLine(std::string_view text, bool standardOutput) {
  std::string line = escapeText(text);
  line += '\n';
  streamWriter().push(standardOutput ? STDOUT_FILENO : STDERR_FILENO, std::move(line));
}

int openLogFile(const std::string& path, int flags) {
  const int fd =
      ::open(path.c_str(), flags | O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
  ::close(fd);
  traceLine("log: " + path + " is not a regular file: it is not written");
  errno = EINVAL;
  return -1;
}

std::string rfc3339Local(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buffer[48];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
  std::string text = buffer;
  long offset = local.tm_gmtoff;
  if (offset == 0) return text + "Z";
  char sign = offset < 0 ? '-' : '+';
  offset = std::labs(offset) / 60;
  std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", sign, offset / 60, offset % 60);
  return text + buffer;
}

std::string formatLine(std::string_view time, Level level, std::string_view message) {
  std::string line = "time=";
  line += quoteValue(time);
  line += " level=";
  line += levelName(level);
  line += " msg=";
  line += quoteValue(message);
  line += '\n';
  return line;
}

Logger::~Logger() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  hurry_ = true;
  ready_.notify_all();
  if (writer_.joinable()) writer_.join();
  std::lock_guard file(fileMutex_);
  closeFile();
}

void Logger::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  if (folderFd_ >= 0) ::close(folderFd_);
  fd_ = folderFd_ = -1;
  path_.clear();
}

void Logger::setLevel(Level level) {
  std::lock_guard lock(mutex_);
  level_ = level;
}

Level Logger::level() const {
  std::lock_guard lock(mutex_);
  return level_;
}

void Logger::setOutput(int fd) {
  {
    std::lock_guard file(fileMutex_);
    if (fd_ == fd) fd_ = -1;
    closeFile();
    fd_ = fd;
  }
  std::lock_guard lock(mutex_);
  toFile_ = fd >= 0;
}

void Logger::setOutputFile(int fd, std::string path, std::uint64_t fileLimit,
                           std::chrono::milliseconds lockWait, std::size_t queueLimit) {
  {
    std::lock_guard lock(mutex_);
    toFile_ = fd >= 0;
    queueLimit_ = queueLimit;
  }
  std::lock_guard file(fileMutex_);
  if (fd_ == fd) fd_ = -1;
  closeFile();
  fd_ = fd;
  path_ = std::move(path);
  fileLimit_ = fileLimit;
  lockWait_ = lockWait;
  lockStuck_ = false;
  refused_ = {};
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path_.substr(0, slash);
  folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::uint64_t Logger::followFile() {
  struct stat own {
  }, named{};
  if (::fstat(fd_, &own) != 0) return 0;
  const bool moved = ::lstat(path_.c_str(), &named) != 0 || named.st_dev != own.st_dev ||
                     named.st_ino != own.st_ino;
  // What stands at the path now, when it is no regular file (a pipe nobody may read), is
  // refused once; the lines go on to the file already open.
  const bool refused = moved && refused_.has_value() && named.st_dev == refused_->first &&
                       named.st_ino == refused_->second;
  if (moved && !refused) {
    const int fd = openLogFile(path_, O_CREAT);
    if (fd >= 0 && ::fstat(fd, &own) == 0) {
      ::close(fd_);
      fd_ = fd;
    } else if (fd >= 0) {
      ::close(fd);
    } else if (::lstat(path_.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
      refused_.emplace(named.st_dev, named.st_ino);
    }
  }
  return static_cast<std::uint64_t>(own.st_size);
}

Logger::FolderLock Logger::lockFolder(bool wait) {
  const auto deadline = std::chrono::steady_clock::now() + (lockStuck_ ? 0ms : lockWait_);
  for (auto pause = 1ms;; pause = std::min(pause * 2, 50ms)) {
    if (::flock(folderFd_, LOCK_EX | LOCK_NB) == 0) {
      lockStuck_ = false;
      return FolderLock::held;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return FolderLock::without;
    if (!wait && !lockStuck_) return FolderLock::busy;
    if (std::chrono::steady_clock::now() >= deadline || hurry_) break;
    std::this_thread::sleep_for(pause);
  }
  // Another process keeps the folder: its lines and ours may share the file unordered until it
  // lets go, and the file is not rotated meanwhile; the wait is not repeated for each line.
  if (!lockStuck_)
    traceLine("log: another process holds the data folder's lock: lines are written without it");
  lockStuck_ = true;
  return FolderLock::without;
}

// The file so far becomes the earlier one; a file that cannot be begun anew is emptied instead,
// so that the log keeps its bound either way.
void Logger::rotate() {
  std::string earlier = path_ + ".1";
  if (::rename(path_.c_str(), earlier.c_str()) == 0) {
    const int fd = openLogFile(path_, O_CREAT | O_TRUNC);
    if (fd >= 0) {
      ::close(fd_);
      fd_ = fd;
      return;
    }
  }
  [[maybe_unused]] int ignored = ::ftruncate(fd_, 0);
}

void Logger::write(Level level, const std::vector<Operand>& operands) {
  std::unique_lock lock(mutex_);
  if (level > level_) return;
  std::string line = formatLine(rfc3339Local(std::time(nullptr)), level, joinOperands(operands));
  if (!toFile_) {
    lock.unlock();
    return streamWriter().push(STDERR_FILENO, std::move(line));
  }
  // Nothing waits and nobody holds the file: the line goes in at once, unless the folder's lock
  // would have to be waited for.
  if (bytes_ == 0 && dropped_ == 0) {
    std::unique_lock file(fileMutex_, std::try_to_lock);
    if (file.owns_lock() && put(line, false)) return;
  }
  if (bytes_ + line.size() > queueLimit_) {
    ++dropped_;
    return;
  }
  if (!writer_.joinable()) {
    try {
      writer_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread to spare: the line is written here, as it comes.
      lock.unlock();
      std::lock_guard file(fileMutex_);
      put(line, true);
      return;
    }
  }
  bytes_ += line.size();
  lines_.push_back(std::move(line));
  ready_.notify_one();
}

void Logger::flush(std::chrono::milliseconds wait, bool hurry) {
  if (hurry) hurry_ = true;
  std::unique_lock lock(mutex_);
  idle_.wait_for(lock, wait, [this] { return bytes_ == 0; });
}

void Logger::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return !lines_.empty() || stopping_; });
    if (lines_.empty()) return;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    const std::size_t dropped = std::exchange(dropped_, 0);
    lock.unlock();
    {
      std::lock_guard file(fileMutex_);
      if (dropped)
        put(formatLine(rfc3339Local(std::time(nullptr)), Level::warning,
                       std::to_string(dropped) +
                           " lines were dropped: more than 1 MiB of lines waited for the log"),
            true);
      put(line, true);
    }
    lock.lock();
    bytes_ -= line.size();
    if (bytes_ == 0) idle_.notify_all();
  }
}

bool Logger::put(std::string_view text, bool wait) {
  if (fd_ < 0) {
    streamWriter().push(STDERR_FILENO, std::string(text));
    return true;
  }
  std::string line(text);
  const bool bounded = !path_.empty();
  bool locked = false;
  if (bounded) {
    if (line.size() > fileLimit_) {
      line.resize(fileLimit_ - 1);
      line += '\n';
    }
    const FolderLock folder = folderFd_ >= 0 ? lockFolder(wait) : FolderLock::without;
    if (folder == FolderLock::busy) return false;
    locked = folder == FolderLock::held;
    const std::uint64_t size = followFile();
    if (locked && size + line.size() > fileLimit_) rotate();
  }
  writeAll(fd_, line);  // nowhere to report a failing log
  if (locked) ::flock(folderFd_, LOCK_UN);
  return true;
}

Logger& logger() {
  // Never destroyed: tasks may still log while the process ends.
  static Logger* instance = [] {
    auto* made = new Logger;
    // The last lines go in before the process ends: after a second, without the folder's lock.
    std::atexit([] {
      logger().flush(std::chrono::seconds(1));
      logger().flush(std::chrono::seconds(1), true);
    });
    return made;
  }();
  return *instance;
}

}  // namespace vy::common
