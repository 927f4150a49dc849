#pragma once
// Value types shared by the drawing layer: points, rectangles and ARGB colours.

#include <cmath>
#include <cstdint>

namespace vy::gfx {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// x, y is the top-left corner; width and height may be negative only where a call says so.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  bool isFinite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A colour as GDI+ keeps it: alpha in bits 24-31, then red, green, blue; not premultiplied.
struct Color {
  uint32_t argb = 0xFF000000;

  static constexpr Color fromArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return Color{(uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b};
  }
  constexpr uint8_t alpha() const { return uint8_t(argb >> 24); }
  constexpr uint8_t red() const { return uint8_t(argb >> 16); }
  constexpr uint8_t green() const { return uint8_t(argb >> 8); }
  constexpr uint8_t blue() const { return uint8_t(argb); }
  friend bool operator==(const Color&, const Color&) = default;
};

inline bool isFinite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace vy::gfx
