#include "Output.h"

#include <cairo-pdf.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "CairoBackend.h"
#include "GfxLog.h"
#include "Graphics.h"
#include "ViewerCaps.h"
#include "WholeFile.h"

namespace vy::gfx {
namespace {

constexpr double kUnitsPerInch = 254.0;
constexpr double kExactReplaySkew = 1e-12;

// An image surface of `pixels` holding the frame scaled by (scaleX, scaleY) and moved by
// (-pixels.x, -pixels.y), or nullptr.
cairo_surface_t* renderScaled(const Recording& recording, double scaleX, double scaleY,
                              const PixelRect& pixels, Color background) {
  if (pixels.width < 1 || pixels.height < 1 ||
      double(pixels.width) * pixels.height > double(kMaxRasterPixels)) {
    logWarn("Output", "render refused: raster size",
            std::to_string(pixels.width) + "x" + std::to_string(pixels.height));
    return nullptr;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
  if (const cairo_status_t status = cairo_surface_status(s); status != CAIRO_STATUS_SUCCESS) {
    logWarn("Output", "render: cannot allocate the raster");
    drawingFailed(cairo_status_to_string(status), status == CAIRO_STATUS_NO_MEMORY);
    cairo_surface_destroy(s);
    return nullptr;
  }
  const Rect& f = recording.frame();
  cairo_t* cr = cairo_create(s);
  cairo_translate(cr, -pixels.x, -pixels.y);
  // Cairo replays a recording under a pure scale by scaling its paths in 24.8 fixed point: the
  // scale is rounded to 1/256 (at 96 dpi 0.378 becomes 0.3789, and a page grows by 0.2 %). A
  // skew far below a pixel over any raster sends every replay, nested ones included, through
  // the exact transform instead.
  cairo_matrix_t scale;
  cairo_matrix_init(&scale, scaleX, 0, scaleX * kExactReplaySkew, scaleY, 0, 0);
  cairo_transform(cr, &scale);
  {
    Graphics g(cr);
    g.clear(background);
    g.drawRecording(recording, {0, 0, f.width, f.height});
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

// An image surface holding the recording at the dpi, or nullptr.
cairo_surface_t* render(const Recording& recording, double dpi, Color background) {
  if (!recording.isValid() || !std::isfinite(dpi) || dpi <= 0) {
    logWarn("Output", "render refused: invalid recording or dpi");
    return nullptr;
  }
  const double scale = dpi / kUnitsPerInch;
  const Rect& f = recording.frame();
  const double w = std::ceil(f.width * scale - 1e-6), h = std::ceil(f.height * scale - 1e-6);
  if (w < 1 || h < 1 || w > 1e6 || h > 1e6 || w * h > double(kMaxRasterPixels)) {
    logWarn("Output", "render refused: raster size", std::to_string(w) + "x" + std::to_string(h));
    return nullptr;
  }
  return renderScaled(recording, scale, scale, {0, 0, int(w), int(h)}, background);
}

// The surface's pixels, unpremultiplied; the surface is destroyed.
Raster toRaster(cairo_surface_t* s) {
  Raster raster;
  raster.width = cairo_image_surface_get_width(s);
  raster.height = cairo_image_surface_get_height(s);
  raster.argb.resize(size_t(raster.width) * raster.height);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < raster.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < raster.width; ++x) {
      const uint32_t p = row[x], a = p >> 24;
      auto un = [a](uint32_t v) { return a ? std::min<uint32_t>(255, (v * 255 + a / 2) / a) : 0; };
      raster.argb[size_t(y) * raster.width + x] =
          (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
    }
  }
  cairo_surface_destroy(s);
  return raster;
}

}  // namespace

void keepFreedMemory() {
  // Fixed thresholds also stop glibc from moving them as it goes.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
}

Raster rasterize(const Recording& recording, double dpi, Color background) {
  cairo_surface_t* s = render(recording, dpi, background);
  return s ? toRaster(s) : Raster{};
}

Raster rasterizeRegion(const Recording& recording, double width, double height,
                       const PixelRect& region, Color background) {
  const Rect& f = recording.frame();
  if (!recording.isValid() || !std::isfinite(width) || !std::isfinite(height) || width <= 0 ||
      height <= 0 || width > 1e7 || height > 1e7) {
    logWarn("Output", "render refused: invalid recording or picture size");
    return {};
  }
  if (region.x < 0 || region.y < 0 || region.x + double(region.width) > std::ceil(width) ||
      region.y + double(region.height) > std::ceil(height)) {
    logWarn("Output", "render refused: region outside the picture");
    return {};
  }
  cairo_surface_t* s =
      renderScaled(recording, width / f.width, height / f.height, region, background);
  return s ? toRaster(s) : Raster{};
}

bool writePng(const Recording& recording, const std::string& path, double dpi, Color background) {
  cairo_surface_t* s = render(recording, dpi, background);
  if (!s) return false;
  const cairo_status_t status = cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  if (status != CAIRO_STATUS_SUCCESS) {
    logWarn("Output", "writePng failed", path);
    return false;
  }
  return true;
}

// The file is written by our own stream: cairo's own file output does not report a write that
// failed (a full disk), and a PDF cut short must not pass for a written one. It takes its name
// only when complete (WholeFile).
struct PdfDocument::Impl {
  cairo_surface_t* pdf = nullptr;
  cairo_t* cr = nullptr;
  WholeFile file;

  explicit Impl(const std::string& path) : file(path) {}
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<Impl*>(closure)->file.write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                 : CAIRO_STATUS_WRITE_ERROR;
  }
};

PdfDocument::PdfDocument(std::string path) : path_(std::move(path)) {}

PdfDocument::~PdfDocument() { discard(); }

void PdfDocument::discard() {
  if (finished_) return;
  finished_ = true;
  pageOpen_ = false;
  if (!impl_) return;
  cairo_destroy(impl_->cr);
  cairo_surface_destroy(impl_->pdf);
  delete impl_;  // its file goes unwritten
  impl_ = nullptr;
}

bool PdfDocument::newPage(const Rect& frame) {
  constexpr double kPointsPerUnit = 72.0 / kUnitsPerInch;
  if (finished_) return false;
  const double w = frame.width * kPointsPerUnit, h = frame.height * kPointsPerUnit;
  if (!frame.isFinite() || !(w > 0) || !(h > 0)) {
    logWarn("Output", "writePdf: page without area skipped", path_);
    return false;
  }
  if (!impl_) {
    impl_ = new Impl(path_);
    if (!impl_->file.open()) {
      error_ = impl_->file.error();
      logWarn("Output", "writePdf failed: " + error_, path_);
    }
    impl_->pdf = cairo_pdf_surface_create_for_stream(&Impl::write, impl_, w, h);
    impl_->cr = cairo_create(impl_->pdf);
  } else {
    if (pageOpen_) cairo_show_page(impl_->cr);
    cairo_pdf_surface_set_size(impl_->pdf, w, h);
  }
  cairo_identity_matrix(impl_->cr);
  cairo_scale(impl_->cr, kPointsPerUnit, kPointsPerUnit);
  cairo_translate(impl_->cr, -frame.x, -frame.y);
  pageOpen_ = cairo_status(impl_->cr) == CAIRO_STATUS_SUCCESS;
  if (pageOpen_) ++pages_;
  return pageOpen_;
}

std::unique_ptr<Graphics> PdfDocument::graphics() {
  return std::make_unique<Graphics>(pageOpen_ && !finished_ ? impl_->cr : nullptr);
}

bool PdfDocument::addPage(const Recording& page) {
  if (finished_) return false;
  if (!page.isValid()) {
    logWarn("Output", "writePdf: invalid page skipped", path_);
    return false;
  }
  if (!newPage(page.frame())) return false;
  const Rect& f = page.frame();
  graphics()->drawRecording(page, f);
  return true;
}

bool PdfDocument::finish() {
  if (finished_) return false;
  finished_ = true;
  if (!impl_) {
    logWarn("Output", "writePdf: no page to write", path_);
    return false;
  }
  if (pageOpen_) cairo_show_page(impl_->cr);
  pageOpen_ = false;
  cairo_destroy(impl_->cr);
  cairo_surface_finish(impl_->pdf);
  cairo_status_t status = cairo_surface_status(impl_->pdf);
  cairo_surface_destroy(impl_->pdf);
  // A file without a page or with a failed write never takes the target's name, nor one whose
  // run ended at the CPU time cap while it was finished.
  const bool capFirst = status == CAIRO_STATUS_SUCCESS && pages_ > 0 && !commitBeforeCap();
  if (capFirst) error_ = "the CPU time cap was reached";
  const bool written =
      status == CAIRO_STATUS_SUCCESS && pages_ > 0 && !capFirst && impl_->file.commit();
  // A write that the file refused is the reason of a failed stream too.
  if (!written && error_.empty()) error_ = impl_->file.error();
  if (!written && error_.empty() && status != CAIRO_STATUS_SUCCESS)
    error_ = cairo_status_to_string(status);
  if (!error_.empty()) logWarn("Output", "writePdf failed: " + error_, path_);
  delete impl_;
  impl_ = nullptr;
  return written;
}

bool writePdf(std::span<const Recording* const> pages, const std::string& path) {
  PdfDocument pdf(path);
  for (const Recording* page : pages) {
    if (page) pdf.addPage(*page);
    else logWarn("Output", "writePdf: invalid page skipped", path);
  }
  return pdf.finish();
}

}  // namespace vy::gfx
