#pragma once
// The files the service writes for viewers in the temporary folder: the documents pages send and
// the downloads their pages answer, each named "zz" and digits. A file is known by its path and
// its inode, so that removing it can never take a later file that was given the same name.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vy::api {

struct TempFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

// The mode of a download's file, which tells it from a document's (0600).
inline constexpr mode_t downloadFileMode = 0400;

// Whether the name is one the service gives its files: "zz" and one to ten digits.
bool isTempFileName(std::string_view name);

// Removes the file unless it is gone or the name now belongs to another file.
void removeTempFile(const TempFile& file);

// Removes this user's files of earlier runs from the temporary folder: regular files with the
// service's names, owned by the user and unchanged for longer than `age` (downloads: for at
// least `downloadAge`). The number removed.
size_t removeOldTempFiles(std::chrono::seconds age, std::chrono::seconds downloadAge);

}  // namespace vy::api
