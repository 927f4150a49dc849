#include "WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace vy {

namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that a chain of symbolic links ends at, itself when it is none (or missing); the
// chain is followed a bounded number of times.
std::string resolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return path;
    link.resize(static_cast<size_t>(n));
    path = link[0] == '/' ? link : folderOf(path) + "/" + link;
  }
  return path;
}

}  // namespace

WholeFile::WholeFile(std::string target) : target_(std::move(target)) {}

WholeFile::~WholeFile() { discard(); }

bool WholeFile::fail(const std::string& what) {
  failed_ = true;
  if (error_.empty()) error_ = what + ": " + std::strerror(errno);
  return false;
}

bool WholeFile::open() {
  if (fd_ >= 0) return true;
  destination_ = resolveLinks(target_);
  struct stat info {};
  if (::stat(destination_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) {
      errno = EISDIR;
      return fail("cannot write " + target_);
    }
    // A device or a FIFO is written as it is: renaming over it would replace the node itself.
    fd_ = ::open(destination_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return fd_ >= 0 || fail("cannot write " + target_);
  }
  // Beside the target, so that the rename stays on one file system; a hidden name that no
  // other run picks (created exclusively, tried again on a clash).
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::string prefix = folderOf(destination_) + "/." + nameOf(destination_) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string part = prefix + std::to_string(random() % 1000000000) + ".part";
    fd_ = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ >= 0) {
      partPath_ = part;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return fail("cannot create a file beside " + target_);
}

bool WholeFile::write(const void* data, std::size_t size) {
  if (failed_ || fd_ < 0) return false;
  // Writers such as cairo's PDF stream hand over a few bytes at a time: gathered first.
  buffer_.append(static_cast<const char*>(data), size);
  return buffer_.size() < kBufferSize || flush();
}

bool WholeFile::flush() {
  const char* bytes = buffer_.data();
  size_t size = buffer_.size();
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      buffer_.clear();
      return fail("cannot write " + target_);
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool WholeFile::commit() {
  if (failed_ || fd_ < 0 || !flush()) {
    discard();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && !partPath_.empty()) {
    fail("cannot write " + target_);
    discard();
    return false;
  }
  if (!partPath_.empty() && ::rename(partPath_.c_str(), destination_.c_str()) != 0) {
    fail("cannot put the file in place of " + target_);
    discard();
    return false;
  }
  partPath_.clear();
  return true;
}

void WholeFile::discard() {
  buffer_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!partPath_.empty()) ::unlink(partPath_.c_str());
  partPath_.clear();
}

}  // namespace vy
