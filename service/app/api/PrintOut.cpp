/*
 * Takes a page's document from bytes in memory to a request for a viewer. byteToTempFile stores
 * the bytes and returns the path with the file's device and inode; StartVYP takes that TempFile,
 * looks for the viewer program and submits its arguments, environment and document to the viewer
 * queue. When the program is missing, StartVYP removes the document itself instead of submitting
 * it.
 */
#include "PrintOut.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Folders.h"
#include "app/aaa/aaa.h"
#include "app/api/SessionId.h"
#include "app/api/ViewerQueue.h"
#include "app/common/Logger.h"
#include "app/vyp/vyp.h"
#include "app/z/z.h"

namespace vy::api {
namespace {

// Reads errno, so it must be called before any other call that could change it.
std::error_code lastError() { return {errno, std::generic_category()}; }

// One write may take only part of the bytes, so the loop goes on from `done`; an interrupted call
// is repeated.
void writeAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::optional<TempFile> byteToTempFile(std::string_view bytes, const Generation& generation,
                                       mode_t mode) {
  auto& log = common::logger();
  std::string folder = tempFolder();
  std::error_code error;
  // Only a name clash leads to another attempt; any other error ends the loop and is logged below.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    uint32_t number = 0;
    randomBytes(&number, sizeof number);
    std::string path = folder + "zz" + std::to_string(number);
    // O_EXCL refuses an existing name, even a symbolic link, so no other file is overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = lastError();
      if (errno == EEXIST) continue;
      break;
    }
    struct stat info {};
    ::fstat(fd, &info);
    // fchmod sets the mode exactly, whereas the mode given to open is narrowed by the umask.
    if (mode != 0600) ::fchmod(fd, mode);
    common::traceLine(path, true);
    writeAll(fd, bytes);
    ::close(fd);
    return TempFile{std::move(path), info.st_dev, info.st_ino};
  }
  log.info(generation.code(201));
  log.warn(error);
  return std::nullopt;
}

std::vector<std::string> viewerArguments(const std::string& path, const std::string& baseUrl,
                                         bool japanese, const std::string& printerName) {
  std::vector<std::string> args = {path, "-bu", baseUrl, "-ln", japanese ? "ja" : "en"};
  if (!printerName.empty()) args.insert(args.end(), {"-pn", printerName});
  args.insert(args.end(), {"-v", std::string(aaa::version)});
  return args;
}

std::vector<std::string> viewerEnvironment(const std::string& sessionKey) {
  // Rounded up, so that the viewer is never told a shorter wait: 1500 ms gives 2, not 1.
  const auto wait = std::chrono::ceil<std::chrono::seconds>(vyp::downloadWait());
  return {"VY_SESSION_ID=" + sessionKey, "VY_DOWNLOAD_WAIT=" + std::to_string(wait.count())};
}

void StartVYP(const TempFile& document, std::uint64_t bytes, const std::string& sessionId,
              const std::string& baseUrl, bool japanese, const std::string& printerName,
              const Generation& generation) {
  auto& log = common::logger();
  const std::string& path = document.path;
  bool debug = aaa::isDebug();
  if (debug) log.debug("[> StartVYP]", path, " ,", sessionId, " ,", z::Excerpt(baseUrl));
  std::string program = aaa::exeDir() + "/vyprint";
  log.info(aaa::exeDir());
  log.info("start print");
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) {
    if (generation.codeInNotFound) log.warn(program, " not found ", generation.code(202));
    else log.warn(program, "not found");
    removeTempFile(document);
  } else {
    std::vector<std::string> argv = {program};
    auto args = viewerArguments(path, baseUrl, japanese, printerName);
    argv.insert(argv.end(), args.begin(), args.end());
    if (debug) {
      std::vector<common::Operand> listed;
      for (const auto& arg : argv) listed.emplace_back(z::Excerpt(arg));
      log.debug("run", common::Operand(listed));
    }
    // Each viewer calls with a key of its own, so that its downloads go when it ends.
    static std::atomic<std::uint64_t> viewers{0};
    // The atomic increment gives concurrent calls different numbers; the third viewer of session
    // "abc" gets the key "abc-3".
    std::string viewer = std::to_string(++viewers);
    // Braced initialisers are evaluated left to right, so `viewer` is read for the environment
    // before it is moved.
    viewerQueue().submit({std::move(argv), document, bytes, sessionId, generation.code(203),
                          viewerEnvironment(sessionId + "-" + viewer), std::move(viewer)});
  }
  if (debug) log.debug("[< StartVYP]");
}

}  // namespace vy::api
