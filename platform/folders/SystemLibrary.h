#pragma once
// Shared libraries that the programs load on demand (libcurl, gdk-pixbuf) are opened by their
// full path in the system's library folders: a bare name would go through the dynamic linker's
// search, which an empty or relative entry of LD_LIBRARY_PATH turns to the current folder.

#include <string>
#include <vector>

namespace vy {

// The system's library folders, each with a trailing "/": the folder the C library was loaded
// from, then the usual folders of this architecture. Never a relative folder.
std::vector<std::string> systemLibraryFolders();

// The full path of the library file `name` (a regular file) in the first system library folder
// that has one; empty when none has.
std::string systemLibraryPath(const std::string& name);

// dlopen of that path (RTLD_NOW | RTLD_LOCAL); null with the reason in `error` when there is
// no such file or it cannot be loaded.
void* openSystemLibrary(const std::string& name, std::string& error);

}  // namespace vy
