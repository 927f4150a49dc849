/*
 * Reads environment variables and builds the result file's path, answering problems with an empty
 * text.
 */
#include "uFileTools.h"

#include <cstdlib>

#include "Folders.h"

namespace vy {

std::string GetEnvVarValue(const std::string& varName) {
  const char* value = std::getenv(varName.c_str());
  // getenv gives null for an unset variable, which std::string cannot take.
  return value ? value : "";
}

std::string getFileName(const std::string& outputFileName) {
  if (outputFileName.empty() || outputFileName.find('/') != std::string::npos ||
      outputFileName.find("..") != std::string::npos)
    return {};
  std::string folder = dataFolder(true);
  if (folder.empty()) return {};
  return folder + outputFileName;
}

}  // namespace vy
