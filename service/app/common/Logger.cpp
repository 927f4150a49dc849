#include "Logger.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Codepage.h"

namespace vy::common {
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

int outputFd(int fd) { return fd >= 0 ? fd : STDERR_FILENO; }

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

void traceLine(std::string_view text, bool standardOutput) {
  static std::mutex mutex;
  std::string line = escapeText(text);
  line += '\n';
  const int fd = standardOutput ? STDOUT_FILENO : STDERR_FILENO;
  std::lock_guard lock(mutex);
  if (standardOutput) std::fflush(stdout);
  for (size_t done = 0; done < line.size();) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody reads the stream
    done += static_cast<size_t>(n);
  }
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

Logger::~Logger() { closeFile(); }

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
  std::lock_guard lock(mutex_);
  if (fd_ == fd) fd_ = -1;
  closeFile();
  fd_ = fd;
}

void Logger::setOutputFile(int fd, std::string path, std::uint64_t fileLimit) {
  std::lock_guard lock(mutex_);
  if (fd_ == fd) fd_ = -1;
  closeFile();
  fd_ = fd;
  path_ = std::move(path);
  fileLimit_ = fileLimit;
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
  if (moved) {
    int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::fstat(fd, &own) == 0) {
      ::close(fd_);
      fd_ = fd;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  return static_cast<std::uint64_t>(own.st_size);
}

// The file so far becomes the earlier one; a file that cannot be begun anew is emptied instead,
// so that the log keeps its bound either way.
void Logger::rotate() {
  std::string earlier = path_ + ".1";
  if (::rename(path_.c_str(), earlier.c_str()) == 0) {
    int fd =
        ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd_);
      fd_ = fd;
      return;
    }
  }
  [[maybe_unused]] int ignored = ::ftruncate(fd_, 0);
}

void Logger::write(Level level, const std::vector<Operand>& operands) {
  std::lock_guard lock(mutex_);
  if (level > level_) return;
  std::string line = formatLine(rfc3339Local(std::time(nullptr)), level, joinOperands(operands));
  const bool bounded = fd_ >= 0 && !path_.empty();
  if (bounded) {
    if (line.size() > fileLimit_) {
      line.resize(fileLimit_ - 1);
      line += '\n';
    }
    if (folderFd_ >= 0)
      while (::flock(folderFd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    if (followFile() + line.size() > fileLimit_) rotate();
  }
  int fd = outputFd(fd_);
  for (size_t done = 0; done < line.size();) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // nowhere to report a failing log
    done += static_cast<size_t>(n);
  }
  if (bounded && folderFd_ >= 0) ::flock(folderFd_, LOCK_UN);
}

Logger& logger() {
  // Never destroyed: tasks may still log while the process ends.
  static Logger* instance = new Logger;
  return *instance;
}

}  // namespace vy::common
