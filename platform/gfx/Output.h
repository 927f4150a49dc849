#pragma once
// Recordings out of the layer: as pixels (the preview), as a PNG file, or as the pages of one
// PDF file. A page recording's units are tenths of a millimetre (254 per inch): at 254 dpi one
// unit is one pixel, and a PDF page is the frame's size at 72 points per 254 units.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Geometry.h"
#include "Recording.h"

namespace vy::gfx {

class Graphics;

// Asks the allocator to keep freed memory for the process instead of handing the top of the
// heap back to the system whenever it frees enough: a PDF writer sets up and frees a compressor
// for each stream it writes, and otherwise grows the heap again, page faults and all, for the
// next one. For programs that write PDF files or print; called once, early in main.
void keepFreedMemory();

// Pixels of a rendered recording, rows top to bottom, ARGB as `Color` keeps it.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
  bool isEmpty() const { return argb.empty(); }
  // Transparent black outside.
  Color pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Color{0};
    return Color{argb[size_t(y) * width + x]};
  }
};

// Whole pixels of a picture: the top-left corner and the size.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Rasters above this many pixels are refused (about 24 x 34 inches at 600 dpi).
constexpr int64_t kMaxRasterPixels = 300'000'000;

// The frame at `dpi`, painted over `background`. Empty on refusal (invalid recording, a dpi
// that is not positive and finite, too many pixels).
Raster rasterize(const Recording& recording, double dpi, Color background = Color{0xFFFFFFFF});
// Part of a picture of the recording: the frame scaled onto `width` x `height` pixels (each
// direction on its own), of which only the pixels of `region` are rendered, painted over
// `background`. At width = frame width x dpi / 254 it is the same picture as `rasterize` at that
// dpi. Empty on refusal (invalid recording, sizes that are not positive and finite, a region
// outside the picture or above the pixel cap).
Raster rasterizeRegion(const Recording& recording, double width, double height,
                       const PixelRect& region, Color background = Color{0xFFFFFFFF});
// The same raster written as a PNG file; false (logged) on any failure.
bool writePng(const Recording& recording, const std::string& path, double dpi,
              Color background = Color{0xFFFFFFFF});
// One PDF page per recording, each page the size of its frame. Invalid recordings are skipped
// (logged); false when no page could be written or the file failed.
bool writePdf(std::span<const Recording* const> pages, const std::string& path);

// A PDF file written page by page: each page goes into the file when the next one starts, so
// the caller keeps no more than the page at hand. The file takes its name only when `finish`
// completes it: until then, and after a failure or `discard`, an earlier file of that name
// stays as it was (WholeFile).
class PdfDocument {
 public:
  explicit PdfDocument(std::string path);
  ~PdfDocument();  // discards the file when `finish` was not called
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // A page the size of its recording's frame, drawn from it. False (logged) for an invalid
  // recording, or after the file failed.
  bool addPage(const Recording& page);
  // Starts a page the size of `frame` (a frame in tenths of a millimetre, as a recording's),
  // drawn on with `graphics`. False (logged) for a frame without area or when finished.
  bool newPage(const Rect& frame);
  // A graphics on the current page in the frame's units; invalid when no page is started.
  // It must be gone before the next page starts or the file is finished.
  std::unique_ptr<Graphics> graphics();
  int pageCount() const { return pages_; }
  // Completes the file; false when no page was written or the file failed.
  bool finish();
  // Gives the file up: nothing takes its name.
  void discard();
  // Why the file could not be written ("No space left on device"); empty while it could.
  const std::string& error() const { return error_; }

 private:
  struct Impl;
  std::string path_;
  std::string error_;
  Impl* impl_ = nullptr;
  int pages_ = 0;
  bool pageOpen_ = false;
  bool finished_ = false;
};

}  // namespace vy::gfx
