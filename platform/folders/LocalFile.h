#pragma once
// Local files that documents name (pictures, included files, the document itself) are read only
// when they are regular files, with a size cap, and never block: a device such as /dev/zero, a
// FIFO or a folder is refused at once.

#include <cstdint>
#include <string>

namespace vy {

// 256 MiB unless the program set another cap at start.
constexpr int64_t kDefaultLocalFileCap = int64_t{256} << 20;
int64_t localFileCap();
// Set once by a program's main from its settings; a value not above 0 restores the default.
void setLocalFileCap(int64_t bytes);

// Reads the whole file into `bytes`. False with a reason in `error` when the file cannot be
// opened, is not a regular file or is larger than `cap`.
bool readLocalFile(const std::string& path, std::string& bytes, std::string& error,
                   int64_t cap = localFileCap());

}  // namespace vy
