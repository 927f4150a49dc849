#pragma once
// Process-wide values of the service: its folders, the debug flag, version and release.

#include <string>
#include <string_view>

namespace vy::aaa {

inline constexpr std::string_view version = "4.0202";
inline constexpr int release = 20250417;

// The folder of the running program, without a trailing "/"; the viewer and the lister are
// started from it. Names are joined to it as "/vyprint" and so on.
const std::string& exeDir();

// The per-user data folder, without a trailing "/", created 0700 with its parents on first use;
// empty when it cannot be had, so that data files are then named by their bare names.
const std::string& appDataDir();

// Set in developer mode only: operations then write extra debug lines.
bool isDebug();

// The choice that exeDir makes from the real program folder. Developer mode applies only in
// builds made with it, and only to a folder whose first 31 characters equal `prefix`; it then
// answers `installFolder` and sets the debug flag.
struct ExeDirChoice {
  std::string folder;
  bool debug = false;
};
ExeDirChoice chooseExeDir(const std::string& folder, bool developerBuild, std::string_view prefix,
                          const std::string& installFolder);

}  // namespace vy::aaa
