#include "WholeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "StartDescriptors.h"

namespace vy {

namespace {

// A hidden file of a run that is gone is removed only when it has not changed for this long:
// the moment between creating a file and locking it is covered many times over.
constexpr std::time_t kStalePartAge = 10;

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool allDigits(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The number of the descriptor that `path` names in a process's descriptor folder
// ("/proc/PID/fd/N", "/proc/PID/task/TID/fd/N", reached also as /proc/self/fd, /dev/fd and
// /dev/stdout), with the process in `pid`; -1 for any other name. Such a name is a link that
// the system resolves to the open file itself, which may have no name at all ("pipe:[N]").
int descriptorNamed(const std::string& path, long& pid) {
  const std::string number = nameOf(path);
  if (!allDigits(number)) return -1;
  char real[PATH_MAX];
  if (!::realpath(folderOf(path).c_str(), real)) return -1;
  std::string_view folder(real);
  constexpr std::string_view proc = "/proc/";
  if (folder.substr(0, proc.size()) != proc) return -1;
  folder.remove_prefix(proc.size());
  const size_t slash = folder.find('/');
  if (slash == std::string_view::npos || !allDigits(folder.substr(0, slash))) return -1;
  const std::string_view process = folder.substr(0, slash);
  folder.remove_prefix(slash);
  if (folder != "/fd") {
    constexpr std::string_view task = "/task/";
    if (folder.substr(0, task.size()) != task) return -1;
    folder.remove_prefix(task.size());
    const size_t end = folder.find('/');
    if (end == std::string_view::npos || !allDigits(folder.substr(0, end)) ||
        folder.substr(end) != "/fd")
      return -1;
  }
  pid = std::atol(std::string(process).c_str());
  return std::atoi(number.c_str());
}

// A hidden name of a new file for the target whose folder and name begin `prefix`.
bool isPartName(std::string_view name, std::string_view prefix) {
  constexpr std::string_view suffix = ".part";
  if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix)
    return false;
  return allDigits(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// The extended attributes of the file at `from`, its access control list among them
// ("system.posix_acl_access"), set on `to` where the user may set them; the others are left
// out without a word, as a copy by the user would leave them. File capabilities never pass to
// a file the program writes.
void copyAttributes(const std::string& from, int to) {
  std::string names(1024, '\0');
  ssize_t size = ::listxattr(from.c_str(), names.data(), names.size());
  if (size < 0 && errno == ERANGE) {
    size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0) return;
    names.resize(static_cast<size_t>(size));
    size = ::listxattr(from.c_str(), names.data(), names.size());
  }
  if (size <= 0) return;
  names.resize(static_cast<size_t>(size));
  std::string value;
  for (size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    if (name.empty() || name == "security.capability") continue;
    ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<size_t>(length));
    length = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
    if (length < 0) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(length), 0) != 0) {
      // Not the user's to set (a "trusted." or "security." attribute), or not kept by the
      // file system: left out.
    }
  }
}

std::string randomDigits() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return std::to_string(random() % 1000000000);
}

}  // namespace

WholeFile::WholeFile(std::string target, mode_t newMode)
    : target_(std::move(target)), newMode_(newMode) {}

WholeFile::~WholeFile() { discard(); }

bool WholeFile::fail(int error) {
  failed_ = true;
  if (error_.empty()) error_ = std::strerror(error);
  return false;
}

