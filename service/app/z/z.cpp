/*
 * Writes files in the app-data folder and shapes text for the log. WriteFile brackets its work
 * with LogStart and LogEnd and leaves the disk work to replaceFile, whose error it both logs and
 * returns. Excerpt and the code page conversion keep no state.
 */
#include "z.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Codepage.h"
#include "app/aaa/aaa.h"

namespace vy::z {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code writeAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal that interrupts the write before any byte went out is no failure; the same rest is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastError();
    done += static_cast<size_t>(n);
  }
  return {};
}

std::error_code replaceFile(const std::string& path, std::string_view bytes) {
  std::string temp = path + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // 0600
  if (fd < 0) return lastError();
  std::error_code error = writeAll(fd, bytes);
  // The bytes must reach the disk before the rename, or a crash could leave the final name on
  // incomplete contents.
  if (!error && ::fsync(fd) != 0) error = lastError();
  // Closes after a failure too, so the descriptor does not leak; the first error is the one kept.
  if (::close(fd) != 0 && !error) error = lastError();
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = lastError();
  if (error) ::unlink(temp.c_str());
  return error;
}

}  // namespace

std::error_code WriteFile(std::string_view name, std::string_view bytes) {
  std::string path = aaa::appDataDir() + std::string(name);
  LogStart("WriteFile", {path, bytes.size()});
  std::error_code error = replaceFile(path, bytes);
  if (error) common::logger().warn(10120101, std::string(name), error);
  LogEnd("WriteFile", {error});
  return error;
}

void LogStart(std::string_view name, const std::vector<common::Operand>& operands) {
  common::logger().info("<" + std::string(name) + ">", common::Operand(operands));
}

void LogEnd(std::string_view name, const std::vector<common::Operand>& operands) {
  common::logger().info("</" + std::string(name) + ">", common::Operand(operands));
}

std::string Excerpt(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // Steps back over UTF-8 continuation bytes: with limit 80 and a three-byte character at bytes 79
  // to 81, the cut moves to 79 and the character is left out whole.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string ShiftJIS_to_UTF8_bytes(std::string_view bytes) { return decodeCp932(bytes); }

}  // namespace vy::z
