#pragma once
// Print orders: a document from a page is written to a temporary file and the viewer is
// started on it, now or when its turn comes (ViewerQueue.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/api/Generation.h"
#include "app/api/TempFile.h"

namespace vy::api {

// Writes the bytes to a new file "zz" + digits in the temporary folder, created exclusively
// with mode 0600 (another number is tried on a clash) and given `mode`, prints its path to the
// standard output and returns it. Nothing when the file cannot be created; a short write is not
// noticed.
std::optional<TempFile> byteToTempFile(std::string_view bytes, const Generation& generation,
                                       mode_t mode = 0600);

// The viewer's arguments after the program: the document, "-bu" base URL, "-ln" "ja" or "en",
// "-pn" name when the name is not empty, "-v" and the version.
std::vector<std::string> viewerArguments(const std::string& path, const std::string& baseUrl,
                                         bool japanese, const std::string& printerName);

// What the viewer finds in its environment besides the service's own: its key to the session
// (the session ID and the viewer's number) in VY_SESSION_ID and the download wait in whole seconds
// in VY_DOWNLOAD_WAIT. The ID admits to the session's routes: a command line is shown to every
// local user, a process's environment only to its own user.
std::vector<std::string> viewerEnvironment(const std::string& sessionKey);

// Starts the viewer from the program folder on the document, or files it to wait its turn, and
// does not wait for it. The document of `bytes` bytes is removed when the viewer ends, and at
// once when the viewer is missing or the document is refused.
void StartVYP(const TempFile& document, std::uint64_t bytes, const std::string& sessionId,
              const std::string& baseUrl, bool japanese, const std::string& printerName,
              const Generation& generation);

}  // namespace vy::api
