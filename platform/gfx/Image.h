#pragma once
// A decoded raster image (PNG, JPEG, GIF, BMP, TIFF, ICO through gdk-pixbuf), or one made from
// pixels. The format is told from the first bytes and only its own decoder runs: any other
// format is refused. Only what is drawn is decoded: a GIF's first frame, a TIFF's first page,
// one entry of an ICO, and no more pixels than the picture is drawn at (`DrawnSize`): a JPEG is
// reduced by its decoder to a half, a quarter or an eighth, another format is decoded whole and
// then reduced to one of those (and finer ones). Decoding charges what the header declares and
// what is kept of it to the thread's work meter (WorkMeter.h, `decodeUnits`) and refuses images
// larger than a pixel cap or than the meter lets through, all before allocating them (a
// progressive JPEG's scans past those the charge covers are charged again, each before it is
// read); a refused or undecodable image is invalid (width and height 0), draws nothing, and is
// logged and noted (GfxLog.h). Images are immutable and cheap to copy (the pixels are shared).

#include <cstdint>
#include <functional>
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
  // The most pixels held whole in memory: a PNG, GIF, BMP, TIFF or ICO picture, which its
  // decoder inflates whole (an A4 page scanned at 600 dpi is 35 million), and what a JPEG keeps
  // (reduced further where it is drawn larger than that).
  static constexpr int64_t kWholePixelCap = 40'000'000;

  // The device pixels, across and down, that a picture of `width` x `height` pixels is drawn
  // over on its target: decoding keeps at least as many each way. Null, or a side not above 0:
  // the picture whole.
  using DrawnSize = std::function<Point(int width, int height)>;
  // The share of the device pixels a reduced picture keeps at the least, each way.
  static constexpr double kReducedShortfall = 0.99;

  Image() = default;
  static Image fromFile(const std::string& path, const DrawnSize& drawn = {},
                        int64_t pixelCap = kDefaultPixelCap);
  static Image fromMemory(std::span<const uint8_t> data, const DrawnSize& drawn = {},
                          int64_t pixelCap = kDefaultPixelCap);
  // Rows top to bottom, each pixel ARGB as `Color` keeps it (not premultiplied).
  static Image fromPixels(int width, int height, std::span<const uint32_t> argb);

  bool isValid() const { return impl_ != nullptr; }
  // The pixels decoded.
  int width() const;
  int height() const;
  // The picture's own size, as its header declares it: larger than the pixels decoded when it
  // was reduced to the size it is drawn at.
  int sourceWidth() const;
  int sourceHeight() const;
  bool isReduced() const { return width() < sourceWidth() || height() < sourceHeight(); }
  // The memory it holds: its pixels, and a JPEG's own bytes kept for a PDF.
  int64_t heldBytes() const;
  // The pixel at (x, y), not premultiplied; transparent black outside the image.
  Color pixel(int x, int y) const;

  struct Impl;  // the cairo image surface, opaque outside the layer
  const Impl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const Impl> impl_;
};

}  // namespace vy::gfx
