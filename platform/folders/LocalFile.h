#pragma once
// Local files that documents name (pictures, included files, the document itself) are read only
// when they are regular files, with a size cap, and never block: a device such as /dev/zero, a
// FIFO or a folder is refused at once.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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
// The same file handed over in pieces of at most `pieceSize` bytes, in order, so that a large
// file need not be held whole: `take` gets each piece and the file's size at opening, and stops
// the reading by returning false (then this returns false with `error` empty). False with a
// reason in `error` as readLocalFile. With `keepOpen`, a file read whole stays open for the
// caller, who closes the descriptor given there (-1 otherwise).
bool readLocalFilePieces(const std::string& path, size_t pieceSize,
                         const std::function<bool(std::string_view piece, int64_t fileSize)>& take,
                         std::string& error, int64_t cap = localFileCap(), int* keepOpen = nullptr);

}  // namespace vy
