/*
 * Loads the vendor library and hands out its function table. searchPslad clears the shared state,
 * then tries the install folder and after it the bare name. loadPsladDll fills the table and sets
 * the flag together, and only when the three required functions were found. The other five
 * pointers may be null even then, so test each before calling it.
 */
#include "uPSLAD64.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "uLog.h"

namespace vy {

namespace {

bool loaded = false;
TPsladFunctions functions;

template <typename F>
void lookUp(void* module, const char* name, F& into) {
  into = reinterpret_cast<F>(dlsym(module, name));
}

// An empty or relative entry of LD_LIBRARY_PATH makes the dynamic linker look in the current
// folder (or below it).
bool libraryPathNamesCurrentFolder() {
  const char* value = std::getenv("LD_LIBRARY_PATH");
  // The dynamic linker ignores an empty value.
  if (!value || !*value) return false;
  // "/opt/lib:/usr/lib" gives false. "/opt/lib:" leaves an empty rest after the colon, and that
  // last empty entry gives true.
  std::string_view rest(value);
  while (true) {
    size_t end = rest.find_first_of(":;");
    std::string_view entry = rest.substr(0, end);
    if (entry.empty() || entry.front() != '/') return true;
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace

bool loadPsladDll(const std::string& path) {
  const bool bareName = path.find('/') == std::string::npos;
  if (bareName) {
    if (libraryPathNamesCurrentFolder()) {
      log.warn("pslad.load", "LD_LIBRARY_PATH names the current folder: not searched", path);
      return false;
    }
  } else {
    // With an error code passed in, a path that cannot be read gives false instead of an
    // exception.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
  }
  // RTLD_NOW makes an unresolved function fail here and not in the middle of a print; RTLD_LOCAL
  // keeps the library's names out of the symbol lookups of libraries loaded later.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    if (!bareName) log.warn("pslad.load", "cannot load", dlerror());
    return false;
  }
  // Filled apart from the shared table, so a library lacking a required function leaves that table
  // as it was.
  TPsladFunctions found;
  lookUp(module, "fxPAPI_Create", found.fxPAPI_Create);
  lookUp(module, "fxPAPI_SetEX", found.fxPAPI_SetEX);
  lookUp(module, "fxPAPI_CreateDC", found.fxPAPI_CreateDC);
  lookUp(module, "fxPAPI_Destroy", found.fxPAPI_Destroy);
  lookUp(module, "fxPAPI_DeleteDC", found.fxPAPI_DeleteDC);
  lookUp(module, "fxPAPI_SetDefaultPrinter", found.fxPAPI_SetDefaultPrinter);
  lookUp(module, "fxPAPI_ResetDefaultPrinter", found.fxPAPI_ResetDefaultPrinter);
  lookUp(module, "fxPAPI_SetFormEX2", found.fxPAPI_SetFormEX2);
  log.trace("pslad.load1", "");
  if (!found.fxPAPI_Create || !found.fxPAPI_SetEX || !found.fxPAPI_CreateDC) return false;
  functions = found;
  loaded = true;
  return true;
}

void searchPslad(const std::string& programFolder) {
  log.start("pslad.load", "");
  loaded = false;
  functions = TPsladFunctions();
  // The install folder counts only when it is known: "./" would be the current folder.
  if (!programFolder.empty() && programFolder.front() == '/' &&
      loadPsladDll(programFolder + "vy3/" + psladFileName)) {
    log.fin("pslad.load6: loaded pslad32.dll", "");
    return;
  }
  if (loadPsladDll(psladFileName)) {
    log.fin("pslad.load4: loaded pslad32.dll", "");
    return;
  }
  log.fin("pslad.load2", "");
}

bool psladLoaded() { return loaded; }

const TPsladFunctions& psladFunctions() { return functions; }

}  // namespace vy
