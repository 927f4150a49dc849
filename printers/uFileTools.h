#pragma once
// The lister's environment and the path of its result file.

#include <string>

namespace vy {

// The variable's value, or an empty text when it is not set.
std::string GetEnvVarValue(const std::string& varName);

// The result file's full path in the per-user data folder (created when missing). A name that
// could lead out of that folder (a "/" or "..") is refused with an empty text.
std::string getFileName(const std::string& outputFileName);

}  // namespace vy
