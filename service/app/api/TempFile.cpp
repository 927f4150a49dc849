/*
 * Recognises, removes and sweeps up the service's temporary files. removeTempFile deletes one
 * recorded file after comparing its identity, while removeOldTempFiles scans the folder and picks
 * files by name, type, owner, mode and age.
 */
#include "TempFile.h"

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Folders.h"

namespace vy::api {

bool isTempFileName(std::string_view name) {
  // Two letters and one to ten digits make 3 to 12 characters: "zz7" passes, "zz" does not.
  if (name.size() < 3 || name.size() > 12 || !name.starts_with("zz")) return false;
  return std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void removeTempFile(const TempFile& file) {
  if (file.path.empty()) return;
  struct stat info {};
  if (::lstat(file.path.c_str(), &info) != 0) return;
  // An inode number is unique only within its device, so both must match.
  if (info.st_dev != file.device || info.st_ino != file.inode) return;
  ::unlink(file.path.c_str());
}

size_t removeOldTempFiles(std::chrono::seconds age, std::chrono::seconds downloadAge) {
  std::string folder = tempFolder();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  // On success the directory stream owns the descriptor and closedir closes it; on failure it must
  // be closed here.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return 0;
  }
  const std::time_t now = std::time(nullptr);
  const std::time_t before = now - static_cast<std::time_t>(age.count());
  const std::time_t downloadBefore = now - static_cast<std::time_t>(downloadAge.count());
  const uid_t user = ::geteuid();
  size_t removed = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (!isTempFileName(entry->d_name)) continue;
    struct stat info {};
    // Looks the name up in the open folder and does not follow a symbolic link, so a link fails
    // the regular-file test below.
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool download = (info.st_mode & 0777) == downloadFileMode;
    if (!S_ISREG(info.st_mode) || info.st_uid != user) continue;
    // The limits differ at the edge. With both ages 60 and the time 1000, a file last changed at
    // 940 goes if it is a download and stays if it is a document.
    if (download ? info.st_mtime > downloadBefore : info.st_mtime >= before) continue;
    if (::unlinkat(fd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace vy::api