bool WholeFile::open() {
  if (fd_ >= 0) return true;
  if (failed_) return false;
  // The chain of symbolic links is followed by hand, a bounded number of times, so that a
  // descriptor's name is seen before the system resolves it.
  destination_ = target_;
  for (int hops = 0; hops < 40; ++hops) {
    long pid = 0;
    if (const int number = descriptorNamed(destination_, pid); number >= 0) {
      mode_ = Mode::kStream;
      // Our own descriptor is shared, not opened again: opened again it would start at the
      // beginning of a file, drop ">>", and fail for a socket. One that was closed when the
      // program started is not the caller's: the program itself took that number since.
      if (pid == ::getpid() && !openAtStart(number)) return fail(EBADF);
      if (pid == ::getpid()) fd_ = ::fcntl(number, F_DUPFD_CLOEXEC, 0);
      else fd_ = ::open(destination_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
      return fd_ >= 0 || fail(errno);
    }
    struct stat link {};
    if (::lstat(destination_.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    std::string next(PATH_MAX, '\0');
    const ssize_t n = ::readlink(destination_.c_str(), next.data(), next.size());
    if (n <= 0 || static_cast<size_t>(n) >= next.size()) break;
    next.resize(static_cast<size_t>(n));
    destination_ = next[0] == '/' ? next : folderOf(destination_) + "/" + next;
  }

  struct stat info {};
  const bool exists = ::stat(destination_.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return fail(errno);
  if (!destination_.empty() && destination_.back() == '/') return fail(EISDIR);  // a folder's name
  if (exists && S_ISDIR(info.st_mode)) return fail(EISDIR);
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a FIFO is written as it is: renaming over it would replace the node itself.
    mode_ = Mode::kInPlace;
    fd_ = ::open(destination_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return fd_ >= 0 || fail(errno);
  }
  // A file that the user made read-only stays as it is: a rename would replace it whatever its
  // mode.
  if (exists && ::faccessat(AT_FDCWD, destination_.c_str(), W_OK, AT_EACCESS) != 0)
    return fail(errno);
  if (openReplacement(exists ? &info : nullptr)) {
    mode_ = Mode::kReplace;
    removeStaleParts();
    return true;
  }
  // A folder that the user may not write holds files that the user may: such a file is
  // written in place, as a program that writes it directly would.
  if (exists && (errno == EACCES || errno == EPERM)) {
    fd_ = ::open(destination_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return fail(errno);
    mode_ = Mode::kInPlace;
    truncatePending_ = true;
    return true;
  }
  return fail(errno);
}

// The new file beside the target, so that the rename stays on one file system; it has the mode,
// owner and group of the earlier file when there is one. False with errno set.
bool WholeFile::openReplacement(const struct stat* earlier) {
  const std::string folder = folderOf(destination_);
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, newMode_);
  unnamed_ = fd_ >= 0;
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a hidden name that no other run picks (created
    // exclusively, tried again on a clash).
    const std::string prefix = folder + "/." + nameOf(destination_) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string part = prefix + randomDigits() + ".part";
      fd_ = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, newMode_);
      if (fd_ >= 0) {
        partPath_ = part;
        break;
      }
      if (errno != EEXIST) break;
    }
  }
  if (fd_ < 0) return false;
  // Held as long as the file is being written, here or under its hidden name: a later run
  // removes only hidden files that nobody holds.
  ::flock(fd_, LOCK_EX);
  if (earlier) {
    // The owner only root may give; the group any member of it.
    if (::fchown(fd_, earlier->st_uid, earlier->st_gid) != 0 &&
        ::fchown(fd_, static_cast<uid_t>(-1), earlier->st_gid) != 0) {
      // The file stays the user's own and in the user's group.
    }
    copyAttributes(destination_, fd_);
    // The set-group-ID bit too (new files in a shared folder's group); the kernel drops it where
    // the file's group is not one of the user's.
    if (::fchmod(fd_, earlier->st_mode & (0777 | S_ISGID)) != 0) {
      const int error = errno;
      discard();
      errno = error;
      return false;
    }
  }
  return true;
}

// Hidden files of earlier runs for this target that were killed before they completed it: only
// regular files of this user that no run holds and that have not changed for a while.
void WholeFile::removeStaleParts() const {
  DIR* dir = ::opendir(folderOf(destination_).c_str());
  if (!dir) return;
  const std::string prefix = "." + nameOf(destination_) + ".";
  const std::time_t before = std::time(nullptr) - kStalePartAge;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isPartName(entry->d_name, prefix)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_mtime > before)
      continue;
    const int fd =
        ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {
    }, now{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::fstatat(::dirfd(dir), entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == now.st_dev && held.st_ino == now.st_ino)
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

bool WholeFile::write(const void* data, std::size_t size) {
  if (failed_ || fd_ < 0) return false;
  // Writers such as cairo's PDF stream hand over a few bytes at a time: gathered first.
  buffer_.append(static_cast<const char*>(data), size);
  return buffer_.size() < kBufferSize || flush();
}

bool WholeFile::flush() {
  if (truncatePending_) {
    if (::ftruncate(fd_, 0) != 0) return fail(errno);
    truncatePending_ = false;
  }
  const char* bytes = buffer_.data();
  size_t size = buffer_.size();
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A descriptor handed over may be non-blocking: it is waited for.
      if (errno == EAGAIN) {
        pollfd ready{fd_, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      buffer_.clear();
      return fail(errno);
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  buffer_.clear();
  return true;
}

// The complete unnamed file gets its hidden name, which the rename then moves to the target.
bool WholeFile::linkComplete() {
  const std::string prefix = folderOf(destination_) + "/." + nameOf(destination_) + ".";
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string part = prefix + randomDigits() + ".part";
    int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, part.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT)  // no /proc: allowed to some users only
      linked = ::linkat(fd_, "", AT_FDCWD, part.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      partPath_ = part;
      unnamed_ = false;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return fail(errno);
}

bool WholeFile::commit() {
  if (failed_ || fd_ < 0 || !flush() || (unnamed_ && !linkComplete())) {
    discard();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  // What the file system reports only at the close (a network file system) counts for a file;
  // a stream or a device took its bytes with the writes.
  if (::close(fd) != 0 && mode_ != Mode::kStream && errno != EINTR) {
    fail(errno);
    discard();
    return false;
  }
  if (mode_ == Mode::kReplace && ::rename(partPath_.c_str(), destination_.c_str()) != 0) {
    fail(errno);
    discard();
    return false;
  }
  partPath_.clear();
  mode_ = Mode::kNone;
  return true;
}

void WholeFile::discard() {
  buffer_.clear();
  // A regular file written in place holds a part of a file: emptied, it cannot pass for one.
  if (fd_ >= 0 && mode_ == Mode::kInPlace && !truncatePending_) {
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd_, 0) != 0) {
      // Nothing more can be done for it.
    }
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  unnamed_ = false;
  truncatePending_ = false;
  if (!partPath_.empty()) ::unlink(partPath_.c_str());
  partPath_.clear();
  mode_ = Mode::kNone;
}

}  // namespace vy
