#include "StartDescriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vy {
namespace {

bool noted = false;
std::vector<int> openDescriptors;  // sorted

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

}  // namespace

void holdStandardDescriptors() {
  if (noted) return;
  // Listed before the standard ones are held: a held one was closed at start.
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && fd != own && fd >= 0 && fd <= 1 << 30)
        openDescriptors.push_back(static_cast<int>(fd));
    }
    ::closedir(dir);
  } else {
    // Without /proc the usual range is looked at.
    for (int fd = 0; fd < 1024; ++fd)
      if (isOpen(fd)) openDescriptors.push_back(fd);
  }
  std::sort(openDescriptors.begin(), openDescriptors.end());
  for (int fd = 0; fd <= 2; ++fd) {
    if (isOpen(fd)) continue;
    // The lowest free number is this one: the ones below it are open.
    const int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) ::close(held);
  }
  noted = true;
}

bool openAtStart(int fd) {
  return !noted || std::binary_search(openDescriptors.begin(), openDescriptors.end(), fd);
}

}  // namespace vy
