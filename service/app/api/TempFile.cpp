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
  if (name.size() < 3 || name.size() > 12 || !name.starts_with("zz")) return false;
  return std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void removeTempFile(const TempFile& file) {
  if (file.path.empty()) return;
  struct stat info {};
  if (::lstat(file.path.c_str(), &info) != 0) return;
  if (info.st_dev != file.device || info.st_ino != file.inode) return;
  ::unlink(file.path.c_str());
}

size_t removeOldTempFiles(std::chrono::seconds age) {
  std::string folder = tempFolder();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return 0;
  }
  const std::time_t before = std::time(nullptr) - static_cast<std::time_t>(age.count());
  const uid_t user = ::geteuid();
  size_t removed = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (!isTempFileName(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != user || info.st_mtime >= before) continue;
    if (::unlinkat(fd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace vy::api
