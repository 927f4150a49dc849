/*
 * Lets a test draw into a Recording, turn it into pixels, judge single ones, and read what the
 * layer logged meanwhile. A Raster from render feeds colorNear, whose failure text shows both
 * colours in hex. LogCapture keeps its lines in static lists shared by its instances, so a capture
 * begun while another lives empties the first one's lines.
 */
#pragma once
// Helpers for the drawing layer's tests: render at 254 dpi (one pixel per unit), compare
// colours with a tolerance, and collect the layer's warnings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GfxLog.h"
#include "Output.h"
#include "Recording.h"

namespace vy::gfx::test {

constexpr Color kWhite{0xFFFFFFFF};
constexpr Color kBlack{0xFF000000};
constexpr Color kRed{0xFFFF0000};
constexpr Color kBlue{0xFF0000FF};
constexpr Color kGreen{0xFF00FF00};

inline Raster render(const Recording& r) { return rasterize(r, 254.0); }

// The tolerance holds for each channel by itself, alpha included: at 8, a red of F7 passes for FF
// and F6 does not.
inline ::testing::AssertionResult colorNear(Color actual, Color expected, int tolerance = 8) {
  auto d = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)); };
  if (d(actual.alpha(), expected.alpha()) <= tolerance &&
      d(actual.red(), expected.red()) <= tolerance &&
      d(actual.green(), expected.green()) <= tolerance &&
      d(actual.blue(), expected.blue()) <= tolerance)
    return ::testing::AssertionSuccess();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%08X, expected %08X", actual.argb, expected.argb);
  return ::testing::AssertionFailure() << buf;
}

// Collects the layer's warnings and notes while it lives.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    noted().clear();
    setLogSink(&LogCapture::sink);
    setNoteSink([](std::string_view text) { noted().emplace_back(text); });
  }
  ~LogCapture() {
    // Leaves no sink connected, whatever was set before the capture began.
    setLogSink(nullptr);
    setNoteSink(nullptr);
  }
  const std::vector<std::string>& warnings() const { return lines(); }
  const std::vector<std::string>& notes() const { return noted(); }

 private:
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
  static std::vector<std::string>& noted() {
    static std::vector<std::string> n;
    return n;
  }
  static void sink(LogLevel level, std::string_view location, std::string_view msg,
                   std::string_view msg2) {
    // A line ends in a blank when msg2 is empty, which matters to a test that compares it whole.
    if (level != LogLevel::Debug)
      lines().push_back(std::string(location) + ": " + std::string(msg) + " " + std::string(msg2));
  }
};

}  // namespace vy::gfx::test
