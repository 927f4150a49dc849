/*
 * Finds a shared library by file name in a fixed order of absolute folders and loads it by full
 * path. openSystemLibrary relies on systemLibraryPath, which builds the folder list anew on each
 * call.
 */
#include "SystemLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>

namespace vy {

std::vector<std::string> systemLibraryFolders() {
  std::vector<std::string> folders;
  // Drops relative folders and repeats; the slash is added before the comparison, so "/lib" and
  // "/lib/" count as one.
  auto add = [&](std::string folder) {
    if (folder.empty() || folder.front() != '/') return;
    if (folder.back() != '/') folder += '/';
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(std::move(folder));
  };
  // The folder of the C library that this process runs on is the system's folder for its
  // architecture, whatever the distribution calls it.
  Dl_info info{};
  // dladdr returns 0 on failure, unlike most C calls; the list then starts with the folders below.
  if (::dladdr(reinterpret_cast<void*>(&::dladdr), &info) != 0 && info.dli_fname) {
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos) add(file.substr(0, slash + 1));
  }
#ifdef VY_LIBRARY_ARCHITECTURE
  add("/usr/lib/" VY_LIBRARY_ARCHITECTURE "/");
  add("/lib/" VY_LIBRARY_ARCHITECTURE "/");
#endif
  for (const char* folder : {"/usr/lib64/", "/lib64/", "/usr/lib/", "/lib/"}) add(folder);
  return folders;
}

std::string systemLibraryPath(const std::string& name) {
  // A slash in the name could lead out of the listed folders.
  if (name.empty() || name.find('/') != std::string::npos) return {};
  for (const std::string& folder : systemLibraryFolders()) {
    const std::string path = folder + name;
    struct stat st {};
    // stat follows symbolic links, so the usual versioned link to a library counts as a regular
    // file.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return {};
}

void* openSystemLibrary(const std::string& name, std::string& error) {
  const std::string path = systemLibraryPath(name);
  if (path.empty()) {
    error = name + " is in no system library folder";
    return nullptr;
  }
  // RTLD_NOW makes an unresolved symbol fail here, not at a later call.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* reason = ::dlerror();
    error = reason ? reason : "cannot load " + path;
  }
  return library;
}

}  // namespace vy
