/*
 * Reads a regular file in pieces under a size cap that the whole process shares. readLocalFile is
 * a thin layer that gathers the pieces of readLocalFilePieces into one string.
 */
#include "LocalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace vy {

namespace {

// Atomic, so threads may read the cap while another sets it.
std::atomic<int64_t> cap_{kDefaultLocalFileCap};

}  // namespace

int64_t localFileCap() { return cap_.load(); }

void setLocalFileCap(int64_t bytes) { cap_ = bytes > 0 ? bytes : kDefaultLocalFileCap; }

bool readLocalFilePieces(const std::string& path, size_t pieceSize,
                         const std::function<bool(std::string_view, int64_t)>& take,
                         std::string& error, int64_t cap, int* keepOpen) {
  error.clear();
  if (keepOpen) *keepOpen = -1;
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "cannot open: " + std::string(std::strerror(errno));
    return false;
  }
  struct stat st {};
  bool ok = false;
  // Asks the open descriptor, not the path, so the checks hold for the very file that is read even
  // if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    error = "cannot stat: " + std::string(std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
  } else if (st.st_size > cap) {
    error = "larger than " + std::to_string(cap) + " bytes";
  } else {
    // A size of 0 would make read return 0 at once, which looks like the end of the file.
    std::string buffer(std::max<size_t>(pieceSize, 1), '\0');
    int64_t total = 0;
    ok = true;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        // A signal interrupted the call before any data came, so it is tried again.
        if (errno == EINTR) continue;
        error = "cannot read: " + std::string(std::strerror(errno));
        ok = false;
        break;
      }
      // A file that grows while it is read still ends at the cap.
      total += n;
      if (total > cap) {
        error = "larger than " + std::to_string(cap) + " bytes";
        ok = false;
        break;
      }
      // `error` stays empty here, which lets the caller tell its own stop from a failure.
      if (!take(std::string_view(buffer.data(), static_cast<size_t>(n)), st.st_size)) {
        ok = false;
        break;
      }
    }
  }
  // The descriptor handed over stands at the end of the file, so a caller that reads it again must
  // seek first.
  if (ok && keepOpen) *keepOpen = fd;
  else ::close(fd);
  return ok;
}

bool readLocalFile(const std::string& path, std::string& bytes, std::string& error, int64_t cap) {
  bytes.clear();
  const bool ok = readLocalFilePieces(
      path, 65536,
      [&bytes](std::string_view piece, int64_t size) {
        // The size at opening is only a hint; append still grows the string if the file does.
        if (bytes.empty()) bytes.reserve(static_cast<size_t>(size));
        bytes.append(piece);
        return true;
      },
      error, cap);
  // Pieces taken before a failure are dropped, so a caller never sees part of a file.
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace vy
