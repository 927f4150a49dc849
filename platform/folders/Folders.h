#pragma once
// Where the programs keep their files on Linux.

#include <string>

namespace vy {

// The folder that holds the running program, with a trailing "/". Read from /proc/self/exe,
// never from argv[0], so that the service finds its neighbours wherever it was started from.
std::string programFolder();

// The per-user data folder ("vy4.log", "vyn.log", "pn.txt", "pp.txt", "license", "vyr-debug/"):
// $XDG_DATA_HOME/vyr/, else ~/.local/share/vyr/, with a trailing "/". Created 0700 with its
// parents when `create` is set; an empty text when no home folder can be found.
std::string dataFolder(bool create = true);

// The per-user configuration folder: $XDG_CONFIG_HOME/vyr/, else ~/.config/vyr/.
std::string configFolder(bool create = true);

// $TMPDIR, else /tmp, with a trailing "/".
std::string tempFolder();

// Creates the folder and its missing parents with the given mode; true when it exists after.
bool makeFolders(const std::string& path, unsigned mode = 0700);

}  // namespace vy
