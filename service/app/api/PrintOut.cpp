#include "PrintOut.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Folders.h"
#include "app/aaa/aaa.h"
#include "app/api/Process.h"
#include "app/api/SessionId.h"
#include "app/common/Logger.h"

namespace vy::api {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

void writeAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::optional<std::string> byteToTempFile(std::string_view bytes, const Generation& generation) {
  auto& log = common::logger();
  std::string folder = tempFolder();
  std::error_code error;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    uint32_t number = 0;
    randomBytes(&number, sizeof number);
    std::string path = folder + "zz" + std::to_string(number);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = lastError();
      if (errno == EEXIST) continue;
      break;
    }
    std::printf("%s\n", path.c_str());
    writeAll(fd, bytes);
    ::close(fd);
    return path;
  }
  log.info(generation.code(201));
  log.warn(error);
  return std::nullopt;
}

std::vector<std::string> viewerArguments(const std::string& path, const std::string& sessionId,
                                         const std::string& baseUrl, bool japanese,
                                         const std::string& printerName) {
  std::vector<std::string> args = {
      path, "-s", sessionId, "-bu", baseUrl, "-ln", japanese ? "ja" : "en"};
  if (!printerName.empty()) args.insert(args.end(), {"-pn", printerName});
  args.insert(args.end(), {"-v", std::string(aaa::version)});
  return args;
}

void StartVYP(const std::string& path, const std::string& sessionId, const std::string& baseUrl,
              bool japanese, const std::string& printerName, const Generation& generation) {
  auto& log = common::logger();
  bool debug = aaa::isDebug();
  if (debug) log.debug("[> StartVYP]", path, " ,", sessionId, " ,", baseUrl);
  std::string program = aaa::exeDir() + "/vyprint";
  log.info(aaa::exeDir());
  log.info("start print");
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) {
    if (generation.codeInNotFound) log.warn(program, " not found ", generation.code(202));
    else log.warn(program, "not found");
  } else {
    std::vector<std::string> argv = {program};
    auto args = viewerArguments(path, sessionId, baseUrl, japanese, printerName);
    argv.insert(argv.end(), args.begin(), args.end());
    if (debug) {
      std::vector<common::Operand> listed(argv.begin(), argv.end());
      log.debug("run", common::Operand(listed));
    }
    // Off the session's strand: a burst of documents starts its viewers side by side.
    startInBackground(std::move(argv), [code = generation.code(203)](std::error_code error) {
      common::logger().warn(code, error);
    });
  }
  if (debug) log.debug("[< StartVYP]");
}

}  // namespace vy::api
