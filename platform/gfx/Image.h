#pragma once
// A decoded raster image (PNG, JPEG, GIF, BMP, TIFF, ICO through gdk-pixbuf), or one made from
// pixels. The format is told from the first bytes and only its own decoder runs: any other
// format is refused. Only what is drawn is decoded: a GIF's first frame, a TIFF's first page,
// one entry of an ICO. Decoding charges the size the header declares to the thread's work meter
// (WorkMeter.h) and refuses images larger than a pixel cap or than the meter lets through, all
// before allocating them (a progressive JPEG's scans past those the charge covers are charged
// again, each before it is read); a refused or undecodable image is invalid (width and height
// 0), draws nothing, and is logged and noted (GfxLog.h). Images are immutable and cheap to copy
// (the pixels are shared).

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Geometry.h"

namespace vy::gfx {

// GDI+'s 5x5 colour matrix: a pixel as the row [r g b a 1] (each 0 .. 1) times m gives the new
// pixel; m[4] is the translation row.
struct ColorMatrix {
  float m[5][5] = {
      {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}};
  // The identity with alpha multiplied by `opacity`.
  static ColorMatrix opacity(double opacity);
};

class Image {
 public:
  // 8000 x 8000: far beyond any picture a page holds.
  static constexpr int64_t kDefaultPixelCap = 64'000'000;

  Image() = default;
  static Image fromFile(const std::string& path, int64_t pixelCap = kDefaultPixelCap);
  static Image fromMemory(std::span<const uint8_t> data, int64_t pixelCap = kDefaultPixelCap);
  // Rows top to bottom, each pixel ARGB as `Color` keeps it (not premultiplied).
  static Image fromPixels(int width, int height, std::span<const uint32_t> argb);

  bool isValid() const { return impl_ != nullptr; }
  int width() const;
  int height() const;
  // The pixel at (x, y), not premultiplied; transparent black outside the image.
  Color pixel(int x, int y) const;

  struct Impl;  // the cairo image surface, opaque outside the layer
  const Impl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const Impl> impl_;
};

}  // namespace vy::gfx
