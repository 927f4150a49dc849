#pragma once
// A real X server for tests: Xvfb on a display it picks itself (-displayfd), reachable only
// with a fresh cookie (xauth) and not over TCP, stopped when the object goes. Programs run on
// it are driven with xdotool (real pointer and key events through XTEST) and photographed
// with xwd.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RunProgram.h"

namespace vy::test {

class VirtualDisplay {
 public:
  VirtualDisplay(const std::string& folder, int width = 1024, int height = 768)
      : authority_(folder + "/Xauthority") {
    std::random_device random;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) cookie_ += hex[random() % 16];
    std::ofstream(authority_).close();
    // The server reads every cookie of its file at start; clients look theirs up by display.
    addCookie(":0");
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    server_ = std::make_unique<Child>(
        // -noreset: a server that resets when its last client leaves refuses a program that
        // connects meanwhile, as the next program a test starts may.
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-auth", authority_, "-nolisten", "tcp",
                                 "-noreset", "-screen", "0",
                                 std::to_string(width) + "x" + std::to_string(height) + "x24"},
        std::vector<std::string>{}, folder, false, fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (poll(&p, 1, 100) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
      }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number.substr(0, number.find('\n'));
    addCookie(display_);
  }

  ~VirtualDisplay() {
    server_->terminate();
    server_->wait(std::chrono::seconds(5));
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& display() const { return display_; }
  // The environment of a client of this server.
  std::vector<std::string> environment() const {
    return {"DISPLAY=" + display_, "XAUTHORITY=" + authority_};
  }

  // xdotool with these arguments: its output and exit code.
  std::pair<int, std::string> xdotool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "xdotool");
    return runCommand(arguments, environment());
  }

  // The first visible window whose name matches the pattern (a regular expression); empty when
  // none appears within the time-out.
  std::string waitForWindow(const std::string& pattern,
                            std::chrono::seconds timeout = std::chrono::seconds(20)) const {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      auto [code, out] = xdotool({"search", "--onlyvisible", "--name", pattern});
      if (code == 0 && !out.empty()) return out.substr(0, out.find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }

  // The window's pixels (xwd); a null image when it cannot be read.
  QImage grab(const std::string& window) const {
    auto [code, data] = runCommand({"xwd", "-silent", "-id", window}, environment());
    if (code != 0 || data.size() < 100) return {};
    auto field = [&bytes = data](int i) {
      const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
      return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    };
    const uint32_t headerSize = field(0), depth = field(3), width = field(4), height = field(5),
                   byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12),
                   colours = field(19);
    const size_t start = headerSize + size_t(colours) * 12;
    if (depth != 24 || bitsPerPixel != 32 || data.size() < start + size_t(bytesPerLine) * height)
      return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (uint32_t y = 0; y < height; ++y) {
      const auto* row =
          reinterpret_cast<const unsigned char*>(data.data()) + start + size_t(y) * bytesPerLine;
      for (uint32_t x = 0; x < width; ++x) {
        const unsigned char* p = row + 4 * x;
        uint32_t v = byteOrder == 0 ? (uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0])
                                    : (uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        image.setPixel(int(x), int(y), 0xFF000000u | (v & 0xFFFFFF));
      }
    }
    return image;
  }

 private:
  void addCookie(const std::string& display) {
    runCommand({"xauth", "-q", "-f", authority_, "add", display, ".", cookie_}, {});
  }

  std::string authority_;
  std::string cookie_;
  std::string display_;
  std::unique_ptr<Child> server_;
};

}  // namespace vy::test
