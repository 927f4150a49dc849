/*
 * Works out folder paths from the environment, with fallbacks, and creates folders on request. The
 * data and configuration folders share xdgFolder, which picks a base, appends the programs' own
 * folder and calls makeFolders.
 */
#include "Folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vy {
namespace {

std::string withSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string homeFolder() {
  // An empty HOME counts as unset, and the password database is asked instead.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback under home.
std::string xdgFolder(const char* variable, const char* fallback, bool create) {
  std::string base;
  if (const char* value = std::getenv(variable); value && value[0] == '/') {
    base = value;
  } else {
    std::string home = homeFolder();
    if (home.empty()) return {};
    base = withSlash(home) + fallback;
  }
  std::string folder = withSlash(base) + "vyr/";
  // The result is dropped: the path is returned even when the folder could not be made, so a
  // caller learns of it on first use.
  if (create) makeFolders(folder, 0700);
  return folder;
}

}  // namespace

bool makeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 passes over a leading "/". "/a/b" gives "/a", then the whole path
    // once no slash is left.
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  // EEXIST also comes from a plain file of that name, so the end result is checked.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string programFolder() {
  char buffer[4096];
  // readlink writes no terminating zero, hence the explicit length below.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  std::string exe(buffer, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

std::string dataFolder(bool create) { return xdgFolder("XDG_DATA_HOME", ".local/share", create); }

std::string configFolder(bool create) { return xdgFolder("XDG_CONFIG_HOME", ".config", create); }

std::string tempFolder() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') return withSlash(tmp);
  return "/tmp/";
}

}  // namespace vy
