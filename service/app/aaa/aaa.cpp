/*
 * Finds the service's program folder and data folder on first use and keeps each answer in a
 * function-local static, so later calls return the same string. exeDir and isDebug read one shared
 * choice, so folder and flag always agree. Failures are printed to standard output and leave the
 * folder empty.
 */
#include "aaa.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Folders.h"

#ifndef VY_DEVELOPER_PREFIX
#define VY_DEVELOPER_PREFIX ""
#endif
#ifndef VY_DEVELOPER_INSTALL_FOLDER
#define VY_DEVELOPER_INSTALL_FOLDER "/opt/vyr"
#endif

namespace vy::aaa {
namespace {

#ifdef VY_DEVELOPER_MODE
constexpr bool developerBuild = true;
#else
constexpr bool developerBuild = false;
#endif

std::string withoutSlash(std::string folder) {
  // The size test spares the root: "/" stays "/", while "/opt/vyr/" becomes "/opt/vyr".
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

const ExeDirChoice& exeDirChoice() {
  static const ExeDirChoice choice = [] {
    std::string folder = programFolder();
    if (folder.empty() || folder[0] != '/') {
      std::puts("Error getting absolute path: /proc/self/exe cannot be read");
      return ExeDirChoice{};
    }
    ExeDirChoice c = chooseExeDir(withoutSlash(folder), developerBuild, VY_DEVELOPER_PREFIX,
                                  VY_DEVELOPER_INSTALL_FOLDER);
    if (c.debug) std::puts("debug ok");
    return c;
  }();
  return choice;
}

}  // namespace

ExeDirChoice chooseExeDir(const std::string& folder, bool developerMode, std::string_view prefix,
                          const std::string& installFolder) {
  constexpr size_t prefixLength = 31;
  // A prefix of any length but 31 turns the switch off; a folder of 30 characters fails, one of 31
  // can match.
  if (developerMode && prefix.size() == prefixLength && folder.size() > prefixLength - 1 &&
      std::string_view(folder).substr(0, prefixLength) == prefix)
    return {installFolder, true};
  return {folder, false};
}

const std::string& exeDir() { return exeDirChoice().folder; }

bool isDebug() { return exeDirChoice().debug; }

const std::string& appDataDir() {
  // Runs once, even when first calls race; an empty result is kept too, so a failure is not
  // retried until restart.
  static const std::string folder = [] {
    std::string path = dataFolder(false);
    if (path.empty()) {
      std::puts("10110101 home folder unknown");
      return std::string();
    }
    if (!makeFolders(path, 0700)) {
      std::printf("10110102 %s\n", std::strerror(errno));
      return std::string();
    }
    return withoutSlash(path);
  }();
  return folder;
}

}  // namespace vy::aaa
